// Attachments as files: the plain file name an attachment gets on disk, and the copies
// kept in the private temporary folder while a title is shown.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace ovk {

// The file-system name (UTF-8) of an attachment named `gbkName` in a library: a plain
// file name that cannot reach outside the folder it is written into (no folder
// separators, not "." or "..", not empty). A name that is already plain stays as it is.
std::string attachmentFileName(const std::string& gbkName);

// The copies of attachments made in one temporary folder. Each is removed when the
// title is left (removeAll) and, at the latest, when this object goes; with `keepCopies`
// none is ever removed (the reader leaves them to the programs showing them).
class AttachmentTempFiles {
public:
    // `folder` ends with '/'. An empty folder makes every path empty: nothing is written.
    explicit AttachmentTempFiles(std::string folder, bool keepCopies = false);
    ~AttachmentTempFiles();
    AttachmentTempFiles(const AttachmentTempFiles&) = delete;
    AttachmentTempFiles& operator=(const AttachmentTempFiles&) = delete;

    const std::string& folder() const { return folder_; }
    // The temporary path of the attachment named `gbkName`, remembered for removal.
    std::string pathFor(const std::string& gbkName);
    // Removes every remembered copy.
    void removeAll();

private:
    std::string folder_;
    bool keepCopies_;
    std::set<std::string> paths_;
};

// The files a page shown from the temporary folder may read: the copies made for it.
class PageFiles {
public:
    // `paths`: the copies, all in one folder (the first one's).
    explicit PageFiles(const std::vector<std::string>& paths);
    // The file asked for as `name` (a URL's path, decoded, without its leading '/'): the
    // real path of a copy of that name when, links followed, it is a regular file inside
    // the folder; empty otherwise.
    std::string find(const std::string& name) const;

private:
    std::string folder_;
    bool keepCopies_;
    std::set<std::string> names_;
};

}  // namespace ovk

/*
 * Maps attachment names to plain file names and keeps track of temporary copies.
 * AttachmentTempFiles builds each copy's path inside its folder and, unless keepCopies is set,
 * remembers it so that removeAll or the destructor can delete it. PageFiles takes the copies made
 * for one page and answers which of them a request from that page may open.
 */
#include "editor/attachment_files.h"

#include "base/codec.h"
#include "transfer/title_text.h"

#include <cstdio>
#include <filesystem>

namespace ovk {

std::string attachmentFileName(const std::string& gbkName) {
    // Made safe after the conversion: in UTF-8 no byte of a Chinese character can be
    // taken for a separator, as the second byte of a double-byte character can.
    return SafeFileName(gbkToUtf8(gbkName));
}

AttachmentTempFiles::AttachmentTempFiles(std::string folder, bool keepCopies)
    : folder_(std::move(folder)), keepCopies_(keepCopies) {}

AttachmentTempFiles::~AttachmentTempFiles() { removeAll(); }

std::string AttachmentTempFiles::pathFor(const std::string& gbkName) {
    if (folder_.empty())
        return {};
    // The name is appended directly to folder_, so the folder must end with '/'. Two attachments
    // with the same name get the same path, and the set holds it only once.
    std::string path = folder_ + attachmentFileName(gbkName);
    if (!keepCopies_)
        paths_.insert(path);
    return path;
}

void AttachmentTempFiles::removeAll() {
    // Failures from std::remove are ignored, so a copy that is already gone is simply skipped.
    for (const std::string& path : paths_)
        std::remove(path.c_str());
    paths_.clear();
}

PageFiles::PageFiles(const std::vector<std::string>& paths) {
    if (paths.empty())
        return;
    // The first path's folder is the one that counts; a path in any other folder is left out of
    // names_.
    const std::filesystem::path folder = std::filesystem::path(paths.front()).parent_path();
    folder_ = folder.string();
    for (const std::string& path : paths)
        if (std::filesystem::path(path).parent_path() == folder)
            names_.insert(std::filesystem::path(path).filename().string());
}

std::string PageFiles::find(const std::string& name) const {
    namespace fs = std::filesystem;
    if (!names_.count(name))
        return {};
    std::error_code ec;
    const fs::path folder = fs::canonical(folder_, ec);
    if (ec)
        return {};
    // Both paths are made canonical, so links are followed. A copy that is a link to somewhere
    // outside the folder gets a different parent and is refused.
    const fs::path file = fs::canonical(fs::path(folder_) / name, ec);
    if (ec || file.parent_path() != folder || !fs::is_regular_file(file, ec))
        return {};
    return file.string();
}

}  // namespace ovk

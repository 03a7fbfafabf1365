// Writing files so that readers see either the old file or the complete new one, never
// through a symbolic link and never outside the folder they are written into; whole
// reads and writes on a descriptor.
//
// Work in progress lives under names of our own, ".ovkbase-tmp-PID-N", held locked by
// the process writing it; what a killed run left under such a name is removed by
// removeStaleTemporaries.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace ovk {

// A new file in a folder, written under a temporary name and given its own name only
// when complete. The folder's descriptor must stay open while the object lives.
class FolderFile {
public:
    // Makes the temporary file in the folder open as `dirfd` with `mode` (the umask
    // applies); made new, never through a link. fd() is -1 and errno set when it cannot.
    explicit FolderFile(int dirfd, mode_t mode = 0666);
    ~FolderFile();  // removes the temporary file unless it was named
    FolderFile(const FolderFile&) = delete;
    FolderFile& operator=(const FolderFile&) = delete;

    int fd() const { return fd_; }

    // Forces the file to disk and gives it `name`: one name, no folder part, neither "."
    // nor "..". A link at `name` is replaced, never followed. With `replace` false a
    // `name` already there is left alone and the call fails with EEXIST, so that another
    // name may be tried. False with errno set when it fails.
    bool commit(const std::string& name, bool replace);

private:
    int dirfd_;
    int fd_ = -1;
    std::string temp_;
    bool synced_ = false;
};

// Writes the file `name` in the folder open as `dirfd` through a FolderFile: `write`
// fills the descriptor, returning false with errno set when a write fails, or throws (the
// temporary file is removed and the exception passes through). False with errno set on
// failure, `name` left as it was.
bool writeFileAt(int dirfd, const std::string& name, const std::function<bool(int fd)>& write,
                 bool replace = true, mode_t mode = 0666);

// writeFileAt for the file `path` in its folder. A failed system call raises
// std::system_error naming `path` and the system's reason.
void replaceFile(const std::string& path, const std::function<bool(int fd)>& write,
                 mode_t mode = 0666);

// replaceFile with `bytes` as the whole new file.
void replaceFileContents(const std::string& path, std::string_view bytes);

// A private folder (mode 0700) of our own name in `root`, removed with everything in it
// when the object goes. path() is empty and errno set when it cannot be made.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& root);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;  // held locked while the folder is in use
};

// Removes from `folder` the temporary files and folders that runs which ended without
// cleaning up (killed, or a lost machine) left: our names, this user's, their process
// gone and nobody holding them.
void removeStaleTemporaries(const std::string& folder);

// The folder part of `path`: "." when it has none.
std::string parentFolder(const std::string& path);

// Writes all of `bytes` to `fd`; false with errno set when a write fails.
bool writeFully(int fd, std::string_view bytes);

// Reads exactly `n` bytes at `pos` of `fd` into `out`; false when a read fails (errno set)
// or the file ends first (errno 0).
bool readFully(int fd, char* out, size_t n, off_t pos);

}  // namespace ovk

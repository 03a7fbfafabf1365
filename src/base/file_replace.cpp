/*
 * Writes files under a temporary name in the target folder and gives them their real name only
 * once they are written and synced; it also removes temporaries left behind by processes that have
 * died. Each temporary name carries the creating process id and a per-process counter. FolderFile
 * and TemporaryFolder hold an exclusive flock on what they create, and removeStaleTemporaries
 * deletes only entries whose process is gone and whose lock it can take. writeFileAt wraps
 * FolderFile for one name; replaceFile opens a path's folder and turns failure into
 * std::system_error.
 */
#include "base/file_replace.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace ovk {

namespace {

constexpr std::string_view kTempPrefix = ".ovkbase-tmp-";

[[noreturn]] void raise(int error, const std::string& path) {
    throw std::system_error(error, std::generic_category(), path);
}

// A name of our own not used before in this process.
std::string temporaryName() {
    // The counter is atomic, so threads of one process never draw the same number; the pid
    // separates processes. Example: process 4321's third name is .ovkbase-tmp-4321-2.
    static std::atomic<unsigned> counter{0};
    return std::string(kTempPrefix) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// The process a temporary name was made by; 0 when the name is not one of ours.
pid_t ownerOf(std::string_view name) {
    // Accepts only the prefix, 1 to 9 digits, a dash and at least one more character, all digits
    // or dashes; every other name gives 0 and is never removed.
    if (name.substr(0, kTempPrefix.size()) != kTempPrefix) return 0;
    name.remove_prefix(kTempPrefix.size());
    const size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 == name.size())
        return 0;
    for (char c : name)
        if (c != '-' && (c < '0' || c > '9')) return 0;
    return pid_t(std::stol(std::string(name.substr(0, dash))));
}

// Rejects names that are empty, name the folder or its parent, or contain '/', so a commit cannot
// leave the folder.
bool plainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Keeps errno across the clean-up of a failed step.
struct KeepErrno {
    // Captured at construction and restored at destruction, so a close or unlink during clean-up
    // cannot overwrite the error from the failed step.
    int saved = errno;
    ~KeepErrno() { errno = saved; }
};

}  // namespace

FolderFile::FolderFile(int dirfd, mode_t mode) : dirfd_(dirfd) {
    // Up to 100 names are tried. Only EEXIST moves on to the next name; any other error stops with
    // errno from openat. O_EXCL with O_NOFOLLOW means an existing file or link at the name is
    // never opened.
    for (int attempt = 0; fd_ < 0 && attempt < 100; ++attempt) {
        temp_ = temporaryName();
        fd_ = ::openat(dirfd_, temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       mode);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        // Cleared so that the destructor does not unlink a name this object never created.
        temp_.clear();
        return;
    }
    // Held while it is written: removeStaleTemporaries leaves a locked file alone.
    ::flock(fd_, LOCK_EX);
}

FolderFile::~FolderFile() {
    // Runs for any object that was not committed, a throwing writer included, and removes the
    // unfinished file; after a commit, temp_ is empty and fd_ is -1.
    KeepErrno keep;
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlinkat(dirfd_, temp_.c_str(), 0);
}

bool FolderFile::commit(const std::string& name, bool replace) {
    if (!plainName(name)) {
        errno = EINVAL;
        return false;
    }
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    if (!synced_) {
        // The data reaches the disk before any rename, so the new name never points at unwritten
        // data. synced_ keeps a retried commit from syncing again.
        if (::fsync(fd_) != 0) return false;
        synced_ = true;
    }
    const char* from = temp_.c_str();
    const char* to = name.c_str();
    if (replace) {
        if (::renameat(dirfd_, from, dirfd_, to) != 0) return false;
    } else if (::renameat2(dirfd_, from, dirfd_, to, RENAME_NOREPLACE) != 0) {
        // EINVAL and ENOSYS are the only errors taken as an unsupported exclusive rename; any
        // other error, EEXIST included, is returned as it is.
        if (errno != EINVAL && errno != ENOSYS) return false;
        // A file system without the exclusive rename: a second link is exclusive too.
        if (::linkat(dirfd_, from, dirfd_, to, 0) == 0) {
            ::unlinkat(dirfd_, from, 0);
        } else {
            if (errno == EEXIST) return false;
            // When linkat fails for another reason, an entry already at `to` is still reported as
            // EEXIST, and the plain rename runs only when none is found.
            struct stat st{};
            if (::fstatat(dirfd_, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                errno = EEXIST;
                return false;
            }
            if (::renameat(dirfd_, from, dirfd_, to) != 0) return false;
        }
    }
    // Cleared before the close so that the destructor neither unlinks the committed file nor
    // closes the descriptor again.
    temp_.clear();
    ::close(fd_);
    fd_ = -1;
    return true;
}

bool writeFileAt(int dirfd, const std::string& name, const std::function<bool(int fd)>& write,
                 bool replace, mode_t mode) {
    if (!plainName(name)) {
        errno = EINVAL;
        return false;
    }
    FolderFile file(dirfd, mode);
    // The && order commits only after `write` returns true; a throwing `write` unwinds through
    // FolderFile's destructor, which removes the temporary file.
    return file.fd() >= 0 && write(file.fd()) && file.commit(name, replace);
}

std::string parentFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    // Examples: "a/b/c" gives "a/b", "/c" gives "/", and "c" gives ".".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

void replaceFile(const std::string& path, const std::function<bool(int fd)>& write, mode_t mode) {
    const std::string folder = parentFolder(path);
    // For a path without '/', rfind gives npos and npos + 1 wraps to 0, so the whole path becomes
    // the name.
    const std::string name = path.substr(path.rfind('/') + 1);
    const int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) raise(errno, path);
    bool ok = false;
    try {
        ok = writeFileAt(dirfd, name, write, true, mode);
    } catch (...) {
        ::close(dirfd);
        throw;
    }
    // errno is taken before close, which could change it; an errno of 0 becomes EIO so that the
    // exception still names an error.
    const int error = errno;
    ::close(dirfd);
    if (!ok) raise(error ? error : EIO, path);
}

void replaceFileContents(const std::string& path, std::string_view bytes) {
    replaceFile(path, [bytes](int fd) { return writeFully(fd, bytes); });
}

TemporaryFolder::TemporaryFolder(const std::string& root) {
    // Examples: "tmp" and "tmp/" both give "tmp/", and an empty root gives "/".
    const std::string base = !root.empty() && root.back() == '/' ? root : root + "/";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = base + temporaryName();
        if (::mkdir(path.c_str(), 0700) == 0) {
            path_ = path;
            break;
        }
        if (errno != EEXIST) return;
    }
    if (path_.empty()) return;
    fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // The lock is held until the destructor closes fd_, so removeStaleTemporaries leaves a folder
    // in use alone.
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
}

TemporaryFolder::~TemporaryFolder() {
    if (!path_.empty()) {
        std::error_code ec;
        // The error_code overload ignores removal failures, so the destructor never throws; the
        // folder is removed before fd_ closes, so the lock is held until it is gone.
        std::filesystem::remove_all(path_, ec);
    }
    if (fd_ >= 0) ::close(fd_);
}

void removeStaleTemporaries(const std::string& folder) {
    const int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) return;
    // On success the DIR owns dirfd and closedir closes it; only when fdopendir fails is the
    // descriptor closed here.
    DIR* dir = ::fdopendir(dirfd);
    if (!dir) {
        ::close(dirfd);
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t owner = ownerOf(entry->d_name);
        // An owner counts as gone only when kill(owner, 0) fails with ESRCH; a live process, or
        // one this user may not signal, keeps its entries.
        if (owner <= 0 || owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
        struct stat st{};
        // Not following links means a link is never removed; only this user's regular files and
        // folders go on.
        if (::fstatat(dirfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            st.st_uid != ::geteuid() || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
            continue;
        const int fd = ::openat(dirfd, entry->d_name,
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC |
                                    (S_ISDIR(st.st_mode) ? O_DIRECTORY : 0));
        if (fd < 0) continue;
        // The non-blocking lock fails while any holder keeps it, so the scan skips that entry
        // instead of waiting.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (S_ISREG(st.st_mode)) ::unlinkat(dirfd, entry->d_name, 0);
            else stale.push_back(folder + "/" + entry->d_name);
        }
        ::close(fd);
    }
    ::closedir(dir);
    // Folders are removed only after the scan is closed, not while the directory is still being
    // read.
    for (const std::string& path : stale) {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
}

bool writeFully(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 is reported as a full disk, so false always comes with errno set;
        // EINTR retries the write.
        if (n == 0) errno = ENOSPC;
        if (n <= 0) return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

bool readFully(int fd, char* out, size_t n, off_t pos) {
    while (n > 0) {
        const ssize_t r = ::pread(fd, out, n, pos);
        if (r < 0 && errno == EINTR) continue;
        // errno 0 tells a file that ended too soon apart from a read error; pread leaves the
        // descriptor's offset unchanged.
        if (r == 0) errno = 0;
        if (r <= 0) return false;
        out += r;
        n -= size_t(r);
        pos += r;
    }
    return true;
}

}  // namespace ovk

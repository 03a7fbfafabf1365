#include "base/file_replace.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace ovk {

namespace {

[[noreturn]] void raise(int error, const std::string& path) {
    throw std::system_error(error, std::generic_category(), path);
}

}  // namespace

bool writeFully(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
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
        if (r == 0) errno = 0;
        if (r <= 0) return false;
        out += r;
        n -= size_t(r);
        pos += r;
    }
    return true;
}

void replaceFile(const std::string& path, const std::function<bool(int fd)>& write, mode_t mode) {
    // A fresh name beside `path`.
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) raise(errno, path);
    bool ok = false;
    try {
        ok = write(fd) && ::fsync(fd) == 0;
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        raise(error ? error : EIO, path);
    }
}

void replaceFileContents(const std::string& path, std::string_view bytes) {
    replaceFile(path, [bytes](int fd) { return writeFully(fd, bytes); });
}

}  // namespace ovk

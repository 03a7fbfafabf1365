/*
 * Makes and opens e-books. InputFile opens a path once, checks that it is a regular file, and
 * tells whether it starts as an ELF file and where the image ends, turning ELF errors into damage
 * errors. Each public function uses a short-lived InputFile. OpenLibraryOrEbook opens the library
 * at offset 0 or at the image end. MakeEbook streams the reader's image, then the library's bytes,
 * through replaceFile into the target.
 */
#include "publish/ebook.h"

#include "base/elf_image.h"
#include "base/file_replace.h"
#include "frame/catalogue.h"
#include "store/ovk_object.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovk {

namespace {

// A file open for reading, closed on every way out.
class InputFile {
public:
    // Failure is recorded, not thrown: fd_ stays -1, and error_ holds errno from open, or EISDIR
    // when fstat fails or the file is not regular.
    explicit InputFile(const std::string& path) : path_(path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st{};
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
            size_ = uint64_t(st.st_size);
        } else {
            error_ = fd_ < 0 ? errno : EISDIR;
            if (fd_ >= 0) ::close(fd_);
            fd_ = -1;
        }
    }
    ~InputFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    int fd() const { return fd_; }
    int error() const { return error_; }
    uint64_t size() const { return size_; }
    bool isProgram() const { return startsAsElf(fd_); }
    uint64_t imageEnd() const {
        // The saved error reaches the user only here, through throwDamaged, with the path in the
        // message.
        if (fd_ < 0) throwDamaged("cannot open " + path_ + ": " + std::strerror(error_));
        try {
            return elfImageEnd(fd_, size_);
        } catch (const ElfError& e) {
            throwDamaged(path_ + ": " + e.what());
        }
    }

private:
    // Only a reference is held: the path string must outlive the object, as each caller's argument
    // here does.
    const std::string& path_;
    int fd_ = -1;
    int error_ = 0;
    uint64_t size_ = 0;
};

// Appends `n` bytes of `in` from `from` on to `out`. False when a write fails (errno
// says why); a read that fails throws.
bool copyRange(int in, uint64_t from, uint64_t n, int out, const std::string& inPath) {
    // One 1 MiB buffer per call. A 2.5 MiB range goes as 1 MiB, 1 MiB and 0.5 MiB, each read
    // asking for offset `from`.
    std::string buffer(size_t(1) << 20, '\0');
    while (n > 0) {
        const size_t chunk = size_t(std::min<uint64_t>(n, buffer.size()));
        // Cleared so that a read ending early without an error gets its own message.
        errno = 0;
        if (!readFully(in, buffer.data(), chunk, from))
            throw StoreError(MsgExeError, "cannot read " + inPath + ": " +
                                              (errno ? std::strerror(errno) : "the file ends early"));
        if (!writeFully(out, std::string_view(buffer.data(), chunk))) return false;
        from += chunk;
        n -= chunk;
    }
    return true;
}

}  // namespace

bool IsProgramFile(const std::string& path) { return InputFile(path).isProgram(); }

int64_t ProgramImageEnd(const std::string& path) { return int64_t(InputFile(path).imageEnd()); }

bool CarriesLibrary(const std::string& path) {
    try {
        InputFile file(path);
        // An e-book is a program whose image ends before the file does. Any StoreError, an
        // unreadable file included, means no.
        return file.isProgram() && file.imageEnd() < file.size();
    } catch (const StoreError&) {
        return false;
    }
}

std::unique_ptr<TOvkObject> OpenLibraryOrEbook(const std::string& path) {
    int64_t base = 0;
    {
        InputFile file(path);
        if (!file.isProgram()) return TOvkObject::OpenLibrary(path, false);
        base = int64_t(file.imageEnd());
        // A program with nothing after its image has no library to open.
        if (uint64_t(base) == file.size()) throwDamaged(path + " is a program without a library");
    }
    return TOvkObject::OpenLibraryAt(path, base);
}

void MakeEbook(const std::string& reader, const std::string& library, const std::string& target) {
    InputFile program(reader);
    if (program.fd() < 0)
        throw StoreError::system(MsgExeError, "cannot open the reader program " + reader, reader,
                                 program.error());
    uint64_t readerSize = 0;
    std::unique_ptr<TOvkObject> lib;
    // StoreErrors from either step are rethrown as MsgExeError, keeping their detail.
    try {
        readerSize = program.imageEnd();
        lib = OpenLibraryOrEbook(library);
    } catch (const StoreError& e) {
        throw StoreError(MsgExeError, e.detail());
    }
    if (!lib->valid())
        throw StoreError::system(MsgExeError, "cannot open " + library, library, lib->OpenError);
    struct stat existing{}, source{};
    // Device and inode are compared, so another spelling of the library's path, or a link to it,
    // is refused too. A missing target skips the check.
    if (::stat(target.c_str(), &existing) == 0 && ::fstat(lib->FileHandle, &source) == 0 &&
        existing.st_dev == source.st_dev && existing.st_ino == source.st_ino)
        throw StoreError(MsgExeError, "the e-book " + target + " would replace its own library");
    removeStaleTemporaries(parentFolder(target));
    try {
        replaceFile(
            target,
            [&](int out) {
                // Only readerSize bytes of the reader are taken, so an e-book given as reader adds
                // its program alone. The library is copied from its BaseOffset for LibrarySize()
                // bytes.
                return copyRange(program.fd(), 0, readerSize, out, reader) &&
                       copyRange(lib->FileHandle, uint64_t(lib->BaseOffset),
                                 uint64_t(lib->LibrarySize()), out, library);
            },
            0777);
    } catch (const std::system_error& e) {
        // The error code from replaceFile is kept in the StoreError.
        throw StoreError::system(MsgExeError, "cannot write " + target, target, e.code().value());
    }
}

}  // namespace ovk

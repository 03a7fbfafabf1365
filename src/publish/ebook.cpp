#include "publish/ebook.h"

#include "base/file_replace.h"
#include "frame/catalogue.h"
#include "store/ovk_object.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovk {

namespace {

constexpr char kElfMagic[4] = {'\x7f', 'E', 'L', 'F'};

// The end of the ELF image in an open file, every header checked against the file.
class ElfImage {
public:
    ElfImage(int fd, uint64_t fileSize, const std::string& path)
        : fd_(fd), size_(fileSize), path_(path) {}

    uint64_t end() {
        char h[64];
        if (size_ < 16 || !readFully(fd_, h, 16, 0) || std::memcmp(h, kElfMagic, 4) != 0)
            bad("not an ELF program");
        if (h[4] != 1 && h[4] != 2) bad("unknown ELF class " + std::to_string(int(h[4])));
        if (h[5] != 1 && h[5] != 2) bad("unknown ELF byte order " + std::to_string(int(h[5])));
        wide_ = h[4] == 2;
        big_ = h[5] == 2;
        const unsigned headerSize = wide_ ? 64 : 52;
        reach(0, headerSize, "the ELF header");
        if (!readFully(fd_, h, headerSize, 0)) bad("cannot read the ELF header");
        const uint64_t phoff = wide_ ? get(h + 32, 8) : get(h + 28, 4);
        const uint64_t shoff = wide_ ? get(h + 40, 8) : get(h + 32, 4);
        const char* sizes = h + (wide_ ? 52 : 40);
        reach(0, get(sizes, 2), "the ELF header");
        const uint64_t phentsize = get(sizes + 2, 2), shentsize = get(sizes + 6, 2);
        uint64_t phnum = get(sizes + 4, 2), shnum = get(sizes + 8, 2);
        const unsigned phSize = wide_ ? 56 : 32, shSize = wide_ ? 64 : 40;

        // Counts too large for the header's fields are kept in section header 0.
        if (shoff != 0 && (shnum == 0 || phnum == 0xffff)) {
            if (shentsize != shSize) bad("section headers of " + std::to_string(shentsize) + " bytes");
            char s0[64];
            reach(shoff, shSize, "section header 0");
            if (!readFully(fd_, s0, shSize, shoff)) bad("cannot read section header 0");
            if (shnum == 0) shnum = std::max<uint64_t>(1, wide_ ? get(s0 + 32, 8) : get(s0 + 20, 4));
            if (phnum == 0xffff) phnum = get(s0 + (wide_ ? 44 : 28), 4);
        }
        if (phnum > 0 && phentsize != phSize)
            bad("program headers of " + std::to_string(phentsize) + " bytes");
        forEachEntry(phoff, phnum, phSize, "program header", [&](const char* p, uint64_t i) {
            if (get(p, 4) == 0) return;  // an unused entry
            reach(wide_ ? get(p + 8, 8) : get(p + 4, 4), wide_ ? get(p + 32, 8) : get(p + 16, 4),
                  "segment " + std::to_string(i));
        });
        if (shnum > 0 && shentsize != shSize)
            bad("section headers of " + std::to_string(shentsize) + " bytes");
        forEachEntry(shoff, shnum, shSize, "section header", [&](const char* p, uint64_t i) {
            const uint64_t type = get(p + 4, 4);
            if (type == 0 || type == 8) return;  // unused, or a section without bytes in the file
            reach(wide_ ? get(p + 24, 8) : get(p + 16, 4), wide_ ? get(p + 32, 8) : get(p + 20, 4),
                  "section " + std::to_string(i));
        });
        return end_;
    }

private:
    [[noreturn]] void bad(const std::string& what) const { throwDamaged(path_ + ": " + what); }

    uint64_t get(const char* p, int bytes) const {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            const auto b = uint64_t(uint8_t(p[big_ ? i : bytes - 1 - i]));
            v = v << 8 | b;
        }
        return v;
    }

    // The image reaches `n` bytes at `offset`, which must lie in the file.
    void reach(uint64_t offset, uint64_t n, const std::string& what) {
        if (offset > size_ || n > size_ - offset)
            bad(what + " ends past the end of the file (" + std::to_string(size_) + " bytes)");
        end_ = std::max(end_, offset + n);
    }

    // The table of `count` entries at `offset`, read in blocks, each entry handed to `each`.
    void forEachEntry(uint64_t offset, uint64_t count, unsigned entrySize, const char* what,
                      const std::function<void(const char*, uint64_t)>& each) {
        if (count == 0) return;
        const std::string table = std::string(what) + " table";
        if (count > size_ / entrySize) bad(table + " ends past the end of the file");
        reach(offset, count * entrySize, table);
        constexpr uint64_t kPerRead = 1024;
        std::string block;
        for (uint64_t first = 0; first < count; first += kPerRead) {
            const uint64_t n = std::min(kPerRead, count - first);
            block.resize(n * entrySize);
            if (!readFully(fd_, block.data(), block.size(), offset + first * entrySize))
                bad("cannot read the " + table);
            for (uint64_t k = 0; k < n; ++k) each(block.data() + k * entrySize, first + k);
        }
    }

    int fd_;
    uint64_t size_;
    const std::string& path_;
    bool wide_ = false;  // 64-bit headers
    bool big_ = false;   // big-endian fields
    uint64_t end_ = 0;
};

// A file open for reading, closed on every way out.
class InputFile {
public:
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
    bool isProgram() const {
        char magic[4];
        return fd_ >= 0 && readFully(fd_, magic, 4, 0) && std::memcmp(magic, kElfMagic, 4) == 0;
    }
    uint64_t imageEnd() const {
        if (fd_ < 0) throwDamaged("cannot open " + path_ + ": " + std::strerror(error_));
        return ElfImage(fd_, size_, path_).end();
    }

private:
    const std::string& path_;
    int fd_ = -1;
    int error_ = 0;
    uint64_t size_ = 0;
};

// Appends `n` bytes of `in` from `from` on to `out`. False when a write fails (errno
// says why); a read that fails throws.
bool copyRange(int in, uint64_t from, uint64_t n, int out, const std::string& inPath) {
    std::string buffer(size_t(1) << 20, '\0');
    while (n > 0) {
        const size_t chunk = size_t(std::min<uint64_t>(n, buffer.size()));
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
    try {
        readerSize = program.imageEnd();
        lib = OpenLibraryOrEbook(library);
    } catch (const StoreError& e) {
        throw StoreError(MsgExeError, e.detail());
    }
    if (!lib->valid())
        throw StoreError::system(MsgExeError, "cannot open " + library, library, lib->OpenError);
    struct stat existing{}, source{};
    if (::stat(target.c_str(), &existing) == 0 && ::fstat(lib->FileHandle, &source) == 0 &&
        existing.st_dev == source.st_dev && existing.st_ino == source.st_ino)
        throw StoreError(MsgExeError, "the e-book " + target + " would replace its own library");
    try {
        replaceFile(
            target,
            [&](int out) {
                return copyRange(program.fd(), 0, readerSize, out, reader) &&
                       copyRange(lib->FileHandle, uint64_t(lib->BaseOffset),
                                 uint64_t(lib->LibrarySize()), out, library);
            },
            0777);
    } catch (const std::system_error& e) {
        throw StoreError::system(MsgExeError, "cannot write " + target, target, e.code().value());
    }
}

}  // namespace ovk

/*
 * Finds how far an ELF file's image reaches: it reads the header, then every program header and
 * section header, and checks that each region they name lies inside the file. ElfImage learns the
 * class and byte order from the first 16 bytes, and get() uses them to decode every later field.
 * reach() checks each region against the file size and raises a running maximum, end_, which end()
 * returns. Any inconsistency throws ElfError through bad(). elfFileProblem catches that error and
 * turns it into text, as it does for open and stat failures.
 */
#include "base/elf_image.h"

#include "base/file_replace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace ovk {

namespace {

constexpr char kElfMagic[4] = {'\x7f', 'E', 'L', 'F'};

class ElfImage {
public:
    ElfImage(int fd, uint64_t fileSize) : fd_(fd), size_(fileSize) {}

    // Reads the 16 identification bytes first, because the class fixes the header size and the
    // offset of every later field. Example: a 64-bit file has a 64-byte header with the program
    // table offset at byte 32 and the section table offset at 40; a 32-bit file has a 52-byte
    // header with them at 28 and 32.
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
        // The size the header gives for itself must also fit in the file, and it can push end_
        // past the fixed header size.
        reach(0, get(sizes, 2), "the ELF header");
        const uint64_t phentsize = get(sizes + 2, 2), shentsize = get(sizes + 6, 2);
        uint64_t phnum = get(sizes + 4, 2), shnum = get(sizes + 8, 2);
        // These are the only entry sizes accepted for each class; a table with any other entry
        // size is rejected, not walked.
        const unsigned phSize = wide_ ? 56 : 32, shSize = wide_ ? 64 : 40;

        // Counts too large for the header's fields are kept in section header 0.
        if (shoff != 0 && (shnum == 0 || phnum == 0xffff)) {
            // Section header 0 is read only when entries have the expected size, because its
            // fields are decoded at fixed offsets.
            if (shentsize != shSize) bad("section headers of " + std::to_string(shentsize) + " bytes");
            char s0[64];
            reach(shoff, shSize, "section header 0");
            if (!readFully(fd_, s0, shSize, shoff)) bad("cannot read section header 0");
            // A zero count stored there still counts one entry, section header 0 itself, so the
            // entry just read belongs to the image.
            if (shnum == 0) shnum = std::max<uint64_t>(1, wide_ ? get(s0 + 32, 8) : get(s0 + 20, 4));
            if (phnum == 0xffff) phnum = get(s0 + (wide_ ? 44 : 28), 4);
        }
        // Checked only when there are entries, so a file with no program headers may declare any
        // entry size.
        if (phnum > 0 && phentsize != phSize)
            bad("program headers of " + std::to_string(phentsize) + " bytes");
        forEachEntry(phoff, phnum, phSize, "program header", [&](const char* p, uint64_t i) {
            if (get(p, 4) == 0) return;  // an unused entry
            // A segment reaches from its file offset over its size in the file, not its size in
            // memory, so memory-only space never counts against the file.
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
    [[noreturn]] static void bad(const std::string& what) { throw ElfError(what); }

    // Builds an unsigned value from `bytes` bytes. Big-endian takes them in order; little-endian
    // takes them from the last one back. Example: bytes 34 12 read little-endian as two bytes give
    // 0x1234.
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
        // The offset is tested first so that size_ - offset cannot wrap, and offset + n is never
        // computed before it is known to fit.
        if (offset > size_ || n > size_ - offset)
            bad(what + " ends past the end of the file (" + std::to_string(size_) + " bytes)");
        end_ = std::max(end_, offset + n);
    }

    // The table of `count` entries at `offset`, read in blocks, each entry handed to `each`.
    void forEachEntry(uint64_t offset, uint64_t count, unsigned entrySize, const char* what,
                      const std::function<void(const char*, uint64_t)>& each) {
        if (count == 0) return;
        const std::string table = std::string(what) + " table";
        // Bounding count by size_ / entrySize first keeps count * entrySize from overflowing in
        // the reach call below.
        if (count > size_ / entrySize) bad(table + " ends past the end of the file");
        reach(offset, count * entrySize, table);
        // Reading at most 1024 entries at a time keeps the buffer at 64 KiB or less, however large
        // the table claims to be.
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

    // Not owned: the caller opens and closes the descriptor.
    int fd_;
    uint64_t size_;
    bool wide_ = false;  // 64-bit headers
    bool big_ = false;   // big-endian fields
    uint64_t end_ = 0;
};

}  // namespace

// Reads with pread at position 0, so the descriptor's offset is left where it was; a negative
// descriptor or a file under four bytes gives false.
bool startsAsElf(int fd) {
    char magic[4];
    return fd >= 0 && readFully(fd, magic, 4, 0) && std::memcmp(magic, kElfMagic, 4) == 0;
}

uint64_t elfImageEnd(int fd, uint64_t fileSize) { return ElfImage(fd, fileSize).end(); }

std::string elfFileProblem(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    std::string problem;
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        problem = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        problem = "not a regular file";
    } else {
        try {
            // Only whether this throws matters; the extent itself is discarded.
            elfImageEnd(fd, uint64_t(st.st_size));
        } catch (const ElfError& e) {
            problem = e.what();
        }
    }
    ::close(fd);
    return problem;
}

}  // namespace ovk

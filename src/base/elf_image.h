// The extent of an ELF file's image, every header checked against the file, for the
// e-book (where the library starts) and the plug-in host (a file the system's loader may
// map without reading past its end).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ovk {

// What is wrong with an ELF file, in words ("segment 3 ends past the end of the file").
class ElfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True when the file open as `fd` starts as an ELF file does.
bool startsAsElf(int fd);

// The furthest byte of the ELF file open as `fd` (`fileSize` bytes long) that its ELF
// header, program header table, section header table, segments and sections (those that
// take room in the file) reach. Throws ElfError when the file is no ELF file or is shorter
// than its headers say.
uint64_t elfImageEnd(int fd, uint64_t fileSize);

// Empty when `path` is a regular file holding a whole ELF image; otherwise what is wrong.
std::string elfFileProblem(const std::string& path);

}  // namespace ovk

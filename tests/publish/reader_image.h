// The program e-book tests put in front of a library.
#pragma once

#include "publish/ebook.h"

#include <filesystem>
#include <string>

namespace ovk::test {

// The reader program as built, or the running test program when there is none yet: any
// ELF program shows how an e-book is made of it.
inline std::string readerImage() {
    const std::filesystem::path built = std::filesystem::path(OVK_BINARY_DIR) / "bin" / kReaderProgram;
    return std::filesystem::exists(built) ? built.string()
                                          : std::filesystem::read_symlink("/proc/self/exe").string();
}

}  // namespace ovk::test

// Writing a whole file so that readers see either the old file or the complete new one;
// whole reads and writes on a descriptor.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace ovk {

// Makes a temporary file in the folder of `path` with `mode` (the umask applies), hands
// its descriptor to `write`, forces it to disk and renames it over `path`. `write` returns
// false with errno set when a write fails, or throws. On any failure the temporary file
// is removed and `path` is left as it was; a failed system call raises std::system_error
// naming `path` and the system's reason, and what `write` throws passes through.
void replaceFile(const std::string& path, const std::function<bool(int fd)>& write,
                 mode_t mode = 0666);

// replaceFile with `bytes` as the whole new file.
void replaceFileContents(const std::string& path, std::string_view bytes);

// Writes all of `bytes` to `fd`; false with errno set when a write fails.
bool writeFully(int fd, std::string_view bytes);

// Reads exactly `n` bytes at `pos` of `fd` into `out`; false when a read fails (errno set)
// or the file ends first (errno 0).
bool readFully(int fd, char* out, size_t n, off_t pos);

}  // namespace ovk

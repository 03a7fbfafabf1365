// What the attachment monitor compares to see whether an opened file was changed.
#pragma once

#include <cstdint>
#include <string>

namespace ovk {

// The last-write time of `path` in two-second steps (seconds since 1970, rounded down to
// an even number), as a file-system date of the classic kind holds it; -1 when there is
// no such file or it is a folder. Two changes within one step cannot be told apart.
int64_t fileTimeStep(const std::string& path);

}  // namespace ovk

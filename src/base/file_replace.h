// Writing a whole file so that readers see either the old file or the complete new one.
#pragma once

#include <string>
#include <string_view>

namespace ovk {

// Writes `bytes` to a temporary file in the folder of `path`, forces it to disk and renames
// it over `path`. On failure the temporary file is removed, `path` is left as it was, and
// std::system_error is raised naming `path` and the system's reason.
void replaceFileContents(const std::string& path, std::string_view bytes);

}  // namespace ovk

// Titles as one clean line, and titles as names of files and folders.
#pragma once

#include <string>
#include <string_view>

namespace ovk {

// `text` as a title: control bytes become blanks, a double-byte character cut in half
// loses its stray lead byte, a four-byte character cut short at the end loses what is
// left of it, and blanks and control characters are trimmed from both ends.
std::string CleanTitleText(std::string_view text);

// A file or folder name made from a title (code page 936 bytes): each of \ / : * ? " < > |
// and each control character becomes "_", byte by byte, the second byte of a double-byte
// character included (no such byte is ever a control character).
// The name is never empty and never begins with ".", so it can be neither "." nor ".."
// nor a hidden file, and it holds no folder separator and no NUL byte.
std::string SafeFileName(std::string_view title);

}  // namespace ovk

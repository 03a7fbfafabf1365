// The Chinese text tools: conversions between GB2312, Big5 and HZ, and the repairs of
// text pasted from elsewhere. All work on byte text and accept any input; bytes that
// do not form a convertible character are left as they are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ovk {

// GB2312 characters (both bytes 0xA1 and above) become their traditional Big5 forms,
// two spaces where Big5 has none. The result has the length of the input.
std::string gbToBig5(std::string_view gb);

// Big5 characters become their simplified GB2312 forms, two spaces where GB2312 has none.
std::string big5ToGb(std::string_view big5);

// Decodes the "~{...~}" runs of HZ text to GB2312 bytes; "~~" and "~" at a line end
// stay as they are, and an unclosed "~{" leaves the rest untouched.
std::string hzToGb(std::string_view hz);

// Drops every space next to a byte of 0xA0 or above, that is every space beside a
// double-byte character (neighbours are taken from the input).
std::string compressWordSpaces(std::string_view text);

// `text` cut into lines, each with its own line break (CR LF, LF or CR) if it has one.
std::vector<std::string_view> splitLines(std::string_view text);

// The lines that are not blank: a line is blank when nothing is left of it once it
// is cleaned as a title (only blanks, control characters or half a character).
std::vector<std::string_view> dropBlankLines(const std::vector<std::string_view>& lines);

// Joins a selection into one paragraph: every CR and LF is dropped.
std::string joinParagraph(std::string_view text);

}  // namespace ovk

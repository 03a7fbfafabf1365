// The Chinese text tools: conversions between GB2312, Big5 and HZ, and the repairs of
// text pasted from elsewhere. All work on byte text and accept any input; bytes that
// do not form a convertible character are left as they are.
//
// Besides whole results, the tools give their changes as edits, for a caller that changes
// a text in place and keeps what is not changed as it was (the article editor keeps the
// formatting of the text around a change). Edits begin and end on characters of library
// text (base/codec.h): a character is never cut by them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ovk {

// `length` bytes from `start` of a text become `text`.
struct TextEdit {
    size_t start = 0;
    size_t length = 0;
    std::string text;
    bool operator==(const TextEdit&) const = default;
};

// `text` with `edits` made; the edits are in order and do not overlap.
std::string applyEdits(std::string_view text, const std::vector<TextEdit>& edits);

// GB2312 characters (both bytes 0xA1 and above) become their traditional Big5 forms,
// two spaces where Big5 has none. The result has the length of the input.
std::string gbToBig5(std::string_view gb);

// Big5 characters become their simplified GB2312 forms, two spaces where GB2312 has none.
std::string big5ToGb(std::string_view big5);

// Library text with every simplified character that Big5 writes in a traditional form
// replaced by that form, in library text again, for text shown as characters: the GB2312
// to Big5 conversion as the reader sees it. A character Big5 has no counterpart for stays
// as it is.
std::vector<TextEdit> traditionalEdits(std::string_view text);

// The way back for text shown as characters: every traditional character becomes its
// simplified form. When `text` reads as Big5 bytes taken for library text (readsAsBig5),
// those bytes are read as Big5 first; a Big5 character GB2312 has no counterpart for then
// becomes that character in library text.
std::vector<TextEdit> simplifiedEdits(std::string_view text);

// True when `text` is rather Big5 bytes than library text: every character outside ASCII
// is a Big5 character, and more of them are common characters of Big5 (level 1) than of
// GB2312 (level 1).
bool readsAsBig5(std::string_view text);

// Decodes the "~{...~}" runs of HZ text to GB2312 bytes; "~~" and "~" at a line end
// stay as they are, and an unclosed "~{" leaves the rest untouched. The escapes are
// looked for at the start of characters only: the trail byte "~" of a double-byte
// character opens nothing.
std::string hzToGb(std::string_view hz);
std::vector<TextEdit> hzEdits(std::string_view hz);

// Drops every space beside a double-byte character (any character outside ASCII;
// neighbours are taken from the input).
std::string compressWordSpaces(std::string_view text);
std::vector<TextEdit> wordSpaceEdits(std::string_view text);

// `text` cut into lines, each with its own line break (CR LF, LF or CR) if it has one.
std::vector<std::string_view> splitLines(std::string_view text);

// A line is blank when nothing is left of it once it is cleaned as a title (only
// blanks, control characters or half a character).
bool isBlankLine(std::string_view line);

// The lines that are not blank.
std::vector<std::string_view> dropBlankLines(const std::vector<std::string_view>& lines);

// Joins a selection into one paragraph: every CR and LF is dropped.
std::string joinParagraph(std::string_view text);
std::vector<TextEdit> lineBreakEdits(std::string_view text);

}  // namespace ovk

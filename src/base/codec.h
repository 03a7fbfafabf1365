// Conversion between the library's byte text (code page 936 written as GB18030) and
// UTF-8, and between UTF-8 and the other Windows ANSI code pages RTF may use. Everything
// inside the core works on byte text; this module is the one place where text crosses to
// Unicode (Qt, terminal, file names).
#pragma once

#include <string>
#include <string_view>

namespace ovk {

// GB18030, the superset of code page 936 (its Windows number): every byte sequence of code
// page 936 reads as it does there, and each character code page 936 lacks has a code of
// its own, a two-byte code code page 936 leaves undefined or a four-byte sequence.
inline constexpr int kGb18030CodePage = 54936;

// The code page of library text, language files and ovk.ini.
inline constexpr int kLibraryCodePage = kGb18030CodePage;

// Converts bytes of `codePage` to UTF-8. A byte sequence the code page does not
// define becomes U+FFFD; the conversion never fails.
std::string toUtf8(std::string_view bytes, int codePage);

// The same conversion appended to `out`, for callers that convert many short runs into
// one buffer.
void appendToUtf8(std::string_view bytes, int codePage, std::string& out);

// For byte searches, which want text in one code page that reads back exactly as it was
// gathered piece by piece (and, to compare bytes, a code page such as 936 that has one form
// for each character). Both work for the code pages converted through tables (936 and
// 54936 among them; not UTF-8, CP1255 or CP1258) and return false for the others.
// Appends `bytes` of `codePage` when they are whole characters of it: every byte is a
// character alone or the lead byte of a pair with the byte after it (or, in 54936, of a
// four-byte sequence), and the last bytes could not join what follows into a character. Otherwise returns false and appends nothing.
bool appendWholeCharacters(std::string_view bytes, int codePage, std::string& out);

// Appends `utf8` in `codePage` when each of its characters has bytes there that read back as
// that character. Otherwise (and for malformed UTF-8) returns false, `out` then holding part.
bool appendExactly(std::string_view utf8, int codePage, std::string& out);

// Converts UTF-8 to bytes of `codePage`. A character the code page cannot hold,
// and malformed UTF-8, becomes `substitute`; the conversion never fails.
std::string fromUtf8(std::string_view utf8, int codePage, char substitute = '?');

// True when every character of `utf8` can be written in `codePage`.
bool canEncode(std::string_view utf8, int codePage);

inline std::string gbkToUtf8(std::string_view gbk) { return toUtf8(gbk, kLibraryCodePage); }
inline std::string utf8ToGbk(std::string_view utf8) { return fromUtf8(utf8, kLibraryCodePage); }

// Double-byte code pages (936, 54936, 950, 932, 949): true when `b` starts a two-byte
// character. Always false for single-byte code pages.
bool isLeadByte(unsigned char b, int codePage = kLibraryCodePage);

// True when `s` holds a GB18030 four-byte sequence at `i`: bytes 0x81..0xFE, 0x30..0x39,
// 0x81..0xFE, 0x30..0x39. No such sequence holds a byte of 0x40 to 0x7F, so ASCII letters
// and the bytes of file-name rules never fall inside one.
inline bool isFourByteSequence(std::string_view s, size_t i) {
    const auto at = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    return i + 3 < s.size() && at(0) >= 0x81 && at(0) <= 0xFE && at(1) >= 0x30 &&
           at(1) <= 0x39 && at(2) >= 0x81 && at(2) <= 0xFE && at(3) >= 0x30 && at(3) <= 0x39;
}

// The length of the character at `s[i]` as the byte rules walk text of `codePage`: 4 for a
// GB18030 four-byte sequence (library text), 2 for a lead byte with a byte after it,
// otherwise 1.
inline size_t characterLength(std::string_view s, size_t i, int codePage = kLibraryCodePage) {
    if (codePage == kGb18030CodePage && isFourByteSequence(s, i)) return 4;
    return isLeadByte(static_cast<unsigned char>(s[i]), codePage) && i + 1 < s.size() ? 2 : 1;
}

// The longest start of `bytes` of at most `limit` bytes that ends on a character boundary.
std::string_view cutOnCharacter(std::string_view bytes, size_t limit,
                                int codePage = kLibraryCodePage);

// True when bytes of `codePage` are bytes of `other` that read the same: the same code page,
// or code page 936 as library text.
inline bool readsAlikeIn(int codePage, int other) {
    return codePage == other || (codePage == 936 && other == kGb18030CodePage);
}

// True for code pages this module can convert.
bool isKnownCodePage(int codePage);

}  // namespace ovk

// Conversion between the library's byte text (a Windows ANSI code page, 936 by
// default) and UTF-8. Everything inside the core works on byte text; this module
// is the one place where text crosses to Unicode (Qt, terminal, file names).
#pragma once

#include <string>
#include <string_view>

namespace ovk {

// The code page of library text, language files and ovk.ini.
inline constexpr int kLibraryCodePage = 936;

// Converts bytes of `codePage` to UTF-8. A byte sequence the code page does not
// define becomes U+FFFD; the conversion never fails.
std::string toUtf8(std::string_view bytes, int codePage);

// The same conversion appended to `out`, for callers that convert many short runs into
// one buffer.
void appendToUtf8(std::string_view bytes, int codePage, std::string& out);

// For byte searches, which want text in one code page that reads back exactly as it was
// gathered piece by piece (and, to compare bytes, a code page such as 936 that has one form
// for each character). Both work for the code pages converted through tables (936 among
// them; not UTF-8, CP1255 or CP1258) and return false for the others.
// Appends `bytes` of `codePage` when they are whole characters of it: every byte is a
// character alone or the lead byte of a pair with the byte after it, and the last byte could
// not join what follows into a pair. Otherwise returns false and appends nothing.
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

// Double-byte code pages (936, 950, 932, 949): true when `b` starts a two-byte
// character. Always false for single-byte code pages.
bool isLeadByte(unsigned char b, int codePage = kLibraryCodePage);

// True for code pages this module can convert.
bool isKnownCodePage(int codePage);

}  // namespace ovk

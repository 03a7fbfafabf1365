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

// Byte-wise helpers for text in a double-byte code page: only ASCII letters fold,
// every byte of 0x80 and above is left alone.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace ovk {

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }
constexpr char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
constexpr bool isAsciiLetter(char c) { return asciiLower(c) >= 'a' && asciiLower(c) <= 'z'; }

inline std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = asciiLower(c);
    return out;
}

inline bool hasAsciiUpper(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

inline bool hasAsciiLetter(std::string_view s) {
    return std::any_of(s.begin(), s.end(), isAsciiLetter);
}

// True when `s` begins with `lowerPrefix` (given in lower case), ASCII letters folded.
constexpr bool startsWithFolded(std::string_view s, std::string_view lowerPrefix) {
    if (s.size() < lowerPrefix.size()) return false;
    for (size_t i = 0; i < lowerPrefix.size(); ++i)
        if (asciiLower(s[i]) != lowerPrefix[i]) return false;
    return true;
}

constexpr bool equalsFolded(std::string_view s, std::string_view lowerWord) {
    return s.size() == lowerWord.size() && startsWithFolded(s, lowerWord);
}

// Position of `lowerNeedle` (given in lower case) in `s`, ASCII letters folded, or npos.
// Meant for short texts such as one tag.
constexpr size_t findFolded(std::string_view s, std::string_view lowerNeedle) {
    for (size_t i = 0; i + lowerNeedle.size() <= s.size(); ++i)
        if (startsWithFolded(s.substr(i), lowerNeedle)) return i;
    return std::string_view::npos;
}

// Blanks and control characters (bytes up to 0x20): trimmed from both ends.
constexpr bool isBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20; }

constexpr std::string_view trimControls(std::string_view s) {
    while (!s.empty() && isBlankOrControl(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlankOrControl(s.back())) s.remove_suffix(1);
    return s;
}

// Appends `text` without its line breaks: every CR and LF is dropped, nothing takes
// their place.
inline void appendWithoutBreaks(std::string& out, std::string_view text) {
    const size_t start = out.size();
    out.resize(start + text.size());
    char* dst = out.data() + start;
    for (const char c : text) {
        *dst = c;
        dst += (c != '\r') & (c != '\n');
    }
    out.resize(size_t(dst - out.data()));
}

}  // namespace ovk

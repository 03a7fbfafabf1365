// UTF-8 one code point at a time.
#pragma once

#include <string>
#include <string_view>

namespace ovk {

inline void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Decodes the sequence at `s[i]` and moves `i` past it; a malformed sequence (cut
// short, overlong, a surrogate, beyond U+10FFFF) gives U+FFFD.
inline char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    unsigned char c = s[i++];
    if (c < 0x80) return c;
    int n = c < 0xC0 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : c < 0xF8 ? 3 : 0;
    char32_t v = n == 1 ? c & 0x1F : n == 2 ? c & 0x0F : c & 0x07;
    int got = 0;
    while (got < n && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) {
        v = (v << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
        ++got;
    }
    constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (n == 0 || got < n || v < kMin[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0xFFFD;
    return v;
}

// East Asian wide characters (Han, kana, Hangul, full-width forms): a line break
// between two of them in running text is no word break.
constexpr bool isEastAsianWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace ovk

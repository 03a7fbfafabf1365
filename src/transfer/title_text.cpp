/*
 * Cleans titles held as code page 936 bytes: control bytes become blanks, broken multibyte
 * characters are blanked and the ends are trimmed. It also turns a title into a file name by
 * replacing forbidden bytes one at a time.
 */
#include "transfer/title_text.h"

#include "base/codec.h"
#include "transfer/byte_text.h"

#include <algorithm>

namespace ovk {
namespace {

// Code page 936: the bytes that may follow a lead byte.
bool isTrail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

}  // namespace

std::string CleanTitleText(std::string_view text) {
    std::string out(text);
    auto* b = reinterpret_cast<unsigned char*>(out.data());
    const size_t n = out.size();
    // Byte 0 is left as it is; only bytes 1 to 31 become blanks.
    for (size_t i = 0; i < n; ++i)
        if (b[i] >= 1 && b[i] < 32) b[i] = ' ';
    for (size_t i = 0; i < n; ++i) {
        if (!isLeadByte(b[i])) continue;
        if (isFourByteSequence(out, i)) {
            i += 3;
        } else if (i + 1 < n && isTrail(b[i + 1])) {
            ++i;
        } else if (i + 1 < n && b[i + 1] >= '0' && b[i + 1] <= '9' && i + 4 > n) {
            // A four-byte character cut short by the end of the text.
            std::fill(b + i, b + n, ' ');
            // For example, with n = 5, a lead byte at 3 and a digit at 4, 3 + 4 > 5, so bytes 3
            // and 4 are blanked and the scan stops.
            break;
        } else {
            // A lead byte with no valid second byte is blanked alone, and the byte after it is
            // checked on the next round.
            b[i] = ' ';
        }
    }
    return std::string(trimControls(out));
}

std::string SafeFileName(std::string_view title) {
    std::string name(title);
    for (char& c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
            c = '_';
    }
    if (name.empty() || name[0] == '.') name.insert(0, 1, '_');
    return name;
}

}  // namespace ovk

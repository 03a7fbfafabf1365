#include "transfer/chinese_text.h"

#include "base/codec.h"
#include "transfer/byte_text.h"
#include "transfer/chinese_tables.h"
#include "transfer/title_text.h"

#include <algorithm>

namespace ovk {
namespace {

using Lookup = int (*)(unsigned char lead, unsigned char trail);

int gbIndex(unsigned char lead, unsigned char trail) {
    if (lead < 0xA1 || lead > 0xF7 || trail < 0xA1 || trail > 0xFE) return -1;
    return (lead - 0xA1) * 94 + (trail - 0xA1);
}

int big5Index(unsigned char lead, unsigned char trail) {
    int column;
    if (trail >= 0x40 && trail <= 0x7E) {
        column = trail - 0x40;
    } else if (trail >= 0xA1 && trail <= 0xFE) {
        column = 63 + (trail - 0xA1);
    } else {
        return -1;
    }
    if (lead < 0xA1) return -1;
    const int index = (lead - 0xA1) * kBig5Columns + column;
    return index < kBig5ToGbEntries ? index : -1;
}

// Replaces each pair that `lookup` knows by its table entry, walking the text character by
// character: a pair is never read from the second byte of one character and the first of
// the next, and a four-byte character stays as it is.
std::string convertPairs(std::string_view in, Lookup lookup, const unsigned char (*table)[2]) {
    std::string out(in);
    const size_t n = out.size();
    auto* b = reinterpret_cast<unsigned char*>(out.data());
    for (size_t p = 0; p < n;) {
        const size_t length = characterLength(in, p);
        if (length == 2) {
            if (const int index = lookup(b[p], b[p + 1]); index >= 0) {
                b[p] = table[index][0];
                b[p + 1] = table[index][1];
            }
        }
        p += length;
    }
    return out;
}

bool isHighByte(char c) { return static_cast<unsigned char>(c) >= 0xA0; }

}  // namespace

std::string gbToBig5(std::string_view gb) { return convertPairs(gb, gbIndex, GbToBig5Table); }

std::string big5ToGb(std::string_view big5) {
    return convertPairs(big5, big5Index, Big5ToGbTable);
}

std::string hzToGb(std::string_view hz) {
    std::string out;
    out.reserve(hz.size());
    size_t pos = 0;
    for (;;) {
        const size_t open = hz.find("~{", pos);
        if (open == std::string_view::npos) break;
        out.append(hz.substr(pos, open - pos));
        const size_t close = hz.find("~}", open + 2);
        if (close == std::string_view::npos) {
            pos = open;
            break;
        }
        const std::string_view code = hz.substr(open + 2, close - open - 2);
        for (const char c : code) out.push_back(char(c | 0x80));
        // An odd byte out is no half character: it keeps its value, without the high bit.
        if (code.size() % 2 != 0) out.back() = char(code.back() & 0x7F);
        pos = close + 2;
    }
    out.append(hz.substr(pos));
    return out;
}

std::string compressWordSpaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        const bool besideDoubleByte =
            (i > 0 && isHighByte(text[i - 1])) || (i + 1 < n && isHighByte(text[i + 1]));
        if (c == ' ' && besideDoubleByte) continue;
        out.push_back(c);
    }
    return out;
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = text.size();
        } else {
            if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
            ++end;
        }
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

std::vector<std::string_view> dropBlankLines(const std::vector<std::string_view>& lines) {
    std::vector<std::string_view> kept;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(kept),
                 [](std::string_view line) { return !CleanTitleText(line).empty(); });
    return kept;
}

std::string joinParagraph(std::string_view text) {
    std::string out;
    appendWithoutBreaks(out, text);
    return out;
}

}  // namespace ovk

#include "rtf/rtf_codepage.h"

#include <array>
#include <utility>

namespace ovk::rtf {
namespace {

// {charset, code page}
constexpr std::array<std::pair<int, int>, 17> kCharsets{{
    {0, 1252},    // ANSI
    {2, 1252},    // Symbol: its bytes are kept as the Western code page shows them
    {77, 10000},  // Macintosh Roman
    {128, 932},   // Shift JIS
    {129, 949},   // Hangul
    {130, 1361},  // Johab
    {134, 936},   // GB2312 / GBK
    {136, 950},   // Big5
    {161, 1253},  // Greek
    {162, 1254},  // Turkish
    {163, 1258},  // Vietnamese
    {177, 1255},  // Hebrew
    {178, 1256},  // Arabic
    {186, 1257},  // Baltic
    {204, 1251},  // Cyrillic
    {222, 874},   // Thai
    {238, 1250},  // Central European
}};

}  // namespace

int codePageOfCharset(int charset, int ansiCodePage) {
    if (charset == 255) return 437;  // OEM
    for (auto [set, cp] : kCharsets)
        if (set == charset) return cp;
    return ansiCodePage;
}

int charsetOfCodePage(int codePage) {
    if (codePage == 1252) return 0;
    for (auto [set, cp] : kCharsets)
        if (cp == codePage && set != 2) return set;
    return 0;
}

}  // namespace ovk::rtf

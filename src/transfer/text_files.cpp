/*
 * Turns file bytes into library text and back. A byte order mark settles the encoding first.
 * Otherwise a text file counts as UTF-8 only when it holds non-ASCII bytes that all form valid
 * UTF-8, and as code page 936 in every other case. A web page's charset is searched in its <meta>
 * tags before <body>. toLibrary converts the bytes from that code page, and only text files then
 * get their line breaks turned into CR LF by crlfLines.
 */
#include "transfer/text_files.h"

#include "base/codec.h"
#include "base/utf8.h"
#include "transfer/byte_text.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace ovk {

namespace {

constexpr int kUtf8 = 65001;
constexpr int kUtf16Le = 1200;
constexpr int kUtf16Be = 1201;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The three-byte UTF-8 mark is tested first. Returns 0 when the bytes begin with none of the three
// marks.
int bomCodePage(std::string_view bytes) {
    if (bytes.substr(0, 3) == kUtf8Bom)
        return kUtf8;
    if (bytes.substr(0, 2) == "\xFF\xFE")
        return kUtf16Le;
    if (bytes.substr(0, 2) == "\xFE\xFF")
        return kUtf16Be;
    return 0;
}

// UTF-16 after its byte order mark as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    const auto unit = [&](size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return char32_t(bigEndian ? (a << 8 | b) : (b << 8 | a));
    };
    // Starts at 2 to step over the byte order mark; a trailing odd byte is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 &&
            unit(i + 2) <= 0xDFFF) {
            // A high surrogate followed by a low one forms one code point, e.g. D83D DE00 gives
            // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra `i += 2` consumes the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

bool hasNonAscii(std::string_view bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

// A charset name of a web page as a code page this program reads, or 0.
int charsetCodePage(std::string_view name) {
    const std::string n = asciiLower(name);
    struct Alias {
        std::string_view name;
        int codePage;
    };
    static constexpr Alias kAliases[] = {
        {"utf-8", kUtf8},          {"utf8", kUtf8},          {"gb2312", 936},
        {"gbk", 936},              {"cp936", 936},           {"x-gbk", 936},
        {"euc-cn", 936},           {"windows-936", 936},     {"gb18030", kGb18030CodePage},
        {"big5", 950},             {"big5-hkscs", 950},      {"cp950", 950},
        {"shift_jis", 932},        {"shift-jis", 932},       {"sjis", 932},
        {"windows-31j", 932},      {"euc-kr", 949},          {"ks_c_5601-1987", 949},
        {"iso-8859-1", 1252},      {"latin1", 1252},         {"us-ascii", 1252},
        {"ascii", 1252},           {"utf-16", kUtf16Le},     {"utf-16le", kUtf16Le},
        {"utf-16be", kUtf16Be},
    };
    for (const Alias& a : kAliases) {
        if (a.name != n)
            continue;
        return a.codePage;
    }
    // Names such as "windows-1251" that are not in the table are accepted when their four digits
    // name a code page that isKnownCodePage accepts.
    if (n.size() == 12 && n.compare(0, 8, "windows-") == 0) {
        const int cp = std::atoi(n.c_str() + 8);
        return isKnownCodePage(cp) ? cp : 0;
    }
    return 0;
}

// `bytes` of `codePage` as library text.
std::string toLibrary(std::string_view bytes, int codePage) {
    // UTF-8 and UTF-16 pass through fromUtf8. Other code pages go through toUtf8 first, except
    // pages already in library form, whose bytes are copied unchanged.
    switch (codePage) {
    case kUtf8:
        if (bytes.substr(0, 3) == kUtf8Bom)
            bytes.remove_prefix(3);
        return fromUtf8(bytes, kLibraryCodePage);
    case kUtf16Le:
    case kUtf16Be:
        return fromUtf8(utf16ToUtf8(bytes, codePage == kUtf16Be), kLibraryCodePage);
    default:
        // Library text is code page 936 as its superset writes it: such a file already is.
        if (codePage == 936 || codePage == kLibraryCodePage)
            return std::string(bytes);
        return fromUtf8(toUtf8(bytes, codePage), kLibraryCodePage);
    }
}

// Text whose line breaks are CR LF, each lone CR or LF made one.
std::string crlfLines(std::string text) {
    // The first pass only counts lone breaks, so text already in CR LF form is returned without a
    // second copy. Each lone break grows the text by one byte, e.g. "a\nb\r" has 2 lone breaks and
    // becomes "a\r\nb\r\n", 4 + 2 = 6 bytes.
    size_t lone = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        else if (text[i] == '\r' || text[i] == '\n')
            ++lone;
    }
    if (lone == 0)
        return text;
    std::string out;
    out.reserve(text.size() + lone);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "\r\n";
            ++i;
        } else if (c == '\r' || c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time.
        while (i + 8 <= n) {
            uint64_t word;
            // memcpy reads the eight bytes without an unaligned load. Any set high bit leaves the
            // fast loop so that byte is checked singly.
            std::memcpy(&word, bytes.data() + i, 8);
            if (word & 0x8080808080808080ull)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        const size_t start = i;
        // nextCodePoint advances `i` past the whole sequence, so `i - start` is its length.
        const char32_t cp = nextCodePoint(bytes, i);
        // U+FFFD stands for a malformed sequence unless it was written as such.
        if (cp == 0xFFFD && bytes.substr(start, i - start) != "\xEF\xBF\xBD")
            return false;
    }
    return true;
}

int textFileCodePage(std::string_view bytes) {
    if (const int bom = bomCodePage(bytes))
        return bom;
    // Pure ASCII falls to 936, whose ASCII range reads the same.
    return hasNonAscii(bytes) && isValidUtf8(bytes) ? kUtf8 : 936;
}

int htmlDeclaredCodePage(std::string_view page) {
    if (const int bom = bomCodePage(page))
        return bom;
    // The charset is declared in the head; a long page is not searched to its end.
    std::string_view head = page.substr(0, 64 * 1024);
    const std::string lower = asciiLower(head);
    // When there is no <body>, `body` is npos and the whole head is scanned.
    const size_t body = lower.find("<body");
    const std::string_view scan = std::string_view(lower).substr(0, body);
    for (size_t at = scan.find("<meta"); at != std::string_view::npos;
         at = scan.find("<meta", at + 5)) {
        const size_t end = scan.find('>', at);
        // A <meta with no closing '>' runs to the end of the scanned text.
        const std::string_view tag = scan.substr(at, end == std::string_view::npos ? end : end - at);
        size_t k = tag.find("charset");
        if (k == std::string_view::npos)
            continue;
        k += 7;
        // Spaces, '=', then spaces and quotes are skipped. For `content="text/html; charset=gbk"`
        // the name read is "gbk", giving 936. For `<meta charset="utf-8">` it is 65001.
        while (k < tag.size() && (tag[k] == ' ' || tag[k] == '\t'))
            ++k;
        if (k >= tag.size() || tag[k] != '=')
            continue;
        ++k;
        while (k < tag.size() && (tag[k] == ' ' || tag[k] == '\t' || tag[k] == '"' || tag[k] == '\''))
            ++k;
        size_t e = k;
        while (e < tag.size() && (isAsciiLetter(tag[e]) || (tag[e] >= '0' && tag[e] <= '9') ||
                                  tag[e] == '-' || tag[e] == '_' || tag[e] == ':' || tag[e] == '.'))
            ++e;
        // An unknown or empty name does not stop the search; later <meta> tags are still tried.
        if (const int cp = charsetCodePage(tag.substr(k, e - k)))
            return cp;
    }
    return 0;
}

std::string textFileToLibrary(std::string_view bytes) {
    return crlfLines(toLibrary(bytes, textFileCodePage(bytes)));
}

std::string htmlFileToLibrary(std::string_view page) {
    const int declared = htmlDeclaredCodePage(page);
    // Line breaks are left as they are here, unlike in textFileToLibrary.
    return toLibrary(page, declared ? declared : textFileCodePage(page));
}

std::string libraryToTextFile(std::string_view text) {
    // No byte order mark is added.
    return toUtf8(text, kLibraryCodePage);
}

}  // namespace ovk

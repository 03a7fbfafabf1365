/*
 * Writes and reads "HTML Format" clipboard data. makeHtmlFormat fixes every offset at ten digits,
 * so it can total the header's size first, derive the offsets from it, and then lay out the
 * header, the wrapper and the fragment. readHtmlFormat goes the other way. It turns no-break
 * spaces into entities, converts to the library's code page, takes the source address from the
 * eighth line and drops the first eight lines, whether or not they really are a header.
 */
#include "capture/html_format.h"

#include "base/codec.h"
#include "transfer/byte_text.h"

#include <cstdio>
#include <vector>

namespace ovk {

namespace {

constexpr std::string_view kSourceKey = "SourceURL:";
constexpr int kHeaderLines = 8;

std::string offsetText(std::size_t n) {
    char buf[16];
    // Zero-padded to ten digits: 97 becomes "0000000097", so each offset line has the same length
    // whatever its value.
    std::snprintf(buf, sizeof buf, "%010zu", n);
    return buf;
}

// Removes every <meta ...> tag that declares a charset.
std::string withoutCharsetMeta(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    std::size_t pos = 0;
    while (pos < html.size()) {
        const std::size_t tag = findFolded(html.substr(pos), "<meta");
        if (tag == std::string_view::npos)
            break;
        const std::size_t start = pos + tag;
        const std::size_t end = html.find('>', start);
        // A "<meta" with no closing '>' ends the scan, and the rest is copied unchanged below.
        if (end == std::string_view::npos)
            break;
        out.append(html.substr(pos, start - pos));
        const std::string_view meta = html.substr(start, end + 1 - start);
        // A meta tag is dropped, from '<' to '>', only when "charset" occurs inside it; any other
        // meta tag is kept as it is.
        if (findFolded(meta, "charset") == std::string_view::npos)
            out.append(meta);
        pos = end + 1;
    }
    out.append(html.substr(pos));
    return out;
}

// Lines ended by CR LF, LF or CR.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.push_back(text.substr(start, i - start));
        // CR LF counts as one break, so "a\r\nb" gives two lines, not three.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // A last line without a break is kept; a trailing break adds no empty line.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

}  // namespace

std::string makeHtmlFormat(std::string_view fragment, std::string_view sourceUrl) {
    std::string url;
    appendWithoutBreaks(url, sourceUrl);
    const std::string before = "<html><body>\r\n<!--StartFragment-->";
    const std::string after = "<!--EndFragment-->\r\n</body>\r\n</html>";
    const std::string body = withoutCharsetMeta(fragment);

    // Every offset has ten digits, so the header's length is known before they are.
    const std::string zero = offsetText(0);
    const char* keys[] = {"StartHTML:", "EndHTML:", "StartFragment:", "EndFragment:",
                          "StartSelection:", "EndSelection:"};
    // With an empty address the header is 13 bytes for the version line, plus 72 for the six keys
    // and 6 × 12 for their digits and CR LF, plus 12 for the source line: 169 bytes.
    std::size_t headerSize = std::string_view("Version:0.9\r\n").size();
    for (const char* k : keys)
        headerSize += std::string_view(k).size() + zero.size() + 2;
    headerSize += kSourceKey.size() + url.size() + 2;

    // For that empty address StartHTML is 169 and StartFragment is 169 + 34 = 203, since `before`
    // is 34 bytes long. The selection offsets repeat the fragment's.
    const std::size_t startHtml = headerSize;
    const std::size_t startFragment = startHtml + before.size();
    const std::size_t endFragment = startFragment + body.size();
    const std::size_t endHtml = endFragment + after.size();
    const std::size_t values[] = {startHtml, endHtml, startFragment, endFragment,
                                  startFragment, endFragment};

    std::string out = "Version:0.9\r\n";
    // values[i] belongs to keys[i], so both arrays must keep the same order.
    for (int i = 0; i < 6; ++i)
        out += keys[i] + offsetText(values[i]) + "\r\n";
    out += std::string(kSourceKey) + url + "\r\n";
    out += before + body + after;
    return out;
}

CapturedPage readHtmlFormat(std::string_view data) {
    std::string spaced;
    spaced.reserve(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The UTF-8 pair C2 A0 becomes "&nbsp;" before the conversion at the next step, so the
        // page holds the entity instead of a converted byte.
        if (data[i] == '\xC2' && i + 1 < data.size() && data[i + 1] == '\xA0') {
            spaced += "&nbsp;";
            ++i;
        } else {
            spaced += data[i];
        }
    }
    const std::string text = utf8ToGbk(spaced);
    const std::vector<std::string_view> lines = splitLines(text);

    CapturedPage result;
    // The address is taken only when there are at least eight lines and the eighth starts with
    // "SourceURL:", the layout makeHtmlFormat writes; otherwise it stays empty.
    if (lines.size() >= kHeaderLines && lines[kHeaderLines - 1].starts_with(kSourceKey)) {
        result.sourceAddress = lines[kHeaderLines - 1].substr(kSourceKey.size());
        for (char& c : result.sourceAddress)
            if (c == '\\')
                c = '/';
    }
    // The lines after the header are joined again with CR LF, so LF or CR breaks become CR LF and
    // a trailing break is lost.
    for (std::size_t i = kHeaderLines; i < lines.size(); ++i) {
        if (i > kHeaderLines)
            result.page += "\r\n";
        result.page += lines[i];
    }
    return result;
}

}  // namespace ovk

// HtmlToText and ReplaceAllText against plain, slow transcriptions of their rules:
// the fast scanner (which never copies the page to normalise its line breaks and
// caches its searches) must give the same bytes on every input.
#include "transfer/html_to_text.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Only ASCII letters are lowered; bytes 0x80 and above are unchanged, as in GBK text.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return out;
}

// Replaces every match, case-insensitively and without overlaps, scanning left to right: "aXa",
// "x", "-" gives "a-a". An empty search returns the text unchanged.
std::string referenceReplace(std::string_view text, std::string_view search,
                             std::string_view replacement) {
    if (search.empty()) return std::string(text);
    const std::string hay = lower(text), needle = lower(search);
    std::string out;
    size_t pos = 0;
    for (size_t hit; (hit = hay.find(needle, pos)) != std::string::npos; pos = hit + needle.size())
        out.append(text.substr(pos, hit - pos)).append(replacement);
    return out.append(text.substr(pos));
}

// An entity ends after ';' or just before CR, space, '&' or '<'; "&amp x" yields "&amp". A tag
// runs through the next '>', plain text up to the next '&' or '<'; each runs to the end when
// nothing stops it.
size_t referenceTokenEnd(const std::string& s, size_t pos) {
    if (s[pos] == '&') {
        const size_t stop = s.find_first_of("\r &<;", pos + 1);
        return stop == std::string::npos ? s.size() : s[stop] == ';' ? stop + 1 : stop;
    }
    if (s[pos] == '<') {
        const size_t gt = s.find('>', pos + 1);
        return gt == std::string::npos ? s.size() : gt + 1;
    }
    const size_t stop = s.find_first_of("&<", pos + 1);
    return stop == std::string::npos ? s.size() : stop;
}

// Drops '<', trims bytes up to 0x20 and cuts at the first '>'. The tag must start "A " in any
// case, with HREF before the first double quote; the quoted text is the target. `<a href="x.htm">`
// gives "x.htm". Empty, '#' or "javascript:" targets give an empty string.
std::string referenceTarget(const std::string& tag) {
    std::string t = tag.substr(1);
    while (!t.empty() && uint8_t(t.front()) <= 0x20) t.erase(0, 1);
    while (!t.empty() && uint8_t(t.back()) <= 0x20) t.pop_back();
    if (t.find('>') == std::string::npos) return {};
    t = t.substr(0, t.find('>'));
    std::string upper = t;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    const size_t quote = t.find('"'), href = upper.find("HREF");
    if (upper.substr(0, 2) != "A " || href == std::string::npos || quote == std::string::npos ||
        href > quote)
        return {};
    const size_t close = t.find('"', quote + 1);
    if (close == std::string::npos) return {};
    const std::string target = t.substr(quote + 1, close - quote - 1);
    if (target.empty() || target[0] == '#' || target.substr(0, 11) == "javascript:") return {};
    return target;
}

// First every CR, LF and CRLF becomes CRLF, so the token rules only ever see CRLF.
std::string referenceHtmlToText(std::string_view html, bool keepLinks) {
    std::string s;
    for (size_t i = 0; i < html.size(); ++i) {
        if (html[i] == '\r' || html[i] == '\n') {
            s += "\r\n";
            if (html[i] == '\r' && i + 1 < html.size() && html[i + 1] == '\n') ++i;
        } else {
            s += html[i];
        }
    }
    std::string out, target;
    bool pre = false;
    size_t pos = 0;
    while (pos < s.size()) {
        std::string tok = s.substr(pos, referenceTokenEnd(s, pos) - pos);
        // Tokens are skipped up to one equal to "</style>", which is dropped too; a style that
        // never closes ends the output there.
        if (lower(tok.substr(0, 6)) == "<style") {
            do {
                pos += tok.size();
                if (pos >= s.size()) return out;
                tok = s.substr(pos, referenceTokenEnd(s, pos) - pos);
            } while (lower(tok) != "</style>");
            pos += tok.size();
            if (pos >= s.size()) return out;
            tok = s.substr(pos, referenceTokenEnd(s, pos) - pos);
        }
        // Bytes are skipped with double quotes toggling a quoted state; outside quotes a "<!--"
        // jumps past its "-->". The "</script>" found becomes the next token and matches none of
        // the tag rules, so it is dropped.
        if (lower(tok.substr(0, 7)) == "<script") {
            size_t p = pos + tok.size();
            bool inQuotes = false;
            for (;; ++p) {
                if (p >= s.size()) return out;
                if (s[p] == '"') {
                    inQuotes = !inQuotes;
                    continue;
                }
                if (!inQuotes && s.compare(p, 4, "<!--") == 0) {
                    const size_t close = s.find("-->", p + 4);
                    if (close == std::string::npos) return out;
                    p = close + 3;
                    if (p >= s.size()) return out;
                }
                if (lower(s.substr(p, 9)) == "</script>") break;
            }
            pos = p;
            tok = s.substr(pos, referenceTokenEnd(s, pos) - pos);
        }
        pos += tok.size();
        const std::string l = lower(tok);
        // Entities not listed produce nothing; "&amp" without ';' still gives '&'.
        if (tok[0] == '&') {
            if (l == "&nbsp;") out += " ";
            if (l == "&quot;") out += "\"";
            if (l == "&gt;") out += ">";
            if (l == "&lt;") out += "<";
            if (l == "&middot;") out += "\xA1\xA4";
            if (l == "&trade;") out += " TM ";
            if (l == "&copy;") out += "(c)";
            if (l == "&amp;" || l == "&amp") out += "&";
        } else if (tok[0] != '<') {
            // Outside pre, line breaks inside text are removed; inside pre they are kept.
            out += pre ? tok : referenceReplace(tok, "\r\n", "");
        } else if (l == "<br>") out += "\r\n";
        else if (l.starts_with("<pre")) out += "\r\n", pre = true;
        else if (l.starts_with("<p")) out += "\r\n\r\n";
        else if (l.starts_with("<hr")) out += "\r\n" + std::string(40, '-') + "\r\n";
        else if (l.starts_with("<ol") || l.starts_with("<ul")) out += "\r\n";
        else if (l.starts_with("<li")) out += "\xA1\xA4";
        else if (l.starts_with("</li") || l.starts_with("</tr")) out += "\r\n";
        else if (l == "</td>") out += "\t";
        else if (l == "<title>") out += "\xA1\xB6";
        else if (l == "</title>") out += "\xA1\xB7\r\n\r\n";
        else if (l == "</pre>") pre = false;
        else if (l.starts_with("<table")) out += "\r\n";
        else if (keepLinks && l.size() > 1 && l[1] == 'a') {
            target = referenceTarget(tok);
            if (!target.empty()) out += "[";
        } else if (keepLinks && l == "</a>" && !target.empty()) {
            out += " " + target + " ]";
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte's low bit picks keepLinks and the rest is the page, so empty input has
    // nothing to test.
    if (size == 0) return 0;
    const bool keepLinks = data[0] & 1;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    if (ovk::HtmlToText(input, keepLinks) != referenceHtmlToText(input, keepLinks)) std::abort();

    // The same bytes as "text|search|replacement".
    const size_t a = input.find('|'), b = a == input.npos ? a : input.find('|', a + 1);
    if (b != input.npos) {
        // Text is before the first '|', search between the first two, and the replacement is the
        // rest, further '|' included.
        const auto text = input.substr(0, a), search = input.substr(a + 1, b - a - 1),
                   replacement = input.substr(b + 1);
        if (ovk::ReplaceAllText(text, search, replacement) !=
            referenceReplace(text, search, replacement))
            std::abort();
    }
    return 0;
}

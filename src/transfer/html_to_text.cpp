#include "transfer/html_to_text.h"

#include "base/codec.h"
#include "base/utf8.h"
#include "transfer/byte_text.h"
#include "transfer/html_entities.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace ovk {
namespace {

// Runs the message pump at the first step and then every kMessagePumpInterval steps.
class PumpTicker {
public:
    explicit PumpTicker(const MessagePump& pump) : pump_(pump ? &pump : nullptr) {}
    void tick() {
        if (pump_ && countdown_-- == 0) {
            countdown_ = kMessagePumpInterval - 1;
            (*pump_)();
        }
    }

private:
    const MessagePump* pump_;
    unsigned countdown_ = 0;
};

const char* findBytes(std::string_view hay, size_t from, std::string_view needle) {
    return static_cast<const char*>(
        memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size()));
}

// Line breaks as the converter writes them: every CR LF, lone CR and lone LF as CR LF.
void appendNormalisedBreaks(std::string& out, std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t brk = text.find_first_of("\r\n", pos);
        if (brk == std::string_view::npos) break;
        out.append(text.substr(pos, brk - pos));
        out.append("\r\n");
        pos = brk + 1;
        if (text[brk] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
    out.append(text.substr(pos));
}

constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isAsciiAlnum(char c) { return isAsciiLetter(c) || isAsciiDigit(c); }
constexpr bool isHtmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The target of a link tag (without its closing ">"), or empty: only a double-quoted
// href of an "a" tag that is neither a fragment nor a script counts.
std::string_view linkTarget(std::string_view tag) {
    const std::string_view t = trimControls(tag.substr(1));
    if (t.size() < 2 || asciiUpper(t[0]) != 'A' || t[1] != ' ') return {};
    const size_t open = t.find('"');
    if (open == std::string_view::npos) return {};
    if (findFolded(t.substr(0, open), "href") == std::string_view::npos) return {};
    const size_t close = t.find('"', open + 1);
    if (close == std::string_view::npos) return {};
    const std::string_view target = t.substr(open + 1, close - open - 1);
    if (target.empty() || target[0] == '#' || target.starts_with("javascript:")) return {};
    return target;
}

// The unquoted value of attribute `lowerName` in a tag (without its closing ">"), or
// nothing. Values in quotes may hold spaces and ">".
std::optional<std::string_view> attributeValue(std::string_view tag, std::string_view lowerName) {
    size_t i = 1;
    while (i < tag.size() && !isHtmlSpace(tag[i]) && tag[i] != '/') ++i;  // the tag's name
    while (i < tag.size()) {
        while (i < tag.size() && (isHtmlSpace(tag[i]) || tag[i] == '/')) ++i;
        const size_t nameStart = i;
        while (i < tag.size() && !isHtmlSpace(tag[i]) && tag[i] != '=' && tag[i] != '/') ++i;
        const std::string_view name = tag.substr(nameStart, i - nameStart);
        while (i < tag.size() && isHtmlSpace(tag[i])) ++i;
        std::string_view value;
        if (i < tag.size() && tag[i] == '=') {
            ++i;
            while (i < tag.size() && isHtmlSpace(tag[i])) ++i;
            if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
                const size_t close = tag.find(tag[i], i + 1);
                const size_t end = close == std::string_view::npos ? tag.size() : close;
                value = tag.substr(i + 1, end - i - 1);
                i = end + 1;
            } else {
                const size_t start = i;
                while (i < tag.size() && !isHtmlSpace(tag[i])) ++i;
                value = tag.substr(start, i - start);
            }
        }
        if (equalsFolded(name, lowerName)) return value;
        if (name.empty() && i == nameStart) ++i;
    }
    return std::nullopt;
}

// A whole number at the start of `text` (sign allowed), or `fallback`.
int leadingNumber(std::string_view text, int fallback) {
    text = trimControls(text);
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
    if (text.empty() || !isAsciiDigit(text[0])) return fallback;
    long value = 0;
    for (size_t i = 0; i < text.size() && isAsciiDigit(text[i]); ++i)
        value = std::min(value * 10 + (text[i] - '0'), 1000000000L);
    return int(negative ? -value : value);
}

// The characters web pages mean by the references &#128; to &#159; (Windows-1252);
// 0 where the code itself stands.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The character a numeric reference stands for, as browsers read it.
char32_t referencedCharacter(uint32_t value) {
    if (value >= 0x80 && value < 0xA0 && kWindows1252High[value - 0x80])
        return kWindows1252High[value - 0x80];
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0xFFFD;
    return value;
}

const html::NamedEntity* findEntity(std::string_view name) {
    const auto* end = std::end(html::kNamedEntities);
    const auto* it = std::lower_bound(
        std::begin(html::kNamedEntities), end, name,
        [](const html::NamedEntity& e, std::string_view n) { return e.name < n; });
    return it != end && it->name == name ? it : nullptr;
}

bool isWideCharacter(std::string_view bytes) {
    if (bytes.size() < 2) return false;
    const std::string utf8 = toUtf8(bytes, kLibraryCodePage);
    size_t i = 0;
    return isEastAsianWide(nextCodePoint(utf8, i));
}

constexpr bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Elements that stand on lines of their own.
bool isBlockElement(std::string_view name) {
    static constexpr std::string_view kBlocks[] = {
        "address", "article", "aside",  "blockquote", "caption", "center",   "dd",
        "details", "dialog",  "dir",    "div",        "dl",      "dt",       "fieldset",
        "figcaption", "figure", "footer", "form",     "h1",      "h2",       "h3",
        "h4",      "h5",      "h6",     "header",     "hgroup",  "legend",   "main",
        "menu",    "nav",     "section", "summary",   "tbody",   "tfoot",    "thead"};
    return std::find(std::begin(kBlocks), std::end(kBlocks), name) != std::end(kBlocks);
}

}  // namespace

size_t readCharacterReference(std::string_view s, std::string& utf8) {
    const size_t n = s.size();
    if (n < 2 || s[0] != '&') return 0;
    if (s[1] == '#') {
        const bool hex = n > 2 && asciiLower(s[2]) == 'x';
        size_t i = 2 + hex;
        const size_t digits = i;
        uint32_t value = 0;
        for (; i < n; ++i) {
            const char c = asciiLower(s[i]);
            const int d = isAsciiDigit(c)                  ? c - '0'
                          : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                        : -1;
            if (d < 0) break;
            value = std::min<uint32_t>(value * (hex ? 16 : 10) + uint32_t(d), 0x110000);
        }
        if (i == digits) return 0;
        appendUtf8(utf8, referencedCharacter(value));
        return i < n && s[i] == ';' ? i + 1 : i;
    }
    size_t i = 1;
    while (i < n && i <= html::kLongestEntityName && isAsciiAlnum(s[i])) ++i;
    const std::string_view name = s.substr(1, i - 1);
    if (i < n && s[i] == ';') {
        // Names are matched exactly; pages written for older browsers also get their
        // all-capital forms ("&NBSP;") read.
        const html::NamedEntity* e = findEntity(name);
        if (!e && hasAsciiUpper(name)) e = findEntity(asciiLower(name));
        if (e) {
            utf8.append(e->utf8);
            return i + 1;
        }
    }
    for (size_t len = std::min(name.size(), html::kLongestBareEntityName); len > 1; --len) {
        const html::NamedEntity* e = findEntity(name.substr(0, len));
        if (e && e->bare) {
            utf8.append(e->utf8);
            return 1 + len;
        }
    }
    return 0;
}

namespace {

constexpr std::string_view kMiddleDot = "\xA1\xA4";
constexpr std::string_view kCrLf = "\r\n";

class Converter {
public:
    Converter(std::string_view html, bool keepLinks, const MessagePump& pump)
        : s_(html), keepLinks_(keepLinks), ticker_(pump) {
        out_.reserve(html.size());
    }

    std::string run() {
        size_t pos = 0;
        const size_t n = s_.size();
        while (pos < n) {
            const char c = s_[pos];
            if (c == '<' && startsTag(pos)) {
                const size_t end = tagEnd(pos);
                const std::string_view tag = s_.substr(pos, end - pos);
                pos = end;
                const std::string name = tagName(tag);
                if (name == "style") {
                    pos = elementEnd(pos, "</style");
                } else if (name == "script") {
                    pos = scriptEnd(pos);
                } else {
                    convertTag(tag, name);
                }
            } else if (c == '&') {
                pos = convertReference(pos);
            } else {
                ticker_.tick();
                const size_t end = c == '<' ? pos + 1
                                            : std::min(next('<', nextLt_, pos + 1),
                                                       next('&', nextAmp_, pos + 1));
                appendText(s_.substr(pos, end - pos));
                pos = end;
            }
        }
        return std::move(out_);
    }

private:
    // Next occurrence of `c` at or after `pos`, or the end. The cache only moves forward,
    // so each byte is searched once however short the tokens are.
    size_t next(char c, size_t& cache, size_t pos) const {
        if (cache < pos || cache == kUnknown) {
            const void* p = std::memchr(s_.data() + pos, c, s_.size() - pos);
            cache = p ? size_t(static_cast<const char*>(p) - s_.data()) : s_.size();
        }
        return cache;
    }

    // A "<" opens markup when a letter, "/", "!" or "?" follows; otherwise it is text.
    bool startsTag(size_t pos) const {
        if (pos + 1 >= s_.size()) return false;
        const char c = s_[pos + 1];
        return isAsciiLetter(c) || c == '/' || c == '!' || c == '?';
    }

    // The end of the markup at `pos`, just past its ">" (or the end of the input). A
    // comment runs to "-->"; in a tag a quoted attribute value may hold ">". A comment or
    // quote never closed ends, as before, at the first ">".
    size_t tagEnd(size_t pos) {
        const size_t n = s_.size();
        const auto firstGt = [&](size_t from) {
            const size_t gt = next('>', nextGt_, from);
            return gt < n ? gt + 1 : n;
        };
        if (s_.substr(pos, 4) == "<!--") {
            if (commentEnd_ == kUnknown || (commentEnd_ != kNone && commentEnd_ < pos + 2)) {
                const char* close = findBytes(s_, pos + 2, "-->");
                commentEnd_ = close ? size_t(close - s_.data()) : kNone;
            }
            return commentEnd_ == kNone ? firstGt(pos + 1) : commentEnd_ + 3;
        }
        if (s_[pos + 1] == '!' || s_[pos + 1] == '?') return firstGt(pos + 1);
        bool afterEquals = false;
        for (size_t i = pos + 1; i < n; ++i) {
            const char c = s_[i];
            if (c == '>') return i + 1;
            if (afterEquals && (c == '"' || c == '\'')) {
                const size_t close = c == '"' ? next('"', nextQuote_, i + 1)
                                              : next('\'', nextApostrophe_, i + 1);
                if (close >= n) return firstGt(i + 1);
                i = close;
                afterEquals = false;
                continue;
            }
            afterEquals = c == '=' || (afterEquals && isHtmlSpace(c));
        }
        return n;
    }

    // The lower-case name of a tag, with "/" in front for an end tag; empty for
    // comments and declarations.
    static std::string tagName(std::string_view tag) {
        std::string name;
        size_t i = 1;
        if (i < tag.size() && tag[i] == '/') {
            name.push_back('/');
            ++i;
        }
        while (i < tag.size() && (isAsciiAlnum(tag[i]) || tag[i] == '-' || tag[i] == ':') &&
               name.size() < 32)
            name.push_back(asciiLower(tag[i++]));
        return name;
    }

    // Past the end tag that begins with `lowerEndTag` (matched with ASCII letters
    // folded); the end of the input when there is none.
    size_t elementEnd(size_t pos, std::string_view lowerEndTag) {
        const size_t n = s_.size();
        for (;;) {
            pos = next('<', nextLt_, pos);
            if (pos >= n) return n;
            const std::string_view rest = s_.substr(pos);
            if (startsWithFolded(rest, lowerEndTag) &&
                (rest.size() == lowerEndTag.size() || !isAsciiAlnum(rest[lowerEndTag.size()])))
                return tagEnd(pos);
            ++pos;
        }
    }

    // Past the "</script>" that ends a script body starting at `pos`; the end of the
    // input when there is none or a comment in it is never closed. A double quote
    // toggles the in-string state; comments are jumped over outside strings only.
    size_t scriptEnd(size_t pos) const {
        const size_t n = s_.size();
        bool inQuotes = false;
        while (pos < n) {
            const char c = s_[pos];
            if (c == '"') {
                inQuotes = !inQuotes;
                ++pos;
                continue;
            }
            if (c == '<') {
                if (!inQuotes && s_.substr(pos, 4) == "<!--") {
                    const char* close = findBytes(s_, pos + 4, "-->");
                    if (!close) return n;
                    pos = size_t(close - s_.data()) + 3;
                    if (pos >= n) return n;
                }
                if (startsWithFolded(s_.substr(pos), "</script>")) return pos + 9;
            }
            ++pos;
        }
        return n;
    }

    // A character reference at `pos` (on "&") written as its character; a lone "&" is
    // text. Returns the position after what was read.
    size_t convertReference(size_t pos) {
        std::string utf8;
        const size_t length = readCharacterReference(s_.substr(pos), utf8);
        if (length == 0) {
            appendText("&");
            return pos + 1;
        }
        // A no-break space is a space in an article.
        appendText(utf8 == "\xC2\xA0" ? std::string(" ") : fromUtf8(utf8, kLibraryCodePage),
                   /*fromPage=*/false);
        return pos + length;
    }

    void convertTag(std::string_view tag, const std::string& name) {
        const bool endTag = !name.empty() && name[0] == '/';
        const std::string_view bare = endTag ? std::string_view(name).substr(1) : name;
        const bool closed = tag.ends_with('>');
        if (closed) tag.remove_suffix(1);
        if (bare == "br") {
            appendBreak(kCrLf);
        } else if (endTag) {
            convertEndTag(bare);
        } else if (name == "pre") {
            appendBreak(kCrLf);
            preformatted_ = true;
        } else if (name == "p") {
            ensureBlankLine();
        } else if (name == "hr") {
            appendBreak("\r\n----------------------------------------\r\n");
        } else if (name == "ol" || name == "ul") {
            appendBreak(kCrLf);
            lists_.push_back(name == "ol" ? leadingNumber(attributeValue(tag, "start").value_or(""), 1)
                                          : kUnordered);
        } else if (name == "li") {
            ensureLineBreak();
            if (lists_.empty() || lists_.back() == kUnordered) {
                appendMark(kMiddleDot);
            } else {
                int& number = lists_.back();
                number = leadingNumber(attributeValue(tag, "value").value_or(""), number);
                appendMark(std::to_string(number++) + ". ");
            }
        } else if (name == "td" || name == "th") {
            // A cell whose end tag was left out is still a cell of its own.
            if (!out_.empty() && !isBlank(out_.back())) appendBreak("\t");
        } else if (name == "tr") {
            ensureLineBreak();
        } else if (name == "title") {
            appendMark("\xA1\xB6");
        } else if (name == "table") {
            appendBreak(kCrLf);
        } else if (keepLinks_ && name == "a") {
            linkTarget_ = closed ? linkTarget(tag) : std::string_view();
            if (!linkTarget_.empty()) appendMark("[");
        } else if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
            ensureBlankLine();
        } else if (isBlockElement(name)) {
            ensureLineBreak();
        }
    }

    void convertEndTag(std::string_view name) {
        if (name == "li" || name == "tr") {
            appendBreak(kCrLf);
        } else if (name == "td" || name == "th") {
            appendBreak("\t");
        } else if (name == "title") {
            appendMark("\xA1\xB7");
            appendBreak("\r\n\r\n");
        } else if (name == "pre") {
            preformatted_ = false;
            ensureLineBreak();
        } else if (name == "ol" || name == "ul") {
            if (!lists_.empty()) lists_.pop_back();
            ensureLineBreak();
        } else if (keepLinks_ && name == "a") {
            if (!linkTarget_.empty()) {
                appendMark(" ");
                appendNormalisedBreaks(out_, linkTarget_);
                appendMark(" ]");
            }
        } else if (name == "p" || name == "table" || isBlockElement(name)) {
            ensureLineBreak();
        }
    }

    // Text of the page, or what a reference stands for (`fromPage` false). Outside <pre>
    // its line breaks are word breaks: a space, unless blanks are beside them already or
    // they stand between two East Asian characters; the page's blanks that begin a line
    // are its source's indentation and are dropped.
    void appendText(std::string_view text, bool fromPage = true) {
        if (preformatted_) {
            lastStart_ = out_.size();
            appendNormalisedBreaks(out_, text);
            return;
        }
        size_t pos = 0;
        while (pos < text.size()) {
            const size_t brk = text.find_first_of("\r\n", pos);
            std::string_view run =
                text.substr(pos, brk == std::string_view::npos ? std::string_view::npos : brk - pos);
            if (fromPage && (out_.empty() || out_.back() == '\n')) {
                const size_t word = run.find_first_not_of(" \t");
                run.remove_prefix(word == std::string_view::npos ? run.size() : word);
            }
            if (!run.empty()) appendMark(run);
            if (brk == std::string_view::npos) break;
            pendingBreak_ = true;
            pos = brk + 1;
        }
    }

    // Text that the converter puts in (marks, link targets) or that the page holds.
    void appendMark(std::string_view text) {
        if (pendingBreak_) {
            pendingBreak_ = false;
            if (!out_.empty() && !isBlank(out_.back()) && !isBlank(text[0]) &&
                !(isWideCharacter(lastCharacter()) &&
                  isWideCharacter(text.substr(0, characterLength(text, 0)))))
                out_.push_back(' ');
        }
        lastStart_ = out_.size();
        out_.append(text);
    }

    // Line breaks and tabs: the page's own pending line break is covered by them.
    void appendBreak(std::string_view text) {
        pendingBreak_ = false;
        lastStart_ = out_.size();
        out_.append(text);
    }

    // The output ends a line, unless it is empty; a line holding only blanks is emptied.
    void ensureLineBreak() {
        const size_t kept = out_.find_last_not_of(" \t");
        if (kept == std::string::npos || out_[kept] == '\n') {
            out_.resize(kept + 1);
            pendingBreak_ = false;
            return;
        }
        appendBreak(kCrLf);
    }

    void ensureBlankLine() {
        ensureLineBreak();
        if (!out_.empty() && !out_.ends_with("\r\n\r\n")) appendBreak(kCrLf);
    }

    // The last character written: the output is walked from where the last piece began,
    // which is always a character's start.
    std::string_view lastCharacter() const {
        const std::string_view o = out_;
        size_t i = std::min(lastStart_, o.size() - 1), last = i;
        while (i < o.size()) {
            last = i;
            i += characterLength(o, i);
        }
        return o.substr(last);
    }

    static constexpr size_t kUnknown = size_t(-1);
    static constexpr size_t kNone = size_t(-2);
    static constexpr int kUnordered = -1000000001;
    std::string_view s_;
    bool keepLinks_;
    PumpTicker ticker_;
    std::string out_;
    bool preformatted_ = false;
    bool pendingBreak_ = false;
    size_t lastStart_ = 0;
    std::string_view linkTarget_;
    std::vector<int> lists_;  // the next number of each open ordered list, kUnordered for others
    size_t nextLt_ = kUnknown, nextAmp_ = kUnknown, nextGt_ = kUnknown;
    size_t nextQuote_ = kUnknown, nextApostrophe_ = kUnknown, commentEnd_ = kUnknown;
};

}  // namespace

std::string ReplaceAllText(std::string_view text, std::string_view search,
                           std::string_view replacement, const MessagePump& pump) {
    if (search.empty()) return std::string(text);
    // Folding is byte for byte, so positions in the folded copy are positions in `text`.
    std::string foldedText, foldedSearch;
    std::string_view hay = text, needle = search;
    if (hasAsciiUpper(text) && hasAsciiLetter(search)) {
        hay = foldedText = asciiLower(text);
        needle = foldedSearch = asciiLower(search);
    } else if (hasAsciiUpper(search)) {
        needle = foldedSearch = asciiLower(search);
    }
    std::string out;
    out.reserve(text.size());
    PumpTicker ticker(pump);
    size_t pos = 0;
    for (;;) {
        ticker.tick();
        const char* hit = findBytes(hay, pos, needle);
        if (!hit) break;
        const size_t at = size_t(hit - hay.data());
        out.append(text.substr(pos, at - pos));
        out.append(replacement);
        pos = at + needle.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::string HtmlToText(std::string_view html, bool keepLinks, const MessagePump& pump) {
    return Converter(html, keepLinks, pump).run();
}

}  // namespace ovk

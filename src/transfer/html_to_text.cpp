#include "transfer/html_to_text.h"

#include "transfer/byte_text.h"

#include <cstring>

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

// The target of a link tag, or empty: only a double-quoted href of an "a" tag that is
// neither a fragment nor a script counts.
std::string_view linkTarget(std::string_view tag) {
    std::string_view t = trimControls(tag.substr(1));
    const size_t gt = t.find('>');
    if (gt == std::string_view::npos) return {};
    t = t.substr(0, gt);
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
        while (pos < s_.size()) {
            size_t end = tokenEnd(pos);
            if (startsWithFolded(token(pos, end), "<style")) {
                std::string_view tok;
                do {
                    if (end >= s_.size()) return std::move(out_);  // unclosed style
                    pos = end;
                    end = tokenEnd(pos);
                    tok = token(pos, end);
                } while (!equalsFolded(tok, "</style>"));
                pos = end;
                if (pos >= s_.size()) break;
                end = tokenEnd(pos);
            }
            if (startsWithFolded(token(pos, end), "<script")) {
                pos = scriptEnd(end);
                if (pos >= s_.size()) break;  // unclosed script or comment
                end = tokenEnd(pos);
            }
            convert(token(pos, end));
            pos = end;
        }
        return std::move(out_);
    }

private:
    std::string_view token(size_t pos, size_t end) const { return s_.substr(pos, end - pos); }

    // Next occurrence of `c` at or after `pos`, or the end. The cache only moves forward,
    // so each byte is searched once however short the tokens are.
    size_t next(char c, size_t& cache, size_t pos) const {
        if (cache < pos || cache == kUnknown) {
            const void* p = std::memchr(s_.data() + pos, c, s_.size() - pos);
            cache = p ? size_t(static_cast<const char*>(p) - s_.data()) : s_.size();
        }
        return cache;
    }

    size_t tokenEnd(size_t pos) {
        const size_t n = s_.size();
        switch (s_[pos]) {
            case '&':
                for (size_t i = pos + 1; i < n; ++i) {
                    const char c = s_[i];
                    if (c == ';') return i + 1;
                    if (c == '\r' || c == '\n' || c == ' ' || c == '&' || c == '<') return i;
                }
                return n;
            case '<': {
                const size_t gt = next('>', nextGt_, pos + 1);
                return gt < n ? gt + 1 : n;
            }
            default:
                return std::min(next('<', nextLt_, pos + 1), next('&', nextAmp_, pos + 1));
        }
    }

    // Where a script body ends: the position of its "</script>", or the end of the input
    // when there is none or a comment in it is never closed. A double quote toggles
    // the in-string state; comments are jumped over outside strings only.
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
                if (startsWithFolded(s_.substr(pos), "</script>")) return pos;
            }
            ++pos;
        }
        return n;
    }

    void convert(std::string_view tok) {
        if (tok[0] == '&') {
            convertEntity(tok);
        } else if (tok[0] == '<') {
            convertTag(tok);
        } else {
            ticker_.tick();
            if (preformatted_) {
                appendNormalisedBreaks(out_, tok);
            } else {
                appendWithoutBreaks(out_, tok);
            }
        }
    }

    void convertEntity(std::string_view tok) {
        struct Entity {
            std::string_view name, text;
        };
        static constexpr Entity kEntities[] = {
            {"&nbsp;", " "},         {"&quot;", "\""}, {"&gt;", ">"},
            {"&lt;", "<"},           {"&middot;", kMiddleDot},
            {"&trade;", " TM "},     {"&copy;", "(c)"}, {"&amp;", "&"},
            {"&amp", "&"},
        };
        for (const Entity& e : kEntities) {
            if (equalsFolded(tok, e.name)) {
                out_.append(e.text);
                return;
            }
        }
    }

    void convertTag(std::string_view tag) {
        if (equalsFolded(tag, "<br>")) {
            out_.append(kCrLf);
        } else if (startsWithFolded(tag, "<pre")) {
            out_.append(kCrLf);
            preformatted_ = true;
        } else if (startsWithFolded(tag, "<p")) {
            out_.append("\r\n\r\n");
        } else if (startsWithFolded(tag, "<hr")) {
            out_.append("\r\n----------------------------------------\r\n");
        } else if (startsWithFolded(tag, "<ol") || startsWithFolded(tag, "<ul")) {
            out_.append(kCrLf);
        } else if (startsWithFolded(tag, "<li")) {
            out_.append(kMiddleDot);
        } else if (startsWithFolded(tag, "</li") || startsWithFolded(tag, "</tr")) {
            out_.append(kCrLf);
        } else if (equalsFolded(tag, "</td>")) {
            out_.push_back('\t');
        } else if (equalsFolded(tag, "<title>")) {
            out_.append("\xA1\xB6");
        } else if (equalsFolded(tag, "</title>")) {
            out_.append("\xA1\xB7\r\n\r\n");
        } else if (equalsFolded(tag, "</pre>")) {
            preformatted_ = false;
        } else if (startsWithFolded(tag, "<table")) {
            out_.append(kCrLf);
        } else if (keepLinks_ && tag.size() > 1 && asciiLower(tag[1]) == 'a') {
            linkTarget_ = linkTarget(tag);
            if (!linkTarget_.empty()) out_.push_back('[');
        } else if (keepLinks_ && equalsFolded(tag, "</a>") && !linkTarget_.empty()) {
            out_.push_back(' ');
            appendNormalisedBreaks(out_, linkTarget_);
            out_.append(" ]");
        }
    }

    static constexpr size_t kUnknown = size_t(-1);
    std::string_view s_;
    bool keepLinks_;
    PumpTicker ticker_;
    std::string out_;
    bool preformatted_ = false;
    std::string_view linkTarget_;
    size_t nextLt_ = kUnknown, nextAmp_ = kUnknown, nextGt_ = kUnknown;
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
    // Line breaks are normalised where text is written: tokens never end between a
    // CR and its LF, and no tag or entity rule can tell a lone LF from CR LF.
    return Converter(html, keepLinks, pump).run();
}

}  // namespace ovk

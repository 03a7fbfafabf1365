#include "transfer/markdown_text.h"

#include "base/codec.h"
#include "base/utf8.h"
#include "transfer/byte_text.h"
#include "transfer/html_to_text.h"

#include <md4c.h>

#include <algorithm>
#include <vector>

namespace ovk::markdown {

namespace {

// Written in place of a paragraph with no text, since blank lines alone would collapse; once
// decoded it is a lone no-break space, which closeParagraph clears back to an empty paragraph.
constexpr std::string_view kEmptyParagraph = "&nbsp;";
constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
constexpr size_t kRuleLength = 40;  // a rule is read as a line of dashes, as web pages are

// Exact, case-insensitive match of the whole name against the list, so "Courier New Bold" is not
// monospaced.
bool isMonospaced(std::string_view font) {
    static constexpr std::string_view kFonts[] = {
        "courier new", "courier", "consolas", "lucida console", "menlo",
        "monaco", "dejavu sans mono", "liberation mono", "noto sans mono"};
    const std::string lower = asciiLower(font);
    return std::find(std::begin(kFonts), std::end(kFonts), lower) != std::end(kFonts);
}

// ---- Writing ----

// The marks a run of text stands inside, outermost first.
enum class Layer { Link, Strike, Underline, Bold, Italic };

// Code is not a Layer: a monospaced run becomes a code span inside the other marks. A link counts
// as a layer only when its target is non-empty.
struct RunFormat {
    bool bold = false, italic = false, strike = false, underline = false, code = false;
    std::string link;
    bool has(Layer l) const {
        switch (l) {
        case Layer::Link: return !link.empty();
        case Layer::Strike: return strike;
        case Layer::Underline: return underline;
        case Layer::Bold: return bold;
        case Layer::Italic: return italic;
        }
        return false;
    }
};

// Writes one paragraph. open_ holds the marks in the order they were opened, and link_ is the
// target of the open link. pendingSpace_ holds spaces from run edges so marks close before them
// and open after them, because emphasis delimiters next to whitespace are not read as marks.
// lineStart_ stays true until something is written on the line. finish() must run once after the
// last inline.
class ParagraphWriter {
public:
    ParagraphWriter(std::string& out, const PictureWriter& pictures)
        : out_(out), pictures_(pictures) {}

    // An all-space run only adds to the pending count. Otherwise its leading spaces join the
    // pending ones, and its trailing spaces become the new count. Example: pending 1 and "  ab "
    // give 3 spaces written after the marks change, then "ab", and 1 space left pending.
    void text(std::string_view text, const RunFormat& format) {
        if (format.code) {
            codeSpan(text, format);
            return;
        }
        const size_t first = text.find_first_not_of(' ');
        if (first == std::string_view::npos) {
            pendingSpace_ += text.size();
            return;
        }
        const size_t last = text.find_last_not_of(' ');
        pendingSpace_ += first;
        setLayers(format);
        escape(text.substr(first, last + 1 - first));
        pendingSpace_ = text.size() - 1 - last;
    }

    // Written as a character reference so that a literal tab is not read as indentation.
    void tab() {
        flushSpace();
        out_.append("&#9;");
        lineStart_ = false;
    }

    // A backslash at line end is a hard break; lineStart_ is set so block markers on the next line
    // get escaped.
    void lineBreak() {
        flushSpace();
        out_.append("\\\n");
        lineStart_ = true;
    }

    void picture(const rtf::Picture& p) {
        // An empty link from the writer leaves the picture out with nothing written.
        if (!pictures_) return;
        const std::string link = pictures_(p);
        if (link.empty()) return;
        flushSpace();
        out_.append("![](").append(linkDestination(link)).append(")");
        lineStart_ = false;
    }

    // Closes every mark; spaces that end the paragraph are written so that they stay.
    void finish() {
        // Marks close before the trailing spaces, giving "**a**&#32;" and not "**a **".
        closeTo(0);
        for (; pendingSpace_ > 0; --pendingSpace_) out_.append("&#32;");
    }

private:
    void flushSpace() {
        // At line start, plain spaces would be stripped, or four of them would start an indented
        // code block, so they are written as references.
        for (; pendingSpace_ > 0; --pendingSpace_) out_.append(lineStart_ ? "&#32;" : " ");
    }

    // Pops innermost first until `depth` marks remain; closing a link writes its destination from
    // link_.
    void closeTo(size_t depth) {
        while (open_.size() > depth) {
            switch (open_.back()) {
            case Layer::Link: out_.append("](").append(linkDestination(link_)).append(")"); break;
            case Layer::Strike: out_.append("~~"); break;
            case Layer::Underline: out_.append("</u>"); break;
            case Layer::Bold: out_.append("**"); break;
            case Layer::Italic: out_.append("*"); break;
            }
            open_.pop_back();
        }
    }

    // Marks closed first (before the spaces between runs), then opened.
    void setLayers(const RunFormat& f) {
        // keep is the longest bottom part of the stack that is still wanted, with a link needing
        // the same target. Everything above it closes even if it is still wanted and is then
        // reopened. Example: open [Bold, Italic] and a next run that is italic only: Bold fails at
        // index 0, so both close and Italic opens again.
        size_t keep = 0;
        while (keep < open_.size() && f.has(open_[keep]) &&
               (open_[keep] != Layer::Link || f.link == link_))
            ++keep;
        closeTo(keep);
        flushSpace();
        // Opening in enum order keeps Link outermost and Italic innermost, matching the order
        // closeTo undoes them.
        for (Layer l : {Layer::Link, Layer::Strike, Layer::Underline, Layer::Bold, Layer::Italic}) {
            if (!f.has(l) || std::find(open_.begin(), open_.end(), l) != open_.end()) continue;
            switch (l) {
            case Layer::Link: out_.append("["); link_ = f.link; break;
            case Layer::Strike: out_.append("~~"); break;
            case Layer::Underline: out_.append("<u>"); break;
            case Layer::Bold: out_.append("**"); break;
            case Layer::Italic: out_.append("*"); break;
            }
            open_.push_back(l);
            lineStart_ = false;
        }
    }

    // The fence is one backtick longer than the longest backtick run in the text, so the text
    // cannot close it. Example: "a``b" gets "```". The text is not escaped, because backslashes
    // are literal in code spans.
    void codeSpan(std::string_view text, const RunFormat& format) {
        RunFormat outer = format;
        outer.code = false;
        setLayers(outer);
        flushSpace();
        size_t longest = 0, run = 0;
        for (char c : text) {
            run = c == '`' ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        const std::string fence(longest + 1, '`');
        // Markdown strips one space from each end of a code span when both ends have one, and a
        // backtick at an edge would merge with the fence; the added space covers both cases.
        const bool pad = !text.empty() && (text.front() == '`' || text.back() == '`' ||
                                           (text.front() == ' ' && text.back() == ' '));
        out_.append(fence).append(pad ? " " : "").append(text).append(pad ? " " : "").append(fence);
        lineStart_ = false;
    }

    // Text with every mark Markdown could read in it escaped.
    void escape(std::string_view text) {
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            // Only the first character of a line can start a block. A run of digits is copied, and
            // a following '.' or ')' is escaped, so "12. x" becomes "12\. x" and is not read as a
            // list item.
            if (lineStart_) {
                lineStart_ = false;
                if (c == '-' || c == '+' || c == '#' || c == '=' || c == '>') {
                    out_.push_back('\\');
                } else if (c >= '0' && c <= '9') {
                    size_t j = i;
                    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
                    out_.append(text.substr(i, j - i));
                    i = j - 1;
                    if (j < text.size() && (text[j] == '.' || text[j] == ')')) {
                        out_.push_back('\\');
                        out_.push_back(text[j]);
                        i = j;
                    }
                    continue;
                }
            }
            switch (c) {
            case '\\': case '`': case '*': case '_': case '[': case ']': case '<': case '>':
            case '~': case '|': case '&':
                out_.push_back('\\');
                break;
            default: break;
            }
            out_.push_back(c);
        }
    }

    std::string& out_;
    const PictureWriter& pictures_;
    std::vector<Layer> open_;
    std::string link_;
    size_t pendingSpace_ = 0;
    bool lineStart_ = true;
};

// Tabs, breaks, pictures and objects count as text; a text run counts only with a non-space
// character.
bool hasText(const rtf::Paragraph& p) {
    return std::any_of(p.inlines.begin(), p.inlines.end(), [](const rtf::Inline& i) {
        return i.kind != rtf::InlineKind::Text ||
               i.text.find_first_not_of(' ') != std::string::npos;
    });
}

// The heading level a paragraph stands for: all its text bold in a heading's size.
int headingLevel(const rtf::Paragraph& p) {
    int size = 0;
    for (const rtf::Inline& i : p.inlines) {
        if (i.kind != rtf::InlineKind::Text || !i.format.bold || !i.format.link.empty())
            return 0;
        if (i.text.find_first_not_of(' ') == std::string::npos) continue;
        if (size && i.format.sizeHalfPoints != size) return 0;
        size = i.format.sizeHalfPoints;
    }
    for (int level = 0; level < 3; ++level)
        if (size == kHeadingSizes[level]) return level + 1;
    return 0;
}

// A line of code: text alone, all of it in a monospaced font.
bool isCodeLine(const rtf::Paragraph& p) {
    // Bullets never become code, so list items keep their "- ".
    if (p.format.bullet || !hasText(p)) return false;
    return std::all_of(p.inlines.begin(), p.inlines.end(), [](const rtf::Inline& i) {
        return (i.kind == rtf::InlineKind::Text && isMonospaced(i.format.fontName)) ||
               i.kind == rtf::InlineKind::Tab;
    });
}

void writeInlines(std::string& out, const rtf::Paragraph& p, bool heading,
                  const PictureWriter& pictures) {
    ParagraphWriter w(out, pictures);
    for (const rtf::Inline& i : p.inlines) {
        switch (i.kind) {
        case rtf::InlineKind::Text: {
            RunFormat f;
            // Bold is left off in headings because the "#" marker already carries it.
            f.bold = i.format.bold && !heading;
            f.italic = i.format.italic;
            f.strike = i.format.strikeOut;
            f.underline = i.format.underline;
            f.code = isMonospaced(i.format.fontName);
            f.link = i.format.link;
            w.text(i.text, f);
            break;
        }
        case rtf::InlineKind::Tab: w.tab(); break;
        case rtf::InlineKind::LineBreak: w.lineBreak(); break;
        case rtf::InlineKind::Picture: w.picture(i.picture); break;
        // Only an object's result picture is written; an object without one writes nothing.
        case rtf::InlineKind::Object:
            if (i.object.result) w.picture(*i.object.result);
            break;
        }
    }
    w.finish();
}

// Formatting is dropped and tabs are literal, since text inside a fence is not parsed.
std::string codeLine(const rtf::Paragraph& p) {
    std::string line;
    for (const rtf::Inline& i : p.inlines) line += i.kind == rtf::InlineKind::Tab ? "\t" : i.text;
    return line;
}

// At least three backticks, and one more than the longest backtick run in any line, so no line can
// close the fence. Example: a line holding "````" gives a fence of five.
std::string codeFence(const std::vector<std::string>& lines) {
    size_t longest = 0;
    for (const std::string& l : lines) {
        size_t run = 0;
        for (char c : l) {
            run = c == '`' ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return std::string(std::max<size_t>(3, longest + 1), '`');
}

// ---- Reading ----

std::string attributeText(const MD_ATTRIBUTE& a) {
    std::string out;
    if (!a.text) return out;
    for (unsigned k = 0; a.substr_offsets[k] < a.size; ++k) {
        const std::string_view part(a.text + a.substr_offsets[k],
                                    a.substr_offsets[k + 1] - a.substr_offsets[k]);
        if (a.substr_types[k] == MD_TEXT_ENTITY) {
            if (readCharacterReference(part, out) == 0) out.append(part);
        } else if (a.substr_types[k] == MD_TEXT_NULLCHAR) {
            out.append("\xEF\xBF\xBD");
        } else {
            out.append(part);
        }
    }
    return out;
}

char32_t firstCodePoint(std::string_view s) {
    size_t i = 0;
    return s.empty() ? 0 : nextCodePoint(s, i);
}

char32_t lastCodePoint(std::string_view s) {
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte of the last character;
    // "" gives 0.
    size_t i = s.size();
    while (i > 0 && (static_cast<unsigned char>(s[i - 1]) & 0xC0) == 0x80) --i;
    if (i > 0) --i;
    return firstCodePoint(s.substr(i));
}

// Uses the part from the last dot, case-insensitively, so "a.PNG" matches and a name without a dot
// does not.
bool hasPictureExtension(std::string_view name) {
    static constexpr std::string_view kExtensions[] = {".png", ".jpg",  ".jpeg", ".gif",
                                                       ".webp", ".svg", ".bmp"};
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string ext = asciiLower(name.substr(dot));
    return std::find(std::begin(kExtensions), std::end(kExtensions), ext) != std::end(kExtensions);
}

// Used once per call: read() moves doc_ out. The mark counters make nested and repeated spans
// work. reference_ is held by reference, so the callback must outlive the Reader.
class Reader {
public:
    explicit Reader(const std::function<void(const std::string&, bool)>& reference)
        : reference_(reference) {
        // Starts with no paragraphs; read() adds one empty paragraph if the text produced none.
        doc_.paragraphs.clear();
    }

    rtf::Document read(std::string_view markdown) {
        MD_PARSER parser{};
        // Permissive ATX headers let "#Title" without a space be a heading. Wiki links are parsed,
        // but "![[...]]" still arrives as text and is handled in takeWikiEmbeds.
        parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS |
                       MD_FLAG_WIKILINKS | MD_FLAG_PERMISSIVEATXHEADERS;
        // Captureless lambdas convert to md4c's function pointers, and `this` comes back as the
        // user data.
        parser.enter_block = [](MD_BLOCKTYPE t, void* d, void* self) {
            return static_cast<Reader*>(self)->enterBlock(t, d);
        };
        parser.leave_block = [](MD_BLOCKTYPE t, void* d, void* self) {
            return static_cast<Reader*>(self)->leaveBlock(t, d);
        };
        parser.enter_span = [](MD_SPANTYPE t, void* d, void* self) {
            return static_cast<Reader*>(self)->enterSpan(t, d);
        };
        parser.leave_span = [](MD_SPANTYPE t, void* d, void* self) {
            return static_cast<Reader*>(self)->leaveSpan(t, d);
        };
        parser.text = [](MD_TEXTTYPE t, const MD_CHAR* s, MD_SIZE n, void* self) {
            return static_cast<Reader*>(self)->text(t, std::string_view(s, n));
        };
        md_parse(markdown.data(), MD_SIZE(markdown.size()), &parser, this);
        // Closing the last paragraph also runs its wiki embeds.
        closeParagraph();
        if (doc_.paragraphs.empty()) doc_.paragraphs.emplace_back();
        return std::move(doc_);
    }

private:
    struct List {
        bool ordered;
        // The number the next item of an ordered list shows, starting from the list's start value.
        unsigned next;
    };

    int enterBlock(MD_BLOCKTYPE type, void* detail) {
        // Every block but a table cell ends the current paragraph, so all cells of a row fall into
        // one paragraph.
        if (type != MD_BLOCK_TD && type != MD_BLOCK_TH) closeParagraph();
        switch (type) {
        case MD_BLOCK_QUOTE: ++quotes_; break;
        case MD_BLOCK_UL: lists_.push_back({false, 0}); break;
        case MD_BLOCK_OL:
            lists_.push_back({true, static_cast<MD_BLOCK_OL_DETAIL*>(detail)->start});
            break;
        case MD_BLOCK_LI: {
            const auto* li = static_cast<MD_BLOCK_LI_DETAIL*>(detail);
            itemPrefix_.clear();
            // Numbers and checkboxes become plain text at the front of the item; itemOpen_ makes
            // the next paragraph opened take this prefix and the bullet.
            if (!lists_.empty() && lists_.back().ordered)
                itemPrefix_ = std::to_string(lists_.back().next++) + ". ";
            if (li->is_task) itemPrefix_ += li->task_mark == ' ' ? "[ ] " : "[x] ";
            itemOpen_ = true;
            break;
        }
        case MD_BLOCK_HR:
            appendText(std::string(kRuleLength, '-'));
            closeParagraph();
            break;
        case MD_BLOCK_H: heading_ = int(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level); break;
        case MD_BLOCK_CODE: codeBlock_ = true; break;
        case MD_BLOCK_HTML: html_.clear(); inHtml_ = true; break;
        case MD_BLOCK_TH: headerCell_ = true; [[fallthrough]];
        case MD_BLOCK_TD:
            // A tab goes before each cell but the first of its row; TR resets the count.
            if (cells_++ > 0) appendTab();
            break;
        case MD_BLOCK_TR: cells_ = 0; break;
        default: break;
        }
        return 0;
    }

    int leaveBlock(MD_BLOCKTYPE type, void*) {
        switch (type) {
        case MD_BLOCK_QUOTE: --quotes_; break;
        case MD_BLOCK_UL:
        case MD_BLOCK_OL:
            if (!lists_.empty()) lists_.pop_back();
            break;
        case MD_BLOCK_LI:
            // itemOpen_ still set means no paragraph was opened for this item, so one is opened to
            // keep its bullet or prefix.
            if (itemOpen_ && !attachments_) {  // an empty item
                openParagraph();
            }
            closeParagraph();
            itemOpen_ = false;
            break;
        case MD_BLOCK_H: closeParagraph(); heading_ = 0; break;
        case MD_BLOCK_CODE: closeParagraph(); codeBlock_ = false; break;
        case MD_BLOCK_HTML: inHtml_ = false; htmlBlock(); break;
        case MD_BLOCK_P:
        case MD_BLOCK_TR: closeParagraph(); break;
        case MD_BLOCK_TH: headerCell_ = false; break;
        default: break;
        }
        return 0;
    }

    // In the attachments section, a link's target is reported with false and its text is hidden.
    // An image's source is reported only when nothing around it is already hidden, and its alt
    // text is always hidden.
    int enterSpan(MD_SPANTYPE type, void* detail) {
        switch (type) {
        case MD_SPAN_EM: ++italic_; break;
        case MD_SPAN_STRONG: ++bold_; break;
        case MD_SPAN_DEL: ++strike_; break;
        case MD_SPAN_U: ++underline_; break;
        case MD_SPAN_CODE: ++code_; break;
        case MD_SPAN_A: {
            std::string href = attributeText(static_cast<MD_SPAN_A_DETAIL*>(detail)->href);
            if (attachments_) {
                if (!href.empty()) reference_(href, false);
                ++hidden_;
            }
            links_.push_back(std::move(href));
            break;
        }
        case MD_SPAN_IMG:
            if (!hidden_) reference_(attributeText(static_cast<MD_SPAN_IMG_DETAIL*>(detail)->src), false);
            ++hidden_;
            break;
        default: break;
        }
        return 0;
    }

    int leaveSpan(MD_SPANTYPE type, void*) {
        switch (type) {
        case MD_SPAN_EM: --italic_; break;
        case MD_SPAN_STRONG: --bold_; break;
        case MD_SPAN_DEL: --strike_; break;
        case MD_SPAN_U: --underline_; break;
        case MD_SPAN_CODE: --code_; break;
        case MD_SPAN_A:
            if (!links_.empty()) links_.pop_back();
            if (attachments_) --hidden_;
            break;
        case MD_SPAN_IMG: --hidden_; break;
        default: break;
        }
        return 0;
    }

    int text(MD_TEXTTYPE type, std::string_view s) {
        // HTML block text is only collected here; htmlBlock reads it when the block ends.
        if (inHtml_) {
            html_.append(s);
            return 0;
        }
        if (hidden_ > 0 || attachments_) return 0;
        switch (type) {
        case MD_TEXT_NULLCHAR: appendText("\xEF\xBF\xBD"); break;
        case MD_TEXT_BR: appendBreak(); break;
        // A soft break is held back until the next text, which decides whether it becomes a space.
        case MD_TEXT_SOFTBR: softBreak_ = true; break;
        case MD_TEXT_ENTITY: {
            std::string decoded;
            appendText(readCharacterReference(s, decoded) ? std::string_view(decoded) : s);
            break;
        }
        case MD_TEXT_CODE:
            if (codeBlock_) {
                codeText(s);
            } else {
                appendText(s);
            }
            break;
        case MD_TEXT_HTML: inlineHtml(s); break;
        default: appendText(s); break;
        }
        return 0;
    }

    // Code block text: one paragraph per line.
    void codeText(std::string_view s) {
        // Each newline closes a paragraph, and an empty paragraph is opened first for a blank line
        // so it stays. Example: "a\n\nb\n" gives "a", an empty paragraph and "b"; the empty piece
        // after the last newline adds nothing.
        size_t pos = 0;
        while (pos <= s.size()) {
            const size_t nl = s.find('\n', pos);
            const std::string_view line = s.substr(pos, nl == std::string_view::npos ? s.npos : nl - pos);
            if (!line.empty()) appendText(line);
            if (nl == std::string_view::npos) break;
            if (!para_ && !attachments_) openParagraph();
            closeParagraph();
            pos = nl + 1;
        }
    }

    // "![[name.png]]" shows a picture found by its name; md4c leaves it as text.
    void takeWikiEmbeds() {
        // Only embeds whose name has a picture extension are taken: the part before '|' is
        // reported with true and the whole "![[...]]" is removed. Other embeds are left in place.
        // Runs emptied by this are dropped.
        for (rtf::Inline& i : para_->inlines) {
            if (i.kind != rtf::InlineKind::Text) continue;
            size_t from = 0;
            while ((from = i.text.find("![[", from)) != std::string::npos) {
                const size_t close = i.text.find("]]", from + 3);
                if (close == std::string::npos) break;
                const std::string inside = i.text.substr(from + 3, close - from - 3);
                const std::string target = inside.substr(0, inside.find('|'));
                if (!hasPictureExtension(target)) {
                    from = close;
                    continue;
                }
                reference_(target, true);
                i.text.erase(from, close + 2 - from);
            }
        }
        std::erase_if(para_->inlines, [](const rtf::Inline& i) {
            return i.kind == rtf::InlineKind::Text && i.text.empty();
        });
    }

    // The tags of inline HTML that say what Markdown says: line breaks and the marks.
    void inlineHtml(std::string_view tag) {
        // Only the counters change; the tag's own text is never added. Counts are clamped at 0 so
        // a stray closing tag cannot go negative, and unknown tags are ignored.
        const std::string t = asciiLower(trimControls(tag));
        const bool end = t.starts_with("</");
        size_t i = end ? 2 : 1;
        std::string name;
        while (i < t.size() && isAsciiLetter(t[i])) name.push_back(t[i++]);
        if (name == "br") {
            appendBreak();
            return;
        }
        int* count = name == "u" || name == "ins" ? &underline_
                     : name == "b" || name == "strong" ? &bold_
                     : name == "i" || name == "em" ? &italic_
                     : name == "s" || name == "del" || name == "strike" ? &strike_
                     : name == "code" ? &code_
                                      : nullptr;
        if (count) *count = std::max(0, *count + (end ? -1 : 1));
    }

    // A block of HTML: its text, or the start of the list of attachments.
    void htmlBlock() {
        // The marker turns on attachments_ for the rest of the document.
        if (trimControls(html_) == kAttachmentsMarker) {
            closeParagraph();
            attachments_ = true;
            return;
        }
        if (attachments_) return;
        // Each non-blank line of the converted text becomes its own paragraph; the lines are split
        // at CRLF.
        const std::string text = gbkToUtf8(HtmlToText(utf8ToGbk(html_), false));
        closeParagraph();
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find("\r\n", pos);
            if (end == std::string::npos) end = text.size();
            const std::string_view line = std::string_view(text).substr(pos, end - pos);
            if (trimControls(line).size() > 0) {
                appendText(line);
                closeParagraph();
            }
            pos = end + 2;
        }
    }

    rtf::CharFormat format() const {
        rtf::CharFormat f;
        // Headings and header cells are bold. Only levels 1 to 3 get a size, so deeper headings
        // are bold only. The innermost link wins.
        f.bold = bold_ > 0 || heading_ > 0 || headerCell_;
        f.italic = italic_ > 0;
        f.strikeOut = strike_ > 0;
        f.underline = underline_ > 0;
        if (code_ > 0 || codeBlock_) f.fontName = kCodeFont;
        if (heading_ >= 1 && heading_ <= 3) f.sizeHalfPoints = kHeadingSizes[heading_ - 1];
        if (!links_.empty()) f.link = links_.back();
        return f;
    }

    // Indent is kListIndent per list level below the first, plus kQuoteIndent per quote. An item's
    // first paragraph gets the bullet (unordered) and the prefix in the default format; later
    // paragraphs of the item get one more kListIndent. Example: depth 2 inside one quote gives
    // kListIndent + kQuoteIndent for the first paragraph.
    void openParagraph() {
        closeParagraph();
        para_ = &doc_.paragraphs.emplace_back();
        rtf::ParaFormat& pf = para_->format;
        const int depth = int(lists_.size());
        if (depth > 0) pf.leftIndent = kListIndent * (depth - 1);
        pf.leftIndent += kQuoteIndent * quotes_;
        if (itemOpen_) {
            itemOpen_ = false;
            pf.bullet = !lists_.back().ordered;
            if (!itemPrefix_.empty()) addText(itemPrefix_, rtf::CharFormat{});
        } else if (depth > 0) {
            pf.leftIndent += kListIndent;  // a further paragraph of an item
        }
    }

    // May be called with no paragraph open. softBreak_ is cleared so a break never carries into
    // the next paragraph.
    void closeParagraph() {
        if (para_) takeWikiEmbeds();
        if (para_ && para_->inlines.size() == 1 && para_->inlines[0].text == kNoBreakSpace)
            para_->inlines.clear();
        para_ = nullptr;
        softBreak_ = false;
    }

    void appendText(std::string_view s) {
        if (attachments_) return;
        if (!para_) openParagraph();
        // A soft break becomes a space unless the characters on both sides are East Asian wide,
        // since such text runs on without spaces.
        if (softBreak_) {
            softBreak_ = false;
            const std::string last = lastText();
            if (!(isEastAsianWide(lastCodePoint(last)) && isEastAsianWide(firstCodePoint(s))))
                addText(" ", format());
        }
        size_t pos = 0;
        while (pos < s.size()) {
            const size_t tab = s.find('\t', pos);
            if (tab == std::string_view::npos) {
                addText(s.substr(pos), format());
                break;
            }
            if (tab > pos) addText(s.substr(pos, tab - pos), format());
            appendTab();
            pos = tab + 1;
        }
    }

    std::string lastText() const {
        return para_ && !para_->inlines.empty() ? para_->inlines.back().text : std::string();
    }

    void addText(std::string_view s, const rtf::CharFormat& f) {
        // Merges into the previous text run when the format is equal, which keeps runs few; para_
        // must already be open.
        if (s.empty()) return;
        if (!para_->inlines.empty() && para_->inlines.back().kind == rtf::InlineKind::Text &&
            para_->inlines.back().format == f) {
            para_->inlines.back().text.append(s);
            return;
        }
        rtf::Inline& i = para_->inlines.emplace_back();
        i.format = f;
        i.text = std::string(s);
    }

    void appendTab() {
        if (attachments_) return;
        if (!para_) openParagraph();
        para_->inlines.push_back({rtf::InlineKind::Tab, format(), {}, {}, {}});
    }

    void appendBreak() {
        if (attachments_) return;
        if (!para_) openParagraph();
        para_->inlines.push_back({rtf::InlineKind::LineBreak, format(), {}, {}, {}});
    }

    const std::function<void(const std::string&, bool)>& reference_;
    rtf::Document doc_;
    rtf::Paragraph* para_ = nullptr;
    std::vector<List> lists_;
    std::vector<std::string> links_;
    std::string itemPrefix_, html_;
    bool itemOpen_ = false, codeBlock_ = false, inHtml_ = false, headerCell_ = false;
    bool softBreak_ = false, attachments_ = false;
    int quotes_ = 0, heading_ = 0, cells_ = 0;
    int bold_ = 0, italic_ = 0, strike_ = 0, underline_ = 0, code_ = 0, hidden_ = 0;
};

}  // namespace

// Escapes every special character wherever it stands; unlike ParagraphWriter::escape, it has no
// line-start rules.
std::string escapeText(std::string_view utf8) {
    std::string out;
    for (char c : utf8) {
        if (std::string_view("\\`*_[]<>~|&").find(c) != std::string_view::npos) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string linkDestination(std::string_view target) {
    const bool bracket = target.find_first_of(" \t()<>") != std::string_view::npos || target.empty();
    std::string out;
    if (bracket) out.push_back('<');
    for (char c : target) {
        if (c == '<' || c == '>' || c == '\\' || (!bracket && (c == '(' || c == ')')))
            out.push_back('\\');
        out.push_back(c);
    }
    if (bracket) out.push_back('>');
    return out;
}

std::string fromDocument(const rtf::Document& doc, const PictureWriter& pictures) {
    std::string out;
    const auto& paras = doc.paragraphs;
    bool previousBullet = false;
    for (size_t k = 0; k < paras.size(); ++k) {
        const rtf::Paragraph& p = paras[k];
        const bool bullet = p.format.bullet;
        // Neighbouring bullets are joined by a single newline so they form one list; anything else
        // gets a blank line.
        if (k > 0) out.append(bullet && previousBullet ? "\n" : "\n\n");
        previousBullet = bullet;
        if (isCodeLine(p)) {
            std::vector<std::string> lines;
            for (; k < paras.size() && isCodeLine(paras[k]); ++k) lines.push_back(codeLine(paras[k]));
            // Steps back one because the outer loop advances k again.
            --k;
            const std::string fence = codeFence(lines);
            out.append(fence).append("\n");
            for (const std::string& l : lines) out.append(l).append("\n");
            out.append(fence);
            continue;
        }
        if (bullet) {
            // Two spaces per list level, from leftIndent divided by kListIndent and clamped to
            // 0..8.
            const int depth = std::clamp(p.format.leftIndent / kListIndent, 0, 8);
            out.append(size_t(depth) * 2, ' ').append("- ");
        } else if (!hasText(p)) {
            out.append(kEmptyParagraph);
            continue;
        }
        const int level = headingLevel(p);
        if (level) out.append(size_t(level), '#').append(" ");
        writeInlines(out, p, level > 0, pictures);
    }
    out.push_back('\n');
    return out;
}

// Lines end at CR, LF or CRLF, and each becomes a plain paragraph with tabs as Tab inlines. Empty
// input gives one empty paragraph, written as "&nbsp;\n".
std::string fromPlainText(std::string_view utf8) {
    rtf::Document doc;
    doc.paragraphs.clear();
    size_t pos = 0;
    for (;;) {
        const size_t brk = utf8.find_first_of("\r\n", pos);
        const std::string_view line = utf8.substr(pos, brk == std::string_view::npos ? utf8.npos : brk - pos);
        rtf::Paragraph& p = doc.paragraphs.emplace_back();
        size_t at = 0;
        while (at < line.size()) {
            const size_t tab = line.find('\t', at);
            const std::string_view piece = line.substr(at, tab == std::string_view::npos ? line.npos : tab - at);
            if (!piece.empty()) p.inlines.push_back({rtf::InlineKind::Text, {}, std::string(piece), {}, {}});
            if (tab == std::string_view::npos) break;
            p.inlines.push_back({rtf::InlineKind::Tab, {}, {}, {}, {}});
            at = tab + 1;
        }
        if (brk == std::string_view::npos) break;
        pos = brk + 1;
        if (utf8[brk] == '\r' && pos < utf8.size() && utf8[pos] == '\n') ++pos;
    }
    return fromDocument(doc, {});
}

// The callback gets (name, true) for wiki-embedded pictures, and (target, false) for image sources
// and attachment links.
rtf::Document toDocument(std::string_view markdown,
                         const std::function<void(const std::string&, bool)>& reference) {
    return Reader(reference).read(markdown);
}

}  // namespace ovk::markdown

#include "rtf/rtf_writer.h"

#include "base/codec.h"
#include "base/utf8.h"
#include "rtf/rtf_codepage.h"

#include <map>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ovk::rtf {
namespace {

// The \fcharset number written for Chinese fonts, which writtenCharset also gives to Western and
// default ones.
constexpr int kGbkCharset = 134;
constexpr std::string_view kDefaultFont = "宋体";  // the system's default Chinese font

// True when the object group is balanced, so that writing it cannot end the document
// early or swallow what follows.
bool isWholeGroup(std::string_view rtf) {
    // A group needs at least "{}"; anything that does not start and end with a brace is rejected,
    // and the caller then drops the object.
    if (rtf.size() < 2 || rtf.front() != '{' || rtf.back() != '}') return false;
    long depth = 0;
    for (std::size_t i = 0; i < rtf.size(); ++i) {
        char c = rtf[i];
        if (c == '\\') {
            // \binN is followed by N raw bytes that may contain braces, so those bytes are skipped
            // unread. Example: "\bin3 {{{" moves j past the space, and i lands on the last raw
            // byte for the loop's ++i to step past.
            if (rtf.compare(i + 1, 3, "bin") == 0) {
                std::size_t j = i + 4;
                long long n = 0;
                // Digit reading stops once n reaches 2^40, so n cannot overflow; a count larger
                // than the bytes left rejects the group.
                while (j < rtf.size() && rtf[j] >= '0' && rtf[j] <= '9' && n < (1LL << 40))
                    n = n * 10 + (rtf[j++] - '0');
                if (j < rtf.size() && rtf[j] == ' ') ++j;
                if (n > static_cast<long long>(rtf.size() - j)) return false;
                i = j + std::size_t(n) - 1;
            } else {
                // Skipping the escaped character keeps \{ and \} from counting as braces.
                ++i;
            }
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            // Depth returning to zero before the last character means the outer group closed
            // early, with text following it outside any group.
            if (--depth == 0 && i + 1 != rtf.size()) return false;
        }
    }
    return depth == 0;
}

// Fonts are told apart by name and written charset, and this ordering lets them key a std::map.
struct FontKey {
    std::string name;
    int charset;
    bool operator<(const FontKey& o) const {
        return std::tie(name, charset) < std::tie(o.name, o.charset);
    }
};

class Writer {
public:
    explicit Writer(const Document& doc) : doc_(doc) {}
    std::string run();

private:
    // The charset a font is written with: the GB2312 set for Western and default
    // fonts, so that the document's Chinese text is readable in any of them.
    static int writtenCharset(int charset) {
        return charset == 0 || charset == 1 ? kGbkCharset : charset;
    }
    // The code page of text in a font of `charset`; 0 for symbol fonts, whose text is all
    // \uN.
    static int textCodePage(int charset) {
        return charset == 2 ? 0 : codePageOfCharset(charset, 936);
    }
    int fontIndex(const CharFormat& f);
    // The code page of a run's text: that of the font it is written in, which for a run
    // without a font name is the default font whatever the run's charset.
    int codePageOf(const CharFormat& f) {
        // This indexes fonts_ directly, so it needs collect to have run; the fallback index 0 then
        // always exists.
        return textCodePage(fonts_[std::size_t(fontIndex(f))].charset);
    }
    int colorIndex(const std::optional<Rgb>& c);
    void collect();
    void header();
    void paragraph(const Paragraph& p);
    void formatWords(const CharFormat& f);
    void text(std::string_view utf8, int codePage);
    void character(char32_t c, int codePage);
    void picture(const Picture& p);
    void word(std::string_view w, int param) {
        out_ += '\\';
        out_ += w;
        out_ += std::to_string(param);
    }

    // Held by reference, so the document must outlive the Writer; writeRtf uses it only within a
    // single call.
    const Document& doc_;
    std::string out_;
    // Maps each font key to its \f number; fonts_ holds the same keys in number order for the font
    // table.
    std::map<FontKey, int> fontIndex_;
    std::vector<FontKey> fonts_;
    // Colors in first-seen order; entry 0 of the RTF color table is the empty auto color, so
    // position i here is written as i + 1.
    std::vector<Rgb> colors_;
    std::unordered_map<std::uint64_t, std::string> encoded_;  // (code page, char) -> bytes
};

int Writer::fontIndex(const CharFormat& f) {
    // Runs without a font name, and formats that collect never met, fall back to the default font
    // 0.
    if (f.fontName.empty()) return 0;
    auto it = fontIndex_.find(FontKey{f.fontName, writtenCharset(f.charset)});
    return it == fontIndex_.end() ? 0 : it->second;
}

int Writer::colorIndex(const std::optional<Rgb>& c) {
    if (!c) return 0;
    // Returns the 1-based position, or 0 for no color, which formatWords then leaves unwritten.
    for (std::size_t i = 0; i < colors_.size(); ++i)
        if (colors_[i] == *c) return int(i + 1);
    return 0;
}

void Writer::collect() {
    // The default font is always entry 0, so \deff0 and every fallback to index 0 name it.
    fonts_.push_back(FontKey{std::string(kDefaultFont), kGbkCharset});
    fontIndex_[fonts_.back()] = 0;
    auto addColor = [&](const std::optional<Rgb>& c) {
        if (c && colorIndex(c) == 0) colors_.push_back(*c);
    };
    for (const Paragraph& p : doc_.paragraphs) {
        for (const Inline& i : p.inlines) {
            const CharFormat& f = i.format;
            if (!f.fontName.empty()) {
                FontKey key{f.fontName, writtenCharset(f.charset)};
                // emplace inserts only new keys, and the number it stores equals fonts_.size() at
                // that moment, so the map and the vector stay in step.
                if (fontIndex_.emplace(key, int(fonts_.size())).second) fonts_.push_back(key);
            }
            addColor(f.color);
            addColor(f.background);
        }
    }
}

void Writer::header() {
    out_ += "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl";
    for (std::size_t i = 0; i < fonts_.size(); ++i) {
        out_ += "{\\f";
        out_ += std::to_string(i);
        out_ += "\\fnil\\fcharset";
        out_ += std::to_string(fonts_[i].charset);
        out_ += ' ';
        // A semicolon ends a font name in the table, so any semicolon inside a name becomes a
        // space.
        std::string name = fonts_[i].name;
        for (char& c : name)
            if (c == ';') c = ' ';
        // The font name is encoded in that font's own code page, just like its text.
        text(name, textCodePage(fonts_[i].charset));
        out_ += ";}";
    }
    out_ += "}\r\n";
    if (!colors_.empty()) {
        out_ += "{\\colortbl ;";
        for (const Rgb& c : colors_) {
            word("red", c.r);
            word("green", c.g);
            word("blue", c.b);
            out_ += ';';
        }
        out_ += "}\r\n";
    }
    out_ += "\\viewkind4\\uc1";
}

void Writer::formatWords(const CharFormat& f) {
    // The font for Western and for double-byte text: readers that keep one font per
    // script take the second, the others ignore it.
    int font = fontIndex(f);
    word("f", font);
    word("dbch\\af", font);
    out_ += "\\loch";
    // 24 half-points is the RTF default size, so it is left unwritten.
    if (f.sizeHalfPoints != 24) word("fs", f.sizeHalfPoints);
    if (f.bold) out_ += "\\b";
    if (f.italic) out_ += "\\i";
    if (f.underline) out_ += "\\ul";
    if (f.strikeOut) out_ += "\\strike";
    if (f.protectedText) out_ += "\\protect";
    if (f.vertical == VerticalPosition::Superscript) out_ += "\\super";
    if (f.vertical == VerticalPosition::Subscript) out_ += "\\sub";
    if (f.offsetHalfPoints > 0) word("up", f.offsetHalfPoints);
    if (f.offsetHalfPoints < 0) word("dn", -f.offsetHalfPoints);
    if (int c = colorIndex(f.color)) word("cf", c);
    if (int c = colorIndex(f.background)) word("highlight", c);
    // The space ends the last control word, so the text that follows is not read as part of it.
    out_ += ' ';
}

void Writer::character(char32_t c, int codePage) {
    switch (c) {
        case '\\': out_ += "\\\\"; return;
        case '{': out_ += "\\{"; return;
        case '}': out_ += "\\}"; return;
        case '\t': out_ += "\\tab "; return;
        case '\n': out_ += "\\line "; return;
        case 0xA0: out_ += "\\~"; return;
        default: break;
    }
    // Carriage returns and every other control character below 0x20 are dropped; only tab and
    // newline are mapped above.
    if (c < 0x20) return;  // other control characters show nothing
    if (c < 0x80) {
        out_ += char(c);
        return;
    }
    // The code page goes in the high 32 bits and the character in the low ones: code page 936 with
    // U+4E2D gives (936 << 32) | 0x4E2D.
    std::uint64_t key = (std::uint64_t(unsigned(codePage)) << 32) | c;
    auto it = encoded_.find(key);
    if (it == encoded_.end()) {
        std::string utf8;
        std::string bytes;
        if (c != 0xFFFD) {
            // Encoded once per character and code page; the table stays small.
            appendUtf8(utf8, c);
            if (isKnownCodePage(codePage) && canEncode(utf8, codePage))
                bytes = fromUtf8(utf8, codePage);
        }
        std::string written;
        if (!bytes.empty()) {
            static constexpr char kHex[] = "0123456789abcdef";
            for (unsigned char b : bytes) {
                written += "\\'";
                written += kHex[b >> 4];
                written += kHex[b & 15];
            }
        } else if (c > 0xFFFF) {
            char32_t v = c - 0x10000;
            written = "\\u" + std::to_string(int(0xD800 + (v >> 10)) - 65536) + "?\\u" +
                      std::to_string(int(0xDC00 + (v & 0x3FF)) - 65536) + "?";
        } else {
            written = "\\u" + std::to_string(c > 0x7FFF ? int(c) - 65536 : int(c)) + "?";
        }
        it = encoded_.emplace(key, std::move(written)).first;
    }
    out_ += it->second;
}

void Writer::text(std::string_view utf8, int codePage) {
    std::size_t i = 0;
    while (i < utf8.size()) character(nextCodePoint(utf8, i), codePage);
}

void Writer::picture(const Picture& p) {
    out_ += "{\\pict";
    switch (p.format) {
        case PictureFormat::Png: out_ += "\\pngblip"; break;
        case PictureFormat::Jpeg: out_ += "\\jpegblip"; break;
        case PictureFormat::Emf: out_ += "\\emfblip"; break;
        // A WMF picture carries its map mode as the parameter of \wmetafile.
        case PictureFormat::Wmf: word("wmetafile", p.metafileMapMode); break;
        case PictureFormat::Bitmap: out_ += "\\dibitmap0"; break;
    }
    word("picw", p.widthPixels);
    word("pich", p.heightPixels);
    if (p.goalWidth > 0) word("picwgoal", p.goalWidth);
    if (p.goalHeight > 0) word("pichgoal", p.goalHeight);
    if (p.scaleX != 100) word("picscalex", p.scaleX);
    if (p.scaleY != 100) word("picscaley", p.scaleY);
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < p.data.size(); ++i) {
        // Hex data is written in lines of 64 bytes (128 digits), each starting with CR LF, which
        // also ends the last control word before the data.
        if (i % 64 == 0) out_ += "\r\n";
        unsigned char b = p.data[i];
        out_ += kHex[b >> 4];
        out_ += kHex[b & 15];
    }
    out_ += "}";
}

void Writer::paragraph(const Paragraph& p) {
    const ParaFormat& f = p.format;
    // \pard resets paragraph formatting, so each paragraph states its own formatting from the
    // defaults.
    out_ += "\\pard";
    switch (f.alignment) {
        case Alignment::Left: break;
        case Alignment::Right: out_ += "\\qr"; break;
        case Alignment::Center: out_ += "\\qc"; break;
        case Alignment::Justify: out_ += "\\qj"; break;
    }
    // Zero measures are left out, since zero is what \pard restores.
    if (f.firstIndent) word("fi", f.firstIndent);
    if (f.leftIndent) word("li", f.leftIndent);
    if (f.rightIndent) word("ri", f.rightIndent);
    if (f.spaceBefore) word("sb", f.spaceBefore);
    if (f.spaceAfter) word("sa", f.spaceAfter);
    for (const TabStop& t : f.tabs) {
        if (t.kind == TabKind::Right) out_ += "\\tqr";
        if (t.kind == TabKind::Center) out_ += "\\tqc";
        if (t.kind == TabKind::Decimal) out_ += "\\tqdec";
        word("tx", t.position);
    }
    if (f.bullet) {
        // The bullet as rich edit controls write it: the shown text, then the list.
        out_ += "{\\pntext\\f0\\'a1\\'a4\\tab}"
                "{\\*\\pn\\pnlvlblt\\pnf0\\pnindent0{\\pntxtb\\'a1\\'a4}}";
    }
    // Every piece below starts with a group, so the words above need no delimiter.

    const std::string* link = nullptr;  // the hyperlink field being written
    const CharFormat* group = nullptr;  // the format of the open group
    // A format group sits inside the link's \fldrslt group, so closeLink closes the group first
    // and then the \fldrslt and \field braces together.
    auto closeGroup = [&] {
        if (group) out_ += '}';
        group = nullptr;
    };
    auto closeLink = [&] {
        closeGroup();
        if (link) out_ += "}}";
        link = nullptr;
    };
    for (const Inline& i : p.inlines) {
        const CharFormat& cf = i.format;
        // An object ends any open link and group so that it stands outside them; it is copied only
        // when balanced and is dropped otherwise.
        if (i.kind == InlineKind::Object) {
            closeLink();
            if (isWholeGroup(i.object.rtf)) out_ += i.object.rtf;
            continue;
        }
        // Link targets are compared by content, so consecutive runs with the same target share one
        // field; any change closes the old field before a new one opens.
        if ((link ? *link : std::string()) != cf.link) {
            closeLink();
            if (!cf.link.empty()) {
                out_ += "{\\field{\\*\\fldinst{HYPERLINK \"";
                std::string target = cf.link;
                // A double quote would end the quoted field argument, so each one becomes an
                // apostrophe.
                for (char& c : target)
                    if (c == '"') c = '\'';
                text(target, 936);
                out_ += "\"}}{\\fldrslt";
                link = &cf.link;
            }
        }
        // Adjacent runs with equal formats stay in one group: plain, bold, bold gives two groups.
        // After closeLink, group is null, so a new group always opens inside a new field.
        if (!group || !(*group == cf)) {
            closeGroup();
            out_ += '{';
            formatWords(cf);
            // This points into p.inlines and stays valid until the paragraph is finished.
            group = &cf;
        }
        switch (i.kind) {
            case InlineKind::Text:
                text(i.text, codePageOf(cf));
                break;
            case InlineKind::Tab: out_ += "\\tab "; break;
            case InlineKind::LineBreak: out_ += "\\line "; break;
            case InlineKind::Picture: picture(i.picture); break;
            case InlineKind::Object: break;
        }
    }
    // Closing here leaves no group or field open across \par.
    closeLink();
    out_ += "\\par\r\n";
}

std::string Writer::run() {
    collect();
    header();
    for (const Paragraph& p : doc_.paragraphs) paragraph(p);
    out_ += "}\r\n";
    // out_ is moved out, so each Writer yields its text only once.
    return std::move(out_);
}

}  // namespace

// A fresh Writer per call keeps the font, color and encoding tables separate for each document.
std::string writeRtf(const Document& doc) { return Writer(doc).run(); }

}  // namespace ovk::rtf

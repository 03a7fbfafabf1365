/*
 * Reads RTF into the neutral document model, or straight into plain text, with one Parser feeding
 * either of two sinks. The Parser walks the bytes once and keeps a stack of group states: each '{'
 * copies the enclosing state and each '}' restores it. Control words are looked up in a fixed hash
 * table, and text is routed by the current destination. Body text is gathered as code-page bytes
 * and handed to the sink in runs of one format; font names, colour entries, picture hex, field
 * instructions and list labels go to their own buffers and are finished when their group closes.
 * ModelSink asks the parser for the current character and paragraph format as pieces arrive.
 * TextSink keeps text, tabs and line ends, as bytes of a requested code page until one does not
 * fit and as UTF-8 from then on.
 */
#include "rtf/rtf_reader.h"

#include "base/codec.h"
#include "base/utf8.h"
#include "rtf/rtf_codepage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovk::rtf {
namespace {

// Groups nested deeper than this share the state of the deepest kept level, so a
// hostile file cannot make the state stack grow without bound.
constexpr std::size_t kMaxDepth = 1024;
// Tab stops beyond this many in one paragraph are dropped, but a \tx past the limit still clears
// the pending tab kind.
constexpr std::size_t kMaxTabs = 32;
constexpr int kMaxSkip = 255;        // \ucN fallback length
// Lengths read into the model are clamped to plus or minus 1048576 twips; picture and object sizes
// are clamped from 0 up.
constexpr int kMaxTwips = 1 << 20;   // indents, spacing, tab positions, picture sizes
// Every run carries its font name and link, so their length is bounded: a hostile
// document must not turn each of many runs into a long copy of them.
constexpr std::size_t kMaxFontName = 255;
// HYPERLINK targets longer than this are cut by truncateUtf8 before they are stored in links_.
constexpr std::size_t kMaxLink = 2083;  // the longest address browsers accept

// Where the content of a group goes.
enum class Dest : std::uint8_t {
    Body,        // shown text
    Skip,        // a destination that shows nothing (header, style sheet, unknown \*)
    FontTable,
    // Only ';' and the \red, \green and \blue words count here; each ';' ends one entry of
    // colors_.
    ColorTable,
    Picture,
    Object,      // inside an \object group: kept as raw bytes
    ObjClass,
    ObjResult,   // the picture an object shows
    // Its text is collected in fieldInst_, and the \fldrslt that follows reads a link target from
    // it.
    FieldInst,
    ListText,    // \pntext, \listtext: the bullet or number shown before a list item
    ListDef,     // \pn: the list definition of a paragraph
};

// Control words the reader acts on.
enum class Cw : std::uint8_t {
    // document
    Rtf, Ansi, Mac, Pc, Pca, AnsiCpg, Deff, Uc, U, Bin,
    // destinations
    FontTbl, ColorTbl, Pict, Object, ObjClass, ObjData, ObjResult, ObjW, ObjH, Field, FldInst,
    FldRslt, PnText, ListText, Pn, ShpPict, NonShpPict, SkipDest,
    // font and colour table entries
    F, FCharset, Cpg, Red, Green, Blue,
    // character formatting
    Plain, Fs, B, I, Ul, UlNone, Strike, Super, Sub, NoSuperSub, Up, Dn, Cf, Highlight,
    Protect, Hidden, Dbch, OtherCh, AssocFont, AssocSize, AssocBold,
    AssocItalic,
    // paragraph formatting
    Pard, Ql, Qr, Qc, Qj, Fi, Li, Ri, Sb, Sa, Tx, Tb, Tqr, Tqc, Tqdec, PnLvlBlt,
    // content
    Par, Line, Tab, Cell, Row, Char,
    // pictures
    PngBlip, JpegBlip, EmfBlip, WMetafile, DiBitmap, WBitmap, PicW, PicH, PicWGoal, PicHGoal,
    PicScaleX, PicScaleY,
};

// What a known word does: the action, the parameter used when the word has no digits (1 for \b, so
// \b turns bold on and \b0 off; 24 for \fs), and the character a Cw::Char word stands for.
struct CwInfo {
    Cw cw;
    int defaultParam = 1;
    char32_t ch = 0;  // Cw::Char: the character it stands for
};

// The control words the reader knows, in an open table of a power-of-two size: a plain
// multiplicative hash over their letters and a few probes, without a standard map's
// division and chained nodes. A word given twice keeps its first meaning.
class WordTable {
public:
    WordTable(std::initializer_list<std::pair<std::string_view, CwInfo>> words) {
        for (const auto& [word, info] : words) add(word, info);
    }
    // Linear probing from the word's hash slot; the probe stops at the word itself, leaving its
    // first meaning, or at the first slot with an empty word, which then takes it.
    void add(std::string_view word, CwInfo info) {
        std::size_t i = slotOf(word);
        while (!slots_[i].word.empty() && slots_[i].word != word) i = (i + 1) & (kSlots - 1);
        if (slots_[i].word.empty()) slots_[i] = {word, info};
    }
    // Follows the same probe sequence as add(): a match returns its info, and reaching a free slot
    // means the word was never added.
    const CwInfo* find(std::string_view word) const {
        for (std::size_t i = slotOf(word);; i = (i + 1) & (kSlots - 1)) {
            const Slot& s = slots_[i];
            if (same(s.word, word)) return &s.info;
            if (s.word.empty()) return nullptr;
        }
    }

private:
    // A power of two, so `& (kSlots - 1)` wraps a probe back to slot 0 and slotOf's top 9 bits
    // index the table directly.
    static constexpr std::size_t kSlots = 512;  // more than twice the words
    struct Slot {
        std::string_view word;
        CwInfo info{Cw::Rtf};
    };
    // Words are a few letters: compared here, not by a call of the C library.
    static bool same(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t k = 0; k < a.size(); ++k)
            if (a[k] != b[k]) return false;
        return true;
    }
    // Mixes the length and each byte into h as h * 131 + byte, multiplies by a fixed 64-bit
    // constant and keeps bits 55 to 63, giving a slot from 0 to 511.
    static std::size_t slotOf(std::string_view word) {
        std::uint64_t h = word.size();
        for (char c : word) h = h * 131 + static_cast<unsigned char>(c);
        return std::size_t((h * 0x9E3779B97F4A7C15u) >> 55);  // the top 9 bits
    }
    // Every slot starts with an empty word, which marks it free; no name looked up is empty, so a
    // free slot never matches.
    std::array<Slot, kSlots> slots_{};
};

// The table is built once, on first use, and later calls return the same object.
const WordTable& controlWords() {
    static const WordTable table = [] {
        WordTable m{
            {"rtf", {Cw::Rtf}}, {"ansi", {Cw::Ansi}}, {"mac", {Cw::Mac}}, {"pc", {Cw::Pc}},
            {"pca", {Cw::Pca}}, {"ansicpg", {Cw::AnsiCpg, 1252}}, {"deff", {Cw::Deff, 0}},
            {"uc", {Cw::Uc, 1}}, {"u", {Cw::U, 0}}, {"bin", {Cw::Bin, 0}},
            {"fonttbl", {Cw::FontTbl}}, {"colortbl", {Cw::ColorTbl}}, {"pict", {Cw::Pict}},
            {"object", {Cw::Object}}, {"objclass", {Cw::ObjClass}}, {"objdata", {Cw::ObjData}},
            {"result", {Cw::ObjResult}}, {"objw", {Cw::ObjW, 0}}, {"objh", {Cw::ObjH, 0}},
            {"field", {Cw::Field}}, {"fldinst", {Cw::FldInst}}, {"fldrslt", {Cw::FldRslt}},
            {"pntext", {Cw::PnText}}, {"listtext", {Cw::ListText}}, {"pn", {Cw::Pn}},
            {"shppict", {Cw::ShpPict}}, {"nonshppict", {Cw::NonShpPict}},
            {"f", {Cw::F, 0}}, {"fcharset", {Cw::FCharset, 0}}, {"cpg", {Cw::Cpg, 0}},
            {"red", {Cw::Red, 0}}, {"green", {Cw::Green, 0}}, {"blue", {Cw::Blue, 0}},
            {"plain", {Cw::Plain}}, {"fs", {Cw::Fs, 24}}, {"b", {Cw::B}}, {"i", {Cw::I}},
            {"ulnone", {Cw::UlNone}}, {"strike", {Cw::Strike}}, {"striked", {Cw::Strike}},
            {"super", {Cw::Super}}, {"sub", {Cw::Sub}}, {"nosupersub", {Cw::NoSuperSub}},
            {"up", {Cw::Up, 6}}, {"dn", {Cw::Dn, 6}}, {"cf", {Cw::Cf, 0}},
            {"highlight", {Cw::Highlight, 0}}, {"chcbpat", {Cw::Highlight, 0}},
            {"cb", {Cw::Highlight, 0}}, {"protect", {Cw::Protect}}, {"v", {Cw::Hidden}},
            {"dbch", {Cw::Dbch}}, {"loch", {Cw::OtherCh}}, {"hich", {Cw::OtherCh}},
            {"ltrch", {Cw::OtherCh}}, {"rtlch", {Cw::OtherCh}}, {"af", {Cw::AssocFont, 0}},
            {"afs", {Cw::AssocSize, 24}}, {"ab", {Cw::AssocBold}}, {"ai", {Cw::AssocItalic}},
            {"pard", {Cw::Pard}}, {"ql", {Cw::Ql}}, {"qr", {Cw::Qr}}, {"qc", {Cw::Qc}},
            {"qj", {Cw::Qj}}, {"qd", {Cw::Qj}}, {"fi", {Cw::Fi, 0}}, {"li", {Cw::Li, 0}},
            {"ri", {Cw::Ri, 0}}, {"sb", {Cw::Sb, 0}}, {"sa", {Cw::Sa, 0}}, {"tx", {Cw::Tx, 0}},
            {"tb", {Cw::Tb, 0}}, {"tqr", {Cw::Tqr}}, {"tqc", {Cw::Tqc}}, {"tqdec", {Cw::Tqdec}},
            {"pnlvlblt", {Cw::PnLvlBlt}},
            {"par", {Cw::Par}}, {"sect", {Cw::Par}}, {"page", {Cw::Par}}, {"row", {Cw::Row}},
            {"nestrow", {Cw::Row}}, {"line", {Cw::Line}}, {"tab", {Cw::Tab}},
            {"cell", {Cw::Cell}}, {"nestcell", {Cw::Cell}},
            {"emdash", {Cw::Char, 1, U'\u2014'}}, {"endash", {Cw::Char, 1, U'\u2013'}},
            {"bullet", {Cw::Char, 1, U'\u2022'}}, {"lquote", {Cw::Char, 1, U'\u2018'}},
            {"rquote", {Cw::Char, 1, U'\u2019'}}, {"ldblquote", {Cw::Char, 1, U'\u201C'}},
            {"rdblquote", {Cw::Char, 1, U'\u201D'}}, {"emspace", {Cw::Char, 1, U'\u2003'}},
            {"enspace", {Cw::Char, 1, U'\u2002'}}, {"qmspace", {Cw::Char, 1, U'\u2005'}},
            {"pngblip", {Cw::PngBlip}}, {"jpegblip", {Cw::JpegBlip}}, {"emfblip", {Cw::EmfBlip}},
            {"wmetafile", {Cw::WMetafile, 8}}, {"dibitmap", {Cw::DiBitmap, 0}},
            {"wbitmap", {Cw::WBitmap, 0}}, {"picw", {Cw::PicW, 0}}, {"pich", {Cw::PicH, 0}},
            {"picwgoal", {Cw::PicWGoal, 0}}, {"pichgoal", {Cw::PicHGoal, 0}},
            {"picscalex", {Cw::PicScaleX, 100}}, {"picscaley", {Cw::PicScaleY, 100}},
        };
        for (std::string_view ul : {"ul", "uld", "uldash", "uldashd", "uldashdd", "uldb",
                                    "ulhwave", "ulldash", "ulth", "ulthd", "ulthdash",
                                    "ulthdashd", "ulthdashdd", "ulthldash", "ululdbwave", "ulw",
                                    "ulwave"})
            m.add(ul, CwInfo{Cw::Ul});
        // Destinations that show nothing on screen.
        for (std::string_view d :
             {"stylesheet", "info", "header", "headerl", "headerr", "headerf", "footer",
              "footerl", "footerr", "footerf", "footnote", "listtable", "listoverridetable",
              "revtbl", "rsidtbl", "generator", "xmlnstbl", "themedata", "colorschememapping",
              "latentstyles", "datastore", "pgdsctbl", "filetbl", "bkmkstart", "bkmkend",
              "shp", "pnseclvl", "annotation", "atnid", "atnauthor", "xe", "tc", "txe",
              "private", "template", "userprops", "docvar", "fchars", "lchars", "shpinst"})
            m.add(d, CwInfo{Cw::SkipDest});
        return m;
    }();
    return table;
}

// The table is built at compile time: '7' gives 7, 'b' and 'B' give 11, and any byte that is not a
// hex digit gives -1.
int hexValue(unsigned char c) {
    static constexpr auto kValues = [] {
        std::array<signed char, 256> v{};
        v.fill(-1);
        for (int i = 0; i < 10; ++i) v[size_t('0' + i)] = static_cast<signed char>(i);
        for (int i = 0; i < 6; ++i) {
            v[size_t('a' + i)] = static_cast<signed char>(10 + i);
            v[size_t('A' + i)] = static_cast<signed char>(10 + i);
        }
        return v;
    }();
    return kValues[c];
}

// Control characters show nothing (tabs and line ends arrive as their own pieces).
constexpr bool isControl(int byte) { return byte < 0x20; }

// The bytes that end a span of text: a control character ends it too.
constexpr auto kStop = [] {
    // Control bytes, backslash and braces stop a span; every byte from 0x80 up is text, so
    // multi-byte code-page and UTF-8 sequences stay inside spans.
    std::array<bool, 256> stop{};
    for (int c = 0; c < 256; ++c)
        stop[size_t(c)] = isControl(c) || c == '\\' || c == '{' || c == '}';
    return stop;
}();

bool isAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Cuts `s` to at most `size` bytes without splitting a character.
void truncateUtf8(std::string& s, std::size_t size) {
    if (s.size() <= size) return;
    while (size > 0 && (static_cast<unsigned char>(s[size]) & 0xC0) == 0x80) --size;
    // If the byte at the cut is a continuation byte (10xxxxxx), the cut moves back to its
    // character's first byte, so a two-byte character straddling the limit is dropped whole.
    s.resize(size);
}

int clampInt(long long v, int lo, int hi) { return int(std::clamp<long long>(v, lo, hi)); }

// The text that a list item shows before its body: a bullet when it holds no
// number or letter sequence ("·", "•", "o", "§"), a number otherwise ("1.", "a)").
bool looksLikeBullet(std::string_view text) {
    // Only the label before its first tab counts, trimmed of spaces: "1.\tItem" is judged on "1.".
    std::string_view t = text.substr(0, text.find('\t'));
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    if (t.empty()) return true;
    int alnum = 0;
    for (char c : t) {
        // Any digit makes it a number label; bytes from 0x80 up, as in "•", count as neither digit
        // nor letter.
        if (c >= '0' && c <= '9') return false;
        if (isAsciiLetter(static_cast<unsigned char>(c))) ++alnum;
    }
    // With no letters it is a bullet; a lone letter such as "o" is a bullet too, while "a)" (one
    // letter, two bytes) and "iv" (two letters) are not.
    return alnum == 0 || (alnum == 1 && t.size() == 1);
}

// The target of a HYPERLINK field instruction, or empty.
std::string hyperlinkTarget(std::string_view inst) {
    while (!inst.empty() && (inst.front() == ' ' || inst.front() == '\t')) inst.remove_prefix(1);
    constexpr std::string_view kWord = "HYPERLINK";
    if (inst.size() < kWord.size()) return {};
    // Clearing bit 0x20 maps a-z onto A-Z, so "hyperlink" and "HyperLink" match the word as well.
    for (std::size_t i = 0; i < kWord.size(); ++i)
        if ((inst[i] & ~0x20) != kWord[i]) return {};
    inst.remove_prefix(kWord.size());
    // Switches such as \l "anchor" may come before the address.
    while (true) {
        while (!inst.empty() && inst.front() == ' ') inst.remove_prefix(1);
        // A switch is dropped as its backslash and the one character after it; spaces are skipped
        // again and the next switch is looked for.
        if (inst.size() >= 2 && inst[0] == '\\') {
            inst.remove_prefix(2);
            continue;
        }
        break;
    }
    // A quoted target ends at the next quote, or at the end if unclosed, so HYPERLINK "target"
    // gives target; an unquoted one ends at the next space.
    if (!inst.empty() && inst.front() == '"') {
        inst.remove_prefix(1);
        return std::string(inst.substr(0, inst.find('"')));
    }
    return std::string(inst.substr(0, inst.find(' ')));
}

struct Font {
    std::string name;  // UTF-8
    // With no \fcharset, codePageOfCharset falls back to the document code page for this entry.
    int charset = 1;   // DEFAULT_CHARSET: the document's code page
    int codePage = 0;  // \cpg, 0 when absent
};

// The properties in force at one group level; openGroup copies the enclosing level, so a group
// inherits all of them, and closing it discards its changes.
struct State {
    Dest dest = Dest::Body;
    bool starred = false;        // a \* came before the group's first control word
    bool hidden = false;         // \v
    // \dbch: the text is double-byte and takes the font (\af), size (\afs), bold
    // (\ab) and italic (\ai) that were given for double-byte text, where those were.
    bool dbch = false;
    // -1 and 0 mean not given: the plain font, size, bold and italic then apply to double-byte
    // text too.
    int dbchFont = -1;
    int dbchSize = 0;
    signed char dbchBold = -1, dbchItalic = -1;
    int font = -1;               // -1: the default font
    // The code page that text bytes of this level are decoded in, kept in step with the font,
    // \dbch, \deff and \ansicpg through codePageOf.
    int codePage = 1252;
    int uc = 1;
    std::uint32_t formatId = 0;  // changes whenever a character property changes
    int fs = 24;
    bool bold = false, italic = false, underline = false, strike = false, protect = false;
    VerticalPosition vertical = VerticalPosition::Normal;
    int offset = 0;
    // Indices into colors_; charFormat() turns an index outside the table into no colour.
    int color = 0, background = 0;  // colour table indices
    int link = -1;                  // index into links_
    // Set by \tqr, \tqc or \tqdec and used by the next \tx, which then resets it to Left.
    TabKind nextTab = TabKind::Left;
    // The paragraph format in force; ModelSink copies it at each paragraph mark.
    ParaFormat para;
};

class Parser;

// What the parser produces, in document order.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void text(std::string_view utf8) = 0;
    // Shown text as bytes of `codePage`, a run of one format; passed on as UTF-8 unless the
    // sink takes the bytes themselves.
    virtual void bytes(std::string_view bytes, int codePage) {
        decoded_.clear();
        appendToUtf8(bytes, codePage, decoded_);
        text(decoded_);
    }
    virtual void tab() = 0;
    virtual void lineBreak() = 0;
    virtual void paragraphEnd() = 0;
    // The end of a table row: a paragraph to sinks that know no tables.
    virtual void rowEnd() { paragraphEnd(); }
    virtual void picture(Picture&& picture) = 0;
    virtual void object(EmbeddedObject&& object) = 0;
    // Called once: when the document's group closes or, if it never does, when the input ends.
    virtual void finish() = 0;

private:
    std::string decoded_;
};

class Parser {
public:
    // `formatting`: whether the sink wants formats and picture data (the model) or
    // only the text.
    Parser(std::string_view rtf, Sink& sink, bool formatting)
        : s_(rtf), sink_(sink), formatting_(formatting) {
        // The first state stands for the level outside every group and is never popped, so top()
        // always has a state.
        stack_.reserve(16);
        stack_.emplace_back();
    }

    void run();
    const CharFormat& charFormat();
    const ParaFormat& paraFormat() const { return top().para; }

private:
    State& top() { return stack_.back(); }
    const State& top() const { return stack_.back(); }

    void openGroup();
    bool closeGroup();  // true when the outermost group closed
    void controlWord();
    void controlSymbol(unsigned char c);
    void textSpan();
    void gatherText(std::string& text, bool escapesOnly);
    // Destinations whose plain text is gathered as code-page bytes into pending_; text in the
    // others is parsed by textSpan's own cases or dropped.
    static bool isTextDest(Dest d) {
        return d == Dest::Body || d == Dest::ListText || d == Dest::FieldInst ||
               d == Dest::ObjClass;
    }
    void act(const CwInfo& info, int param);
    void destination(const CwInfo& info);
    bool characterProperty(Cw cw, int param);
    bool paragraphProperty(Cw cw, int param);
    void pictureProperty(Cw cw, int param);
    void readBinary(int length);

    void appendBytes(std::string_view bytes);
    std::string& textTarget();  // where text bytes go in the current state
    void flush();
    void route(std::string_view utf8);
    void codePoint(char32_t c);
    void beforeCharChange();
    void setFont(int font);
    int codePageOf(int font) const;
    static int effectiveFont(const State& st) {
        return st.dbch && st.dbchFont >= 0 ? st.dbchFont : st.font;
    }
    void commitFont();
    void endPicture();
    void endObject();
    void endListText();

    std::string_view s_;
    std::size_t pos_ = 0;
    Sink& sink_;
    bool formatting_;
    std::vector<State> stack_;
    // Levels opened beyond kMaxDepth and not yet closed; they push no state, and their closing
    // braces pop none.
    std::size_t extraDepth_ = 0;
    std::size_t wordStart_ = 0;    // offset of the control word being acted on
    int skip_ = 0;             // fallback characters still to skip after \uN
    char16_t highSurrogate_ = 0;

    // Set by \ansi, \pc, \pca, \mac or \ansicpgN; used for fonts with charset 1 and for fonts
    // missing from the table.
    int ansiCodePage_ = 1252;
    // \deffN: the font used where a state's font is -1.
    int defaultFont_ = 0;
    // Font table entries by their \f number; a later entry with the same number replaces the
    // earlier one.
    std::map<int, Font> fonts_;
    // Colour table entries in order; nullopt marks an entry given no components, shown as the
    // automatic colour.
    std::vector<std::optional<Rgb>> colors_;
    // Every HYPERLINK target read; states refer to them by index, so entries are never removed
    // during a parse.
    std::vector<std::string> links_;
    std::uint32_t formatCounter_ = 0;

    std::string pending_;      // text bytes not yet decoded
    std::string decoded_;      // scratch: the UTF-8 of a piece on its way to route()
    std::string run_;          // hidden text, read and dropped
    // Code page and destination of the bytes in pending_; textTarget() flushes before either
    // changes.
    int pendingCodePage_ = 1252;
    Dest pendingDest_ = Dest::Body;

    // -1 until a \fN names the entry being read; commitFont() stores an entry only when it is set.
    int fontNumber_ = -1;      // the font table entry being read
    Font font_;
    std::string fontName_;
    // -1 marks a component not given in the current colour entry.
    int red_ = -1, green_ = -1, blue_ = -1;

    Picture picture_;
    // Set by a picture format word; at its group's end a picture without one is dropped.
    bool pictureKnown_ = false;
    // A hex digit waiting for its partner, or -1, so a byte whose two digits fall in different
    // spans still pairs up.
    int nibble_ = -1;
    std::optional<Picture> objectResult_;
    std::size_t objectStart_ = 0;  // offset of the \object word
    EmbeddedObject object_;
    // UTF-8 text of the last \fldinst group, read when the \fldrslt that follows opens.
    std::string fieldInst_;
    std::string listText_;
    // Set by \pnlvlblt inside a \pn group; when that group closes it makes the paragraph bulleted.
    bool listBullet_ = false;

    // The formatId that cachedFormat_ was built for; UINT32_MAX differs from the first state's id
    // 0, so the first call builds it.
    std::uint32_t cachedFormatId_ = UINT32_MAX;
    CharFormat cachedFormat_;
};

void Parser::run() {
    while (pos_ < s_.size()) {
        // Every case advances pos_, so the loop ends at the end of input or when closeGroup
        // reports that the document's group has closed.
        switch (s_[pos_]) {
            case '{':
                ++pos_;
                openGroup();
                break;
            case '}':
                ++pos_;
                if (closeGroup()) return;
                break;
            case '\\':
                controlWord();
                break;
            case '\r':
            case '\n':
            case '\0':
                ++pos_;
                break;
            case '\t':
                ++pos_;
                if (skip_ > 0) {
                    --skip_;
                } else {
                    act(CwInfo{Cw::Tab}, 0);
                }
                break;
            default:
                if (isControl(static_cast<unsigned char>(s_[pos_]))) {
                    // Shows nothing, but counts as a fallback character of \uN.
                    ++pos_;
                    if (skip_ > 0) --skip_;
                } else {
                    textSpan();
                }
                break;
        }
    }
    // Cut short: show what was read.
    flush();
    // finish() is reached exactly once: here, or in closeGroup, whose true result returns from
    // run() before this point.
    sink_.finish();
}

void Parser::openGroup() {
    skip_ = 0;
    // Beyond the depth limit, deeper levels share the top state; only their count is kept so that
    // the matching braces pop nothing.
    if (stack_.size() >= kMaxDepth) {
        ++extraDepth_;
        return;
    }
    // Pending text is sent while the state it was read under is still on top.
    flush();
    State s = top();
    // \* applies only to the group it opens, never to a child group.
    s.starred = false;
    stack_.push_back(std::move(s));
}

bool Parser::closeGroup() {
    skip_ = 0;
    if (extraDepth_ > 0) {
        --extraDepth_;
        return false;
    }
    // A '}' with no group open is ignored.
    if (stack_.size() <= 1) return false;  // a stray brace before the document
    // Pending text belongs to the level that closes and is sent before its state is popped.
    flush();
    if (stack_.size() == 2) {
        // The document's own group ends: everything after it is ignored.
        sink_.finish();
        return true;
    }
    // When the closing group had a destination of its own, its collected content is finished in
    // the parent's state.
    State closed = std::move(stack_.back());
    stack_.pop_back();
    Dest parent = top().dest;
    if (closed.dest != parent) {
        switch (closed.dest) {
            case Dest::FontTable:
                commitFont();
                // The fonts are now known, so the parent's code page is recomputed and a new
                // format id makes later text take the real font names.
                top().codePage = codePageOf(effectiveFont(top()));
                top().formatId = ++formatCounter_;
                break;
            case Dest::ColorTable: top().formatId = ++formatCounter_; break;
            case Dest::Picture: endPicture(); break;
            case Dest::Object: endObject(); break;
            case Dest::ListText: endListText(); break;
            case Dest::ListDef:
                if (listBullet_) top().para.bullet = true;
                break;
            default: break;
        }
    } else if (closed.dest == Dest::FontTable) {
        commitFont();  // an entry in a group of its own without the closing ';'
    }
    return false;
}

void Parser::controlWord() {
    ++pos_;  // the backslash
    // A backslash as the last byte of the input is dropped.
    if (pos_ >= s_.size()) return;
    unsigned char c = s_[pos_];
    // Any byte that is not an ASCII letter after the backslash makes a control symbol of that one
    // byte, such as \' or \{.
    if (!isAsciiLetter(c)) {
        ++pos_;
        controlSymbol(c);
        return;
    }
    wordStart_ = pos_ - 1;
    std::size_t start = pos_;
    while (pos_ < s_.size() && isAsciiLetter(s_[pos_])) ++pos_;
    const std::string_view name(s_.data() + start, pos_ - start);
    bool hasParam = false;
    bool negative = false;
    long long value = 0;
    // An optional minus sign, then digits: \li-720 gives -720. A minus with no digits leaves
    // hasParam false, so the word's default parameter is used.
    if (pos_ < s_.size() && s_[pos_] == '-') {
        negative = true;
        ++pos_;
    }
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
        hasParam = true;
        // Digits stop accumulating once the value passes 2^40, so a long run of digits cannot
        // overflow the 64-bit value before the clamp.
        if (value < (1LL << 40)) value = value * 10 + (s_[pos_] - '0');
        ++pos_;
    }
    // One space after a word is its delimiter and belongs to the word, not the text.
    if (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
    // Clamping to half the int range leaves room for later arithmetic on the parameter, such as
    // param + 65536 or negation.
    int param = clampInt(negative ? -value : value, INT32_MIN / 2, INT32_MAX / 2);

    const CwInfo* const info = controlWords().find(name);
    // \* lasts for one control word: it is read here and cleared whatever the word is.
    bool starred = top().starred;
    top().starred = false;
    if (!info) {
        if (skip_ > 0) {
            --skip_;
        } else if (starred && top().dest != Dest::Skip) {
            flush();
            top().dest = Dest::Skip;  // an unknown optional destination
        }
        return;
    }
    // \binN is acted on even during a fallback, because its N raw bytes must be passed over as
    // data; the whole word counts as one fallback character.
    if (info->cw == Cw::Bin) {
        readBinary(hasParam ? param : 0);
        if (skip_ > 0) --skip_;
        return;
    }
    // Any other known word met during a fallback is passed over and counts as one character.
    if (skip_ > 0) {
        --skip_;
        return;
    }
    act(*info, hasParam ? param : info->defaultParam);
}

void Parser::controlSymbol(unsigned char c) {
    // \* marks the next control word of this group as an optional destination.
    if (c == '*') {
        top().starred = true;
        return;
    }
    if (c == '\'') {
        int hi = pos_ < s_.size() ? hexValue(s_[pos_]) : -1;
        int lo = pos_ + 1 < s_.size() ? hexValue(s_[pos_ + 1]) : -1;
        // With no hex digit after \' the escape adds nothing, and the next byte is read as usual.
        if (hi < 0) return;
        if (lo < 0) {  // a single hex digit: dropped with the escape
            ++pos_;
            return;
        }
        pos_ += 2;
        if (skip_ > 0) {
            --skip_;
            return;
        }
        std::string& text = textTarget();
        // Escaped control bytes such as \'0d add nothing to the text.
        if (!isControl(hi * 16 + lo)) text += char(hi * 16 + lo);
        // In a text destination the text and escapes that follow join the same run; elsewhere only
        // further escapes do.
        gatherText(text, !isTextDest(top().dest));
        return;
    }
    if (skip_ > 0) {
        --skip_;
        return;
    }
    switch (c) {
        // Escaped backslash and braces are literal bytes of the text, in the current destination.
        case '\\':
        case '{':
        case '}': appendBytes(std::string_view(reinterpret_cast<const char*>(&c), 1)); break;
        case '~': act(CwInfo{Cw::Char, 1, U'\u00A0'}, 0); break;
        case '_': act(CwInfo{Cw::Char, 1, U'-'}, 0); break;
        // A backslash followed by a line end acts as \par.
        case '\r':
        case '\n': act(CwInfo{Cw::Par}, 0); break;
        default: break;  // \- optional hyphen, \: index entry, \| formula
    }
}

// Most of a document is text and hex escapes (double-byte text is written as escapes):
// they are gathered into `text` up to anything else, as they would be one by one. Line
// ends and other control characters in the RTF show nothing and are passed over.
void Parser::gatherText(std::string& text, bool escapesOnly) {
    const char* const s = s_.data();
    const std::size_t size = s_.size();
    std::size_t pos = pos_;
    // Gathering is only entered with skip_ at 0, so no fallback count is missed by not consulting
    // it here.
    while (pos < size) {
        const auto c = static_cast<unsigned char>(s[pos]);
        // Example: "caf\'e9 au\r\nlait" is gathered as the bytes "caf", 0xE9, " aulait" in one
        // run, since the line end is skipped.
        if (!kStop[c]) {
            // In a non-text destination plain text is left to textSpan, which parses the font and
            // colour tables itself.
            if (escapesOnly) break;
            const std::size_t start = pos;
            while (pos < size && !kStop[static_cast<unsigned char>(s[pos])]) ++pos;
            text.append(s + start, pos - start);
        } else if (isControl(c) && c != '\t') {
            if (escapesOnly) break;
            ++pos;
        } else if (c == '\\' && pos + 4 <= size && s[pos + 1] == '\'') {
            const int hi = hexValue(s[pos + 2]);
            const int lo = hexValue(s[pos + 3]);
            if (hi < 0 || lo < 0) break;
            if (!isControl(hi * 16 + lo)) text += char(hi * 16 + lo);
            pos += 4;
        } else {
            break;
        }
    }
    pos_ = pos;
}

void Parser::textSpan() {
    // The first byte is already known not to be a stop byte, so the span holds at least one byte.
    std::size_t start = pos_;
    while (pos_ < s_.size() && !kStop[static_cast<unsigned char>(s_[pos_])]) ++pos_;
    std::string_view span(s_.data() + start, pos_ - start);
    if (skip_ > 0) {
        std::size_t n = std::min<std::size_t>(span.size(), std::size_t(skip_));
        skip_ -= int(n);
        span.remove_prefix(n);
    }
    if (span.empty()) return;
    State& st = top();
    if (isTextDest(st.dest)) {
        std::string& text = textTarget();
        text.append(span);
        gatherText(text, false);
        return;
    }
    switch (st.dest) {
        case Dest::FontTable:
            // Each ';' ends a font's name and commits its entry; text after it starts the next
            // name.
            while (!span.empty()) {
                std::size_t semi = span.find(';');
                appendBytes(span.substr(0, semi));
                if (semi == std::string_view::npos) break;
                commitFont();
                span.remove_prefix(semi + 1);
            }
            break;
        case Dest::ColorTable:
            for (char c : span) {
                if (c != ';') continue;
                // An entry with no components is automatic; a partial one gets 0 for missing
                // components, since -1 clamps to 0: "\red255\green128;" gives {255, 128, 0}.
                if (red_ < 0 && green_ < 0 && blue_ < 0) {
                    colors_.emplace_back();
                } else {
                    colors_.push_back(Rgb{std::uint8_t(std::clamp(red_, 0, 255)),
                                          std::uint8_t(std::clamp(green_, 0, 255)),
                                          std::uint8_t(std::clamp(blue_, 0, 255))});
                }
                red_ = green_ = blue_ = -1;
            }
            break;
        case Dest::Picture:
            // In text-only mode picture data is passed over unread.
            if (!formatting_) break;
            for (unsigned char c : span) {
                int v = hexValue(c);
                // Line ends, spaces and other non-hex bytes between digits are ignored.
                if (v < 0) continue;
                if (nibble_ < 0) {
                    nibble_ = v;
                } else {
                    picture_.data += char(nibble_ * 16 + v);
                    nibble_ = -1;
                }
            }
            break;
        default: break;
    }
}

void Parser::readBinary(int length) {
    // The length is capped at what remains, so an oversized N ends the parse at the end of input,
    // and a negative N reads nothing.
    std::size_t n = std::min<std::size_t>(std::size_t(std::max(length, 0)), s_.size() - pos_);
    if (top().dest == Dest::Picture && formatting_) picture_.data.append(s_.substr(pos_, n));
    pos_ += n;
}

void Parser::appendBytes(std::string_view bytes) { textTarget().append(bytes); }

// Returns the buffer for text bytes, flushing pending_ first when its code page or destination
// differs, so each flushed piece decodes in one code page and goes to one destination.
std::string& Parser::textTarget() {
    const State& st = top();
    // Hidden body text goes to a scratch buffer that is cleared on every call: it is read past and
    // dropped.
    if (st.hidden && st.dest == Dest::Body) {
        run_.clear();
        return run_;
    }
    int cp = st.codePage;
    if (st.dest == Dest::FontTable) {
        // A font's name is written in the font's own code page.
        cp = font_.codePage ? font_.codePage : codePageOfCharset(font_.charset, ansiCodePage_);
        // A code page the decoder does not know is replaced by 1252.
        if (!isKnownCodePage(cp)) cp = 1252;
    }
    if (!pending_.empty() && (pendingCodePage_ != cp || pendingDest_ != st.dest)) flush();
    pendingCodePage_ = cp;
    pendingDest_ = st.dest;
    return pending_;
}

void Parser::flush() {
    if (pending_.empty()) return;
    // Body text goes to the sink as raw bytes, so TextSink can keep them in its own code page;
    // other destinations are decoded here and stored by route().
    if (pendingDest_ == Dest::Body) {
        sink_.bytes(pending_, pendingCodePage_);
    } else {
        decoded_.clear();
        appendToUtf8(pending_, pendingCodePage_, decoded_);
        route(decoded_);
    }
    pending_.clear();
}

// Appends to the buffer of pendingDest_; UTF-8 for a destination without a buffer is dropped.
void Parser::route(std::string_view utf8) {
    switch (pendingDest_) {
        case Dest::Body: sink_.text(utf8); break;
        case Dest::ListText: listText_.append(utf8); break;
        case Dest::FieldInst: fieldInst_.append(utf8); break;
        case Dest::ObjClass: object_.className.append(utf8); break;
        case Dest::FontTable: fontName_.append(utf8); break;
        default: break;
    }
}

void Parser::codePoint(char32_t c) {
    const State& st = top();
    if (st.hidden && st.dest == Dest::Body) return;
    flush();
    if (c == U'\t' && st.dest == Dest::Body) {
        sink_.tab();
        return;
    }
    // Other control characters are dropped; a tab outside the body, as in a list label, is kept as
    // '\t'.
    if (c < 0x20 && c != U'\t') return;
    decoded_.clear();
    appendUtf8(decoded_, c);
    // route() sends to pendingDest_, so it is pointed at the current destination first.
    pendingDest_ = st.dest;
    route(decoded_);
}

// Text is decoded in runs of one format, in both modes, so that the text read
// straight from the RTF equals the text of the model even where a format change
// splits a double-byte character.
void Parser::beforeCharChange() {
    // Pending text is sent under the old format; the new id makes charFormat() rebuild its cached
    // format.
    flush();
    top().formatId = ++formatCounter_;
}

int Parser::codePageOf(int font) const {
    // Font -1 means the \deff font.
    auto it = fonts_.find(font < 0 ? defaultFont_ : font);
    int cp = ansiCodePage_;
    if (it != fonts_.end()) {
        cp = it->second.codePage;
        // \cpg wins; without it the font's \fcharset chooses, and charset 1 takes the document
        // code page. A font missing from the table also takes the document code page.
        if (cp == 0) cp = codePageOfCharset(it->second.charset, ansiCodePage_);
    }
    return isKnownCodePage(cp) ? cp : 1252;
}

void Parser::setFont(int font) {
    beforeCharChange();
    top().font = font;
    // The code page follows the font, or the associated font while \dbch is on and \af was given.
    top().codePage = codePageOf(effectiveFont(top()));
}

void Parser::commitFont() {
    // The end of the name may still be pending; flush() routes it into fontName_ first.
    flush();
    if (fontNumber_ >= 0) {
        std::string name = std::move(fontName_);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        font_.name = std::move(name);
        truncateUtf8(font_.name, kMaxFontName);
        fonts_[fontNumber_] = std::move(font_);
    }
    // Cleared whether or not an entry was stored, so the next entry starts from defaults.
    fontNumber_ = -1;
    font_ = Font{};
    fontName_.clear();
}

void Parser::endPicture() {
    if (!pictureKnown_) return;
    // top() is now the parent: a picture in an object's \result becomes the object's picture, one
    // in visible body text goes to the sink, and any other is dropped.
    if (top().dest == Dest::ObjResult) {
        objectResult_ = std::move(picture_);
    } else if (top().dest == Dest::Body && !top().hidden) {
        sink_.picture(std::move(picture_));
    }
    picture_ = Picture{};
}

void Parser::endObject() {
    // The group from its \object word on: text or formatting before the word is
    // shown or dropped as usual and must not be kept twice.
    object_.rtf = "{";
    // pos_ is just past the closing brace, so the copy runs from the \object word through that
    // brace; the added "{" makes it a whole group.
    object_.rtf.append(s_.substr(objectStart_, pos_ - objectStart_));
    // The object takes the picture of its \result, if any, and the holder is emptied for the next
    // object.
    object_.result = std::move(objectResult_);
    objectResult_.reset();
    // Objects in hidden text or outside the body are dropped.
    if (top().dest == Dest::Body && !top().hidden) sink_.object(std::move(object_));
    object_ = EmbeddedObject{};
}

void Parser::endListText() {
    if (looksLikeBullet(listText_)) {
        top().para.bullet = true;
    } else if (top().dest == Dest::Body && !top().hidden) {
        // A number or letter of an ordered list is shown as part of the text.
        std::string_view rest = listText_;
        // Example: "1.\t" gives the text piece "1." and then one tab piece; a leading tab (t == 0)
        // makes no empty text piece.
        while (!rest.empty()) {
            std::size_t t = rest.find('\t');
            if (t != 0) sink_.text(rest.substr(0, t));
            if (t == std::string_view::npos) break;
            sink_.tab();
            rest.remove_prefix(t + 1);
        }
    }
    listText_.clear();
}

void Parser::destination(const CwInfo& info) {
    State& st = top();
    Dest cur = st.dest;
    // A word not allowed where it appears skips the group: \pict is read only in the body or an
    // object's \result, \objclass and \result only inside \object, the other destinations only in
    // the body.
    Dest next = Dest::Skip;
    switch (info.cw) {
        case Cw::FontTbl:
            if (cur == Dest::Body) next = Dest::FontTable;
            break;
        case Cw::ColorTbl:
            if (cur == Dest::Body) {
                next = Dest::ColorTable;
                // A new colour table replaces any earlier one.
                colors_.clear();
                red_ = green_ = blue_ = -1;
            }
            break;
        case Cw::Pict:
            if (cur == Dest::Body || cur == Dest::ObjResult) {
                next = Dest::Picture;
                picture_ = Picture{};
                pictureKnown_ = false;
                nibble_ = -1;
            }
            break;
        case Cw::Object:
            if (cur == Dest::Body) {
                next = Dest::Object;
                // Remembers where \object starts so that endObject() can copy the group's bytes.
                objectStart_ = wordStart_;
                object_ = EmbeddedObject{};
                objectResult_.reset();
            }
            break;
        case Cw::ObjClass:
            if (cur == Dest::Object) next = Dest::ObjClass;
            break;
        case Cw::ObjResult:
            if (cur == Dest::Object) next = Dest::ObjResult;
            break;
        case Cw::FldInst:
            if (cur == Dest::Body) {
                next = Dest::FieldInst;
                fieldInst_.clear();
            }
            break;
        case Cw::FldRslt:
            if (cur == Dest::Body) {
                // The field result is shown as body text. When the instruction is a HYPERLINK, its
                // target becomes this level's link; as the state ends with the group, text after
                // the field has none.
                next = Dest::Body;
                std::string target = hyperlinkTarget(fieldInst_);
                if (!target.empty()) {
                    // Text read before the link is flushed so that it does not take the link.
                    beforeCharChange();
                    truncateUtf8(target, kMaxLink);
                    links_.push_back(std::move(target));
                    st.link = int(links_.size() - 1);
                }
            }
            break;
        case Cw::PnText:
        case Cw::ListText:
            if (cur == Dest::Body) {
                next = Dest::ListText;
                listText_.clear();
            }
            break;
        case Cw::Pn:
            if (cur == Dest::Body) {
                next = Dest::ListDef;
                listBullet_ = false;
            }
            break;
        case Cw::ShpPict:
        case Cw::Field:
            next = cur;  // the content is shown as usual
            break;
        default: break;  // ObjData, NonShpPict, SkipDest
    }
    // Text read so far belongs to the old destination and is flushed before the switch.
    if (next != cur) {
        flush();
        st.dest = next;
    }
}

// Returns true when the word is a character property; each change first calls beforeCharChange(),
// so pending text keeps the format it was read under.
bool Parser::characterProperty(Cw cw, int param) {
    State& st = top();
    // Toggles turn on with no parameter or any nonzero one, and off with 0, as in \b0.
    bool on = param != 0;
    switch (cw) {
        case Cw::Plain: {
            beforeCharChange();
            st.font = st.dbchFont = -1;
            st.dbch = false;
            st.dbchSize = 0;
            st.dbchBold = st.dbchItalic = -1;
            st.codePage = codePageOf(-1);
            st.fs = 24;
            st.bold = st.italic = st.underline = st.strike = st.protect = st.hidden = false;
            st.vertical = VerticalPosition::Normal;
            st.offset = 0;
            st.color = st.background = 0;
            return true;
        }
        case Cw::F: setFont(param); return true;
        case Cw::Hidden: beforeCharChange(); st.hidden = on; return true;
        case Cw::Dbch:
        case Cw::OtherCh:
            beforeCharChange();
            st.dbch = cw == Cw::Dbch;
            st.codePage = codePageOf(effectiveFont(st));
            return true;
        case Cw::AssocFont:
            // \af, \afs, \ab and \ai take effect only while \dbch is on; otherwise they are
            // ignored.
            if (!st.dbch) return true;
            beforeCharChange();
            st.dbchFont = param;
            st.codePage = codePageOf(effectiveFont(st));
            return true;
        case Cw::AssocSize:
            if (!st.dbch) return true;
            beforeCharChange();
            // Sizes are kept between 1 and 3276 half-points.
            st.dbchSize = std::clamp(param, 1, 3276);
            return true;
        case Cw::AssocBold:
        case Cw::AssocItalic:
            if (!st.dbch) return true;
            beforeCharChange();
            (cw == Cw::AssocBold ? st.dbchBold : st.dbchItalic) = on;
            return true;
        default: break;
    }
    switch (cw) {
        case Cw::Fs: beforeCharChange(); st.fs = std::clamp(param, 1, 3276); return true;
        case Cw::B: beforeCharChange(); st.bold = on; return true;
        case Cw::I: beforeCharChange(); st.italic = on; return true;
        case Cw::Ul: beforeCharChange(); st.underline = on; return true;
        case Cw::UlNone: beforeCharChange(); st.underline = false; return true;
        case Cw::Strike: beforeCharChange(); st.strike = on; return true;
        case Cw::Protect: beforeCharChange(); st.protect = on; return true;
        case Cw::Super:
            beforeCharChange();
            st.vertical = VerticalPosition::Superscript;
            return true;
        case Cw::Sub:
            beforeCharChange();
            st.vertical = VerticalPosition::Subscript;
            return true;
        case Cw::NoSuperSub:
            beforeCharChange();
            st.vertical = VerticalPosition::Normal;
            return true;
        case Cw::Up:
            beforeCharChange();
            st.offset = std::clamp(param, -3276, 3276);
            return true;
        case Cw::Dn:
            beforeCharChange();
            // \dn stores a negative offset: \dn6 and a bare \dn both give -6.
            st.offset = -std::clamp(param, -3276, 3276);
            return true;
        // Colour indices are stored as given; charFormat() resolves them against the table.
        case Cw::Cf: beforeCharChange(); st.color = param; return true;
        case Cw::Highlight: beforeCharChange(); st.background = param; return true;
        default: return false;
    }
}

bool Parser::paragraphProperty(Cw cw, int param) {
    ParaFormat& p = top().para;
    // Every parameter is clamped as twips here, whichever word it is; only the length words use
    // the result.
    int twips = std::clamp(param, -kMaxTwips, kMaxTwips);
    switch (cw) {
        case Cw::Pard:
            // \pard resets the paragraph format, tabs included, and forgets a pending tab kind.
            p = ParaFormat{};
            top().nextTab = TabKind::Left;
            return true;
        case Cw::Ql: p.alignment = Alignment::Left; return true;
        case Cw::Qr: p.alignment = Alignment::Right; return true;
        case Cw::Qc: p.alignment = Alignment::Center; return true;
        case Cw::Qj: p.alignment = Alignment::Justify; return true;
        case Cw::Fi: p.firstIndent = twips; return true;
        case Cw::Li: p.leftIndent = twips; return true;
        case Cw::Ri: p.rightIndent = twips; return true;
        case Cw::Sb: p.spaceBefore = twips; return true;
        case Cw::Sa: p.spaceAfter = twips; return true;
        case Cw::Tqr: top().nextTab = TabKind::Right; return true;
        case Cw::Tqc: top().nextTab = TabKind::Center; return true;
        case Cw::Tqdec: top().nextTab = TabKind::Decimal; return true;
        // \tqr\tx2880 adds a right tab at 2880 twips; \tb adds a Left stop whatever kind was
        // pending. Either word clears the pending kind.
        case Cw::Tx:
        case Cw::Tb:
            if (p.tabs.size() < kMaxTabs)
                p.tabs.push_back(TabStop{twips, cw == Cw::Tx ? top().nextTab : TabKind::Left});
            top().nextTab = TabKind::Left;
            return true;
        default: return false;
    }
}

void Parser::pictureProperty(Cw cw, int param) {
    Picture& p = picture_;
    // Sizes are clamped to 0 through kMaxTwips.
    int size = std::clamp(param, 0, kMaxTwips);
    switch (cw) {
        case Cw::PngBlip: p.format = PictureFormat::Png; pictureKnown_ = true; break;
        case Cw::JpegBlip: p.format = PictureFormat::Jpeg; pictureKnown_ = true; break;
        case Cw::EmfBlip: p.format = PictureFormat::Emf; pictureKnown_ = true; break;
        case Cw::WMetafile:
            p.format = PictureFormat::Wmf;
            // The metafile mapping mode is kept between 0 and 8.
            p.metafileMapMode = std::clamp(param, 0, 8);
            pictureKnown_ = true;
            break;
        case Cw::DiBitmap:
        case Cw::WBitmap: p.format = PictureFormat::Bitmap; pictureKnown_ = true; break;
        case Cw::PicW: p.widthPixels = size; break;
        case Cw::PicH: p.heightPixels = size; break;
        case Cw::PicWGoal: p.goalWidth = size; break;
        case Cw::PicHGoal: p.goalHeight = size; break;
        // Scales are kept between 1 and 10000 per cent.
        case Cw::PicScaleX: p.scaleX = std::clamp(param, 1, 10000); break;
        case Cw::PicScaleY: p.scaleY = std::clamp(param, 1, 10000); break;
        default: break;
    }
}

// Carries out one known word with its parameter in the current state; control symbols and source
// tabs also come here as words.
void Parser::act(const CwInfo& info, int param) {
    State& st = top();
    const Dest dest = st.dest;
    // Inside a skipped destination every word does nothing, destination words included; closing
    // the group restores the state.
    if (dest == Dest::Skip) return;
    switch (info.cw) {
        // Document words work in any destination that is not skipped.
        case Cw::Ansi: ansiCodePage_ = 1252; return;
        case Cw::Pc: ansiCodePage_ = 437; return;
        case Cw::Pca: ansiCodePage_ = 850; return;
        case Cw::Mac: ansiCodePage_ = 10000; return;
        case Cw::AnsiCpg:
            ansiCodePage_ = param;
            // Only the current level's code page is recomputed; enclosing levels keep theirs until
            // they are on top again.
            st.codePage = codePageOf(effectiveFont(st));
            return;
        case Cw::Deff:
            defaultFont_ = param;
            st.codePage = codePageOf(effectiveFont(st));
            return;
        case Cw::Uc: st.uc = std::clamp(param, 0, kMaxSkip); return;
        case Cw::U: {
            char32_t c = char32_t(param < 0 ? param + 65536 : param);
            // The next uc characters, bytes or words are the fallback and are skipped.
            skip_ = st.uc;
            if (c >= 0xD800 && c <= 0xDBFF) {
                highSurrogate_ = char16_t(c);
                return;
            }
            if (c >= 0xDC00 && c <= 0xDFFF) {
                c = highSurrogate_ ? 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (c - 0xDC00)
                                   : 0xFFFD;
            } else if (c > 0xFFFF) {
                // Parameters above 0xFFFF are replaced by U+FFFD.
                c = 0xFFFD;
            }
            highSurrogate_ = 0;
            codePoint(c);
            return;
        }
        case Cw::FontTbl: case Cw::ColorTbl: case Cw::Pict: case Cw::Object: case Cw::ObjClass:
        case Cw::ObjData: case Cw::ObjResult: case Cw::Field: case Cw::FldInst:
        case Cw::FldRslt: case Cw::PnText: case Cw::ListText: case Cw::Pn: case Cw::ShpPict:
        case Cw::NonShpPict: case Cw::SkipDest:
            destination(info);
            return;
        default: break;
    }
    switch (dest) {
        case Dest::FontTable:
            switch (info.cw) {
                // \fN inside the table starts a new entry, committing the previous one if its ';'
                // was missing.
                case Cw::F:
                    if (fontNumber_ >= 0) commitFont();
                    fontNumber_ = param;
                    break;
                case Cw::FCharset: font_.charset = param; break;
                case Cw::Cpg: font_.codePage = param; break;
                case Cw::Char: codePoint(info.ch); break;  // \~ or \_ in the name
                default: break;
            }
            return;
        case Dest::ColorTable:
            switch (info.cw) {
                case Cw::Red: red_ = param; break;
                case Cw::Green: green_ = param; break;
                case Cw::Blue: blue_ = param; break;
                default: break;
            }
            return;
        case Dest::Picture: pictureProperty(info.cw, param); return;
        case Dest::Object:
            if (info.cw == Cw::ObjW) object_.width = std::clamp(param, 0, kMaxTwips);
            if (info.cw == Cw::ObjH) object_.height = std::clamp(param, 0, kMaxTwips);
            return;
        case Dest::ListDef:
            if (info.cw == Cw::PnLvlBlt) listBullet_ = true;
            return;
        case Dest::ListText:
            // A tab in a list label is kept in listText_ for endListText() to split on.
            if (info.cw == Cw::Tab) {
                codePoint(U'\t');
                return;
            }
            // Formatting inside a label, field instruction or class name updates the state, so the
            // code page its text is decoded in follows the font.
            characterProperty(info.cw, param);
            return;
        case Dest::FieldInst:
        case Dest::ObjClass:
            characterProperty(info.cw, param);
            return;
        case Dest::Body: break;
        default: return;
    }
    // In the body a word is tried as a character property, then as a paragraph property, then as
    // content; hidden text still changes formats but adds no content.
    if (characterProperty(info.cw, param)) return;
    if (paragraphProperty(info.cw, param)) return;
    if (st.hidden) return;
    switch (info.cw) {
        case Cw::Par:
            flush();
            sink_.paragraphEnd();
            break;
        case Cw::Row:
            flush();
            sink_.rowEnd();
            break;
        case Cw::Line:
            flush();
            sink_.lineBreak();
            break;
        // A cell end shows as a tab, and \row ends the row's paragraph through rowEnd().
        case Cw::Tab:
        case Cw::Cell:
            flush();
            sink_.tab();
            break;
        case Cw::Char: codePoint(info.ch); break;
        default: break;
    }
}

// Builds the CharFormat of the current state, reusing the last one while formatId is unchanged;
// the reference stays valid until a later call rebuilds it.
const CharFormat& Parser::charFormat() {
    const State& st = top();
    if (st.formatId == cachedFormatId_) return cachedFormat_;
    CharFormat f;
    int number = effectiveFont(st);
    // A font missing from the table leaves the name empty and the charset 0.
    auto font = fonts_.find(number < 0 ? defaultFont_ : number);
    if (font != fonts_.end()) {
        f.fontName = font->second.name;
        f.charset = font->second.charset;
    }
    // With \dbch the associated size, bold and italic win where given: \dbch\afs28 gives 28
    // half-points whatever \fs says.
    f.sizeHalfPoints = st.dbch && st.dbchSize > 0 ? st.dbchSize : st.fs;
    f.bold = st.dbch && st.dbchBold >= 0 ? st.dbchBold != 0 : st.bold;
    f.italic = st.dbch && st.dbchItalic >= 0 ? st.dbchItalic != 0 : st.italic;
    f.underline = st.underline;
    f.strikeOut = st.strike;
    f.protectedText = st.protect;
    f.vertical = st.vertical;
    f.offsetHalfPoints = st.offset;
    auto color = [&](int index) -> std::optional<Rgb> {
        // An index outside the table, or an automatic entry, gives no colour.
        if (index < 0 || std::size_t(index) >= colors_.size()) return std::nullopt;
        return colors_[std::size_t(index)];
    };
    f.color = color(st.color);
    f.background = color(st.background);
    if (st.link >= 0) f.link = links_[std::size_t(st.link)];
    cachedFormat_ = std::move(f);
    cachedFormatId_ = st.formatId;
    return cachedFormat_;
}

// Builds the document model.
class ModelSink final : public Sink {
public:
    // Must be called before run(), since every piece asks the parser for its format.
    void attach(Parser* parser) { parser_ = parser; }
    Document take() { return std::move(doc_); }

    void text(std::string_view utf8) override {
        const CharFormat& f = parser_->charFormat();
        auto& inl = para_.inlines;
        // Text in the same format as the previous text piece is appended to it, so a run split by
        // flushes stays one inline.
        if (!inl.empty() && inl.back().kind == InlineKind::Text && inl.back().format == f) {
            inl.back().text.append(utf8);
            return;
        }
        Inline i;
        i.format = f;
        i.text.assign(utf8);
        inl.push_back(std::move(i));
    }
    void tab() override { add(InlineKind::Tab); }
    void lineBreak() override { add(InlineKind::LineBreak); }
    void picture(Picture&& picture) override {
        add(InlineKind::Picture).picture = std::move(picture);
    }
    void object(EmbeddedObject&& object) override {
        add(InlineKind::Object).object = std::move(object);
    }
    void paragraphEnd() override {
        // The paragraph takes the format in force at its mark, not at its start.
        para_.format = parser_->paraFormat();
        doc_.paragraphs.push_back(std::move(para_));
        para_ = Paragraph{};
    }
    void rowEnd() override {
        paragraphEnd();
        // paragraphEnd() has just pushed the row's paragraph, so back() is that row.
        doc_.paragraphs.back().format.tableRow = true;
    }
    // Example: "a\par}" gives one paragraph, "a\par b}" two, and an empty document one empty
    // paragraph.
    void finish() override {
        // A paragraph mark ends the last paragraph; an empty remainder after it is
        // not a paragraph of its own.
        if (!para_.inlines.empty() || doc_.paragraphs.empty()) paragraphEnd();
    }

private:
    Inline& add(InlineKind kind) {
        Inline i;
        i.kind = kind;
        i.format = parser_->charFormat();
        para_.inlines.push_back(std::move(i));
        return para_.inlines.back();
    }

    Parser* parser_ = nullptr;
    // Starts with no paragraphs, unlike Document's default of one; finish() adds a paragraph when
    // none were ended.
    Document doc_{{}};
    Paragraph para_;
};

// Collects only the text, exactly as plainText() would give it from the model: as UTF-8,
// or as bytes of one code page where that holds each character exactly.
class TextSink final : public Sink {
public:
    // `out` is emptied; `expectedSize`: room to make at once (the text is rarely longer
    // than its RTF). `codePage`: 0 for UTF-8.
    TextSink(std::string_view lineEnd, std::string& out, std::size_t expectedSize,
             int codePage = 0)
        : lineEnd_(lineEnd), out_(out), codePage_(codePage) {
        out_.clear();
        out_.reserve(expectedSize);
    }
    // True while the text is bytes of the code page asked for; false once it is UTF-8.
    bool inCodePage() const { return codePage_ != 0; }

    // When readsAlikeIn accepts the two code pages, the bytes are appended as they stand while
    // appendWholeCharacters succeeds; otherwise the output turns to UTF-8. Bytes it does not
    // accept go through Sink::bytes, which decodes them and calls text().
    void bytes(std::string_view bytes, int codePage) override {
        // Any content opens the line, so finish() keeps the line end before it.
        lineOpen_ = true;
        if (codePage_ != 0 && !readsAlikeIn(codePage, codePage_)) return Sink::bytes(bytes, codePage);
        if (codePage_ != 0) {
            if (appendWholeCharacters(bytes, codePage, out_)) return;
            switchToUtf8(out_.size());
        }
        appendToUtf8(bytes, codePage, out_);
    }
    void text(std::string_view utf8) override {
        lineOpen_ = true;
        // Text stays in the code page while appendExactly succeeds; on failure whatever it
        // appended is cut back to `exact` by the switch.
        if (codePage_ != 0) {
            const std::size_t exact = out_.size();
            if (appendExactly(utf8, codePage_, out_)) return;
            switchToUtf8(exact);
        }
        out_.append(utf8);
    }
    void tab() override {
        out_ += '\t';
        lineOpen_ = true;
    }
    void lineBreak() override {
        out_.append(lineEnd_);
        lineOpen_ = true;
    }
    void picture(Picture&&) override { lineOpen_ = true; }
    void object(EmbeddedObject&&) override { lineOpen_ = true; }
    void paragraphEnd() override {
        out_.append(lineEnd_);
        // A paragraph mark closes the line; if nothing follows before finish(), this line end is
        // removed.
        lineOpen_ = false;
        paragraphs_ = true;
    }
    void finish() override {
        // Example with CR LF: "a\par b\par}" writes "a\r\nb\r\n" and the last two bytes are cut,
        // giving "a\r\nb"; a \line at the end keeps its line end.
        if (paragraphs_ && !lineOpen_) out_.resize(out_.size() - lineEnd_.size());
    }

private:
    // The code page cannot hold what comes next: the first `exact` bytes, which it held,
    // become UTF-8, and so does the rest of the text.
    void switchToUtf8(std::size_t exact) {
        out_.resize(exact);
        // Decodes into a new string of like capacity and swaps it in; codePage_ 0 makes
        // inCodePage() false and all later text UTF-8.
        std::string utf8;
        utf8.reserve(out_.capacity());
        appendToUtf8(out_, codePage_, utf8);
        out_.swap(utf8);
        codePage_ = 0;
    }

    std::string_view lineEnd_;
    std::string& out_;
    int codePage_;
    bool lineOpen_ = false;
    bool paragraphs_ = false;
};

// Spaces, tabs and line ends before the opening brace are passed over by isRtf and by every
// reader.
std::string_view skipLeadingSpace(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\r' || s.front() == '\n' ||
                          s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

}  // namespace

bool isRtf(std::string_view bytes) { return skipLeadingSpace(bytes).starts_with("{\\rtf"); }

Document readRtf(std::string_view rtf) {
    // The sink is attached before run(), which calls back into it for formats.
    ModelSink sink;
    Parser parser(skipLeadingSpace(rtf), sink, /*formatting=*/true);
    sink.attach(&parser);
    parser.run();
    return sink.take();
}

void rtfToPlainText(std::string_view rtf, std::string_view lineEnd, std::string& out) {
    // The output reserves the RTF's size at first.
    TextSink sink(lineEnd, out, rtf.size());
    Parser parser(skipLeadingSpace(rtf), sink, /*formatting=*/false);
    parser.run();
}

bool rtfToPlainText(std::string_view rtf, std::string_view lineEnd, int codePage,
                    std::string& out) {
    TextSink sink(lineEnd, out, rtf.size(), codePage);
    Parser parser(skipLeadingSpace(rtf), sink, /*formatting=*/false);
    parser.run();
    // True when `out` holds bytes of `codePage`; false once the text needed UTF-8.
    return sink.inCodePage();
}

std::string rtfToPlainText(std::string_view rtf, std::string_view lineEnd) {
    std::string out;
    rtfToPlainText(rtf, lineEnd, out);
    return out;
}

}  // namespace ovk::rtf

/*
 * Tests the RTF writer mainly by round trips: a model is written with writeRtf, read back with
 * readRtf and compared with the original, either whole or by plain text. richDocument builds a
 * model with paragraph and character formats, pictures, an embedded object and an empty paragraph,
 * and several tests reuse it. Other checks cover the output's encoding, objects kept byte for
 * byte, malformed objects and UTF-8, and documents from other programs. looks and
 * expectLibreOfficeKept compare what soffice keeps after converting our output, both from a stored
 * file and live when soffice is installed.
 */
#include "rtf/rtf_reader.h"
#include "rtf/rtf_text.h"
#include "rtf/rtf_writer.h"

#include "model_print.h"
#include "tests/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace ovk::rtf;

// Builds a run with only format and text set; kind keeps the value a default Inline has.
Inline text(std::string t, CharFormat f = {}) {
    Inline i;
    i.format = std::move(f);
    i.text = std::move(t);
    return i;
}

// Builds a run of the given kind with no text, for tabs, line breaks, pictures and objects.
Inline piece(InlineKind kind, CharFormat f = {}) {
    Inline i;
    i.kind = kind;
    i.format = std::move(f);
    return i;
}

// A format with just a name and charset 134, the charset the reader tests expect for their default
// font.
CharFormat font(std::string name) {
    CharFormat f;
    f.fontName = std::move(name);
    f.charset = 134;
    return f;
}

// A document that uses every part of the model.
Document richDocument() {
    CharFormat all = font("黑体");
    // 31 is an odd number of half-points, so the round trip only passes if half-points are kept
    // exactly.
    all.sizeHalfPoints = 31;
    all.bold = all.italic = all.underline = all.strikeOut = all.protectedText = true;
    all.color = Rgb{1, 2, 3};
    all.background = Rgb{250, 251, 252};
    CharFormat sup = font("宋体");
    sup.vertical = VerticalPosition::Superscript;
    sup.offsetHalfPoints = 6;
    CharFormat sub = font("宋体");
    sub.vertical = VerticalPosition::Subscript;
    sub.offsetHalfPoints = -3;
    CharFormat link = font("宋体");
    // The link holds & and braces, which the writer must escape inside the field instruction and
    // the reader must restore.
    link.link = "http://example.cn/?a=1&b={2}";
    link.underline = true;
    CharFormat symbol;
    symbol.fontName = "Symbol";
    symbol.charset = 2;

    Document d;
    d.paragraphs.clear();
    Paragraph p1;
    p1.format.alignment = Alignment::Center;
    p1.format.firstIndent = -360;
    p1.format.leftIndent = 720;
    p1.format.rightIndent = 100;
    p1.format.spaceBefore = 60;
    p1.format.spaceAfter = 120;
    p1.format.tabs = {{1440, TabKind::Left}, {2880, TabKind::Right}, {4000, TabKind::Decimal}};
    // Covers RTF specials inside text, a tab and a line break between runs, characters outside GBK
    // including one above U+FFFF, a no-break space, and a run in the Symbol font.
    p1.inlines = {text("中文 and {braces} \\ back", font("宋体")), text("全部", all),
                  piece(InlineKind::Tab, font("宋体")), text("x²", sup), text("2", sub),
                  piece(InlineKind::LineBreak, font("宋体")), text("链接", link),
                  text("Ω€한😀\xC2\xA0", font("宋体")),
                  text("\xE2\x88\x91", symbol)};
    Paragraph p2;
    p2.format.bullet = true;
    p2.format.alignment = Alignment::Right;
    p2.inlines = {text("item", font("宋体"))};
    Inline png = piece(InlineKind::Picture, font("宋体"));
    // The PNG bytes contain a NUL, so the length 10 is passed to keep all of them.
    png.picture = Picture{PictureFormat::Png, std::string("\x89PNG\r\n\x1a\n\0\xff", 10),
                          4, 5, 60, 75, 50, 200, 8};
    Inline wmf = piece(InlineKind::Picture, font("宋体"));
    wmf.picture = Picture{PictureFormat::Wmf, "\x01\x02", 100, 50, 0, 0, 100, 100, 1};
    Inline obj = piece(InlineKind::Object, font("宋体"));
    // After \bin2 the two raw bytes are "}{", so counting them as braces would misjudge where the
    // group ends.
    obj.object.rtf = "{\\object\\objemb\\objw300\\objh200{\\*\\objclass Package}"
                     "{\\*\\objdata 0102\\bin2 }{}{\\result{\\pict\\emfblip\\picw1\\pich1 ab}}}";
    obj.object.className = "Package";
    obj.object.width = 300;
    obj.object.height = 200;
    obj.object.result = Picture{PictureFormat::Emf, "\xab", 1, 1, 0, 0, 100, 100, 8};
    Paragraph p3;
    p3.format.alignment = Alignment::Justify;
    p3.inlines = {png, wmf, obj};
    Paragraph empty;
    // The empty last paragraph checks that a paragraph with no runs survives the round trip.
    d.paragraphs = {p1, p2, p3, empty};
    return d;
}

TEST(RtfWriter, WhatItWritesReadsBackTheSame) {
    Document d = richDocument();
    std::string rtf = writeRtf(d);
    Document back = readRtf(rtf);
    ASSERT_EQ(back.paragraphs.size(), d.paragraphs.size());
    for (std::size_t i = 0; i < d.paragraphs.size(); ++i) {
        SCOPED_TRACE(i);
        // Each paragraph is compared whole, so every format field, picture and object must come
        // back unchanged.
        EXPECT_EQ(back.paragraphs[i], d.paragraphs[i]);
    }
    EXPECT_EQ(plainText(back), plainText(d));
}

// Font names are written with the escapes of text, a no-break space as a control symbol
// among them; each must read back as it was, or a second writing would differ.
TEST(RtfWriter, FontNamesReadBackAsWritten) {
    // Each name is written, read back and written again; identical RTF from both writings shows
    // the escapes read back to the same name.
    for (const char* name : {"No\xC2\xA0" "Break", "{braces} \\ back", "宋体", "Ω€😀"}) {
        Document d;
        d.paragraphs = {Paragraph{}};
        d.paragraphs[0].inlines = {text("x", font(name))};
        const std::string rtf = writeRtf(d);
        const Document back = readRtf(rtf);
        ASSERT_EQ(back.paragraphs.size(), 1u) << rtf;
        ASSERT_EQ(back.paragraphs[0].inlines.size(), 1u) << rtf;
        EXPECT_EQ(back.paragraphs[0].inlines[0].format.fontName, name) << rtf;
        EXPECT_EQ(writeRtf(back), rtf);
    }
}

// A run is written in the code page of the font it is written in: one without a font name
// goes in the default font, whatever charset it came with.
TEST(RtfWriter, RunsKeepTheirTextWhateverTheirFont) {
    struct Case {
        const char* name;
        int charset;
    };
    // Empty names with several charsets, a named font with its own charset, and the Symbol font;
    // only plain text is compared, since a nameless run moves to the default font.
    for (const Case& c : {Case{"", 136}, Case{"", 0}, Case{"MingLiU", 136}, Case{"Symbol", 2},
                          Case{"", 128}}) {
        CharFormat f;
        f.fontName = c.name;
        f.charset = c.charset;
        Document d;
        d.paragraphs = {Paragraph{}};
        d.paragraphs[0].inlines = {text("笢中文 ∑", f)};
        const std::string rtf = writeRtf(d);
        EXPECT_EQ(plainText(readRtf(rtf)), plainText(d)) << c.name << "/" << c.charset << "\n" << rtf;
    }
}

TEST(RtfWriter, WritesGbkPairsAndUnicodeForTheRest) {
    std::string rtf = writeRtf(richDocument());
    EXPECT_TRUE(rtf.starts_with("{\\rtf1\\ansi\\ansicpg936"));
    EXPECT_NE(rtf.find("\\fcharset134 \\'cb\\'ce\\'cc\\'e5;"), std::string::npos) << "宋体";
    EXPECT_NE(rtf.find("\\'d6\\'d0\\'ce\\'c4"), std::string::npos) << "中文 as GBK pairs";
    EXPECT_NE(rtf.find("\\u-10916?"), std::string::npos) << "한 is not in GBK";
    EXPECT_NE(rtf.find("\\u-10179?\\u-8704?"), std::string::npos) << "😀 as a surrogate pair";
    EXPECT_NE(rtf.find("\\{braces\\} \\\\ back"), std::string::npos);
    // Every byte is below 0x80, so the output is 7-bit ASCII throughout.
    for (unsigned char c : rtf) EXPECT_LT(c, 0x80) << "the document is 7-bit";
}

TEST(RtfWriter, KeepsObjectsByteForByte) {
    Document d = richDocument();
    const std::string& object = d.paragraphs[2].inlines[2].object.rtf;
    std::string rtf = writeRtf(d);
    // The object's stored RTF must appear verbatim in the output, and again after another read and
    // write.
    EXPECT_NE(rtf.find(object), std::string::npos);
    // Read and written again, the object stays the same bytes.
    EXPECT_NE(writeRtf(readRtf(rtf)).find(object), std::string::npos);
}

TEST(RtfWriter, DropsAnObjectThatIsNotOneWholeGroup) {
    // The strings leave a group open, close one too many, have no group at all, or let \bin
    // swallow the closing brace; each must be dropped while the text around it still reads ab.
    for (const char* bad : {"{\\object x", "{\\object}}{", "\\object", "{\\object\\bin99 }"}) {
        SCOPED_TRACE(bad);
        Document d;
        Inline obj = piece(InlineKind::Object);
        obj.object.rtf = bad;
        d.paragraphs[0].inlines = {text("a"), obj, text("b")};
        Document back = readRtf(writeRtf(d));
        EXPECT_EQ(plainText(back), "ab");
        ASSERT_EQ(back.paragraphs.size(), 1u);
        for (const Inline& i : back.paragraphs[0].inlines) EXPECT_NE(i.kind, InlineKind::Object);
    }
}

TEST(RtfWriter, KeepsTextBeforeAnObjectWordOnce) {
    // Text in the object's group before its \object word is shown, not kept in the object.
    std::string rtf = "{\\rtf1 {ab\\object{\\*\\objclass P}{\\result{\\pict\\pngblip 00}}}c}";
    Document d = readRtf(rtf);
    ASSERT_EQ(plainText(d), "abc");
    Document again = readRtf(writeRtf(d));
    EXPECT_EQ(plainText(again), "abc");
    // After one write the model is a fixed point: writing it and reading it again changes nothing.
    EXPECT_EQ(readRtf(writeRtf(again)), again);
}

TEST(RtfWriter, MalformedUtf8InTheModelIsReplaced) {
    Document d;
    // Three malformed byte sequences sit between the letters; each must become one U+FFFD while
    // the letters stay.
    d.paragraphs[0].inlines = {text("a\xE4\xB8" "b\xFF" "c\xED\xA0\x80" "d")};
    EXPECT_EQ(plainText(readRtf(writeRtf(d))),
              "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD" "d");
}

// Documents as other programs write them: read, written by us, read again.
TEST(RtfWriter, RoundTripsForeignDocuments) {
    const char* docs[] = {
        // A Chinese Windows rich edit control.
        "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0\\fnil"
        "\\fprq2\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}{\\f1\\fswiss\\fcharset0 Arial;}}\r\n"
        "{\\colortbl ;\\red255\\green0\\blue0;}\r\n{\\*\\generator Riched20 5.50.99.2014;}"
        "\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs20\\'d6\\'d0\\cf1\\b\\'ce\\'c4\\cf0\\b0\\f1 "
        "abc\\par\r\n\\pard{\\pntext\\f1\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0"
        "{\\pntxtb\\'b7}}\\fi-200\\li200\\qc\\f0\\'cf\\'ee\\par\r\n}\r\n",
        // LibreOffice.
        "{\\rtf1\\ansi\\deff3\\adeflang1025{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New "
        "Roman;}{\\f5\\froman\\fprq2\\fcharset128 \\'91\\'76\\'91\\'cc;}}{\\colortbl;\\red0"
        "\\green0\\blue0;\\red255\\green0\\blue0;}{\\stylesheet{\\s0\\snext0 Normal;}}"
        "{\\*\\generator LibreOffice/7.4}\\pard\\plain \\s0\\rtlch\\af8\\afs24 \\ltrch\\f0\\fs24"
        "\\dbch\\af5\\qc\\li400\\fi-200{\\hich\\af5\\loch\\f5\\dbch\\afs20\\dbch \\u20013\\'3f}"
        "{\\hich\\af5\\loch\\cf2\\fs20\\b\\f5\\loch bold}\\par \\pard\\plain {\\listtext\\pard"
        "\\plain \\u8226\\'95\\tab}\\ls1 \\li720\\fi-360{\\i item}\\par }",
    };
    for (const char* rtf : docs) {
        SCOPED_TRACE(rtf);
        // The first reading is the reference, so only what our writer and reader do is compared,
        // not the foreign source itself.
        Document first = readRtf(rtf);
        Document second = readRtf(writeRtf(first));
        ASSERT_EQ(second.paragraphs.size(), first.paragraphs.size());
        EXPECT_EQ(plainText(second), plainText(first));
        for (std::size_t p = 0; p < first.paragraphs.size(); ++p) {
            EXPECT_EQ(second.paragraphs[p].format, first.paragraphs[p].format);
            const auto& a = first.paragraphs[p].inlines;
            const auto& b = second.paragraphs[p].inlines;
            ASSERT_EQ(b.size(), a.size());
            for (std::size_t i = 0; i < a.size(); ++i) {
                CharFormat fa = a[i].format, fb = b[i].format;
                fa.charset = fb.charset = 0;  // Western fonts are written as GB2312 fonts
                if (fa.fontName.empty()) fb.fontName.clear();  // the default font is named
                EXPECT_EQ(fb, fa);
            }
        }
        // A second write and read must give back exactly the model of the first pass.
        EXPECT_EQ(readRtf(writeRtf(second)), second) << "writing is stable after one pass";
    }
}

// What a user sees of a run: LibreOffice splits and joins runs in its own way.
struct Look {
    std::string fontName;
    // Holds the value of sizeHalfPoints, so it is in half-points.
    int size;
    bool bold, italic, underline, strikeOut;
    VerticalPosition vertical;
    std::optional<Rgb> color, background;
    std::string link;
    // Defaulted equality compares every field, which lets looks join runs and lets EXPECT_EQ
    // compare whole lists.
    bool operator==(const Look&) const = default;
};

// Copies the Look into a CharFormat so failures print in the same form as model_print.h; fields
// Look lacks print as their defaults.
void PrintTo(const Look& l, std::ostream* os) {
    CharFormat f;
    f.fontName = l.fontName;
    f.sizeHalfPoints = l.size;
    f.bold = l.bold;
    f.italic = l.italic;
    f.underline = l.underline;
    f.strikeOut = l.strikeOut;
    f.vertical = l.vertical;
    f.color = l.color;
    f.background = l.background;
    f.link = l.link;
    ovk::rtf::PrintTo(f, os);
}

// The paragraph's text runs, joined where they look the same.
std::vector<std::pair<std::string, Look>> looks(const Paragraph& p) {
    std::vector<std::pair<std::string, Look>> out;
    for (const Inline& i : p.inlines) {
        // Only Text runs count, so pictures, tabs and line breaks neither appear in the list nor
        // keep equal runs on either side of them apart.
        if (i.kind != InlineKind::Text) continue;
        const CharFormat& f = i.format;
        Look look{f.fontName, f.sizeHalfPoints, f.bold, f.italic, f.underline, f.strikeOut,
                  f.vertical, f.color, f.background, f.link};
        // A run joins the previous one only when every Look field matches, so differences in how
        // runs are split vanish while differences in formatting remain.
        if (!out.empty() && out.back().second == look) {
            out.back().first += i.text;
        } else {
            out.emplace_back(i.text, look);
        }
    }
    return out;
}

// The rich document as LibreOffice keeps it: backgrounds become the nearest of its
// highlight colours, a superscript or subscript with an offset of its own a raised or
// lowered run, so the sample uses neither, nor a symbol font; its picture is a real PNG.
Document libreOfficeSample() {
    Document d = richDocument();
    // The last run, the Symbol-font one, takes the first run's format, so the sample has no symbol
    // font.
    d.paragraphs[0].inlines.back().format = d.paragraphs[0].inlines.front().format;
    // The background becomes 255,255,0; the comment above says backgrounds are kept only as the
    // nearest highlight colour.
    d.paragraphs[0].inlines[1].format.background = Rgb{255, 255, 0};
    // Zeroing every offset leaves superscript and subscript runs with no offset of their own.
    for (Inline& i : d.paragraphs[0].inlines) i.format.offsetHalfPoints = 0;
    Inline png = piece(InlineKind::Picture, font("宋体"));
    // The length 73 is given explicitly because the bytes contain NULs.
    png.picture.data = std::string(
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00"
        "\x02\x00\x00\x00\x02\x08\x02\x00\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x10\x49"
        "\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\xc0\x00\xc2\x60\x02\x00\x19\xf4\x02\xfe"
        "\xab\x41\x56\xbc\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
        73);
    png.picture.widthPixels = png.picture.heightPixels = 2;
    png.picture.goalWidth = png.picture.goalHeight = 600;
    // Paragraph 2 gets text on both sides of the picture in place of richDocument's two pictures
    // and object.
    d.paragraphs[2].inlines = {text("before", font("宋体")), png, text("after", font("宋体"))};
    return d;
}

// `theirs`, read from what LibreOffice wrote, shows the text and formatting of `ours`.
void expectLibreOfficeKept(const Document& theirs, const Document& ours) {
    EXPECT_EQ(plainText(theirs), plainText(ours));
    ASSERT_EQ(theirs.paragraphs.size(), ours.paragraphs.size());
    for (std::size_t p = 0; p < ours.paragraphs.size(); ++p) {
        SCOPED_TRACE(p);
        // Only alignment, indents and bullet are compared; spacing and tab stops are not.
        const ParaFormat &a = ours.paragraphs[p].format, &b = theirs.paragraphs[p].format;
        EXPECT_EQ(b.alignment, a.alignment);
        EXPECT_EQ(b.firstIndent, a.firstIndent);
        EXPECT_EQ(b.leftIndent, a.leftIndent);
        EXPECT_EQ(b.rightIndent, a.rightIndent);
        EXPECT_EQ(b.bullet, a.bullet);
        EXPECT_EQ(looks(theirs.paragraphs[p]), looks(ours.paragraphs[p]));
    }
    // Paragraph 2 must still hold some PNG picture; its exact bytes and position are not checked.
    const auto& pictures = theirs.paragraphs[2].inlines;
    EXPECT_TRUE(std::any_of(pictures.begin(), pictures.end(), [](const Inline& i) {
        return i.kind == InlineKind::Picture && i.picture.format == PictureFormat::Png &&
               i.picture.data.starts_with("\x89PNG");
    }));
}

// RTF that LibreOffice 7 wrote after reading the sample as we write it.
TEST(RtfWriter, ReadsLibreOfficesCopyOfTheSample) {
    Document theirs =
        readRtf(fileBytes(std::filesystem::path(OVK_SOURCE_DIR) / "tests/rtf/data/libreoffice.rtf"));
    expectLibreOfficeKept(theirs, libreOfficeSample());
}

// The same, live: LibreOffice (when installed) reads what we write now and writes it
// back as RTF for our reader to compare.
TEST(RtfWriter, LibreOfficeReadsWhatItWrites) {
    // std::system returns zero only when the shell finds soffice; otherwise the test is skipped,
    // not failed.
    if (std::system("command -v soffice > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice is not installed";
    namespace fs = std::filesystem;
    Document d = libreOfficeSample();
    const char* tmp = std::getenv("OVK_TEST_TMP");
    fs::path dir = fs::path(tmp ? tmp : fs::temp_directory_path().string()) / "rtf_libreoffice";
    fs::remove_all(dir);
    fs::create_directories(dir / "out");
    std::ofstream(dir / "ours.rtf", std::ios::binary) << writeRtf(d);
    // A user profile under the test directory keeps the run apart from any installed profile; the
    // converted file lands in out with the input's base name, which the next line reads.
    std::string command = "soffice -env:UserInstallation=file://" + (dir / "profile").string() +
                          " --headless --convert-to rtf --outdir '" + (dir / "out").string() +
                          "' '" + (dir / "ours.rtf").string() + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    expectLibreOfficeKept(readRtf(fileBytes(dir / "out" / "ours.rtf")), d);
}

}  // namespace

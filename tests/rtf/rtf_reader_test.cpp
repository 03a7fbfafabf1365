/*
 * Tests the RTF reader and its plain-text routes with table-driven cases. Each document is built
 * from a fixed header with a font table and a colour table, then a body. expectText checks one
 * expected text three ways: readRtf followed by plainText, rtfToPlainText to UTF-8, and
 * rtfToPlainText to code page 936 bytes with its success flag. Format tests locate the run holding
 * a marker string with find and compare its CharFormat to one built by base. Further tests cover
 * paragraph formats, pictures and embedded objects, RTF detection, damaged input, and the caps on
 * what each run carries.
 */
#include "rtf/rtf_reader.h"
#include "base/codec.h"
#include "rtf/rtf_text.h"

#include "model_print.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace ovk::rtf;

// The head of a document as a Chinese Windows rich edit control writes it: GBK font
// names as \'xx pairs, a colour table whose first entry is "automatic".
const std::string kHead =
    "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052"
    "{\\fonttbl{\\f0\\fnil\\fprq2\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}"
    "{\\f1\\fswiss\\fcharset0 Arial;}{\\f2\\fnil\\fcharset136 Big5Font;}"
    "{\\f3\\froman\\fcharset2 Symbol;}}\r\n"
    "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
    "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n";

// Appends the body to kHead and adds the brace that closes the \rtf1 group kHead opens, so a body
// never has to balance that outer group itself.
std::string doc(const std::string& body) { return kHead + body + "}\r\n"; }

// Both ways to the text: through the model and straight from the RTF; and straight as
// bytes of code page 936 exactly when that code page holds every character of it, else as
// UTF-8.
void expectText(const std::string& rtf, const std::string& text) {
    // Route one builds the document model and then flattens it, with \n between paragraphs.
    EXPECT_EQ(plainText(readRtf(rtf), "\n"), text);
    // Route two converts straight from RTF without keeping a model.
    EXPECT_EQ(rtfToPlainText(rtf, "\n"), text);
    // exact is true only when converting the expected text to code page 936 and back loses
    // nothing; for example "中文" survives, while text holding a character the page lacks does not.
    const bool exact = ovk::toUtf8(ovk::fromUtf8(text, 936), 936) == text;
    // Seeded with other text, so if the call left the out-parameter untouched the comparison below
    // would fail instead of matching a default empty string.
    std::string bytes = "left over";
    // The byte route must report success exactly when the text fits the code page.
    EXPECT_EQ(rtfToPlainText(rtf, "\n", 936, bytes), exact);
    // When the text does not fit, the same out-parameter must hold UTF-8 and is compared as it
    // stands.
    EXPECT_EQ(exact ? ovk::toUtf8(bytes, 936) : bytes, text);
}

// One named case for the table-driven tests; the name only labels failures.
struct TextCase {
    const char* name;
    std::string rtf;
    std::string text;
};

TEST(RtfReader, ShowsTheTextOfEachDialect) {
    const TextCase cases[] = {
        {"GbkPairs", doc("\\pard\\lang2052\\f0\\fs18\\'d6\\'d0\\'ce\\'c4\\par"), "中文"},
        // Control characters show nothing; in a \uN fallback one counts as a character.
        {"ControlCharactersShowNothing", doc("a\x01" "b\\'02c\\u20013\x03?d\\'d6\x1f\\'d0\\par"),
         "abc中?d中"},
        {"PairAcrossASourceLineBreak", doc("\\'d6\r\n\\'d0\\par"), "中"},
        {"TrailByteInTheAsciiRange", doc("\\'81A\\par"), "丄"},
        // A format change or a group ends a run: a pair cut by one is no character, and the
        // lead byte does not join the next run's first byte.
        {"PairCutByAFormatChange", doc("\\'d6\\b \\'d0\\b0 x\\par"),
         "\xEF\xBF\xBD\xEF\xBF\xBD" "x"},
        {"LeadByteBeforeAGroup", doc("\\'81{\\b A}\\par"), "\xEF\xBF\xBD" "A"},
        {"LeadByteBeforeHiddenText", doc("\\'d6{\\v x}\\'d0\\par"), "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"PairsBetweenWords", doc("\\f0 a\\'d6\\'d0b\\f1  c\\par"), "a中b c"},
        {"DoubleByteFontDecidesTheCodePage", doc("\\f1\\dbch\\af0 \\'d6\\'d0\\loch\\'e9\\par"),
         "中é"},
        {"Big5Font", doc("\\f2\\'a4\\'a4\\'a4\\'e5\\par"), "中文"},
        {"WesternFont", doc("\\f1 caf\\'e9\\par"), "café"},
        {"SymbolFont", doc("\\f3\\'b7\\f0 x\\par"), "·x"},
        {"UnicodeSkipsOneFallback", doc("\\u8364?x\\par"), "€x"},
        {"UnicodeSkipsPairFallback", doc("\\uc2\\u20013\\'d6\\'d0x\\par"), "中x"},
        {"UnicodeWithoutFallback", doc("\\uc0\\u20013\\u25991 x\\par"), "中文x"},
        {"NegativeUnicode", doc("\\u-3937?\\par"), "\xEF\x82\x9F"},
        {"SurrogatePair", doc("\\u-10179?\\u-8704?\\par"), "\xF0\x9F\x98\x80"},
        {"FallbackEndsAtGroup", doc("{\\uc3\\u20013}ab\\par"), "中ab"},
        {"Escapes", doc("a\\\\b\\{c\\}\\~d\\-e\\_f\\par"), "a\\b{c}\xC2\xA0" "de-f"},
        {"Punctuation", doc("\\ldblquote x\\rdblquote\\emdash\\bullet\\par"),
         "\xE2\x80\x9Cx\xE2\x80\x9D\xE2\x80\x94\xE2\x80\xA2"},
        {"TabsAndLines", doc("a\\tab b\tc\\line d\\par e"), "a\tb\tc\nd\ne"},
        {"SourceLineBreaksIgnored", doc("ab\r\ncd\\par"), "abcd"},
        {"BackslashNewlineIsParagraph", doc("ab\\\r\ncd"), "ab\ncd"},
        {"FinalParagraphMarkEndsTheLastLine", doc("a\\par b\\par"), "a\nb"},
        {"EmptyLinesKept", doc("a\\par\\par\\par b\\par"), "a\n\n\nb"},
        {"EmptyDocument", doc(""), ""},
        {"OnlyAParagraphMark", doc("\\par"), ""},
        {"UnknownStarredDestinationSkipped", doc("a{\\*\\foo hidden {nested}}b\\par"), "ab"},
        {"UnknownPlainWordIgnored", doc("a{\\foo shown}b\\par"), "ashownb"},
        {"InfoAndHeaderSkipped",
         doc("{\\info{\\title T}{\\author A}}{\\header H}{\\stylesheet{\\s1 S;}}x\\par"), "x"},
        {"HiddenText", doc("a{\\v hidden}\\v more\\v0 b\\par"), "ab"},
        {"Table", doc("\\trowd\\cellx1000\\cellx2000 a\\cell b\\cell\\row c\\par"), "a\tb\t\nc"},
        {"HyperlinkShowsItsResult",
         doc("{\\field{\\*\\fldinst{HYPERLINK \"http://x.cn/\"}}{\\fldrslt{\\ul link}}}\\par"),
         "link"},
        {"BinarySkipped", doc("a{\\*\\blob\\bin3 }}{}b\\par"), "ab"},
        {"RichEditBullet",
         doc("\\pard{\\pntext\\f3\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf3\\pnindent0{\\pntxtb\\'b7}}"
             "\\fi-200\\li200 item\\par"),
         "item"},
        {"RichEditNumber",
         doc("\\pard{\\pntext\\f0 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec{\\pntxta.}}item\\par"),
         "1.\titem"},
        {"LibreOfficeBullet", doc("{\\listtext\\pard\\plain \\u8226\\'95\\tab}\\ls1 item\\par"),
         "item"},
        {"LibreOfficeNumber", doc("{\\listtext\\pard\\plain 2.\\tab}\\ls2 item\\par"), "2.\titem"},
        {"PictureAndObjectShowNoText",
         doc("a{\\pict\\pngblip\\picw1\\pich1 89504e47}"
             "{\\object\\objemb{\\*\\objclass Package}{\\*\\objdata 0102}"
             "{\\result{\\pict\\wmetafile8 0102}}}b\\par"),
         "ab"},
        {"NonShapePictureSkipped",
         doc("{\\*\\shppict{\\pict\\pngblip 00}}{\\nonshppict{\\pict\\wmetafile8 00}}x\\par"), "x"},
        {"TextAfterTheDocumentIgnored", "{\\rtf1 a\\par}trailing", "a"},
    };
    for (const auto& c : cases) {
        // Tags every failure inside expectText with the case name; the assertions there cannot
        // tell the cases apart on their own.
        SCOPED_TRACE(c.name);
        expectText(c.rtf, c.text);
    }
}

// The GBK functions join paragraphs with CR LF and return raw 936 bytes; \~ comes out as a plain
// space byte, and no separator follows the last paragraph.
TEST(RtfReader, GbkTextHasCrLfLinesForTheByteAlgorithms) {
    std::string rtf = doc("\\'d6\\'d0\\~x\\par\\'ce\\'c4\\par");
    EXPECT_EQ(rtfToPlainTextGbk(rtf), "\xD6\xD0 x\r\n\xCE\xC4");
    EXPECT_EQ(plainTextGbk(readRtf(rtf)), "\xD6\xD0 x\r\n\xCE\xC4");
}

// The format of the run that holds `text`.
const Inline* find(const Document& d, const std::string& text) {
    // Scans paragraphs and runs in order and returns the first Text run containing the substring;
    // runs of other kinds are never matched, and nullptr means no match.
    for (const Paragraph& p : d.paragraphs)
        for (const Inline& i : p.inlines)
            if (i.kind == InlineKind::Text && i.text.find(text) != std::string::npos) return &i;
    return nullptr;
}

// Builds the format a run gets from kHead's default font f0 with nothing else set; the optional
// callback then changes only the fields a case expects to differ.
CharFormat base(const std::function<void(CharFormat&)>& change = {}) {
    CharFormat f;
    f.fontName = "宋体";
    f.charset = 134;
    if (change) change(f);
    return f;
}

struct FormatCase {
    const char* name;
    std::string body;  // formats the run "X"
    CharFormat expected;
};

// Each body is wrapped by doc and ended with \par; a case passes only when the run holding X has
// exactly the expected format, so any stray field fails it too.
TEST(RtfReader, ReadsCharacterFormats) {
    const Rgb red{255, 0, 0}, blue{0, 0, 255};
    const FormatCase cases[] = {
        {"Default", "X", base()},
        {"Bold", "\\b X\\b0 y", base([](CharFormat& f) { f.bold = true; })},
        {"BoldInGroup", "{\\b X}", base([](CharFormat& f) { f.bold = true; })},
        {"ItalicUnderlineStrike", "\\i\\ul\\strike X",
         base([](CharFormat& f) { f.italic = f.underline = f.strikeOut = true; })},
        {"UnderlineVariantsAndNone", "\\ulwave\\ulnone\\uldb X",
         base([](CharFormat& f) { f.underline = true; })},
        {"SizeAndFont", "\\f1\\fs36 X", base([](CharFormat& f) {
             // Switching to f1 takes both the name and the charset from the font table; \fs counts
             // half-points, so 36 stays 36 here.
             f.fontName = "Arial";
             f.charset = 0;
             f.sizeHalfPoints = 36;
         })},
        {"Colours", "\\cf1\\highlight2 X", base([&](CharFormat& f) {
             // \cf and \highlight index kHead's colour table, whose entry 0 is the automatic one,
             // so index 1 is 255,0,0 and index 2 is 0,0,255.
             f.color = red;
             f.background = blue;
         })},
        {"AutomaticColour", "\\cf1\\cf0 X", base()},
        {"ColourOutsideTheTable", "\\cf99 X", base()},
        {"Superscript", "\\super X", base([](CharFormat& f) {
             f.vertical = VerticalPosition::Superscript;
         })},
        {"SubscriptWithOffset", "\\sub\\dn4 X", base([](CharFormat& f) {
             // \dn4 lowers the text by 4 half-points, which the model stores as the negative
             // offset -4.
             f.vertical = VerticalPosition::Subscript;
             f.offsetHalfPoints = -4;
         })},
        {"PlainResets", "\\b\\i\\cf1\\fs40\\plain X", base()},
        {"GroupEndRestores", "{\\b\\cf1 a}X", base()},
        {"DoubleByteFontAndSize", "\\f1\\dbch\\af0\\afs36\\dbch X",
         base([](CharFormat& f) { f.sizeHalfPoints = 36; })},
        {"DoubleByteBoldItalic", "\\b\\dbch\\ab0\\ai\\dbch X",
         base([](CharFormat& f) { f.italic = true; })},
        {"WesternAfterDoubleByte", "\\f1\\dbch\\af0\\afs36\\loch X", base([](CharFormat& f) {
             // After \loch the run uses the western font f1 again, and the \afs36 set for the
             // double-byte font no longer applies, so the size stays default.
             f.fontName = "Arial";
             f.charset = 0;
         })},
        {"Protected", "\\protect X", base([](CharFormat& f) { f.protectedText = true; })},
        {"Hyperlink",
         "{\\field{\\*\\fldinst{HYPERLINK \"http://x.cn/a b\"}}{\\fldrslt{\\ul\\cf2 X}}}",
         base([&](CharFormat& f) {
             // The quoted field instruction, spaces included, becomes the link of the run in the
             // field result, alongside the result's own underline and colour.
             f.link = "http://x.cn/a b";
             f.underline = true;
             f.color = blue;
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Document d = readRtf(doc(c.body + "\\par"));
        const Inline* x = find(d, "X");
        // ASSERT returns from the whole test, so a case whose X is missing also skips every case
        // after it.
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->format, c.expected);
    }
}

// Equal adjacent runs merge even across group boundaries: a, b and c are all bold and form one
// run, and d after \b0 starts the second.
TEST(RtfReader, MergesRunsOfOneFormat) {
    Document d = readRtf(doc("{\\b a}{\\b b}\\b c\\b0 d\\par"));
    ASSERT_EQ(d.paragraphs.size(), 1u);
    ASSERT_EQ(d.paragraphs[0].inlines.size(), 2u);
    EXPECT_EQ(d.paragraphs[0].inlines[0].text, "abc");
    EXPECT_EQ(d.paragraphs[0].inlines[1].text, "d");
}

TEST(RtfReader, ReadsParagraphFormats) {
    Document d = readRtf(doc("\\pard\\qc\\fi-360\\li720\\ri240\\sb120\\sa60 a\\par "
                             "b\\par"
                             "\\pard\\tx1000\\tqr\\tx3000\\tqc\\tx4000 c\\par"
                             "\\pard{\\pntext\\f3\\'b7\\tab}"
                             "{\\*\\pn\\pnlvlblt\\pnf3{\\pntxtb\\'b7}}"
                             "\\qr d\\par"
                             "\\pard\\qj e"));
    // Five paragraphs are expected: the final e has no \par yet still counts as one.
    ASSERT_EQ(d.paragraphs.size(), 5u);
    ParaFormat a;
    a.alignment = Alignment::Center;
    a.firstIndent = -360;
    a.leftIndent = 720;
    a.rightIndent = 240;
    a.spaceBefore = 120;
    a.spaceAfter = 60;
    EXPECT_EQ(d.paragraphs[0].format, a);
    // Paragraph b sets nothing of its own, so it keeps a's properties because no \pard came
    // between them.
    EXPECT_EQ(d.paragraphs[1].format, a) << "paragraph properties last until \\pard";
    // \tqr and \tqc apply to the \tx that follows them: 1000 is left, 3000 right and 4000 centre.
    EXPECT_EQ(d.paragraphs[2].format.tabs,
              (std::vector<TabStop>{{1000, TabKind::Left},
                                    {3000, TabKind::Right},
                                    {4000, TabKind::Center}}));
    // The \pn group makes paragraph d a bullet, and \qr after it still sets d's alignment.
    EXPECT_TRUE(d.paragraphs[3].format.bullet);
    EXPECT_EQ(d.paragraphs[3].format.alignment, Alignment::Right);
    // The \pard before e resets the bullet, so e is not one even though it follows d.
    EXPECT_FALSE(d.paragraphs[4].format.bullet);
    EXPECT_EQ(d.paragraphs[4].format.alignment, Alignment::Justify);
}

TEST(RtfReader, ReadsPicturesAndKeepsObjectsAsTheyStand) {
    const std::string object =
        "{\\object\\objemb\\objw600\\objh400{\\*\\objclass Paint.Picture}"
        "{\\*\\objdata 01050000\r\n02000000}{\\result{\\pict\\wmetafile8\\picw20\\pich10 0a0b}}}";
    Document d = readRtf(doc("{\\pict\\pngblip\\picw2\\pich3\\picwgoal30\\pichgoal45 "
                             "89504E\r\n470d0a}"
                             "{\\pict\\jpegblip\\picscalex50\\bin3 \xFF{}}" +
                             object + "\\par"));
    // The two pictures and the object each become one inline; \par adds none.
    ASSERT_EQ(d.paragraphs.size(), 1u);
    const auto& in = d.paragraphs[0].inlines;
    ASSERT_EQ(in.size(), 3u);
    ASSERT_EQ(in[0].kind, InlineKind::Picture);
    EXPECT_EQ(in[0].picture.format, PictureFormat::Png);
    // Hex digits are read across the embedded CR LF, whatever their case, and decoded to raw
    // bytes.
    EXPECT_EQ(in[0].picture.data, "\x89PNG\r\n");
    // \picw gives widthPixels and \pichgoal the goal height, both kept as written.
    EXPECT_EQ(in[0].picture.widthPixels, 2);
    EXPECT_EQ(in[0].picture.goalHeight, 45);
    // isOpaque is false for this PNG and true for the object's WMF result below.
    EXPECT_FALSE(in[0].picture.isOpaque());
    ASSERT_EQ(in[1].kind, InlineKind::Picture);
    EXPECT_EQ(in[1].picture.format, PictureFormat::Jpeg);
    EXPECT_EQ(in[1].picture.data, "\xFF{}") << "\\bin data is raw, braces included";
    EXPECT_EQ(in[1].picture.scaleX, 50);
    ASSERT_EQ(in[2].kind, InlineKind::Object);
    // The object is kept as its exact source text, CR LF in objdata included, while its class
    // name, width and result picture are also parsed from it.
    EXPECT_EQ(in[2].object.rtf, object);
    EXPECT_EQ(in[2].object.className, "Paint.Picture");
    EXPECT_EQ(in[2].object.width, 600);
    ASSERT_TRUE(in[2].object.result.has_value());
    EXPECT_EQ(in[2].object.result->format, PictureFormat::Wmf);
    EXPECT_TRUE(in[2].object.result->isOpaque());
    EXPECT_EQ(in[2].object.result->data, "\x0a\x0b");
}

// Leading CR LF and spaces may come before {\rtf1; text before it, a cut-off control word, and
// empty input are all rejected.
TEST(RtfReader, RecognisesRtf) {
    EXPECT_TRUE(isRtf("{\\rtf1\\ansi x}"));
    EXPECT_TRUE(isRtf("\r\n {\\rtf1"));
    EXPECT_FALSE(isRtf("plain {\\rtf1"));
    EXPECT_FALSE(isRtf("{\\rt"));
    EXPECT_FALSE(isRtf(""));
}

TEST(RtfReader, ReadsDamagedInputAsFarAsItGoes) {
    // Each damaged input must still give the text read up to the damage: a lone lead byte \'d6 at
    // the end becomes U+FFFD, \bin with a negative length leaves the text after it, and groups
    // nested 100000 and 200000 deep are read without failing.
    const TextCase cases[] = {
        {"Truncated", "{\\rtf1\\ansi a\\par b", "a\nb"},
        {"TruncatedInEscape", "{\\rtf1 a\\'d", "a"},
        {"TruncatedInDoubleByte", "{\\rtf1\\ansicpg936 a\\'d6", "a\xEF\xBF\xBD"},
        {"TruncatedAfterBackslash", "{\\rtf1 a\\", "a"},
        {"TruncatedInPicture", "{\\rtf1 a{\\pict\\pngblip 8950", "a"},
        {"TruncatedInFontTable", "{\\rtf1{\\fonttbl{\\f0 Ar", ""},
        {"BadHexEscape", "{\\rtf1 a\\'zzb}", "azzb"},
        {"ExtraClosingBraces", "}}{\\rtf1 a}}}", "a"},
        {"AbsurdNumbers",
         "{\\rtf1\\fs99999999999999999999\\uc99999999999\\u99999999999 ab\\li-99999999999 c}",
         "\xEF\xBF\xBD"},
        {"AbsurdBinaryLength", "{\\rtf1 a\\bin999999999999 bc}", "a"},
        {"NegativeBinaryLength", "{\\rtf1 a\\bin-5 bc}", "abc"},
        {"LoneLowSurrogate", "{\\rtf1\\u-8704?x}", "\xEF\xBF\xBDx"},
        {"LongControlWord", "{\\rtf1 a\\" + std::string(5000, 'x') + " b}", "ab"},
        {"UnknownCodePage", "{\\rtf1\\ansicpg12345 caf\\'e9}", "café"},
        {"ZeroCodePageWithoutFonts", "{\\rtf1\\ansicpg0\\deff5 caf\\'e9}", "café"},
        {"DeepNesting", "{\\rtf1 " + std::string(100000, '{') + "deep" +
                            std::string(100000, '}') + " end}",
         "deep end"},
        {"DeepNestingUnclosed", "{\\rtf1 " + std::string(200000, '{') + "x", "x"},
        {"NotRtfAtAll", "just text", "just text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectText(c.rtf, c.text);
    }
}

// The font name and the hyperlink instruction are each 100000 characters long, and every run
// inside the field result uses both.
TEST(RtfReader, BoundsWhatEveryRunCarries) {
    // Each of the many runs would otherwise hold its own copy of a huge name and link.
    std::string rtf = "{\\rtf1{\\fonttbl{\\f0 " + std::string(100000, 'N') + ";}}"
                      "{\\field{\\*\\fldinst HYPERLINK \"" + std::string(100000, 'u') + "\"}"
                      "{\\fldrslt ";
    // Alternating \b0 and \b, starting with \b0 at i = 0, gives each of the 1000 words a format
    // unlike its neighbour's, so none of them merge.
    for (int i = 0; i < 1000; ++i) rtf += i % 2 ? "\\b x" : "\\b0 y";
    Document d = readRtf(rtf + "}}}");
    const Inline* run = find(d, "x");
    ASSERT_NE(run, nullptr);
    // The font name is cut to 255 characters and the link to 2083, so each run's copy stays small.
    EXPECT_EQ(run->format.fontName, std::string(255, 'N'));
    EXPECT_EQ(run->format.link, std::string(2083, 'u'));
    // All 1000 runs stay separate, in one paragraph, because no \par occurs.
    EXPECT_EQ(d.paragraphs[0].inlines.size(), 1000u);
}

}  // namespace

// The PDF writer: written forms of objects, the document's bytes, the text operators of
// a page, measuring, and the failures it raises.
#include "publish/pdf_doc.h"
#include "publish/pdf_fonts.h"
#include "publish/pdf_report.h"
#include "publish/pdf_types.h"

#include "tests/publish/pdf_peers.h"
#include "tests/scratch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <regex>

namespace ovk {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string written(const TPdfObject& o) {
    std::string out;
    o.write(out);
    return out;
}

TEST(PdfObjects, WrittenForms) {
    auto dict = std::make_shared<TPdfDictionary>();
    dict->set("A", pdfNumber(1));
    dict->set("B", pdfName("x"));
    dict->set("Hidden", pdfNumber(3), true);
    dict->set("A", pdfNumber(2));  // moves to the end
    auto array = std::make_shared<TPdfArray>();
    array->add(pdfNumber(1));
    array->add(pdfText("t"));
    auto referenced = std::make_shared<TPdfDictionary>();
    referenced->objectNumber = 7;
    array->add(referenced);
    TPdfStream stream;
    stream.data = "abc";

    const struct {
        const char* name;
        std::string actual;
        std::string expected;
    } cases[] = {
        {"null", written(TPdfNull()), "null"},
        {"true", written(TPdfBoolean(true)), "true"},
        {"integer", written(TPdfNumber(-141)), "-141"},
        {"real with a fraction", written(TPdfReal(798.8)), "798.8"},
        {"whole real", written(TPdfReal(12)), "12"},
        {"real rounded up from the added half", written(TPdfReal(0.854)), "0.86"},
        {"real half to even", written(TPdfReal(0.5)), "0.5"},
        {"negative real", written(TPdfReal(-11)), "-11"},
        {"colour byte", written(TPdfReal(128 / 255.0)), "0.51"},
        {"literal text", written(TPdfText("a(b)\\c\r\n\t\b\f")), "(a\\(b\\)\\\\c\\r\\n\\t\\b\\f)"},
        {"Chinese text", written(TPdfText("\xB1\xA8\xB8\xE6")), "<FEFF001B6762001B62A5544A>"},
        {"name with space and brackets", written(TPdfName("a b#(c)/<>[]{}%")),
         "/a#20b#23#28c#29#2F#3C#3E#5B#5D#7B#7D#25"},
        {"Chinese name", written(TPdfName("\xCB\xCE\xCC\xE5")), "/#CB#CE#CC#E5"},
        {"array with a reference", written(*array), "[1 (t) 7 0 R ]"},
        {"empty array", written(TPdfArray()), "[]"},
        {"dictionary", written(*dict), "<<\r\n/B /x\r\n/A 2\r\n>>"},
        {"stream", written(stream), "<<\r\n/Filter []\r\n/Length 3\r\n>>\r\nstream\r\nabc\nendstream"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

// A report as the PDF builder makes it: one page, Heiti 12 text in the panel.
struct OnePage {
    TPReport report;
    TPRPage page{596, 842, 32};

    explicit OnePage(std::vector<std::string> lines, std::string title = "") {
        report.Title = std::move(title);
        report.CreationDate = 0;
        report.Now = [] { return std::time_t(0); };
        TPRLayoutPanel& panel = page.panel();
        TPRText& text = panel.Items.emplace_back();
        text.Width = panel.Width;
        text.Height = panel.Height;
        text.FontName = "Heiti";
        text.FontSize = 12;
        text.Leading = 14;
        text.Lines = std::move(lines);
        report.BeginDoc();
        report.Print(page);
    }
    std::string bytes() { return report.SaveToString(); }
    // The data of the first page's content stream.
    std::string content() {
        const std::string all = bytes();
        const size_t start = all.find("stream\r\n") + 8;
        return all.substr(start, all.find("\nendstream") - start);
    }
};

TEST(PdfDocument, OnePageHasNineObjectsInOrderAndAMatchingCrossReferenceTable) {
    OnePage doc({"abc"}, "\xB1\xA8\xB8\xE6");  // 报告
    const std::string pdf = doc.bytes();
    ASSERT_THAT(pdf, StartsWith("%PDF-1.2 \r\n1 0 obj\r\n<<\r\n/Type /Catalog\r\n/Pages 3 0 R\r\n"
                                "/PageMode /UseNone\r\n/PageLayout /SinglePage\r\n>>\r\nendobj\r\n"));

    // Each object's first entry names what it is; the table points at each "N 0 obj".
    const char* firstEntries[] = {"/Type /Catalog", "/Producer (Ovkbase PDF maker Ver1.1)",
                                  "/Type /Pages", "/Type /Page", "/Filter []",
                                  "/Type /Font\r\n/Subtype /Type1",
                                  "/BaseFont /#BA#DA#CC#E5\r\n/DescendantFonts [8 0 R ]",
                                  "/Type /Font\r\n/Subtype /CIDFontType2",
                                  "/Type /FontDescriptor"};
    const size_t xref = pdf.rfind("xref\r\n0 10\r\n0000000000 65535 f\r\n");
    ASSERT_NE(xref, std::string::npos);
    for (int n = 1; n <= 9; ++n) {
        const size_t offset = std::stoul(pdf.substr(xref + 12 + 20 * size_t(n), 10));
        const std::string head = std::to_string(n) + " 0 obj\r\n<<\r\n";
        EXPECT_EQ(pdf.compare(offset, head.size(), head), 0) << "object " << n;
        EXPECT_EQ(pdf.compare(offset + head.size(), strlen(firstEntries[n - 1]), firstEntries[n - 1]), 0)
            << "object " << n;
        EXPECT_EQ(pdf.substr(xref + 12 + 20 * size_t(n) + 10, 10), " 00000 n\r\n") << "object " << n;
    }
    EXPECT_THAT(pdf, HasSubstr("/Title <FEFF001B6762001B62A5544A>\r\n/ModDate (D:"));
    EXPECT_THAT(pdf, HasSubstr("/MediaBox [0 0 596 842 ]\r\n/Resources <<\r\n/Font <<\r\n"
                               "/F0 6 0 R\r\n/F1 7 0 R\r\n>>\r\n/XObject <<\r\n>>\r\n"
                               "/ProcSet [/PDF /Text /ImageC ]\r\n>>\r\n/Contents 5 0 R\r\n"));
    EXPECT_THAT(pdf, HasSubstr("/CIDSystemInfo <<\r\n/Registry (Adobe)\r\n/Ordering (GB1)\r\n"
                               "/Supplement 2\r\n>>\r\n/DW 1000\r\n/W [814 907 500 7716 7716 500 ]\r\n"
                               "/FontDescriptor 9 0 R\r\n"));
    const std::string tail = "trailer\r\n<<\r\n/Size 10\r\n/Root 1 0 R\r\n/Info 2 0 R\r\n>>\r\nstartxref\r\n" +
                             std::to_string(xref) + "\r\n%%EOF\r\n";
    EXPECT_EQ(pdf.substr(pdf.size() - tail.size()), tail);
}

TEST(PdfDocument, ContentOperators) {
    const struct {
        const char* name;
        std::vector<std::string> lines;
        std::string content;
    } cases[] = {
        {"Latin line", {"abc"}, "/F0 10 Tf\n/F1 12 Tf\n0 0 0 rg\n14 TL\nBT\n33 798.8 Td\n(abc) Tj\nET\n"},
        {"Chinese line", {"\xD6\xD0"}, "/F0 10 Tf\n/F1 12 Tf\n0 0 0 rg\n14 TL\nBT\n33 798.8 Td\n<D6D0> Tj\nET\n"},
        {"empty line between two", {"a", "", "b"},
         "/F0 10 Tf\n/F1 12 Tf\n0 0 0 rg\n14 TL\nBT\n33 798.8 Td\n(a) Tj\nT*\nT*\n(b) Tj\nET\n"},
        {"nothing", {"", ""}, "/F0 10 Tf\n/F1 12 Tf\n0 0 0 rg\n14 TL\nBT\n33 798.8 Td\nET\n"},
        {"trimmed at both ends", {"", "  x(1)", "y ", ""},
         "/F0 10 Tf\n/F1 12 Tf\n0 0 0 rg\n14 TL\nBT\n33 798.8 Td\n(x\\(1\\)) Tj\nT*\n(y) Tj\nET\n"},
        // 90 half-width characters are 540 points: the line is cut at the 530-point box.
        {"cut at the right edge", {std::string(90, 'x')},
         "/F0 10 Tf\n/F1 12 Tf\n0 0 0 rg\n14 TL\nBT\n33 798.8 Td\n(" + std::string(88, 'x') + ") Tj\nET\n"},
        {"cut between the bytes of a character, never inside one",
         {"a" + std::string(88, '\xB0')},  // 1 + 44 characters: 6 + 528 points
         "/F0 10 Tf\n/F1 12 Tf\n0 0 0 rg\n14 TL\nBT\n33 798.8 Td\n<61" + [] {
             std::string hex;
             for (int i = 0; i < 43; ++i) hex += "B0B0";
             return hex;
         }() + "> Tj\nET\n"},
    };
    for (const auto& c : cases) {
        OnePage doc(c.lines);
        EXPECT_EQ(doc.content(), c.content) << c.name;
    }
}

TEST(PdfDocument, TextStopsAtTheBottomOfItsBox) {
    std::vector<std::string> lines(60, "x");
    OnePage doc(lines);
    const std::string content = doc.content();
    // 55 lines of 14 points fit into 776 points; the 56th would end below the box.
    size_t shown = 0;
    for (size_t at = content.find("(x) Tj"); at != std::string::npos; at = content.find("(x) Tj", at + 1))
        ++shown;
    EXPECT_EQ(shown, 55u);
    EXPECT_THAT(content, ::testing::EndsWith("T*\nET\n"));
}

TEST(PdfDocument, EveryPageSetsItsFontsAgainAndSharesTheFontObjects) {
    OnePage doc({"a"});
    doc.report.Print(doc.page);
    const std::string pdf = doc.bytes();
    EXPECT_THAT(pdf, HasSubstr("/Kids [4 0 R 10 0 R ]\r\n/Count 2\r\n"));
    EXPECT_THAT(pdf, HasSubstr("11 0 obj\r\n<<\r\n/Filter []\r\n/Length 60\r\n>>\r\nstream\r\n"
                               "/F0 10 Tf\n/F1 12 Tf\n0 0 0 rg\n14 TL\nBT\n33 798.8 Td\n(a) Tj\nET\n"));
    EXPECT_THAT(pdf, HasSubstr("/Font <<\r\n/F0 6 0 R\r\n/F1 7 0 R\r\n>>"));
    EXPECT_EQ(pdf.find("12 0 obj"), std::string::npos);
}

TEST(PdfFonts, EightChineseFontsAndTheirDescriptors) {
    const struct {
        const char* name;
        const char* baseFont;
        const char* flagsAngleStem;
    } cases[] = {
        {"Songti", "/#CB#CE#CC#E5", "/Flags 5\r\n/ItalicAngle 0\r\n/StemV 78"},
        {"Songti,Bold", "/#CB#CE#CC#E5,Bold", "/Flags 262149\r\n/ItalicAngle 0\r\n/StemV 156"},
        {"Songti,Italic", "/#CB#CE#CC#E5,Italic", "/Flags 5\r\n/ItalicAngle -11\r\n/StemV 78"},
        {"Songti,BoldItalic", "/Songti,BoldItalic", "/Flags 262149\r\n/ItalicAngle -11\r\n/StemV 156"},
        {"Heiti", "/#BA#DA#CC#E5", "/Flags 7\r\n/ItalicAngle 0\r\n/StemV 78"},
        {"Heiti,Bold", "/#BA#DA#CC#E5,Bold", "/Flags 262151\r\n/ItalicAngle 0\r\n/StemV 156"},
        {"Heiti,Italic", "/#BA#DA#CC#E5,Italic", "/Flags 7\r\n/ItalicAngle -11\r\n/StemV 78"},
        {"Heiti,BoldItalic", "/#BA#DA#CC#E5,BoldItalic", "/Flags 262151\r\n/ItalicAngle -11\r\n/StemV 156"},
    };
    for (const auto& c : cases) {
        TPdfDoc doc;
        doc.NewDoc();
        doc.AddPage(596, 842);
        doc.Canvas().SetFont(c.name, 12);
        std::string pdf;
        doc.SaveToStream(pdf, 0);
        const std::string base = std::string("/BaseFont ") + c.baseFont + "\r\n";
        EXPECT_THAT(pdf, HasSubstr("/Type /Font\r\n/Subtype /Type0\r\n/Encoding /GBK-EUC-H\r\n/Name /F1\r\n"))
            << c.name;
        EXPECT_THAT(pdf, HasSubstr("/Type /FontDescriptor\r\n" + base +
                                   "/Ascent 859\r\n/CapHeight 859\r\n/Descent -141\r\n/MissingWidth 500\r\n" +
                                   c.flagsAngleStem + "\r\n/FontBBox [-150 -154 1100 846 ]\r\n"))
            << c.name;
        EXPECT_THAT(pdf, HasSubstr("/WinCharSet /128\r\n" + base)) << c.name;
    }
}

TEST(PdfFonts, GbkEucHCodesToCids) {
    const struct {
        unsigned code;
        int cid;
    } cases[] = {
        {0x00, 7716}, {0x1F, 7716}, {0x20, 7716}, {0x21, 814}, {0x7E, 907},
        {0x8140, 10072}, {0x8179, 8281}, {0xB0A1, 940}, {0xD6D0, 4559}, {0xFEA0, 22126},
        {0x80, 0}, {0xFF, 0}, {0x817F, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(gbkEucHCid(c.code), c.cid) << std::hex << c.code;
}

TEST(PdfFonts, Measuring) {
    TPdfDoc doc;
    doc.NewDoc();
    const TPdfFont& heiti = doc.GetFont("Heiti");
    const TPdfFont& helvetica = doc.GetFont("Arial");
    const struct {
        const char* name;
        const TPdfFont& font;
        std::string text;
        double charSpace, wordSpace;
        double width;
    } cases[] = {
        {"half-width bytes", heiti, "ab c", 0, 0, 24},
        {"a character counts once", heiti, "\xD6\xD0" "a", 0, 0, 18},
        {"control bytes map to the space", heiti, "\t", 0, 0, 6},
        {"a lone lead byte at the end", heiti, "a\xD6", 0, 0, 12},
        {"character spacing between characters", heiti, "\xD6\xD0\xD6\xD0", 2, 0, 26},
        {"word spacing after an inner space", heiti, "a b ", 0, 3, 27},
        {"Helvetica widths", helvetica, "Wi l", 0, 0, 10 * (944 + 222 + 278 + 222) / 1000.0},
        {"Helvetica bytes above 127", helvetica, "\x80\xE9", 0, 0, 10 * (556 + 556) / 1000.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.font.measure(c.text, c.font.registeredName() == "Arial" ? 10 : 12,
                                        c.charSpace, c.wordSpace),
                         c.width)
            << c.name;
    EXPECT_EQ(heiti.fit("\xD6\xD0\xD6\xD0" "ab", 30, 12, 0, 0), 5u);
    EXPECT_EQ(heiti.fit("\xD6\xD0\xD6\xD0" "ab", 29.9, 12, 0, 0), 4u);
    EXPECT_EQ(heiti.fit("\xD6\xD0\xD6\xD0", 23.9, 12, 0, 0), 2u);
}

TEST(PdfFonts, FourByteCharactersBecomeAWhiteSquare) {
    TPdfDoc doc;
    doc.NewDoc();
    const TPdfFont& heiti = doc.GetFont("Heiti");
    // U+20000 in GB18030 is 95 32 82 36.
    EXPECT_EQ(heiti.showable("a\x95\x32\x82\x36\xD6\xD0"), "a\xA1\xF5\xD6\xD0");
    EXPECT_EQ(heiti.showable("\xD6\x32"), "\xD6\x32");  // cut short: kept as it is
    OnePage page({"\x95\x32\x82\x36"});
    EXPECT_THAT(page.content(), HasSubstr("<A1F5> Tj"));
}

TEST(PdfFailures, ExceptionTexts) {
    auto raised = [](const std::function<void()>& f) -> std::string {
        try {
            f();
        } catch (const PdfError& e) {
            return e.what();
        }
        return "(nothing)";
    };
    auto withPage = [](const std::function<void(TPdfCanvas&)>& f) {
        return [f] {
            TPdfDoc doc;
            doc.NewDoc();
            doc.AddPage(596, 842);
            f(doc.Canvas());
        };
    };
    const struct {
        const char* expected;
        std::function<void()> action;
    } cases[] = {
        {"document is null..", [] { TPReport().EndDoc(); }},
        {"SaveToStream --there is no document to save.", [] {
             std::string out;
             TPdfDoc().SaveToStream(out, 0);
         }},
        {"AddPage --current pages null.", [] { TPdfDoc().AddPage(596, 842); }},
        {"GetCanvas --Document is null", [] { TPdfDoc().Canvas(); }},
        {"GetFont --document is null.", [] { TPdfDoc().GetFont("Arial"); }},
        {"CreateFont --InvalidFontName:Times-Roman", [] {
             TPdfDoc doc;
             doc.NewDoc();
             doc.GetFont("Times-Roman");
         }},
        {"SetCharSpace --invalid font size", withPage([](TPdfCanvas& c) { c.SetFont("Arial", 301); })},
        {"SetCharSpace --invalid char space", withPage([](TPdfCanvas& c) { c.SetCharSpace(-31); })},
        {"SetWordSpace --invalid word space", withPage([](TPdfCanvas& c) { c.SetWordSpace(-1); })},
        {"SetLeading --invalid font size", withPage([](TPdfCanvas& c) { c.SetLeading(300.5); })},
        {"SetHorizontalScaling --invalid font size",
         withPage([](TPdfCanvas& c) { c.SetHorizontalScaling(9); })},
    };
    for (const auto& c : cases) EXPECT_EQ(raised(c.action), c.expected);
}

TEST(PdfFailures, SpacingAndScalingAreWrittenOnlyWhenTheyChange) {
    TPdfDoc doc;
    doc.NewDoc();
    doc.AddPage(596, 842);
    TPdfCanvas& canvas = doc.Canvas();
    canvas.SetFont("Arial", 10);  // already set: nothing written
    canvas.SetCharSpace(0);
    canvas.SetCharSpace(1.5);
    canvas.SetCharSpace(1.5);
    canvas.SetWordSpace(2);
    canvas.SetHorizontalScaling(100);
    canvas.SetHorizontalScaling(80);
    canvas.SetRGBFillColor(255, 0, 51);
    canvas.SetRGBFillColor(255, 0, 51);
    std::string pdf;
    doc.SaveToStream(pdf, 0);
    EXPECT_THAT(pdf, HasSubstr("stream\r\n/F0 10 Tf\n1.5 Tc\n2 Tw\n80 Tz\n1 0 0.2 rg\n1 0 0.2 rg\n\nendstream"));
}

TEST(PdfReport, FontNamesOfTextItems) {
    const struct {
        const char* font;
        bool bold, italic;
        const char* name;
    } cases[] = {
        {"Heiti", false, false, "Heiti"},       {"Heiti", true, false, "Heiti,Bold"},
        {"Songti", true, true, "Songti,BoldItalic"}, {"Arial", false, true, "Arial-Italic"},
        {"Times-Roman", true, false, "Times-Roman-Bold"}, {"FixedWidth", true, true, "FixedWidth-BoldItalic"},
    };
    for (const auto& c : cases) {
        TPRText text;
        text.FontName = c.font;
        text.FontBold = c.bold;
        text.FontItalic = c.italic;
        EXPECT_EQ(text.pdfFontName(), c.name);
    }
}

TEST(PdfReport, SavedFileIsReadByPoppler) {
    const auto dir = caseScratch("pdf_writer_");
    OnePage doc({"Hello, world", "\xD6\xD0\xCE\xC4 mixed \xB2\xE2\xCA\xD4"}, "\xB1\xA8\xB8\xE6");
    doc.report.FileName = (dir / "out.pdf").string();
    doc.report.EndDoc();
    EXPECT_EQ(runCommand("qpdf --check " + quoted(dir / "out.pdf") + " >/dev/null 2>&1").status, 0);
    EXPECT_THAT(popplerText(dir / "out.pdf"), HasSubstr("Hello, world\n中文 mixed 测试\n"));
    const std::string fonts = runCommand("pdffonts " + quoted(dir / "out.pdf")).out;
    EXPECT_THAT(fonts, HasSubstr("Helvetica"));
    EXPECT_TRUE(std::regex_search(fonts, std::regex("CID TrueType +GBK-EUC-H")));
}

}  // namespace
}  // namespace ovk

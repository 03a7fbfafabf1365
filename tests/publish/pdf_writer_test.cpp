// The PDF writer: written forms of objects, the file's cross-reference table, its
// failures, and what peers read back: the text exactly, every font embedded with its map
// back to the text, the document information.
#include "publish/pdf_article.h"
#include "publish/pdf_doc.h"
#include "publish/pdf_file.h"
#include "publish/pdf_types.h"

#include "tests/publish/pdf_peers.h"
#include "tests/scratch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <regex>

namespace ovk {
namespace {

using ::testing::HasSubstr;

// Runs the object's own write into an empty string, so the result is exactly the written form with
// nothing before it.
std::string written(const TPdfObject& o) {
    std::string out;
    o.write(out);
    return out;
}

TEST(PdfObjects, WrittenForms) {
    auto dict = std::make_shared<TPdfDictionary>();
    dict->set("A", pdfNumber(1));
    dict->set("B", pdfName("x"));
    dict->set("A", pdfNumber(2));  // moves to the end
    auto array = std::make_shared<TPdfArray>();
    array->add(pdfNumber(1));
    array->add(pdfText("t"));
    array->add(pdfRef(7));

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
        {"negative real", written(TPdfReal(-11)), "-11"},
        {"colour byte", written(TPdfReal(128 / 255.0)), "0.51"},
        {"literal text", written(TPdfText("a(b)\\c\r\n\t\b\f")), "(a\\(b\\)\\\\c\\r\\n\\t\\b\\f)"},
        {"Chinese text: UTF-16BE behind a byte-order mark", written(TPdfText("报告")), "<FEFF62A5544A>"},
        {"euro, yen and a four-byte character",
         written(TPdfText("€¥𠀀")), "<FEFF20AC00A5D840DC00>"},
        {"name with space and brackets", written(TPdfName("a b#(c)/<>[]{}%")),
         "/a#20b#23#28c#29#2F#3C#3E#5B#5D#7B#7D#25"},
        {"reference", written(TPdfRef(12)), "12 0 R"},
        {"array with a reference", written(*array), "[1 (t) 7 0 R ]"},
        {"empty array", written(TPdfArray()), "[]"},
        {"dictionary", written(*dict), "<<\r\n/B /x\r\n/A 2\r\n>>"},
        {"stream", written(TPdfStream("abc")), "<<\r\n/Length 3\r\n>>\r\nstream\r\nabc\nendstream"},
    };
    // Each failure is reported with the case's name, so one wrong form does not hide the others
    // and the message says which one differed.
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;

    // A compressed stream inflates back to its data.
    const std::string data(5000, 'q');
    const std::string form = written(TPdfStream(data, true));
    EXPECT_THAT(form, HasSubstr("/Filter /FlateDecode"));
    // The data starts 8 bytes after "stream\r\n" (the length of that marker) and ends before the
    // last "\nendstream". So, as in the uncompressed "abc\nendstream" case, the newline before
    // endstream is not part of the data.
    const size_t start = form.find("stream\r\n") + 8;
    const std::string packed = form.substr(start, form.rfind("\nendstream") - start);
    // The buffer is exactly as large as the original data. If zlib had more to inflate, uncompress
    // would not return Z_OK, so the assert also catches a stream that inflates to more than 5000
    // bytes.
    std::string back(data.size(), '\0');
    uLongf length = uLongf(back.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &length,
                         reinterpret_cast<const Bytef*>(packed.data()), uLong(packed.size())), Z_OK);
    EXPECT_EQ(back, data);
}

TEST(PdfDocument, TheCrossReferenceTablePointsAtEveryObject) {
    std::string text;
    // 120 numbered lines of mixed text make a document large enough that the check below of more
    // than ten objects means something.
    for (int i = 0; i < 120; ++i) text += "line " + std::to_string(i) + " 中文\n";
    PdfProperties properties;
    properties.title = "报告";
    const std::string pdf = pdfBytes(properties, [&](TPdfDoc& doc) { printArticle(doc, text); }, 0);
    // The last "xref" section is taken. The count starts 8 characters after the newline in front
    // of "xref": "\nxref\n0 " is 8 bytes long.
    const size_t xref = pdf.rfind("\nxref\n0 ");
    ASSERT_NE(xref, std::string::npos);
    const int count = std::stoi(pdf.substr(xref + 8));
    ASSERT_GT(count, 10);
    // Each entry is 20 bytes: a 10-digit offset, a space, a 5-digit generation, a space, a type
    // letter, then CR LF. Entry n therefore starts at table + 20·n, for example table + 60 for
    // object 3. Entry 0 is the free head of the list.
    const size_t table = pdf.find('\n', xref + 8) + 1;
    EXPECT_EQ(pdf.substr(table, 20), "0000000000 65535 f\r\n");
    for (int n = 1; n < count; ++n) {
        const std::string entry = pdf.substr(table + 20 * size_t(n), 20);
        ASSERT_EQ(entry.substr(10), " 00000 n\r\n") << n;
        const std::string head = std::to_string(n) + " 0 obj\n";
        // The offset in entry n must land exactly on "n 0 obj\n". An offset that is off by even
        // one byte fails here.
        EXPECT_EQ(pdf.compare(std::stoul(entry.substr(0, 10)), head.size(), head), 0) << "object " << n;
    }
    // The trailer's Size must equal the table's count, with the catalogue as object 1 and the
    // information as object 2.
    EXPECT_THAT(pdf, HasSubstr("/Size " + std::to_string(count) + " /Root 1 0 R /Info 2 0 R"));
    // startxref gives the offset of "xref" itself. That is one past the newline rfind found, hence
    // xref + 1.
    EXPECT_THAT(pdf, HasSubstr("startxref\n" + std::to_string(xref + 1) + "\n%%EOF\n"));
}

TEST(PdfDocument, AnObjectWrittenTwiceOrNeverIsRefused) {
    // Three refusals: a number taken with newObject but never written; one number written twice;
    // and content() called with nothing written before it.
    EXPECT_THROW(pdfBytes({}, [](TPdfDoc& doc) { doc.newObject(); }, 0), PdfError);
    EXPECT_THROW(pdfBytes({}, [](TPdfDoc& doc) {
        const int n = doc.newObject();
        doc.writeObject(n, TPdfNull());
        doc.writeObject(n, TPdfNull());
    }, 0), PdfError);
    EXPECT_THROW(pdfBytes({}, [](TPdfDoc& doc) { doc.content(); }, 0), PdfError);
}

// Peers read back what was written: every line exactly, whatever the script; the
// fonts embedded, each with its map back to the text; the information in UTF-16.
TEST(PdfText, PeersReadBackEveryLineExactly) {
    const auto dir = caseScratch("pdf_writer_");
    // The last line holds characters no embedded font can draw, and they too must come back
    // unchanged.
    const std::vector<std::string> lines = {
        "Hello, world: Window",
        "中文 mixed 测试，标点。",
        "€ 100 ¥ 200 £ 3 — “quoted”",
        "GB18030 four-byte 𠀀𠀁 and emoji 😀",
        "Größe Ελληνικά Кириллица",
        "x y z, a b  c\ttab",
        "no glyph anywhere: \U000E0100\U0010FFFD",
    };
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    PdfProperties properties;
    properties.title = "报告 € ¥";
    properties.author = "作者";
    writePdfFile((dir / "out.pdf").string(), properties,
                 [&](TPdfDoc& doc) { printArticle(doc, text); });

    EXPECT_EQ(runCommand("qpdf --check " + quoted(dir / "out.pdf") + " >/dev/null 2>&1").status, 0);
    const std::string back = runCommand("pdftotext -enc UTF-8 " + quoted(dir / "out.pdf") + " -").out;
    // pdftotext ends each page with a form feed. A single "\f" after the text therefore also shows
    // that everything fit on one page.
    EXPECT_EQ(back, text + "\n\f");

    // name type encoding emb sub uni object ID: every font embedded as a subset with a map.
    const std::string fonts = runCommand("pdffonts " + quoted(dir / "out.pdf")).out;
    // Six capitals and a plus sign mark a subset font. Groups 2 to 4 are the emb, sub and uni
    // columns of pdffonts. Rows of any other font type or encoding are not counted.
    const std::regex row("\n[A-Z]{6}\\+(\\S+) +CID TrueType +Identity-H +(\\w+) +(\\w+) +(\\w+)");
    int rows = 0;
    for (auto it = std::sregex_iterator(fonts.begin(), fonts.end(), row);
         it != std::sregex_iterator(); ++it) {
        ++rows;
        EXPECT_EQ((*it)[2], "yes") << (*it)[1] << " embedded";
        EXPECT_EQ((*it)[3], "yes") << (*it)[1] << " subset";
        EXPECT_EQ((*it)[4], "yes") << (*it)[1] << " ToUnicode";
    }
    // Exactly two fonts of that kind must be listed. A font dropped or added, or one not matching
    // the pattern, changes the count.
    EXPECT_EQ(rows, 2) << fonts;

    const std::string info = runCommand("pdfinfo " + quoted(dir / "out.pdf")).out;
    EXPECT_THAT(info, HasSubstr("Title:           报告 € ¥\n"));
    EXPECT_THAT(info, HasSubstr("Author:          作者\n"));
    EXPECT_THAT(info, HasSubstr("Producer:        Ovkbase PDF maker Ver1.1\n"));
    // The page size is checked only by its prefix, so anything after "pts" on that line does not
    // matter.
    EXPECT_THAT(info, HasSubstr("Page size:       596 x 842 pts"));
}

}  // namespace
}  // namespace ovk

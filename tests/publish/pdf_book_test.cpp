// A branch or a whole library as one PDF book, read back with qpdf, poppler and mupdf:
// contents with page numbers, each title on its own page, the outline nested as the
// tree, links between articles, pictures, titles under a password left out.
#include "publish/pdf_book.h"
#include "publish/pdf_file.h"

#include "base/codec.h"
#include "store/ovk_object.h"
#include "tests/publish/pdf_peers.h"
#include "tests/scratch.h"
#include "tests/store/store_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>

namespace ovk {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using test::addTitle;

// A PNG of `width` × `height` half-transparent red pixels.
std::string redPng(unsigned width, unsigned height) {
    // PNG stores lengths, sizes and checksums as 4-byte big-endian numbers.
    auto be32 = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    // A PNG chunk is the data length, then the type and data, then a CRC-32 over the type and data
    // only.
    auto chunk = [&](const std::string& kind, const std::string& data) {
        const std::string body = kind + data;
        return be32(uint32_t(data.size())) + body +
               be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    };
    std::string raw;
    // Each scanline starts with filter byte 0, then four RGBA bytes per pixel. For 3×2 that gives
    // 2 × (1 + 12) = 26 raw bytes.
    for (unsigned y = 0; y < height; ++y) {
        raw += '\0';
        for (unsigned x = 0; x < width; ++x) raw += std::string("\xFF\x00\x00\x80", 4);
    }
    // compressBound gives the largest size zlib may need; compress writes the real size into size,
    // and the buffer is cut to it.
    std::string packed(compressBound(uLong(raw.size())), '\0');
    uLongf size = uLongf(packed.size());
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
             uLong(raw.size()));
    packed.resize(size);
    // The IHDR fields after width and height are bit depth 8, colour type 6 (RGBA) and no
    // interlace.
    return "\x89PNG\r\n\x1A\n" + chunk("IHDR", be32(width) + be32(height) + std::string("\x08\x06\0\0\0", 5)) +
           chunk("IDAT", packed) + chunk("IEND", "");
}

// Fixture library tree: 第一章 with children 一.1 (rich text) and 图片, then 第二章, then a
// password-protected 秘密 with its child 秘密子. Each test writes book.pdf in its own scratch folder.
class PdfBookTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = caseScratch("pdf_book_");
        lib_ = TOvkObject::CreateLibrary((dir_ / "lib.ovk").string(), "", "");
        // one_ is kept as the branch used by ABranchHoldsItsTitlesOnly.
        one_ = addTitle(*lib_, nullptr, gbk("第一章"), gbk("第一行 first\r\n第二行 second"));
        // Formatting, a list, a table as text in columns and a link to another title.
        addTitle(*lib_, one_, gbk("一.1"),
                 "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
                 "\\qc\\b Bold\\b0  \\i it\\i0  \\ul under\\ulnone  \\cf1 red\\cf0  \\fs40 big\\fs24\\par"
                 "\\pard\\li720 indented\\par"
                 "\\pard A1\\tab B1\\tab C1\\par"
                 "{\\field{\\*\\fldinst HYPERLINK \"\\u31532?\\u20108?\\u31456?\"}{\\fldrslt see two}}\\par}");
        const std::string jpeg = dir_.string() + "/photo.jpg";
        // Ghostscript draws an 8×6 blue JPEG; setup stops here if it cannot.
        ASSERT_EQ(runCommand("gs -q -sDEVICE=jpeg -g8x6 -o '" + jpeg +
                             "' -c '0 0 1 setrgbcolor 0 0 8 6 rectfill showpage'").status, 0);
        // The attachments show up on 图片's page (page 4 in the image list). bad.png is expected to
        // raise the only warning, and notes.txt raises none.
        for (auto [name, content] : std::vector<std::pair<std::string, std::string>>{
                 {"red.png", redPng(3, 2)},
                 {"photo.jpg", fileBytes(jpeg)},
                 {"bad.png", "\x89PNG\r\n\x1A\nnot really"},
                 {"notes.txt", "plain"}})
            lib_->AddAttachment(content, name, 2);
        addTitle(*lib_, one_, gbk("图片"), "");
        addTitle(*lib_, nullptr, gbk("第二章"), gbk("second chapter\r\n€ ¥ 𠀀"));
        // A title under a password, and its child.
        lib_->Current = TitleRecord{};
        lib_->Current.HasText = 1;
        setFieldText(lib_->Current.Password, "pw");
        const int32_t offset = lib_->AppendRecord(-1);
        std::string secret = "secret text";
        lib_->AppendArticleText(secret, 2);
        TitleNode* locked = lib_->Tree.insert(nullptr, -1, gbk("秘密"), uint32_t(offset), IconText);
        // The child of the locked title must be left out too; the whole-library test checks that
        // neither "秘密" nor "secret" appears.
        addTitle(*lib_, locked, gbk("秘密子"), gbk("also secret"));
    }

    static std::string gbk(std::string_view utf8) { return utf8ToGbk(utf8); }

    // Prints `branch` (nullptr for the whole library) to book.pdf. It collects every warning,
    // keeps only the last progress call, and stores the count printBook returns in titles_.
    fs::path write(const TitleNode* branch) {
        const fs::path out = dir_ / "book.pdf";
        PdfBookOptions options;
        options.warning = [this](const std::string& what) { warnings_.push_back(what); };
        options.progress = [this](int done, int total) { progress_ = {done, total}; };
        PdfProperties properties;
        properties.pageMode = "UseOutlines";
        writePdfFile(out.string(), properties,
                     [&](TPdfDoc& doc) { titles_ = printBook(doc, *lib_, branch, options); });
        return out;
    }

    // Text of page n alone, read with pdftotext limited to that one page.
    static std::string page(const fs::path& pdf, int n) {
        const std::string p = std::to_string(n);
        return runCommand("pdftotext -enc UTF-8 -f " + p + " -l " + p + " " + quoted(pdf) + " -").out;
    }

    fs::path dir_;
    std::unique_ptr<TOvkObject> lib_;
    TitleNode* one_ = nullptr;
    std::vector<std::string> warnings_;
    std::pair<int, int> progress_;
    int titles_ = 0;
};

TEST_F(PdfBookTest, TheWholeLibraryReadsBackTitleByTitle) {
    const fs::path pdf = write(nullptr);
    EXPECT_EQ(runCommand("qpdf --check " + quoted(pdf) + " >/dev/null 2>&1").status, 0);
    // Four titles are printed: the locked title and its child are not counted.
    EXPECT_EQ(titles_, 4);
    EXPECT_EQ(progress_, std::make_pair(4, 4));
    EXPECT_THAT(warnings_, ElementsAre("图片: bad.png: damaged PNG"));

    // Contents, then one page per title starting with its heading, numbered in the footer.
    EXPECT_THAT(runCommand("pdfinfo " + quoted(pdf)).out, ::testing::ContainsRegex("Pages: +5\n"));
    const std::string contents =
        runCommand("pdftotext -layout -enc UTF-8 -f 1 -l 1 " + quoted(pdf) + " -").out;
    // Contents lines put a page number after each title and indent children with leading spaces.
    EXPECT_THAT(contents, ::testing::ContainsRegex(
                              "目录\n+第一章 +2\n +一.1 +3\n +图片 +4\n第二章 +5\n"));
    EXPECT_THAT(page(pdf, 2), HasSubstr("第一章\n第一行 first\n第二行 second\n"));
    const std::string rich = page(pdf, 3);
    for (const char* words : {"一.1", "Bold it under red big", "indented", "A1", "B1", "C1", "see two"})
        EXPECT_THAT(rich, HasSubstr(words));
    EXPECT_THAT(page(pdf, 4), HasSubstr("图片"));
    EXPECT_THAT(page(pdf, 5), HasSubstr("第二章\nsecond chapter\n€ ¥ 𠀀\n"));
    // Each title page ends with its page number, an empty line and poppler's form feed.
    for (int n = 2; n <= 5; ++n) EXPECT_THAT(page(pdf, n), HasSubstr("\n" + std::to_string(n) + "\n\n\f"));
    const std::string all = runCommand("pdftotext -enc UTF-8 " + quoted(pdf) + " -").out;
    EXPECT_THAT(all, Not(HasSubstr("秘密")));
    EXPECT_THAT(all, Not(HasSubstr("secret")));

    // The pictures that decode: the PNG with its transparency as a soft mask, the JPEG as it is.
    const std::string images = runCommand("pdfimages -list " + quoted(pdf)).out;
    // Page 4 holds the 3×2 PNG as RGB with a 3×2 gray soft mask taken from its alpha, and the 8×6
    // JPEG kept as JPEG. The damaged PNG adds no image.
    EXPECT_THAT(images, ::testing::ContainsRegex("4 +[0-9]+ image +3 +2 +rgb +3 +8 +image"));
    EXPECT_THAT(images, ::testing::ContainsRegex("4 +[0-9]+ smask +3 +2 +gray"));
    EXPECT_THAT(images, ::testing::ContainsRegex("4 +[0-9]+ image +8 +6 +rgb +3 +8 +jpeg"));

    // The outline follows the tree; the link in 一.1 leads to 第二章's page.
    const std::string outline = runCommand("mutool show " + quoted(pdf) + " outline").out;
    // mutool indents a child one tab deeper than its parent, so this checks that 一.1 nests under
    // 第一章.
    EXPECT_THAT(outline, ::testing::ContainsRegex("第一章\"\t#page=2[^\n]*\n[|+-]\t\t\"一.1\"\t#page=3"));
    EXPECT_THAT(outline, ::testing::ContainsRegex("\t\t\"图片\"\t#page=4[^\n]*\n[|+-]\t\"第二章\"\t#page=5"));
    { std::ofstream(dir_ / "links.js") << "var d = new Document(scriptArgs[0]);\n"
          "for (var p = 0; p < d.countPages(); ++p) { var l = d.loadPage(p).getLinks();\n"
          "  for (var i = 0; i < l.length; ++i) print(p + 1, l[i].uri.split('&')[0]); }\n"; }
    // The script prints each link's page and its target before the first '&'. Page 3 links to page
    // 5, and the contents page links to pages 2 to 5.
    const std::string links = runCommand("mutool run " + quoted(dir_ / "links.js") + " " + quoted(pdf)).out;
    EXPECT_THAT(links, HasSubstr("3 #page=5\n"));
    EXPECT_THAT(links, HasSubstr("1 #page=2\n1 #page=3\n1 #page=4\n1 #page=5\n"));
}

// Printing one_ gives 第一章 and its two children only, so 第二章 appears neither in the text nor in the
// outline.
TEST_F(PdfBookTest, ABranchHoldsItsTitlesOnly) {
    const fs::path pdf = write(one_);
    EXPECT_EQ(titles_, 3);
    const std::string all = runCommand("pdftotext -enc UTF-8 " + quoted(pdf) + " -").out;
    EXPECT_THAT(all, HasSubstr("第一行 first"));
    EXPECT_THAT(all, Not(HasSubstr("second chapter")));
    // The link's target is not in this book: it is no link.
    const std::string outline = runCommand("mutool show " + quoted(pdf) + " outline").out;
    EXPECT_THAT(outline, Not(HasSubstr("第二章")));
}

}  // namespace
}  // namespace ovk

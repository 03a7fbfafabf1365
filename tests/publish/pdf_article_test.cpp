// The PDF builder's document: lines wrapped at the page width, 55 lines a page, the file
// name, writing the file; checked with poppler and qpdf.
#include "publish/pdf_article.h"

#include "base/codec.h"
#include "tests/publish/pdf_peers.h"
#include "tests/scratch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <system_error>

namespace ovk {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::string gbk(std::string_view utf8) { return utf8ToGbk(utf8); }

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(PdfArticle, LinesWrapAtThePageWidthAsAnEditControlWrapsThem) {
    // The text box is 530 points: 44 Chinese characters (12 points) or 88 ASCII (6 points).
    const std::string han44 = repeat(gbk("中"), 44);
    const struct {
        const char* name;
        std::vector<std::string> paragraphs;
        std::vector<std::string> lines;
    } cases[] = {
        {"short lines stay", {"abc", "", gbk("中文")}, {"abc", "", gbk("中文")}},
        {"Chinese breaks between characters", {han44 + gbk("文")}, {han44, gbk("文")}},
        {"words break after their spaces", {repeat("abcd ", 18)},
         {repeat("abcd ", 17), "abcd "}},
        {"a word does not split when it can move", {std::string(80, 'a') + " " + std::string(20, 'b')},
         {std::string(80, 'a') + " ", std::string(20, 'b')}},
        {"a word longer than a line is broken", {std::string(100, 'x')},
         {std::string(88, 'x'), std::string(12, 'x')}},
        {"a closing mark stays with the character before it", {repeat(gbk("中"), 44) + gbk("。") + "a"},
         {repeat(gbk("中"), 43), gbk("中。") + "a"}},
        {"spaces at the break stay on the line", {std::string(88, 'a') + "   b"},
         {std::string(88, 'a') + "   ", "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(wrapArticleLines(c.paragraphs), c.lines) << c.name;
}

// Pages and each page's Tj count, from the document's bytes.
std::vector<int> linesPerPage(TPReport& report) {
    const std::string pdf = report.SaveToString();
    std::vector<int> pages;
    for (size_t at = pdf.find("\r\nstream\r\n"); at != std::string::npos;
         at = pdf.find("\r\nstream\r\n", at + 1)) {
        const size_t end = pdf.find("\nendstream", at);
        int shown = 0;
        for (size_t t = pdf.find(" Tj\n", at); t < end; t = pdf.find(" Tj\n", t + 1)) ++shown;
        pages.push_back(shown);
    }
    return pages;
}

TEST(PdfArticle, FiftyFiveLinesAPage) {
    EXPECT_EQ(articleLinesPerPage(), 55);
    const struct {
        const char* name;
        std::vector<std::string> lines;
        std::vector<int> pages;
    } cases[] = {
        {"empty article: one page without text", {}, {0}},
        {"one empty line", {""}, {0}},
        {"100 lines: 55 and 45", std::vector<std::string>(100, "x"), {55, 45}},
        {"exactly 55 lines: one page", std::vector<std::string>(55, "x"), {55}},
        {"a page's empty first lines are dropped, not moved to the page before",
         [] {
             std::vector<std::string> v(55, "x");
             v.insert(v.end(), {"", "", "y"});
             return v;
         }(),
         {55, 1}},
    };
    for (const auto& c : cases) {
        TPReport report;
        std::vector<std::pair<int, int>> progress;
        printArticle(report, c.lines, [&](int page, int pages) { progress.emplace_back(page, pages); });
        EXPECT_EQ(linesPerPage(report), c.pages) << c.name;
        ASSERT_EQ(progress.size(), c.pages.size()) << c.name;
        EXPECT_EQ(progress.back(), std::make_pair(int(c.pages.size()) - 1, int(c.pages.size()))) << c.name;
    }
}

TEST(PdfArticle, PopplerReadsTheLinesBack) {
    const auto dir = caseScratch("pdf_article_");
    std::vector<std::string> paragraphs;
    std::string expected;
    for (int i = 1; i <= 100; ++i) {
        const std::string line = "第" + std::to_string(i) + "行 Latin text, 中文内容 (" + std::to_string(i * 7) + ")";
        paragraphs.push_back(gbk(line));
        expected += line + "\n";
    }
    paragraphs[55] = "   " + paragraphs[55];  // the first line of page 2 loses its leading blanks
    TPReport report;
    report.FileName = (dir / "article.pdf").string();
    report.Title = gbk("报告");
    printArticle(report, wrapArticleLines(paragraphs));
    report.EndDoc();

    EXPECT_EQ(runCommand("qpdf --check " + quoted(dir / "article.pdf") + " >/dev/null 2>&1").status, 0);
    std::string text = popplerText(dir / "article.pdf");
    std::erase(text, '\f');
    EXPECT_EQ(text, expected.substr(0, expected.find("第56行")) + "\n" + expected.substr(expected.find("第56行")) + "\n");
    const std::string info = runCommand("pdfinfo " + quoted(dir / "article.pdf")).out;
    EXPECT_THAT(info, ::testing::ContainsRegex("Pages: +2\n"));
    EXPECT_THAT(info, HasSubstr("报告\n"));
}

TEST(PdfArticle, FileNames) {
    const struct {
        const char* typed;
        const char* name;
    } cases[] = {
        {"report", "/home/u/Documents/report.pdf"},
        {"  report.PDF  ", "/home/u/Documents/report.PDF"},
        {"notes.txt", "/home/u/Documents/notes.txt.pdf"},
        {"/tmp/out", "/tmp/out.pdf"},
        {"dir.v2/out", "dir.v2/out.pdf"},
        {"中文", "/home/u/Documents/中文.pdf"},
        {" \t ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(articlePdfFileName(c.typed, "/home/u/Documents/"), c.name) << c.typed;
}

TEST(PdfArticle, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    const auto dir = caseScratch("pdf_article_");
    const auto target = dir / "out.pdf";
    { std::ofstream(target) << "old"; }
    TPReport report;
    report.FileName = target.string();
    printArticle(report, std::vector<std::string>(2000, std::string(80, 'x')));

    // A disk that fills up half way: the file size limit stops the write.
    struct rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    bool raised = false;
    try {
        report.EndDoc();
    } catch (const std::system_error& e) {
        raised = true;
        EXPECT_THAT(e.what(), HasSubstr(target.string()));
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(raised);
    EXPECT_EQ(fileBytes(target), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);

    TPReport missingFolder;
    missingFolder.FileName = (dir / "no" / "such.pdf").string();
    printArticle(missingFolder, {"x"});
    EXPECT_THROW(missingFolder.EndDoc(), std::system_error);
}

}  // namespace
}  // namespace ovk

// The article PDF: 55 lines a page, lines wrapped at the page's width between words and
// Chinese characters, the file name, writing the file whole or not at all.
#include "publish/pdf_article.h"
#include "publish/pdf_file.h"

#include "tests/publish/pdf_peers.h"
#include "tests/scratch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <system_error>

namespace ovk {
namespace {

using ::testing::HasSubstr;

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

int pagesOf(const std::string& text) {
    int pages = 0;
    pdfBytes({}, [&](TPdfDoc& doc) {
        printArticle(doc, text);
        pages = doc.pageCount();
    }, 0);
    return pages;
}

TEST(PdfArticle, FiftyFiveLinesAPage) {
    EXPECT_EQ(articleLinesPerPage(), 55);
    const struct {
        std::string text;
        int pages;
    } cases[] = {
        {"", 1},
        {"one line", 1},
        {repeat("x\n", 55), 1},
        {repeat("x\n", 56), 2},
        {repeat("\r\n", 110), 2},
        {repeat("x\r", 111), 3},
    };
    for (const auto& c : cases) EXPECT_EQ(pagesOf(c.text), c.pages) << c.text.size() << " bytes";
}

// The text poppler reads from the article `text`, its lines.
std::vector<std::string> linesBack(const std::string& text) {
    const auto dir = caseScratch("pdf_article_");
    writePdfFile((dir / "a.pdf").string(), {}, [&](TPdfDoc& doc) { printArticle(doc, text); });
    std::vector<std::string> lines;
    std::string all = runCommand("pdftotext -enc UTF-8 " + quoted(dir / "a.pdf") + " -").out;
    std::erase(all, '\f');
    for (size_t start = 0; start < all.size();) {
        const size_t end = all.find('\n', start);
        lines.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    // Poppler ends a page with an empty line.
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

TEST(PdfArticle, LongLinesWrapBetweenWordsAndChineseCharacters) {
    // Words stay whole; the line is as full as the width allows.
    const std::vector<std::string> latin = linesBack(repeat("wrapping ", 120));
    ASSERT_GT(latin.size(), 5u);
    std::string joined;
    for (const std::string& l : latin) {
        EXPECT_EQ(l.rfind("wrapping", 0), 0u) << l;
        joined += l + " ";
    }
    EXPECT_EQ(joined.substr(0, 120 * 9), repeat("wrapping ", 120));
    EXPECT_GE(latin[0].size(), 70u);

    // Chinese breaks between characters, never before a closing mark.
    const std::vector<std::string> chinese = linesBack(repeat("中文，", 100));
    ASSERT_GT(chinese.size(), 5u);
    std::string all;
    for (const std::string& l : chinese) {
        EXPECT_NE(l.rfind("，", 0), 0u) << l;
        all += l;
    }
    EXPECT_EQ(all, repeat("中文，", 100));

    // A word longer than a line is broken between its letters.
    const std::vector<std::string> word = linesBack(std::string(400, 'm'));
    ASSERT_GT(word.size(), 2u);
    std::string letters;
    for (const std::string& l : word) letters += l;
    EXPECT_EQ(letters, std::string(400, 'm'));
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
    const std::string text = repeat(std::string(80, 'x') + "\n", 2000);
    auto write = [&](const std::filesystem::path& path) {
        writePdfFile(path.string(), {}, [&](TPdfDoc& doc) { printArticle(doc, text); });
    };

    // A disk that fills up half way: the file size limit stops the write.
    struct rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    bool raised = false;
    try {
        write(target);
    } catch (const std::system_error& e) {
        raised = true;
        EXPECT_THAT(e.what(), HasSubstr(target.string()));
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(raised);
    EXPECT_EQ(fileBytes(target), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);

    EXPECT_THROW(write(dir / "no" / "such.pdf"), std::system_error);
}

}  // namespace
}  // namespace ovk

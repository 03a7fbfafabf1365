/*
 * Checks PageCollector, which takes a captured page and its source address, resolves each
 * reference with combineUrl, and reads files through localFilePath only when the page itself is
 * local and the file lies inside its folder tree. The rewritten page and each resource read go to
 * a store callback under unique attachment names, and progress goes to a second callback. The
 * fixture builds a page folder with pictures, symbolic links, a FIFO and a file outside the
 * folder, then inspects the stored attachments, the rewritten references, the title and the
 * progress reports.
 */
#include "capture/page_collector.h"

#include "base/codec.h"
#include "frame/catalogue.h"
#include "tests/scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <sys/stat.h>

namespace ovk {
namespace {

namespace fs = std::filesystem;

// Against a base with a query and a fragment: dot segments are removed, extra ".." stop at the
// root, a scheme-relative reference keeps the scheme, a query replaces only the query, a fragment
// keeps the query, and an upper-case scheme is lowered.
TEST(CombineUrl, ResolvesReferences) {
    const std::string base = "http://a.org/b/c/d.html?q#f";
    const struct {
        const char* reference;
        const char* expected;
    } cases[] = {
        {"g.png", "http://a.org/b/c/g.png"},
        {"./g.png", "http://a.org/b/c/g.png"},
        {"../g.png", "http://a.org/b/g.png"},
        {"../../../g.png", "http://a.org/g.png"},
        {"/g.png", "http://a.org/g.png"},
        {"//cdn.org/x/g.png", "http://cdn.org/x/g.png"},
        {"?y", "http://a.org/b/c/d.html?y"},
        {"#s", "http://a.org/b/c/d.html?q#s"},
        {"https://x.org/a/../g.png", "https://x.org/g.png"},
        {"FILE:///etc/passwd", "file:///etc/passwd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(combineUrl(base, c.reference), c.expected) << c.reference;
    EXPECT_EQ(combineUrl("file:///home/u/p.html", "pics/a.png"), "file:///home/u/pics/a.png");
    // Without a source address a reference stays as it is.
    EXPECT_EQ(combineUrl("", "../g.png"), "../g.png");
}

// Only file URLs for the local host give a path: percent escapes are decoded and query and
// fragment dropped, while another host, another scheme, an escaped NUL byte or a relative
// reference give none.
TEST(LocalFilePath, OnlyLocalFileUrls) {
    EXPECT_EQ(localFilePath("file:///home/u/a%20b.png"), fs::path("/home/u/a b.png"));
    EXPECT_EQ(localFilePath("file://localhost/x/y.png?v=1#top"), fs::path("/x/y.png"));
    EXPECT_FALSE(localFilePath("file://server/share/a.png"));
    EXPECT_FALSE(localFilePath("http://a.org/a.png"));
    EXPECT_FALSE(localFilePath("file:///a%00b"));
    EXPECT_FALSE(localFilePath("relative.png"));
}

// A local page folder with pictures and scripts, a file beside it that it must not reach,
// and links leading out of it.
class PageCollectorTest : public ::testing::Test {
protected:
    // Outside the page folder is secret.txt; inside are link.txt pointing out to it, up pointing
    // to the parent folder, innerlink.txt pointing to inner.txt inside, and a FIFO.
    void SetUp() override {
        dir_ = caseScratch("capture_collector_");
        page_ = dir_ / "site";
        fs::create_directories(page_ / "pics");
        write(page_ / "pics" / "a.png", "PNG-A");
        write(page_ / "logo.png", "LOGO-TOP");
        write(page_ / "pics" / "logo.png", "LOGO-PICS");
        write(dir_ / "secret.txt", "SECRET");
        fs::create_symlink(dir_ / "secret.txt", page_ / "link.txt");
        fs::create_symlink(dir_, page_ / "up");
        write(page_ / "inner.txt", "INNER");
        fs::create_symlink(page_ / "inner.txt", page_ / "innerlink.txt");
        ::mkfifo((page_ / "fifo").c_str(), 0600);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static void write(const fs::path& p, const std::string& s) {
        std::ofstream(p, std::ios::binary) << s;
    }
    std::string pageUrl() const { return "file://" + (page_ / "index.html").string(); }

    // Collects `page` from `source`; the attachments stored by name.
    std::string collect(const std::string& source, const std::string& page) {
        // The first callback receives each stored content and its name, the second each pair of
        // progress numbers; the third is left null.
        PageCollector collector(source, {[this](std::string& content, const std::string& name) {
                                             stored_.emplace_back(name, content);
                                         },
                                         [this](int w, int l) { progress_.emplace_back(w, l); },
                                         nullptr});
        collector.CollectPage(page, 0);
        title_ = collector.title();
        map_ = collector.resourceMap();
        // The first stored item is the rewritten page; an empty string comes back when nothing was
        // stored.
        return stored_.empty() ? std::string() : stored_.front().second;
    }
    const std::string* attachment(const std::string& name) const {
        for (const auto& [n, c] : stored_)
            if (n == name)
                return &c;
        return nullptr;
    }

    fs::path dir_, page_;
    std::vector<std::pair<std::string, std::string>> stored_;
    std::vector<std::pair<int, int>> progress_;
    std::string title_;
    ResourceMap map_;
};

// Both quote styles and an upper-case IMG SRC with a CRLF inside the tag are rewritten, and the
// title is trimmed of its blanks.
TEST_F(PageCollectorTest, PictureReferencedTwiceIsStoredOnce) {
    const std::string page = collect(
        pageUrl(), "<title> My page </title><img src=\"pics/a.png\"><IMG\r\nSRC='pics/a.png'>");
    EXPECT_EQ(page, "<title> My page </title><img src=\"a.png\"><IMG\r\nSRC='a.png'>");
    EXPECT_EQ(title_, "My page");
    ASSERT_EQ(stored_.size(), 2u);
    EXPECT_EQ(stored_[0].first, "noname.htm");
    EXPECT_EQ(stored_[1], std::make_pair(std::string("a.png"), std::string("PNG-A")));
    // One resource: the maximum is 1 × 1.3 cut to 1, then the position of the first.
    EXPECT_EQ(progress_, (std::vector<std::pair<int, int>>{{1, 2}, {0, 0}}));
}

// Base tags in either case are removed, while the word "database" is left alone.
TEST_F(PageCollectorTest, BaseTagIsRemoved) {
    const std::string page =
        collect("http://a.org/p.html",
                "<head><BASE href=\"http://other.org/\"></head><p>database</p><base>");
    EXPECT_EQ(page, "<head></head><p>database</p>");
}

TEST_F(PageCollectorTest, NothingIsReadForAPageFromTheWeb) {
    // The page came from the web: neither an absolute file:// address nor anything else is
    // read, and the references point to the attachment names.
    write(dir_ / "passwd", "root:x:0:0");
    const std::string page = collect(
        "http://evil.example/p.html",
        "<img src=\"file://" + (dir_ / "passwd").string() + "\"><img src=\"file:///etc/passwd\">");
    // References that were not read still get attachment names, the second made unique with _2.
    EXPECT_EQ(page, "<img src=\"passwd\"><img src=\"passwd_2\">");
    ASSERT_EQ(stored_.size(), 1u);
    EXPECT_EQ(stored_[0].first, "noname.htm");
}

TEST_F(PageCollectorTest, LocalPageReadsOnlyRegularFilesOfItsOwnFolderTree) {
    collect(pageUrl(),
            "<img src=\"../secret.txt\"><img src=\"" + ("file://" + (dir_ / "secret.txt").string()) +
                "\"><img src=\"link.txt\"><img src=\"up/secret.txt\"><img src=\"fifo\">"
                "<img src=\"innerlink.txt\"><img src=\"pics/../inner.txt\">"
                "<img src=\"file:///etc/passwd\">");
    // The map ignores the order of storing; the page itself is removed before comparing.
    std::map<std::string, std::string> got(stored_.begin(), stored_.end());
    got.erase("noname.htm");
    // The link that stays inside is read; the one reaching out, the escape by "..",
    // the absolute address elsewhere and the pipe are not.
    EXPECT_EQ(got, (std::map<std::string, std::string>{{"innerlink.txt", "INNER"},
                                                       {"inner.txt", "INNER"}}));
}

// Two different addresses ending in logo.png become logo.png and logo_2.png, and a reference named
// like the page gets noname_2.htm because the page holds noname.htm.
TEST_F(PageCollectorTest, DifferentAddressesWithOneNameGetTwoNames) {
    const std::string page =
        collect(pageUrl(), "<img src=logo.png><img src=pics/logo.png><img src=x/noname.htm>");
    EXPECT_EQ(page, "<img src=logo.png><img src=logo_2.png><img src=noname_2.htm>");
    EXPECT_EQ(*attachment("logo.png"), "LOGO-TOP");
    EXPECT_EQ(*attachment("logo_2.png"), "LOGO-PICS");
}

// one.js refers to two.js, which refers to three.js, so the content of scripts is scanned for
// references as well.
TEST_F(PageCollectorTest, ScriptsAreScannedTwoLevelsDeep) {
    write(page_ / "one.js", "var x;\r\n<script src=\"two.js\"></script>");
    write(page_ / "two.js", "<script src=three.js></script>");
    write(page_ / "three.js", "THREE");
    collect(pageUrl(), "<script src=\"one.js\"></script>");
    EXPECT_EQ(*attachment("one.js"), "var x;\r\n<script src=\"two.js\"></script>");
    // Past the depth limit a script is stored as it is, and what it refers to is not
    // followed.
    EXPECT_EQ(*attachment("two.js"), "<script src=three.js></script>");
    EXPECT_EQ(attachment("three.js"), nullptr);
}

// None of these references is rewritten: srcset, text outside tags, an anchor's href, a data URL,
// src on a div, code inside a script, a stylesheet that does not exist, and an empty src. Only the
// page is stored, and without a title tag the title is the default message.
TEST_F(PageCollectorTest, OnlyReferencesInTheirTagsAreRewritten) {
    const std::string fragment =
        "<img alt=x srcset=\"pics/a.png 2x\"> the src = here <a href=x> src=y</a>"
        "<img src=\"data:image/png;base64,AAAA\"><div src=pics/a.png>"
        "<script>var src = 'pics/a.png';</script><link href=\"s.css\"><img src=''>";
    EXPECT_EQ(collect(pageUrl(), fragment),
              "<img alt=x srcset=\"pics/a.png 2x\"> the src = here <a href=x> src=y</a>"
              "<img src=\"data:image/png;base64,AAAA\"><div src=pics/a.png>"
              "<script>var src = 'pics/a.png';</script><link href=\"s.css\"><img src=''>");
    EXPECT_EQ(stored_.size(), 1u);
    EXPECT_EQ(title_, msg(MsgNewTitleText));
}

// An escaped name is decoded from UTF-8 and stored in the library code page; an escaped slash
// becomes an underscore, and a trailing folder separator does too, which leaves "_" for "css/".
TEST_F(PageCollectorTest, EscapedNamesBecomeLibraryTextAndSafeNames) {
    // "图" in UTF-8, escaped; a folder separator escaped inside the name.
    write(page_ / "\xE5\x9B\xBE.png", "PIC");
    const std::string page =
        collect(pageUrl(), "<img src=\"%E5%9B%BE.png\"><iframe src=\"a%2F..%2Fb.htm\">"
                           "<link href=\"css/\">");
    const std::string gbkName = utf8ToGbk("\xE5\x9B\xBE") + ".png";
    EXPECT_EQ(page, "<img src=\"" + gbkName + "\"><iframe src=\"a_.._b.htm\"><link href=\"_\">");
    ASSERT_NE(attachment(gbkName), nullptr);
    EXPECT_EQ(*attachment(gbkName), "PIC");
}

}  // namespace
}  // namespace ovk

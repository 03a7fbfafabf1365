/*
 * Tests the CHM publishing path. ProjectWriter turns a library's title tree into an HTML Help
 * project: pages, contents, index, the project file and attachment folders. Free helpers render
 * options and text in the page's charset, and BuildChm runs an external compiler over such a
 * project. ChmProjectTest gives each case a fresh scratch folder with a new library and a project
 * folder, adds titles, calls write() and reads the files back byte for byte. ChmBuildTest adds the
 * compiler and chmlib's command-line tools and skips when they are absent. The ChmRun cases check
 * RunProgram's time limit, its output capture and that the compiler does not outlive its parent.
 */
#include "publish/chm_compiler.h"
#include "publish/chm_project.h"

#include "base/codec.h"
#include "base/file_replace.h"
#include "base/utf8.h"
#include "tests/scratch.h"
#include "tests/store/store_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ovk::chm {
namespace {

namespace fs = std::filesystem;
using test::addTitle;

// Turns UTF-8 source literals into the GBK bytes used for titles, articles and expected page text
// in these tests.
std::string gbk(std::string_view utf8) { return utf8ToGbk(utf8); }

// Builds one contents or index entry exactly as the writer emits it, CRLF line ends included. The
// Name value gets a space after the name, so entry("c1", "2.htm") gives a Name of "c1 " and a
// Local of "2.htm"; expectations must use this helper rather than hand-written entries.
std::string entry(std::string_view name, std::string_view local) {
    return "<LI> <OBJECT type=\"text/sitemap\">\r\n<param name=\"Name\" value=\"" +
           std::string(name) + " \">\r\n<param name=\"Local\" value=\"" + std::string(local) +
           "\">\r\n</OBJECT>\r\n";
}

class ChmProjectTest : public ::testing::Test {
protected:
    // The library file lib.ovk sits beside the project folder in dir_, so a path climbing out of
    // the project (see the attachment test) would land in dir_.
    void SetUp() override {
        dir_ = caseScratch("chm/");
        project_ = dir_ / "project";
        fs::create_directories(project_);
        lib_ = TOvkObject::CreateLibrary((dir_ / "lib.ovk").string(), "", "");
    }

    // A title whose record carries a password.
    TitleNode* addLocked(const std::string& title, const std::string& article) {
        // Fills the library's current record directly: a text record with a password, appended as
        // a new record whose offset the tree node then points at.
        lib_->Current = TitleRecord{};
        lib_->Current.HasText = 1;
        setFieldText(lib_->Current.Password, "pw");
        const int32_t offset = lib_->AppendRecord(-1);
        std::string buf = article;
        // The article follows the record and the node is an ordinary text title, so only the
        // password keeps its page out of the project.
        lib_->AppendArticleText(buf, 2);
        return lib_->Tree.insert(nullptr, -1, title, uint32_t(offset), IconText);
    }

    TitleNode* addWithAttachments(const std::string& title,
                                  const std::vector<std::pair<std::string, std::string>>& files) {
        // The attachments are added first, and then the title with an empty article, so anything
        // the writer links to for it can only come from these files.
        for (auto [name, content] : files) lib_->AddAttachment(content, name, 2);
        return addTitle(*lib_, nullptr, title, "");
    }

    // Writes the whole library, or one branch when one is given, and records every progress call
    // so cases can check the last position and the maximum; returns the writer's success flag.
    bool write(Options options = {}, const TitleNode* branch = nullptr) {
        ProjectWriter writer(*lib_, options, project_.string());
        writer.progress = [this](int pos, int max) {
            lastPosition_ = pos;
            maximum_ = max;
        };
        return branch ? writer.writeBranch(*branch) : writer.writeLibrary();
    }

    // Raw bytes, with no charset conversion, so expectations compare the exact encoding written.
    std::string file(const std::string& name) { return fileBytes(project_ / name); }

    fs::path dir_, project_;
    std::unique_ptr<TOvkObject> lib_;
    // -1 means the writer never reported progress.
    int lastPosition_ = -1, maximum_ = -1;
};

// c2 has an empty article, so it links to the shared empty.htm and its number 3 gets no page. The
// contents nest c1 and c2 in an inner list, while the index lists all three at one level.
TEST_F(ChmProjectTest, ContentsNestLikeTheTreeAndTheIndexIsFlat) {
    TitleNode* a = addTitle(*lib_, nullptr, "A&B", "x<y & z>w");
    addTitle(*lib_, a, "c1", "one");
    addTitle(*lib_, a, "c2", "");
    ASSERT_TRUE(write());

    const std::string head = "<HTML><HEAD></HEAD><BODY>\r\n<UL>\r\n";
    const std::string tail = "</UL>\r\n</BODY></HTML>";
    EXPECT_EQ(file("ovk.hhc"), head + entry("A&amp;B", "1.htm") + "<UL>\r\n" +
                                   entry("c1", "2.htm") + entry("c2", "empty.htm") + "</UL>\r\n" + tail);
    EXPECT_EQ(file("ovk.hhk"),
              head + entry("A&amp;B", "1.htm") + entry("c1", "2.htm") + entry("c2", "empty.htm") + tail);

    const std::string page = file("1.htm");
    // The ampersand is escaped in the page title as in contents and index; the article sits in a
    // PRE block with a space added before its closing CRLF.
    EXPECT_NE(page.find("<title>  A&amp;B  </title>"), std::string::npos);
    EXPECT_NE(page.find("<PRE class=\"9t\">\r\nx&lt;y &amp; z&gt;w \r\n</PRE>"), std::string::npos);
    EXPECT_FALSE(fs::exists(project_ / "3.htm"));
    // The project names the index OVK.hhk, so on a case-sensitive file system that spelling must
    // reach the same bytes as ovk.hhk.
    EXPECT_EQ(file("OVK.hhk"), file("ovk.hhk"));  // the name the project uses finds it
}

// Titles that look like markup stay text in pages, contents, index and project, whether
// the title has a page or not.
const std::vector<std::pair<std::string, std::string>> kHostileTitles = {
    {"</title><script>alert(1)</script>", "&lt;/title&gt;&lt;script&gt;alert(1)&lt;/script&gt;"},
    {"x\" onmouseover=\"alert(1)", "x&quot; onmouseover=&quot;alert(1)"},
    {"it's <b>bold</b> & more", "it&#39;s &lt;b&gt;bold&lt;/b&gt; &amp; more"},
};

// Each markup-like title is added twice, with and without an article, so pair i takes numbers 2i+1
// (its own page) and 2i+2 (empty.htm). Example: for i = 1 the page is 3.htm and the second title
// links to empty.htm.
TEST_F(ChmProjectTest, TitlesStayTextEverywhere) {
    for (const auto& [title, escaped] : kHostileTitles) {
        addTitle(*lib_, nullptr, title, "body");
        addTitle(*lib_, nullptr, title, "");
    }
    Options o;
    // The book title carries a newline and then a project setting. The expectation below shows the
    // newline turned into a space, so the text stays on the Title line and no separate Compiled
    // file line appears.
    o.title = kHostileTitles[0].first + "\nCompiled file=/elsewhere.chm";
    ASSERT_TRUE(write(o));
    const std::string contents = file("ovk.hhc"), index = file("ovk.hhk"), project = file("ovk.hhp");
    for (size_t i = 0; i < kHostileTitles.size(); ++i) {
        const auto& [title, escaped] = kHostileTitles[i];
        const std::string page = file(std::to_string(2 * i + 1) + ".htm");
        EXPECT_NE(page.find("<title>  " + escaped + "  </title>"), std::string::npos) << title;
        // Only the escaped form may occur in the page, never the raw title.
        EXPECT_EQ(page.find(title), std::string::npos) << title;
        for (const std::string& local : {std::to_string(2 * i + 1) + ".htm", std::string("empty.htm")}) {
            EXPECT_NE(contents.find(entry(escaped, local)), std::string::npos) << title;
            EXPECT_NE(index.find(entry(escaped, local)), std::string::npos) << title;
        }
        EXPECT_EQ(contents.find(title), std::string::npos) << title;
    }
    EXPECT_NE(project.find("\r\nTitle=" + kHostileTitles[0].second + " Compiled file=/elsewhere.chm\r\n"),
              std::string::npos);
    EXPECT_EQ(project.find("\r\nCompiled file=/elsewhere.chm"), std::string::npos);
}

TEST_F(ChmProjectTest, PageCarriesTheChosenLookAndNoPlaceholderIsLeft) {
    // Title and article hold "%content" and "%title", and the expectations show them reaching the
    // page verbatim, so these sequences in user text are not replaced.
    addTitle(*lib_, nullptr, gbk("%content 标题"), gbk("正文 %title"));
    Options o;
    // Red is the low byte, so 0x0000FF is written as #FF0000 while 0x00FF00 stays #00FF00.
    o.textColour = 0x0000FF;  // red, stored blue-green-red
    o.backColour = 0x00FF00;
    // Position 4 gives 15pt, matching fontSizePoints in the options test.
    o.fontSizePosition = 4;
    ASSERT_TRUE(write(o));
    const std::string page = file("1.htm");
    // With the default language the page declares gb2312.
    EXPECT_NE(page.find("charset=gb2312>"), std::string::npos);
    EXPECT_NE(page.find(".9t {font-size: 15pt; color: #FF0000; font-family: \"" + gbk("宋体") + "\";}"),
              std::string::npos);
    EXPECT_NE(page.find("<body bgcolor=\"#00FF00\">"), std::string::npos);
    EXPECT_NE(page.find("<title>  " + gbk("%content 标题") + "  </title>"), std::string::npos);
    EXPECT_NE(page.find(gbk("正文 %title") + " \r\n</PRE>"), std::string::npos);
}

// The six titles are numbered 1 to 6 in insertion order, and each title's attachments go into a
// folder named by its number. A title with an .htm attachment links to that page and keeps its
// other files. Photos link to the first picture, and b.jpg is not copied. doc, with neither, gets
// no folder and links to empty.htm.
TEST_F(ChmProjectTest, TitlesWithoutArticleShowTheirAttachmentsOrNothing) {
    addWithAttachments("page", {{"page.htm", "<p>x</p>"}, {"pic.gif", "GIF89a"}});
    addWithAttachments("photos", {{"photo.jpg", "J1"}, {"b.jpg", "J2"}});
    addWithAttachments("doc", {{"a.doc", "D"}});
    // This name climbs two folders up, yet it must stay inside folder 4 as evil.htm; this is
    // checked below in the [FILES] list and by counting that folder's files.
    addWithAttachments("escape", {{"../../evil.htm", "E"}});
    // The locked title gets no 5.htm and links to empty.htm, and its article text appears nowhere
    // in the index.
    addLocked("secret", "hidden text");
    addWithAttachments("chinese", {{gbk("图片.htm"), "<p>C</p>"}});
    ASSERT_TRUE(write());

    EXPECT_EQ(file("1/page.htm"), "<p>x</p>");
    EXPECT_EQ(file("1/pic.gif"), "GIF89a");
    EXPECT_EQ(file("2/photo.jpg"), "J1");
    EXPECT_FALSE(fs::exists(project_ / "2/b.jpg"));
    EXPECT_FALSE(fs::exists(project_ / "3"));
    EXPECT_FALSE(fs::exists(dir_ / "evil.htm"));
    EXPECT_FALSE(fs::exists(project_ / "5.htm"));
    const std::string index = file("ovk.hhk");
    // Index links are in the page charset, GBK here, while the file on disk and its [FILES] entry
    // use the UTF-8 name.
    for (const std::string& e : {entry("page", "1/page.htm"), entry("photos", "2/photo.jpg"),
                                 entry("doc", "empty.htm"), entry("secret", "empty.htm"),
                                 entry("chinese", gbk("6/图片.htm"))})
        EXPECT_NE(index.find(e), std::string::npos) << e;
    // On disk, and in the project's list for the compiler, the files have UTF-8 names.
    EXPECT_EQ(file("6/图片.htm"), "<p>C</p>");
    // [FILES] starts with start.htm and then lists each copied attachment in title order; titles 3
    // and 5 add nothing.
    EXPECT_NE(file("ovk.hhp").find("[FILES]\r\nstart.htm\r\n1/page.htm\r\n1/pic.gif\r\n"
                                   "2/photo.jpg\r\n4/evil.htm\r\n6/图片.htm\r\n"),
              std::string::npos)
        << file("ovk.hhp");
    EXPECT_EQ(index.find("hidden"), std::string::npos);
    // The dangerous name stays a plain name inside the title's folder.
    int inFolder = 0;
    // Counts regular files only, so folder 4 must hold exactly the one renamed file.
    for (const auto& f : fs::directory_iterator(project_ / "4")) inFolder += f.is_regular_file();
    EXPECT_EQ(inFolder, 1);
}

TEST_F(ChmProjectTest, ProjectFileGetsTheBuildEntries) {
    addTitle(*lib_, nullptr, "t", "x");
    Options o;
    o.title = gbk("报告");
    o.chmFile = "/out/book.chm";
    o.fullText = true;
    o.language = PageLanguage::English;
    ASSERT_TRUE(write(o));
    const std::string hhp = file("ovk.hhp");
    EXPECT_EQ(hhp.substr(0, hhp.find("[WINDOWS]")),
              "[OPTIONS]\r\nCompatibility=1.1\r\nContents file=ovk.hhc\r\nDefault Window=1\r\n"
              "Default topic=start.htm\r\nDisplay compile progress=No\r\nIndex file=OVK.hhk\r\n"
              "Language=0x809 " + gbk("英语(英国)") + "\r\nTitle=&#25253;&#21578;\r\n"
              "Compiled file=/out/book.chm\r\nFull-text search=Yes\r\n\r\n\r\n");
    EXPECT_NE(hhp.find("1=,\"ovk.hhc\",\"OVK.hhk\",\"start.htm\",\"start.htm\",,,,,0x23520,,"),
              std::string::npos);
    EXPECT_NE(hhp.find("[FILES]\r\nstart.htm"), std::string::npos);
    // The banner image is written into the project with a GIF header.
    EXPECT_EQ(file("banner.gif").substr(0, 6), "GIF89a");
}

// The four expected styles differ by 0x1000 between bookmarks on and off, and by 0x400 between
// full-text search on and off. The match pins the style between the five empty fields before it
// and the value after it.
TEST(ChmOptions, WindowStyleFontSizeColourAndFileName) {
    struct Case {
        bool bookmarks, fullText;
        const char* style;
    } cases[] = {{true, true, "0x23520"}, {true, false, "0x23120"}, {false, true, "0x22520"},
                 {false, false, "0x22120"}};
    for (const Case& c : cases) {
        Options o;
        o.bookmarks = c.bookmarks;
        o.fullText = c.fullText;
        EXPECT_NE(windowDefinition(o).find(std::string(",,,,,") + c.style + ",,0x3046"),
                  std::string::npos)
            << c.style;
    }
    Options start;
    // A chosen start page takes both places that otherwise hold start.htm; the 55-character cut
    // ends inside the second copy.
    start.startPage = "/home/u/first.htm";
    EXPECT_EQ(windowDefinition(start).substr(0, 55),
              ",\"ovk.hhc\",\"OVK.hhk\",\"/home/u/first.htm\",\"/home/u/first");

    // Positions 0 and 1 both give 9 points; positions run from 0 to 5.
    const int points[] = {9, 9, 10, 12, 15, 18};
    for (int position = 0; position <= 5; ++position)
        EXPECT_EQ(fontSizePoints(position), points[position]);
    // 0x00332211 reads as red 0x11, green 0x22 and blue 0x33, giving "#112233".
    EXPECT_EQ(htmlColour(0x00332211), "#112233");

    // A bare name is trimmed, given a .chm extension and placed in the folder. An absolute path
    // with a .CHM extension is kept as it is, case included, and a blank name gives an empty
    // string.
    EXPECT_EQ(ChmFileName("  book ", "/docs"), "/docs/book.chm");
    EXPECT_EQ(ChmFileName("/x/Book.CHM", "/docs"), "/x/Book.CHM");
    EXPECT_EQ(ChmFileName("   ", "/docs"), "");

    // A language file name that is not recognised gives PageLanguage::None.
    EXPECT_EQ(languageForLanguageFile("OVKCHT.INI"), PageLanguage::Traditional);
    EXPECT_EQ(languageForLanguageFile("mine.ini"), PageLanguage::None);
}

// pageText takes GBK text and returns it in the chosen language's charset, turning any character
// the charset cannot hold into a decimal character reference. The English case keeps é as one byte
// and writes 中 as &#20013;. Simplified follows GB2312, so even 镕, which GBK holds, becomes a
// reference, and None behaves the same for it.
TEST(ChmPageText, EachLabelHoldsOnlyWhatItsCharsetHolds) {
    const struct {
        const char* text;  // UTF-8
        PageLanguage language;
        std::string page;
    } cases[] = {
        {"中文", PageLanguage::Traditional, "\xA4\xA4\xA4\xE5"},
        {"电脑 ok", PageLanguage::Traditional, "\xB9\x71\xB8\xA3 ok"},
        // Already traditional, so through code page 950; then what Big5 lacks.
        {"體 😀", PageLanguage::Traditional, "\xC5\xE9 &#128512;"},
        {"café 中", PageLanguage::English, "caf\xE9 &#20013;"},
        {"中文", PageLanguage::Simplified, gbk("中文")},
        // Outside GB2312: a character of GBK only, one GB18030 gives two bytes of its own,
        // four-byte ones.
        {"镕€𠀀😀 中", PageLanguage::Simplified, "&#38229;&#8364;&#131072;&#128512; " + gbk("中")},
        {"镕 中", PageLanguage::None, "&#38229; " + gbk("中")},
    };
    // Each case's text goes through gbk() first, so every case starts from GBK bytes.
    for (const auto& c : cases)
        EXPECT_EQ(pageText(gbk(c.text), c.language), c.page) << c.text << " " << int(c.language);
    // Both quote characters are escaped, double as &quot; and single as &#39;, as well as <, > and
    // &.
    EXPECT_EQ(escapeHtml("a<b>&c"), "a&lt;b&gt;&amp;c");
    EXPECT_EQ(escapeHtml("x\" y='z'"), "x&quot; y=&#39;z&#39;");
}

// A file's name in the contents is the name itself in the page's charset: no simplified
// character becomes a traditional one there, or the link would name another file.
TEST(ChmPageText, LinksNameTheFileInThePagesCharset) {
    // linkText takes a UTF-8 path. Characters the target charset holds become its bytes and the
    // rest decimal references, with no simplified-to-traditional mapping, and the separator and
    // extension stay ASCII.
    const struct {
        PageLanguage language;
        std::string link;
    } cases[] = {
        {PageLanguage::Simplified, gbk("1/图片.htm")},
        {PageLanguage::Traditional, "1/&#22270;\xA4\xF9.htm"},
        {PageLanguage::English, "1/&#22270;&#29255;.htm"},
    };
    for (const auto& c : cases) EXPECT_EQ(linkText("1/图片.htm", c.language), c.link) << int(c.language);
    // The simplified charset holds é, so it passes as bytes, while 镕 lies outside it and becomes
    // &#38229;.
    EXPECT_EQ(linkText("1/café 镕.htm", PageLanguage::Simplified), "1/caf\xA8\xA6 &#38229;.htm");
}

// With four children the maximum is 4 × 1.5 = 6, and the last position reported is 5, not the
// maximum.
TEST_F(ChmProjectTest, BranchProgressCountsOneAndAHalfPerChild) {
    TitleNode* top = addTitle(*lib_, nullptr, "top", "");
    for (int i = 0; i < 4; ++i) addTitle(*lib_, top, "c" + std::to_string(i), "x");
    ASSERT_TRUE(write({}, top));
    EXPECT_EQ(maximum_, 6);
    EXPECT_EQ(lastPosition_, 5);
}

TEST_F(ChmProjectTest, RecycleBinAndTheEditorsCurrentRecordAreLeftAlone) {
    addTitle(*lib_, nullptr, "kept", "x");
    // The bin node points at no stored record, and making it the library's recycle bin means
    // titles under it must be skipped.
    TitleNode* bin = lib_->Tree.insert(nullptr, -1, "bin", kNeverStored, IconRecycleFull);
    lib_->RecycleBinNode = bin;
    addTitle(*lib_, bin, "deleted", "gone");
    // Gives the editor's current record and offset values the writer would not produce, so the
    // checks below show that writing leaves them as they were.
    lib_->Current.RecordKind = KindRtf;
    lib_->CurrentOffset = 1234;
    ASSERT_TRUE(write());
    EXPECT_EQ(file("ovk.hhk").find("deleted"), std::string::npos);
    EXPECT_EQ(lib_->Current.RecordKind, KindRtf);
    EXPECT_EQ(lib_->CurrentOffset, 1234);
}

// The whole build against the real compiler, read back with chmlib's tools.
class ChmBuildTest : public ChmProjectTest {
protected:
    // The compiler path is empty when FindCompiler finds none, which the cases use to skip. The
    // temporary root is created inside the scratch folder, so tempRootEmpty can tell whether a
    // build cleaned up.
    BuildSettings settings() {
        BuildSettings s;
        s.compiler = FindCompiler("").value_or("");
        s.tempRoot = (dir_ / "tmp").string();
        fs::create_directories(s.tempRoot);
        return s;
    }
    // Returns the command's standard output only; when popen fails the result is empty, which the
    // skip checks read as a missing tool.
    static std::string run(const std::string& command) {
        std::string out;
        if (std::FILE* p = ::popen(command.c_str(), "r")) {
            out = readAll(p);
            ::pclose(p);
        }
        return out;
    }
    // Reads until fread returns 0, so the text is complete only once the command has closed its
    // output.
    static std::string readAll(std::FILE* f) {
        std::string s;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        return s;
    }
    bool tempRootEmpty() { return fs::is_empty(dir_ / "tmp"); }
};

// A file already at the target must be replaced. r.pages counts the two pages written, and the
// temporary root must be empty afterwards.
TEST_F(ChmBuildTest, CompiledFileHoldsThePagesAsWritten) {
    BuildSettings s = settings();
    // Skips unless both a compiler and chmlib's extract tool are installed.
    if (s.compiler.empty() || run("command -v extract_chmLib").empty()) GTEST_SKIP() << "no chmcmd/chmlib";
    const std::string article = gbk("第一行：中文正文\r\nsecond line");
    TitleNode* top = addTitle(*lib_, nullptr, gbk("书"), article);
    addTitle(*lib_, top, "child", "two");
    Options o;
    o.title = gbk("书");
    o.chmFile = (dir_ / "book.chm").string();
    o.fullText = true;
    std::ofstream(o.chmFile, std::ios::binary) << "the book made before";
    const BuildResult r = BuildChm(*lib_, o, nullptr, s);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.pages, 2);
    EXPECT_TRUE(tempRootEmpty());

    const fs::path out = dir_ / "extracted";
    // Extracting with chmlib checks that the compiled file reads back; the article must come out
    // with its GBK bytes and CRLF unchanged.
    run("extract_chmLib '" + o.chmFile + "' '" + out.string() + "' >/dev/null 2>&1");
    const std::string page = fileBytes(out / "1.htm");
    ASSERT_FALSE(page.empty());
    EXPECT_NE(page.find(article + " \r\n</PRE>"), std::string::npos);
    const std::string listing = run("enum_chmLib '" + o.chmFile + "'");
    // The listing must include each page, the start page, the banner and the contents file.
    for (const char* name : {"/1.htm", "/2.htm", "/start.htm", "/banner.gif", "/ovk.hhc"})
        EXPECT_NE(listing.find(name), std::string::npos) << name;
}

// The first markup-like title comes first, so its page is 1.htm. The compiled page must hold no
// <script>, and its article must keep the escaped form.
TEST_F(ChmBuildTest, MarkupInTitlesCompilesAsText) {
    BuildSettings s = settings();
    if (s.compiler.empty() || run("command -v extract_chmLib").empty()) GTEST_SKIP() << "no chmcmd/chmlib";
    for (const auto& [title, escaped] : kHostileTitles) {
        addTitle(*lib_, nullptr, title, "body of " + title);
        addTitle(*lib_, nullptr, title, "");
    }
    Options o;
    o.title = kHostileTitles[1].first;
    o.chmFile = (dir_ / "book.chm").string();
    const BuildResult r = BuildChm(*lib_, o, nullptr, s);
    ASSERT_TRUE(r.ok) << r.error;
    const fs::path out = dir_ / "extracted";
    run("extract_chmLib '" + o.chmFile + "' '" + out.string() + "' >/dev/null 2>&1");
    const std::string page = fileBytes(out / "1.htm");
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    // The article "body of " + title is escaped like a title.
    EXPECT_NE(page.find("body of " + kHostileTitles[0].second), std::string::npos);
    EXPECT_NE(fileBytes(out / "ovk.hhc").find(kHostileTitles[1].second), std::string::npos);
}

// A library of a few hundred titles, attachments with Chinese names among them: chmlib lists
// every file (the directory spans more than one chunk), and every link of the contents,
// read in the contents' own code page, names a file of the listing.
TEST_F(ChmBuildTest, ChmlibListsEveryFileAndEveryLinkResolves) {
    // 300 titles make the listing big enough for chmlib's directory to span more than one chunk;
    // the two attachment titles then take the numbers 301 and 302.
    BuildSettings s = settings();
    if (s.compiler.empty() || run("command -v enum_chmLib").empty()) GTEST_SKIP() << "no chmcmd/chmlib";
    constexpr int kTitles = 300;
    for (int i = 0; i < kTitles; ++i)
        addTitle(*lib_, nullptr, "title " + std::to_string(i), "text " + std::to_string(i));
    addWithAttachments(gbk("网页"), {{gbk("图片.htm"), "<p>page</p>"}, {gbk("照片.gif"), "GIF89a"}});
    addWithAttachments("photo", {{gbk("风景.jpg"), "JPEG"}});
    std::vector<std::string> files = {"/ovk.hhc", "/start.htm", "/301/图片.htm", "/301/照片.gif",
                                      "/302/风景.jpg"};
    for (int i = 1; i <= kTitles; ++i) files.push_back("/" + std::to_string(i) + ".htm");

    // The same library is built once per charset, and each contents file is read back in its own
    // code page.
    for (const auto& [language, codePage] : {std::pair{PageLanguage::Simplified, 936},
                                             std::pair{PageLanguage::Traditional, 950}}) {
        SCOPED_TRACE(codePage);
        Options o;
        o.language = language;
        o.chmFile = (dir_ / ("book" + std::to_string(codePage) + ".chm")).string();
        const BuildResult r = BuildChm(*lib_, o, nullptr, s);
        ASSERT_TRUE(r.ok) << r.error;
        const std::string listing = run("enum_chmLib '" + o.chmFile + "'");
        for (const std::string& f : files)
            EXPECT_NE(listing.find("\t" + f + "\n"), std::string::npos) << f;

        const fs::path out = dir_ / ("extracted" + std::to_string(codePage));
        run("extract_chmLib '" + o.chmFile + "' '" + out.string() + "' >/dev/null 2>&1");
        EXPECT_EQ(fileBytes(out / "301" / "图片.htm"), "<p>page</p>");
        EXPECT_NE(fileBytes(out / "1.htm").find("text 0"), std::string::npos);
        // toUtf8 undoes the code page, so links written as bytes and links written as references
        // both end up as UTF-8.
        const std::string contents = toUtf8(fileBytes(out / "ovk.hhc"), codePage);
        const std::string key = "<param name=\"Local\" value=\"";
        int links = 0;
        for (size_t at = contents.find(key); at != std::string::npos; at = contents.find(key, at + 1)) {
            const size_t from = at + key.size();
            std::string link, raw = contents.substr(from, contents.find('"', from) - from);
            // Turns each &#N; into the character N; an "&#" with no ';' after it is copied
            // unchanged.
            for (size_t i = 0; i < raw.size(); ++i) {  // numeric references back to characters
                if (raw.compare(i, 2, "&#") == 0 && raw.find(';', i) != std::string::npos) {
                    const size_t end = raw.find(';', i);
                    appendUtf8(link, char32_t(std::stoul(raw.substr(i + 2, end - i - 2))));
                    i = end;
                } else {
                    link += raw[i];
                }
            }
            ++links;
            EXPECT_NE(listing.find("\t/" + link + "\n"), std::string::npos) << link;
        }
        // Each title has exactly one link: 300 pages plus one attachment link for each of the two
        // attachment titles, 302 in all.
        EXPECT_EQ(links, kTitles + 2);
    }
}

TEST_F(ChmBuildTest, FailuresAreReportedAndLeaveNoProjectBehind) {
    addTitle(*lib_, nullptr, "t", "x");
    Options o;
    // The target folder does not exist, so even a working compiler must fail here.
    o.chmFile = (dir_ / "no-such-folder" / "book.chm").string();

    BuildSettings missing = settings();
    // With no compiler the build must fail, name chmcmd in its error and leave the temporary root
    // empty.
    missing.compiler.clear();
    BuildResult r = BuildChm(*lib_, o, nullptr, missing);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("chmcmd"), std::string::npos);
    EXPECT_TRUE(tempRootEmpty());

    BuildSettings s = settings();
    if (s.compiler.empty()) GTEST_SKIP() << "no chmcmd";
    r = BuildChm(*lib_, o, nullptr, s);
    EXPECT_FALSE(r.ok);  // the compiler cannot write there
    EXPECT_FALSE(r.error.empty());
    EXPECT_TRUE(tempRootEmpty());

    // A compiler that fails, after a build that was killed: the book made before stays as
    // it was, and what the killed build left goes.
    const pid_t killed = ::fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        new TemporaryFolder((dir_ / "tmp").string());
        _exit(0);
    }
    ASSERT_EQ(::waitpid(killed, nullptr, 0), killed);
    ASSERT_FALSE(tempRootEmpty());
    BuildSettings failing = settings();
    // /bin/false exits non-zero, and /bin/true exits 0 but writes no book, so success needs more
    // than the exit code. Either way the old book must keep its bytes, and the build must clear
    // the killed build's folder.
    for (const char* compiler : {"/bin/false", "/bin/true"}) {
        failing.compiler = compiler;
        o.chmFile = (dir_ / "book.chm").string();
        std::ofstream(o.chmFile, std::ios::binary) << "the book made before";
        r = BuildChm(*lib_, o, nullptr, failing);
        EXPECT_FALSE(r.ok) << compiler;
        EXPECT_EQ(fileBytes(o.chmFile), "the book made before") << compiler;
        EXPECT_TRUE(tempRootEmpty()) << compiler;
    }
}

TEST(ChmRun, ATimeLimitStopsTheCompiler) {
    // The third argument is the time limit: 1 against a 30-second sleep must end with timedOut
    // while started stays true.
    const RunResult r = RunProgram({"/bin/sleep", "30"}, "/", 1);
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timedOut);
    // The second argument sets the working directory, and output holds standard output and
    // standard error together in the order written.
    const RunResult echo = RunProgram({"/bin/sh", "-c", "pwd; echo err >&2; exit 3"}, "/tmp", 10);
    EXPECT_EQ(echo.exitCode, 3);
    EXPECT_EQ(echo.output, "/tmp\nerr\n");
    // A program that cannot be executed reports started as false.
    EXPECT_FALSE(RunProgram({"/no/such/program"}, "/", 10).started);
}

// Killed while the compiler runs, we take the compiler with us: it writes nothing later.
TEST(ChmRun, TheCompilerEndsWithUs) {
    const fs::path dir = freshScratch("publish/chm_run_ends");
    const std::string ready = (dir / "ready").string();
    // The FIFO makes the parent block until the shell has written its process ID.
    ASSERT_EQ(::mkfifo(ready.c_str(), 0600), 0);
    const pid_t us = ::fork();
    ASSERT_GE(us, 0);
    if (us == 0) {
        // The shell runs in dir, so "ready" is the FIFO, and exec gives sleep the same process ID,
        // so the ID read below is the process that must end.
        RunProgram({"/bin/sh", "-c", "echo $$ > ready; exec sleep 600"}, dir.string(), 600);
        _exit(0);
    }
    // The compiler's process, told through the pipe once it runs.
    std::ifstream fifo(ready);
    pid_t compiler = 0;
    ASSERT_TRUE(fifo >> compiler);
    // A pidfd keeps referring to this process after it ends, so a reused process ID cannot confuse
    // the wait.
    const int handle = int(::syscall(SYS_pidfd_open, compiler, 0));
    ASSERT_GE(handle, 0);
    ::kill(us, SIGKILL);
    ASSERT_EQ(::waitpid(us, nullptr, 0), us);
    pollfd ended{handle, POLLIN, 0};
    // A pidfd becomes readable once its process has ended; the wait allows 60 seconds.
    EXPECT_EQ(::poll(&ended, 1, 60000), 1) << "the compiler runs on";
    ::close(handle);
    ::kill(compiler, SIGKILL);
}

}  // namespace
}  // namespace ovk::chm

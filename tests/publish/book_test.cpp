/*
 * These tests cover publishing a library as HTML, as an EPUB zip and as a single-file web book.
 * Free functions are checked case by case: RTF to HTML, XML escaping, picture media types sniffed
 * from bytes, and JSON strings. The BookTest fixture builds a scratch library whose fill() adds
 * one title of each kind, including plain, rich, locked, pictures, an HTML page and a very long
 * name. The outputs are then read back (the EPUB through libzip via unzip and entry) and searched
 * for expected fragments. The last test checks that every failure explains itself and leaves no
 * partial files.
 */
#include "publish/book_html.h"
#include "publish/epub.h"
#include "publish/webbook.h"

#include "base/codec.h"
#include "base/digest.h"
#include "rtf/rtf_reader.h"
#include "tests/scratch.h"
#include "tests/store/store_fixture.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <regex>

namespace ovk::book {
namespace {

namespace fs = std::filesystem;
using test::addTitle;
using test::writeBytes;

// A 4 x 4 PNG, whole and sound.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x04\x00\x00"
    "\x00\x04\x08\x02\x00\x00\x00\x26\x93\x09\x29\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c\x63"
    "\xb8\xa0\xa0\x00\x47\x0c\xc4\x71\x00\xc5\x43\x11\x01\x6f\x92\x5f\x85\x00\x00\x00\x00\x49"
    "\x45\x4e\x44\xae\x42\x60\x82",
    73);

// Each byte becomes two lower-case hex digits; for example, byte 0x0a gives "0a". The buffer holds
// the two digits plus snprintf's terminating NUL. It is used to embed kPng in RTF \pict groups and
// to print bytes in failure messages.
std::string hexOf(std::string_view bytes) {
    std::string out;
    char buf[3];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

// The picture callback returns "pic:" plus the media type it was given, so the expected HTML shows
// which type the converter passed without storing any image.
std::string html(std::string_view rtf) {
    std::string out;
    appendDocument(out, rtf::readRtf(rtf), [](std::string_view, std::string_view type) {
        return "pic:" + std::string(type);
    });
    return out;
}

TEST(BookHtml, RichTextKeepsItsFormatting) {
    // Colour table entry 1 is red, so \cf1 maps to #ff0000. Each case appends a body and the
    // closing brace.
    const std::string doc = "{\\rtf1\\ansi{\\colortbl;\\red255\\green0\\blue0;}";
    const struct {
        const char* name;
        std::string rtf;
        const char* expected;
    } cases[] = {
        {"Bold", doc + "{\\b B}\\par}", "<p><span style=\"font-weight:bold;\">B</span></p>"},
        {"ItalicUnderline", doc + "{\\i\\ul IU}\\par}",
         "<span style=\"font-style:italic;text-decoration: underline;\">IU</span>"},
        {"Strike", doc + "{\\strike S}\\par}", "text-decoration: line-through;\">S<"},
        {"Colour", doc + "{\\cf1 R}\\par}", "<span style=\"color:#ff0000;\">R</span>"},
        {"Size", doc + "{\\fs48 Big}\\par}", "<span style=\"font-size:2em;\">Big</span>"},
        {"Centre", doc + "\\qc C\\par}", "<p style=\"text-align:center;\">C</p>"},
        {"Indents", doc + "\\li720\\ri360\\fi-360 I\\par}",
         "<p style=\"margin-left:36pt;margin-right:18pt;text-indent:-18pt;\">I</p>"},
        {"OneRunPerFormat", doc + "a{\\b b}{\\b c}d\\par}",
         "<p>a<span style=\"font-weight:bold;\">bc</span>d</p>"},
        {"Bullets", doc + "{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}x\\par"
                          "{\\pntext\\'b7\\tab}y\\par\\pard z\\par}",
         "<ul><li>x</li><li>y</li></ul>\n<p>z</p>"},
        {"Table", doc + "\\trowd\\cellx1000\\cellx2000 a\\cell b\\cell\\row after\\par}",
         "<table><tbody><tr><td>a</td><td>b</td></tr></tbody></table>\n<p>after</p>"},
        {"Picture", doc + "{\\pict\\pngblip\\picw4\\pich4\\picwgoal400\\pichgoal200 " + hexOf(kPng) + "}\\par}",
         "<img alt=\"\" src=\"pic:image/png\" style=\"width:20pt;height:10pt;max-width:100%\"/>"},
        {"MetafileLeftOut", doc + "a{\\pict\\wmetafile8 0102}b\\par}", "<p>ab</p>"},
        {"TextEscaped", doc + "<&\"'>\\par}", "<p>&lt;&amp;&quot;&#39;&gt;</p>"},
        {"EmptyParagraphKeepsItsLine", doc + "a\\par\\par b\\par}", "<p>a</p>\n<p><br/></p>\n<p>b</p>"},
    };
    // Each case only needs its fragment somewhere in the output, so surrounding markup may vary. A
    // failure prints the case name and the full HTML.
    for (const auto& c : cases) EXPECT_NE(html(c.rtf).find(c.expected), std::string::npos) << c.name << ": " << html(c.rtf);
}

TEST(BookHtml, EscapingDropsWhatXmlCannotHold) {
    const struct {
        std::string in;
        const char* out;
    } cases[] = {
        {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&#39;"},
        {std::string("x\x01y\x1f\x7fz\t\n", 9), "xyz\t\n"},
        {"\xe4\xb8\xad\xef\xbf\xbe", "\xe4\xb8\xad"},          // 中, then U+FFFE
        {"\xc2\x85|\xff|", "|\xef\xbf\xbd|"},                  // a C1 control; a stray byte mended
    };
    // Control characters other than tab and newline are dropped. So is U+FFFE, and C1 controls
    // such as U+0085; an invalid byte becomes U+FFFD.
    for (const auto& c : cases) EXPECT_EQ(escaped(c.in), c.out);
    std::string plain;
    // Both CRLF and LF end a line, an empty line becomes <p><br/></p>, and the final line break
    // adds no extra paragraph.
    appendTextParagraphs(plain, "one\r\n\r\ntwo\nthree\r\n");
    EXPECT_EQ(plain, "<p>one</p>\n<p><br/></p>\n<p>two</p>\n<p>three</p>\n");
}

// The cases show that a known signature is not enough: a truncated PNG or JPEG, or a GIF with zero
// width and height, yields an empty type.
TEST(BookHtml, PicturesAreKnownByTheirBytes) {
    const std::string jpeg("\xff\xd8\xff\xe0\x00\x04\x00\x00\xff\xc0\x00\x0b\x08\x00\x10\x00\x20\x01", 18);
    const struct {
        std::string bytes;
        const char* type;
    } cases[] = {
        {kPng, "image/png"},
        {kPng.substr(0, 20), ""},
        {std::string("GIF89a\x04\x00\x04\x00\x00\x00\x00", 13), "image/gif"},
        {std::string("GIF89a\x00\x00\x00\x00\x00\x00\x00", 13), ""},
        {jpeg, "image/jpeg"},
        {jpeg.substr(0, 12), ""},
        {"\xff\xd8not a picture at all", ""},
        {"<html>", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(pictureMediaType(c.bytes), c.type) << hexOf(c.bytes);
}

class BookTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own scratch folder, so files written by one test never meet
        // another's.
        dir_ = caseScratch("book/");
        // Text enters the library as GBK, so every title, article and attachment name below goes
        // through utf8ToGbk.
        lib_ = TOvkObject::CreateLibrary((dir_ / "lib.ovk").string(), "", utf8ToGbk("作者"));
        lib_->LoadTitleTree();
    }

    TitleNode* add(TitleNode* parent, const std::string& title, const std::string& article,
                   const std::vector<std::pair<std::string, std::string>>& files = {}) {
        // The attachments are stored in the library before the title node is inserted.
        for (auto [name, content] : files) lib_->AddAttachment(content, utf8ToGbk(name), 2);
        return addTitle(*lib_, parent, utf8ToGbk(title), utf8ToGbk(article));
    }

    // The locked title's record is built by hand with a password set. Its article is appended, and
    // its tree node points at the offset that AppendRecord returned. The tests expect its text
    // never to be published.
    TitleNode* addLocked(TitleNode* parent, const std::string& title, const std::string& article) {
        lib_->Current = TitleRecord{};
        lib_->Current.HasText = 1;
        setFieldText(lib_->Current.Password, "pw");
        const int32_t offset = lib_->AppendRecord(-1);
        std::string buf = utf8ToGbk(article);
        lib_->AppendArticleText(buf, 2);
        return lib_->Tree.insert(parent, -1, utf8ToGbk(title), uint32_t(offset), IconText);
    }

    // A small library with one of each kind of title.
    void fill() {
        // The angle brackets, ampersand, quotes and slash must be escaped, and the \x01 must be
        // dropped; the CRLF pair gives an empty paragraph in the output.
        top_ = add(nullptr, "Top <&\"'/>\x01", "第一行\r\n\r\nline three");
        // The PNG in this rich text becomes the book's first image, images/1.png.
        add(top_, "富文本", "{\\rtf1\\ansi\\ansicpg936 {\\b 粗体}{\\pict\\pngblip " + hexOf(kPng) + "}\\par}");
        addLocked(top_, "秘密", "secret words");
        // The good PNG is published as the second image; the broken JPEG fails sniffing and must
        // be reported as omitted.
        add(nullptr, "Pictures", "", {{"good.png", kPng}, {"bad.jpg", "\xff\xd8 garbage"}});
        // The page's script, external link and remote image must all be stripped, leaving only its
        // visible text.
        add(nullptr, "Page", "",
            {{"page.htm", "<html><head><script>alert('run')</script></head><body><p>Visible "
                          "<a href=\"http://x.invalid/\">link</a></p><img src=\"http://x.invalid/p.png\">"
                          "</body></html>"}});
        add(nullptr, std::string(250, 'n'), "long");
    }

    Options options() {
        Options o;
        o.title = "Book";
        o.author = libraryAuthor(*lib_);
        return o;
    }

    // The entries of a zip in order, with their contents; the method of each.
    struct ZipEntry {
        std::string name, content;
        int method;
    };
    static std::vector<ZipEntry> unzip(const fs::path& path) {
        std::vector<ZipEntry> out;
        int err = 0;
        // ZIP_CHECKCONS makes libzip check the archive's consistency on open; a failed open
        // returns an empty list, which the tests assert against.
        zip_t* z = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
        if (!z) return out;
        for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
            zip_stat_t st;
            zip_stat_index(z, zip_uint64_t(i), 0, &st);
            std::string content(st.size, '\0');
            zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
            zip_fread(f, content.data(), st.size);
            zip_fclose(f);
            out.push_back({st.name, content, int(st.comp_method)});
        }
        zip_close(z);
        return out;
    }
    static std::string entry(const std::vector<ZipEntry>& zip, const std::string& name) {
        for (const ZipEntry& e : zip)
            if (e.name == name) return e.content;
        // ADD_FAILURE marks the test failed but lets it go on, checking the remaining entries
        // against an empty string.
        ADD_FAILURE() << "no " << name;
        return {};
    }

    fs::path dir_;
    std::unique_ptr<TOvkObject> lib_;
    TitleNode* top_ = nullptr;
};

TEST_F(BookTest, EpubHoldsEveryTitleInTreeOrderWithContentsNestedAsTheTree) {
    fill();
    const fs::path out = dir_ / "book.epub";
    const Result r = writeEpub(*lib_, nullptr, options(), out.string());
    ASSERT_TRUE(r.ok) << r.error;
    // Six pages, one per title that fill() adds, the locked one included.
    EXPECT_EQ(r.pages, 6);
    ASSERT_EQ(r.omitted.size(), 1u);
    EXPECT_EQ(r.omitted[0].title, "Pictures");
    EXPECT_EQ(r.omitted[0].item, "bad.jpg");

    const auto zip = unzip(out);
    ASSERT_FALSE(zip.empty());
    // EPUB readers expect mimetype to be the first entry and stored uncompressed, so both are
    // checked.
    EXPECT_EQ(zip[0].name, "mimetype");
    EXPECT_EQ(zip[0].content, "application/epub+zip");
    EXPECT_EQ(zip[0].method, ZIP_CM_STORE);

    // The \x01 in the title is gone; only the escaped characters remain.
    const std::string title = "Top &lt;&amp;&quot;&#39;/&gt;";
    const std::string nav = entry(zip, "OEBPS/nav.xhtml");
    // The nested <ol> mirrors the tree, with the two children of the top title listed inside its
    // item.
    EXPECT_NE(nav.find("<ol>\n<li><a href=\"1.xhtml\">" + title + "</a><ol>\n"
                       "<li><a href=\"2.xhtml\">富文本</a></li>\n"
                       "<li><a href=\"3.xhtml\">秘密</a></li>\n</ol>\n</li>\n"
                       "<li><a href=\"4.xhtml\">Pictures</a></li>\n"
                       "<li><a href=\"5.xhtml\">Page</a></li>\n"
                       "<li><a href=\"6.xhtml\">" + std::string(250, 'n') + "</a></li>\n</ol>\n"),
              std::string::npos)
        << nav;
    const std::string ncx = entry(zip, "OEBPS/toc.ncx");
    EXPECT_NE(ncx.find("<content src=\"1.xhtml\"/>\n<navPoint id=\"n2\" playOrder=\"2\">"), std::string::npos);
    EXPECT_NE(ncx.find("<content src=\"3.xhtml\"/>\n</navPoint>\n</navPoint>\n<navPoint id=\"n4\""),
              std::string::npos) << ncx;

    EXPECT_NE(entry(zip, "OEBPS/1.xhtml").find("<p>第一行</p>\n<p><br/></p>\n<p>line three</p>"), std::string::npos);
    const std::string rich = entry(zip, "OEBPS/2.xhtml");
    EXPECT_NE(rich.find("<h2>富文本</h2>"), std::string::npos);
    EXPECT_NE(rich.find("<span style=\"font-weight:bold;\">粗体</span><img alt=\"\" src=\"images/1.png\"/>"),
              std::string::npos) << rich;
    EXPECT_EQ(entry(zip, "OEBPS/images/1.png"), kPng);
    // The locked page exists but carries none of its article.
    EXPECT_EQ(entry(zip, "OEBPS/3.xhtml").find("secret"), std::string::npos);
    const std::string pictures = entry(zip, "OEBPS/4.xhtml");
    // The attachment picture is numbered 2 because the rich text's picture took number 1.
    EXPECT_NE(pictures.find("<img alt=\"good.png\" src=\"images/2.png\"/>"), std::string::npos) << pictures;
    EXPECT_EQ(pictures.find("bad.jpg"), std::string::npos);
    const std::string page = entry(zip, "OEBPS/5.xhtml");
    EXPECT_NE(page.find("Visible link"), std::string::npos) << page;
    for (const char* gone : {"script", "alert", "x.invalid", "<a "}) EXPECT_EQ(page.find(gone), std::string::npos) << gone;

    const std::string opf = entry(zip, "OEBPS/content.opf");
    for (const char* part : {"<dc:title>Book</dc:title>", "<dc:creator>作者</dc:creator>",
                             "<dc:language>zh-CN</dc:language>", "<item id=\"i2\" href=\"images/2.png\" media-type=\"image/png\"/>",
                             "<itemref idref=\"t6\"/>\n</spine>"})
        EXPECT_NE(opf.find(part), std::string::npos) << part;
    EXPECT_TRUE(std::regex_search(opf, std::regex("<meta property=\"dcterms:modified\">\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ</meta>")));
    // The identifier is shaped like a UUID with version digit 8 and variant 8 to b. The next test
    // shows it is derived from the library rather than random.
    EXPECT_TRUE(std::regex_search(opf, std::regex("<dc:identifier id=\"uid\">urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-8[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}</dc:identifier>")));
}

TEST_F(BookTest, IdentifierStaysWithTheLibraryAndTheBranch) {
    fill();
    const std::string whole = bookIdentifier(*lib_, nullptr);
    EXPECT_EQ(bookIdentifier(*lib_, nullptr), whole);
    // Different branches, and a different creation time, each give a different identifier; the
    // same input gives the same one twice.
    const std::string branch = bookIdentifier(*lib_, top_);
    EXPECT_NE(branch, whole);
    EXPECT_NE(bookIdentifier(*lib_, top_->children()[0].get()), branch);
    lib_->Header.CreatedAt += 1;
    EXPECT_NE(bookIdentifier(*lib_, nullptr), whole);
}

TEST_F(BookTest, BranchPublishesItsTitlesFromDepthZero) {
    fill();
    const fs::path out = dir_ / "branch.html";
    const Result r = writeWebBook(*lib_, top_, options(), out.string());
    ASSERT_TRUE(r.ok) << r.error;
    // The branch holds the top title and its two children; the top title is written at depth 0
    // even though it is not a root of the library.
    EXPECT_EQ(r.pages, 3);
    const std::string file = fileBytes(out);
    EXPECT_NE(file.find("{\"d\":0,\"t\":\"Top \\u003c\\u0026\\\"'/\\u003e\""), std::string::npos) << file.substr(0, 3000);
    EXPECT_NE(file.find("{\"d\":1,\"l\":1,\"t\":\"秘密\",\"h\":\"\",\"x\":\"\"}"), std::string::npos);
    EXPECT_EQ(file.find("Pictures"), std::string::npos);
}

TEST_F(BookTest, WebBookRunsOnlyItsOwnScriptAndCarriesPicturesInside) {
    fill();
    const fs::path out = dir_ / "book.html";
    const Result r = writeWebBook(*lib_, nullptr, options(), out.string());
    ASSERT_TRUE(r.ok) << r.error;
    const std::string file = fileBytes(out);
    const auto digest = sha256(webBookScript());
    const std::string policy = webBookPolicy();
    // The policy blocks everything except inline styles, data: images and the one script whose
    // SHA-256, in base64, matches webBookScript. A script injected from a page would therefore not
    // run.
    EXPECT_NE(policy.find("default-src 'none'; img-src data:; style-src 'unsafe-inline'; script-src 'sha256-" +
                          base64(std::string_view(reinterpret_cast<const char*>(digest.data()), 32)) + "'"),
              std::string::npos);
    EXPECT_NE(file.find("<meta http-equiv=\"Content-Security-Policy\" content=\"" + policy + "\">"), std::string::npos);
    EXPECT_NE(file.find("<script>" + std::string(webBookScript()) + "</script>"), std::string::npos);
    // Every script element is a data block of ours or our script: one per page, the
    // labels and the code.
    size_t scripts = 0;
    // Counting closing tags: each page's data block, the labels and the code add one apiece,
    // giving pages + 2.
    for (size_t at = file.find("</script"); at != std::string::npos; at = file.find("</script", at + 1)) ++scripts;
    EXPECT_EQ(scripts, size_t(r.pages) + 2);
    EXPECT_EQ(file.find("alert"), std::string::npos);
    EXPECT_EQ(file.find("x.invalid"), std::string::npos);
    // The picture is inlined as a base64 data URL inside a JSON string, hence the escaped quotes.
    EXPECT_NE(file.find("src=\\\"data:image/png;base64," + base64(kPng) + "\\\""), std::string::npos);
}

TEST(WebBookJson, StringsCannotCloseTheirBlock) {
    const struct {
        std::string in;
        const char* out;
    } cases[] = {
        {"</script><!--", "\\u003c/script\\u003e\\u003c!--"},
        {"a\"b\\c\n\r\t&", "a\\\"b\\\\c\\n\\r\\t\\u0026"},
        {std::string("\x01\x00", 2), "\\u0001\\u0000"},
        {"\xe2\x80\xa8\xe2\x80\xa9中", "\\u2028\\u2029中"},
        {"\xff", "\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        std::string out;
        appendJsonString(out, c.in);
        EXPECT_EQ(out, c.out);
    }
}

// The files of a folder but `keep`: what a failed run left behind.
std::vector<std::string> leftovers(const fs::path& dir, const std::string& keep) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename() != keep && e.path().filename() != "lib.ovk") out.push_back(e.path().filename());
    return out;
}

TEST_F(BookTest, FailuresSayWhyAndLeaveNothingHalfWritten) {
    fill();
    // The Empty branch has no text of its own, its first child has an empty article, and its
    // second is locked, so it has nothing to publish.
    TitleNode* empty = add(nullptr, "Empty", "");
    add(empty, "Only locked", "");  // has nothing either
    addLocked(empty, "Locked", "text");
    using Writer = Result (*)(TOvkObject&, const TitleNode*, const Options&, const std::string&,
                              const std::function<void(int, int)>&, const std::function<void()>&);
    for (Writer write : {Writer(writeEpub), Writer(writeWebBook)}) {
        const fs::path out = dir_ / "out";
        writeBytes(out, "before");
        // Publishing nothing must fail with the empty flag set and leave the existing file's bytes
        // untouched.
        Result r = write(*lib_, empty, options(), out.string(), {}, {});
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.empty);
        EXPECT_EQ(fileBytes(out), "before");

        writeBytes(dir_ / "plain", "x");
        const fs::path inside = dir_ / "plain" / "book";
        // The target lies below a plain file, so it cannot be created; the error must name the
        // full path.
        r = write(*lib_, nullptr, options(), inside.string(), {}, {});
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.empty);
        EXPECT_NE(r.error.find(inside.string()), std::string::npos) << r.error;

        fs::create_directory(dir_ / "folder");
        // A target that is a folder must fail, and the folder must survive.
        r = write(*lib_, nullptr, options(), (dir_ / "folder").string(), {}, {});
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("folder"), std::string::npos) << r.error;
        EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
        fs::remove(dir_ / "folder");
        fs::remove(dir_ / "plain");
        // After removing the test's own folder and file, nothing else may remain; any temporary
        // file a failed run left would show up here.
        EXPECT_EQ(leftovers(dir_, "out"), std::vector<std::string>());
    }
}

}  // namespace
}  // namespace ovk::book

// Articles as Markdown and back, and libraries as folders of Markdown notes and back.
#include "tests/transfer/transfer_fixture.h"

#include "rtf/rtf_reader.h"
#include "rtf/rtf_text.h"
#include "rtf/rtf_writer.h"
#include "transfer/markdown_folder.h"
#include "transfer/markdown_text.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ovk {
namespace {

namespace fs = std::filesystem;
using testing::g;
using testing::TransferFixture;
using testing::writeFile;

// A 1x1 PNG.
const std::string kPng(
    "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00"
    "\x00\x01\x08\x02\x00\x00\x00\x90\x77\x53\xDE\x00\x00\x00\x0C\x49\x44\x41\x54\x78\x9C\x63"
    "\xF8\xCF\xC0\x00\x00\x03\x01\x01\x00\xC9\xFE\x92\xEF\x00\x00\x00\x00\x49\x45\x4E\x44\xAE"
    "\x42\x60\x82",
    69);

// What Markdown holds of a document, one line per paragraph: the bullet depth, the
// marks of each run (b i s u, code, heading size, link) and the text, tabs and breaks.
std::string marks(const rtf::Document& doc) {
    std::string out;
    for (const rtf::Paragraph& p : doc.paragraphs) {
        // The bullet depth printed is the left indent divided by kListIndent, the same step that
        // para() uses to set it.
        if (p.format.bullet) out += "- " + std::to_string(p.format.leftIndent / markdown::kListIndent) + " ";
        for (const rtf::Inline& i : p.inlines) {
            switch (i.kind) {
            case rtf::InlineKind::Tab: out += "<TAB>"; break;
            case rtf::InlineKind::LineBreak: out += "<BR>"; break;
            case rtf::InlineKind::Picture:
            case rtf::InlineKind::Object: out += "<PICTURE>"; break;
            case rtf::InlineKind::Text: {
                const rtf::CharFormat& f = i.format;
                // The letters appear in a fixed order: b, i, s, u, then c for the code font. A
                // size appears only when it differs from the 24 half-points that fmt() uses by
                // default, and a link follows "@".
                std::string m = std::string(f.bold ? "b" : "") + (f.italic ? "i" : "") +
                                (f.strikeOut ? "s" : "") + (f.underline ? "u" : "") +
                                (f.fontName == markdown::kCodeFont ? "c" : "") +
                                (f.sizeHalfPoints != 24 ? std::to_string(f.sizeHalfPoints) : "") +
                                (f.link.empty() ? "" : "@" + f.link);
                // A run with no marks shows as bare text, so plain text compares directly against
                // expected strings.
                out += m.empty() ? i.text : "{" + m + ":" + i.text + "}";
                break;
            }
            }
        }
        out += "\n";
    }
    return out;
}

rtf::Inline run(std::string text, rtf::CharFormat f = {}) {
    rtf::Inline i;
    i.format = std::move(f);
    i.text = std::move(text);
    return i;
}

rtf::Inline piece(rtf::InlineKind kind) {
    rtf::Inline i;
    i.kind = kind;
    return i;
}

// With the defaults (no link, 24 half-points, no code font), marks() prints nothing extra for the
// run.
rtf::CharFormat fmt(bool b, bool i, bool s, bool u, std::string link = {}, int size = 24,
                    bool code = false) {
    rtf::CharFormat f;
    f.bold = b;
    f.italic = i;
    f.strikeOut = s;
    f.underline = u;
    f.link = std::move(link);
    f.sizeHalfPoints = size;
    if (code) f.fontName = std::string(markdown::kCodeFont);
    return f;
}

// Only bullet paragraphs get a left indent, one kListIndent step per level of depth.
rtf::Paragraph para(std::vector<rtf::Inline> inlines, bool bullet = false, int depth = 0) {
    rtf::Paragraph p;
    p.inlines = std::move(inlines);
    p.format.bullet = bullet;
    p.format.leftIndent = bullet ? depth * markdown::kListIndent : 0;
    return p;
}

// Any picture or attachment reference reported while reading fails the test, for input expected to
// have none.
rtf::Document noReferences(std::string_view md) {
    return markdown::toDocument(md, [](const std::string& target, bool) {
        ADD_FAILURE() << "unexpected reference " << target;
    });
}

// The document goes to Markdown and back, and the round trip must keep every mark, both empty
// paragraphs, the code paragraphs and text full of Markdown characters. The checks that follow
// show the output is idiomatic. The nested item's trailing space is written as "&#32;" so it
// survives. The code paragraphs become one fenced block with their backticks left as they are. A
// relative link containing a space is wrapped in angle brackets.
TEST(MarkdownText, WhatMarkdownHoldsGoesBothWays) {
    rtf::Document doc;
    doc.paragraphs = {
        para({run("Heading one", fmt(true, false, false, false, {}, markdown::kHeadingSizes[0]))}),
        para({run("plain "), run("bold", fmt(true, 0, 0, 0)), run(" + "),
              run("both", fmt(true, true, 0, 0)), run(" and "), run("italic", fmt(0, true, 0, 0)),
              run(", "), run("struck", fmt(0, 0, true, 0)), run(" "),
              run("under", fmt(0, 0, 0, true)), run(".")}),
        para({}),
        para({}),
        para({run("link ", fmt(0, 0, 0, 0, "https://example.org/a_(b)?x=1&y=2")),
              run("bold link", fmt(true, 0, 0, 0, "https://example.org/a_(b)?x=1&y=2")),
              run(" then "), run("相对", fmt(0, 0, 0, 0, "notes/其他 笔记.md"))}),
        para({run("item one")}, true, 0),
        para({run("nested ")}, true, 1),
        para({run("item two")}, true, 0),
        para({run("Marks *_[x]<y>&z~|\\` kept, # not a heading")}),
        para({run("- not a list; 1. not numbered; > no quote; + ; ===")}),
        para({run("1. one"), piece(rtf::InlineKind::LineBreak), run("# two"),
              piece(rtf::InlineKind::Tab), run("tabbed")}),
        para({run("   leading and trailing spaces  ")}),
        para({run("int main() {", fmt(0, 0, 0, 0, {}, 24, true))}),
        para({run("    return `0`;", fmt(0, 0, 0, 0, {}, 24, true))}),
        para({run("}", fmt(0, 0, 0, 0, {}, 24, true))}),
        para({run("inline "), run("x = `y`", fmt(0, 0, 0, 0, {}, 24, true)), run(" code")}),
        para({run("中文段落，"), run("加粗", fmt(true, 0, 0, 0)), run("与"),
              run("斜体", fmt(0, true, 0, 0)), run("。")}),
        para({run("Sub heading", fmt(true, 0, 0, 0, {}, markdown::kHeadingSizes[2]))}),
    };
    const std::string md = markdown::fromDocument(doc, {});
    SCOPED_TRACE(md);
    EXPECT_EQ(marks(noReferences(md)), marks(doc));
    // Written as people write Markdown, not as escapes everywhere.
    EXPECT_NE(md.find("# Heading one\n"), std::string::npos);
    EXPECT_NE(md.find("**bold** + ***both***"), std::string::npos);
    EXPECT_NE(md.find("~~struck~~"), std::string::npos);
    EXPECT_NE(md.find("- item one\n  - nested&#32;\n- item two"), std::string::npos);
    EXPECT_NE(md.find("```\nint main() {\n    return `0`;\n}\n```"), std::string::npos);
    EXPECT_NE(md.find("[相对](<notes/其他 笔记.md>)"), std::string::npos);
}

// Blank lines, leading spaces, tabs and characters that look like Markdown all come back as the
// same text with CRLF line ends.
TEST(MarkdownText, PlainTextKeepsEveryLine) {
    const std::string text = "first line\r\n\r\n  indented *not bold*\r\n\ttab\r\n#1 <tag> & more\r\n";
    const std::string md = markdown::fromPlainText(text);
    SCOPED_TRACE(md);
    std::string back = rtf::plainText(noReferences(md));
    EXPECT_EQ(back, "first line\r\n\r\n  indented *not bold*\r\n\ttab\r\n#1 <tag> & more\r\n");
}

// A soft break becomes a space between Latin words but nothing between Chinese characters. Ordered
// and task lists stay as literal text, the task items as bullets. A level-2 heading is bold at
// size 32, while a level-4 heading is bold at the default size. A table header row is bold, and
// its cells are separated by tabs. A rule becomes 40 dashes. Quote markers are dropped. An HTML
// block keeps only its text, without marks. A wiki link shows its alias. Empty input gives one
// empty paragraph.
TEST(MarkdownText, ReadsMarkdownAsPeopleWriteIt) {
    const struct {
        const char* name;
        const char* markdown;
        const char* marks;
    } cases[] = {
        {"soft breaks", "one\ntwo\n中文\n断行", "one two 中文断行\n"},
        {"ordered list", "3. c\n4. d\n", "3. c\n4. d\n"},
        {"task list", "- [ ] todo\n- [x] done\n", "- 0 [ ] todo\n- 0 [x] done\n"},
        {"entities and html", "a&amp;b &copy; x<br>y <u>u</u> <b>B</b>", "a&b © x<BR>y {u:u} {b:B}\n"},
        {"headings", "## Two\n#### Four", "{b32:Two}\n{b:Four}\n"},
        {"table", "| a | b |\n|---|---|\n| 1 | 2 |\n", "{b:a}<TAB>{b:b}\n1<TAB>2\n"},
        {"rule", "x\n\n---\n\ny", "x\n----------------------------------------\ny\n"},
        {"quote", "> quoted", "quoted\n"},
        {"html block", "<div>\n<p>in <b>html</b></p>\n</div>\n", "in html\n"},
        {"wiki link", "see [[Other note|the other]]", "see the other\n"},
        {"empty", "", "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(marks(noReferences(c.markdown)), c.marks);
    }
}

// Image targets are reported through the callback without percent-decoding. A wiki embed is
// reported by name. Every item after the attachments comment is also reported. None of these leave
// text behind, and an ordinary link stays a link.
TEST(MarkdownText, PicturesAndAttachmentsAreReferencesNotText) {
    std::vector<std::string> seen;
    const rtf::Document doc = markdown::toDocument(
        "before ![alt text](images/a%20b.png \"title\") after ![[c.png]]\n\n"
        "[a link](other.md)\n\n<!-- attachments -->\n\n- ![p](assets/n/p.png)\n- [doc.pdf](assets/n/doc.pdf)\n",
        [&](const std::string& target, bool byName) {
            seen.push_back(target + (byName ? " by name" : ""));
        });
    EXPECT_EQ(seen, (std::vector<std::string>{"images/a%20b.png", "c.png by name",
                                              "assets/n/p.png", "assets/n/doc.pdf"}));
    EXPECT_EQ(marks(doc), "before  after \n{@other.md:a link}\n");
}

// Writing and then reading the header keeps the title, quotes, markup and control character
// included, along with order, icon and the plain-text flag. The text is left just after the
// closing fence, which is why the rest starts with "\n".
TEST(FrontMatter, ReadsWhatItKnowsAndLeavesTheRest) {
    const NoteHeader h{"a \"quoted\" <b> & \x01 标题", 7, 1, true, false};
    const std::string written = writeFrontMatter(h) + "body\n";
    std::string_view text = written;
    const NoteHeader back = readFrontMatter(text);
    EXPECT_EQ(back.title, h.title);
    EXPECT_EQ(back.order, 7);
    EXPECT_EQ(back.icon, 1);
    EXPECT_TRUE(back.plainText);
    EXPECT_EQ(text, "\nbody\n");

    const struct {
        const char* text;
        const char* title;
        const char* rest;
    } cases[] = {
        {"---\ntitle: Plain words # comment\ntags: [a, b]\ndate: 2024-01-01\n---\nx", "Plain words", "x"},
        {"\xEF\xBB\xBF---\ntitle: 'it''s'\n...\nx", "it's", "x"},
        {"---\ntitle: \"\\u4E2D\\x41\"\n---\n", "中A", ""},
        {"---\ntitle: never closed\nx", "", "---\ntitle: never closed\nx"},
        {"--- not front matter\n---\n", "", "--- not front matter\n---\n"},
        {"no front matter", "", "no front matter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string_view t = c.text;
        EXPECT_EQ(readFrontMatter(t).title, c.title);
        EXPECT_EQ(t, c.rest);
    }
}

// The files below `root`, relative, folders with a trailing "/", sorted.
std::vector<std::string> files(const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        out.push_back(e.path().lexically_relative(root).string() + (e.is_directory() ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

class MarkdownFolderTest : public TransferFixture {
protected:
    // The attachment goes into the list of the title just selected.
    void attach(TitleNode* node, std::string content, const std::string& name) {
        ops_.select(node);
        lib().AddAttachment(content, g(name), 2);
        lib().SetAttachmentsDirty(true);
        ops_.select(nullptr);
    }
    // Each attachment is listed as its name and the byte count of its content, so equal lists show
    // equal contents by size.
    std::vector<std::string> attachments(const TitleNode* node) {
        lib().ReadRecord(node->recordOffset());
        std::vector<std::string> out;
        if (lib().Current.AttachmentTableOffset == 0) return out;
        std::vector<AttachmentEntry> entries;
        lib().ReadAttachmentEntries(lib().Current.AttachmentTableOffset, entries);
        for (const AttachmentEntry& a : entries)
            out.push_back(gbkToUtf8(a.Name) + "=" +
                          std::to_string(lib().ReadAttachmentContent(a.BlobOffset, a.EntryKey).size()));
        return out;
    }
    // The tree below `parent` as indented lines: title, kind, icon, article's marks
    // (RTF) or text (plain) and attachments.
    std::string describe(const TitleNode* parent, int depth = 0) {
        std::string out;
        for (const NodeLink& n : tree().childrenOf(parent)) {
            const std::string text = article(n.get());
            const bool rtf = kind(n.get()) == KindRtf;
            out += std::string(size_t(depth) * 2, ' ') + gbkToUtf8(n->text) + " [" +
                   (rtf ? "rtf" : "plain") + " " + std::to_string(n->icon) + "] " +
                   (rtf ? marks(rtf::readRtf(text)) : gbkToUtf8(text) + "\n");
            for (const std::string& a : attachments(n.get())) out += "  @" + a + "\n";
            out += describe(n.get(), depth + 1);
        }
        return out;
    }
    // A fresh library at `name` in the test's folder, `folder` imported into it.
    std::string importInto(const std::string& name, const fs::path& folder) {
        open_.save();
        open_.close();
        path_ = (dir_ / name).string();
        open_.create(path_, "", "");
        Importer im = importer();
        im.importMarkdownFolder(folder.string(), nullptr, 0);
        // Google Test evaluates the streamed message only when the check fails, so failures()[0]
        // is read only when the list is not empty.
        EXPECT_TRUE(im.failures().empty()) << im.failures()[0].path << ": " << im.failures()[0].reason;
        lib().SetStructureDirty(true);
        reopen();
        return describe(nullptr);
    }
};

// The export shows several naming rules. Quotes, slashes and angle brackets in titles become '_'.
// A repeated sibling name gets " (2)", and a 250-character title is kept whole. A note with
// children also gets a folder of the same name. Attachments go under "assets/<note>/" beside the
// note, and an inline picture is saved there as picture-1.png.
TEST_F(MarkdownFolderTest, LibraryGoesToNotesAndBack) {
    rtf::Document rich;
    rich.paragraphs = {para({run("Title", fmt(true, 0, 0, 0, {}, markdown::kHeadingSizes[1]))}),
                       para({run("some "), run("bold", fmt(true, 0, 0, 0)), run(" text")}),
                       para({run("a point")}, true)};
    rtf::Inline picture = piece(rtf::InlineKind::Picture);
    picture.picture.data = kPng;
    rich.paragraphs.push_back(para({run("picture: "), picture}));
    TitleNode* top = addStored(nullptr, "笔记 \"一\"", rtf::writeRtf(rich), KindRtf, IconFolder);
    TitleNode* child = addStored(top, "a/b <c> & d", g("plain\r\n\r\n  text *as is*"));
    attach(child, kPng, "照片.png");
    attach(child, "%PDF-1.4", "paper (1).pdf");
    addStored(child, "grandchild", "");
    addStored(top, "a/b <c> & d", "same name");
    addStored(top, std::string(250, 'x'), "long");
    addStored(nullptr, "second", "");
    const std::string before = describe(nullptr);

    const fs::path out = dir_ / "notes";
    fs::create_directories(out);
    ExportReport report;
    exportMarkdown(lib(), nullptr, out.string(), report);
    EXPECT_TRUE(report.failures.empty()) << report.failures[0].path << ": " << report.failures[0].reason;
    EXPECT_EQ(files(out), (std::vector<std::string>{
                              "assets/",
                              "assets/笔记 _一_/",
                              "assets/笔记 _一_/picture-1.png",
                              "second.md",
                              "笔记 _一_.md",
                              "笔记 _一_/",
                              "笔记 _一_/a_b _c_ & d (2).md",
                              "笔记 _一_/a_b _c_ & d.md",
                              "笔记 _一_/a_b _c_ & d/",
                              "笔记 _一_/a_b _c_ & d/grandchild.md",
                              "笔记 _一_/assets/",
                              "笔记 _一_/assets/a_b _c_ & d/",
                              "笔记 _一_/assets/a_b _c_ & d/paper (1).pdf",
                              "笔记 _一_/assets/a_b _c_ & d/照片.png",
                              "笔记 _一_/" + std::string(250, 'x') + ".md",
                          }));
    // The attachment is written byte for byte.
    EXPECT_EQ(fileBytes(out / "笔记 _一_/assets/a_b _c_ & d/照片.png"), kPng);

    // The inline picture comes back as an attachment; all else as it was.
    std::string expected = before;
    const std::string pictureLine = "picture: <PICTURE>\n";
    // The picture in the article comes back as an attachment of the same 69 bytes, and its place
    // in the paragraph is left empty.
    expected.replace(expected.find(pictureLine), pictureLine.size(),
                     "picture: \n  @picture-1.png=69\n");
    EXPECT_EQ(importInto("back.ovk", out), expected);
}

// A picture whose data does not decode is a failure named by the picture's file name, and the rest
// of the note is still written. Because a symlink already sits at t.md, the note is written as "t
// (2).md", and the file the symlink points to is left unchanged.
TEST_F(MarkdownFolderTest, BadInputGetsAClearAnswer) {
    rtf::Inline broken = piece(rtf::InlineKind::Picture);
    broken.picture.data = "not a picture";
    rtf::Document doc;
    doc.paragraphs = {para({run("x"), broken})};
    TitleNode* t = addStored(nullptr, "t", rtf::writeRtf(doc), KindRtf);
    addStored(nullptr, "empty", "");

    const fs::path out = dir_ / "out";
    const fs::path outside = dir_ / "outside.md";
    writeFile(outside, "untouched");
    fs::create_directories(out);
    fs::create_symlink(outside, out / "t.md");
    ExportReport report;
    exportMarkdown(lib(), t, out.string(), report);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_NE(report.failures[0].path.find("picture-1"), std::string::npos);
    EXPECT_EQ(report.failures[0].reason, "the picture does not decode");
    EXPECT_EQ(fileBytes(outside), "untouched");
    EXPECT_EQ(files(out), (std::vector<std::string>{"t (2).md", "t.md"}));

    // A branch without article or children is one note of its title alone.
    const fs::path one = dir_ / "one";
    fs::create_directories(one);
    ExportReport second;
    exportMarkdown(lib(), child(nullptr, 1), one.string(), second);
    EXPECT_TRUE(second.failures.empty());
    // A note with no article or children is only the front matter and a "&nbsp;" body.
    EXPECT_EQ(fileBytes(one / "empty.md"),
              "---\ntitle: \"empty\"\norder: 1\nicon: 2\nkind: text\n---\n\n&nbsp;\n");

    // A folder that is missing is named.
    Importer im = importer();
    // A missing folder gives one failure and no titles.
    im.importMarkdownFolder((dir_ / "missing").string(), nullptr, 0);
    ASSERT_EQ(im.failures().size(), 1u);
    EXPECT_EQ(im.titlesMade(), 0);
}

// The vault is written the way other note programs leave one. Front matter with unknown keys is
// ignored. Markdown files with the ".md" and ".markdown" extensions become notes. Images inside
// the vault are attached, and a wiki embed is found in another folder by name. Paths outside the
// vault, absolute paths, web addresses and a symlink leading outside are dropped without being
// attached. readme.txt is skipped, and a folder without notes makes no title. A folder that does
// hold notes becomes a plain title with icon 1 and an empty article.
TEST_F(MarkdownFolderTest, NotesWrittenByHandAsOtherProgramsKeepThem) {
    const fs::path in = dir_ / "vault";
    writeFile(in / "Welcome.md", "---\ntags: [start]\ncreated: 2024-01-01\n---\n# Welcome\n\n"
                                 "See ![](images/pic.png) and ![[wiki.png]].\n"
                                 "Outside: ![](../secret.png) ![](/etc/x.png) ![](http://x.org/a.png)\n"
                                 "Linked: ![](images/link.png)\n");
    writeFile(in / "images" / "pic.png", kPng);
    writeFile(in / "attachments" / "wiki.png", kPng);
    writeFile(dir_ / "secret.png", "secret");
    fs::create_symlink(dir_ / "secret.png", in / "images" / "link.png");
    writeFile(in / "Projects" / "Alpha.markdown", "Alpha *notes*");
    writeFile(in / "Projects" / "beta.md", "beta");
    writeFile(in / "Projects" / "readme.txt", "not a note");
    writeFile(in / "empty folder" / "x.txt", "no notes here");

    EXPECT_EQ(importInto("vault.ovk", in),
              "Projects [plain 1] \n"
              "  Alpha [rtf 2] Alpha {i:notes}\n"
              "  beta [rtf 2] beta\n"
              "Welcome [rtf 2] {b36:Welcome}\n"
              "See  and . Outside:    Linked: \n"
              "  @pic.png=69\n"
              "  @wiki.png=69\n");
}

}  // namespace
}  // namespace ovk

// File, folder and library import through the open library, checked in the saved file.
#include "tests/transfer/transfer_fixture.h"

#include "store/ovk_object.h"
#include "store/validation.h"
#include "tests/store/store_fixture.h"
#include "transfer/import.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace ovk {
namespace {

namespace fs = std::filesystem;
using testing::BufferEditor;
using testing::g;
using testing::TransferFixture;
using testing::writeFile;

// Each row is a file name, an import-as-text list and the expected rule. Together the rows show
// the following. The extension is compared without regard to case. Only the last extension counts,
// so "archive.tar.txt" is text. A name with no extension, or one ending in a dot, gives None.
// Entries of the import-as-text list must match whole: neither ".p" nor ".pp" matches ".c;.cpp".
TEST(ImportRule, ExtensionTable) {
    const struct {
        const char* name;
        const char* importAsText;
        ImportRule rule;
    } rows[] = {
        {"a.txt", "", ImportRule::Text},
        {"Notes.TXT", "", ImportRule::Text},
        {"a.rtf", "", ImportRule::Rtf},
        {"a.htm", "", ImportRule::Html},
        {"a.HTML", "", ImportRule::Html},
        {"a.htm", ".htm", ImportRule::Html},  // the HTML rule comes first
        {"a.gif", "", ImportRule::AttachmentOnly},
        {"a.jpeg", "", ImportRule::AttachmentOnly},
        {"a.doc", "", ImportRule::AttachmentOnly},
        {"a.mht", "", ImportRule::AttachmentOnly},
        {"a.PNG", "", ImportRule::AttachmentOnly},
        {"a.webp", "", ImportRule::AttachmentOnly},
        {"a.svg", "", ImportRule::AttachmentOnly},
        {"x.bmp", ".c;.cpp;.bas;.gb;.ini", ImportRule::AttachmentOnly},
        {"server.log", ".log", ImportRule::Text},
        {"server.log", "", ImportRule::Text},
        {"data.csv", "", ImportRule::Text},
        {"data.JSON", "", ImportRule::Text},
        {"feed.xml", "", ImportRule::Text},
        {"a.xyz", "", ImportRule::None},
        {"x.c", ".c;.cpp", ImportRule::Text},
        {"x.p", ".c;.cpp", ImportRule::None},  // no partial entry matches
        {"x.pp", ".c;.cpp", ImportRule::None},
        {"Readme", "", ImportRule::None},
        {"Readme.", "", ImportRule::None},
        {"a.OVK", "", ImportRule::Library},
        {"archive.tar.txt", "", ImportRule::Text},
    };
    // SCOPED_TRACE puts the name and list into any failure message, so a failing row can be found
    // among the others.
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.name) + " / " + r.importAsText);
        EXPECT_EQ(importRule(r.name, r.importAsText), r.rule);
    }
}

// Only one trailing separator is dropped. "a//" therefore keeps a final empty component and yields
// "", and "/" yields "" as well.
TEST(LastPathComponent, DropsOneTrailingSeparator) {
    const std::pair<std::string, std::string> rows[] = {
        {"/home/u/notes/", "notes"}, {"/home/u/notes", "notes"}, {"notes", "notes"},
        {"/", ""},                   {"a//", ""},                {"/中文/", "中文"},
    };
    for (const auto& [in, out] : rows)
        EXPECT_EQ(LastPathComponent(in), out) << in;
}

using ImportTest = TransferFixture;

// Every subfolder, including the empty s3, becomes a title ahead of the files. Within each group,
// the one found last ends up first. Readme (no extension), x.zip (no rule) and a.ovk are reported
// as skipped, in path order. This shows that a library file inside a folder is not imported.
TEST_F(ImportTest, FolderGivesSubfoldersFirstThenFilesLastFoundFirst) {
    const fs::path src = dir_ / "笔记";
    writeFile(src / "a.txt", "alpha");
    writeFile(src / "b.txt", "beta");
    writeFile(src / "c.txt", "gamma");
    writeFile(src / "Readme", "no extension");
    writeFile(src / "x.zip", "PK");
    writeFile(src / "a.ovk", "not imported from a folder");
    writeFile(src / "s1" / "d.txt", "delta");
    writeFile(src / "s2" / "e.txt", "epsilon");
    fs::create_directories(src / "s3");

    Importer im = importer();
    TitleNode* folder = im.importFolderTitle(src.string(), nullptr, 1);
    ASSERT_NE(folder, nullptr);
    // After the import, the new folder title is the selection.
    EXPECT_EQ(open_.selected(), folder);
    EXPECT_TRUE(im.failures().empty());
    EXPECT_EQ(im.skipped(), (std::vector<std::string>{(src / "Readme").string(),
                                                      (src / "a.ovk").string(),
                                                      (src / "x.zip").string()}));
    // Reopening makes the checks below read the saved file rather than the tree held in memory.
    reopen();

    ASSERT_EQ(titles(), (std::vector<std::string>{"笔记"}));
    TitleNode* top = child(nullptr, 0);
    EXPECT_EQ(top->icon, IconFolder);
    // Reading the reversed order, index 1 is s2, index 0 is the empty s3 and index 3 is c.
    EXPECT_EQ(titles(top), (std::vector<std::string>{"s3", "s2", "s1", "c", "b", "a"}));
    EXPECT_EQ(article(child(top, 3)), "gamma");
    EXPECT_EQ(kind(child(top, 3)), KindPlain);
    // A plain-text file gets the text icon, while the folder title above gets the folder icon.
    EXPECT_EQ(child(top, 3)->icon, IconText);
    EXPECT_EQ(titles(child(top, 1)), (std::vector<std::string>{"e"}));
    EXPECT_EQ(article(child(child(top, 1), 0)), "epsilon");
    EXPECT_TRUE(titles(child(top, 0)).empty());
    // The title made for a folder has an empty article.
    EXPECT_EQ(article(top), "");
}

// A last argument of 1 nests each file under the one imported before it, starting under the
// selected anchor. A last argument of 0 puts them side by side next to the selection, with the
// last file first.
TEST_F(ImportTest, ChosenFilesAsSiblingsOrAsAChain) {
    for (const char* n : {"one", "two", "three"})
        writeFile(dir_ / "in" / (std::string(n) + ".txt"), n);
    const std::vector<std::string> files = {(dir_ / "in/one.txt").string(),
                                            (dir_ / "in/two.txt").string(),
                                            (dir_ / "in/three.txt").string()};
    TitleNode* anchor = addStored(nullptr, "anchor", "x");
    ops_.select(anchor);
    // The whole chain goes under the anchor, which was selected just before.
    importer().importFiles(files, 1);
    reopen();
    // Each a child of the one before it.
    TitleNode* a = child(nullptr, 0);
    ASSERT_EQ(titles(a), (std::vector<std::string>{"one"}));
    ASSERT_EQ(titles(child(a, 0)), (std::vector<std::string>{"two"}));
    ASSERT_EQ(titles(child(child(a, 0), 0)), (std::vector<std::string>{"three"}));
    EXPECT_EQ(article(child(child(child(a, 0), 0), 0)), "three");

    // After the reopen, the anchor is selected again, so the sibling import below lands at the top
    // level ahead of it.
    ops_.select(child(nullptr, 0));
    importer().importFiles(files, 0);
    reopen();
    EXPECT_EQ(titles(), (std::vector<std::string>{"three", "two", "one", "anchor"}));
}

// Each action value is tried on the same page. Action 0 stores the page as text with no
// attachment. Action 1 stores it only as an attachment and leaves the article empty. Action 2 does
// both.
TEST_F(ImportTest, WebPageByHtmlImportAction) {
    writeFile(dir_ / "page.html",
              "<html><head><meta charset=\"utf-8\"></head><body><p>你好 <a href=\"http://x.org/\">x</a></p></body></html>");
    const struct {
        int action;
        bool text;
        int attachments;
    } rows[] = {{0, true, 0}, {1, false, 1}, {2, true, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.action);
        ImportOptions options;
        options.HtmlImportAction = r.action;
        Importer im = importer(options);
        ASSERT_TRUE(im.ImportFile((dir_ / "page.html").string(), nullptr, 0));
        // The attachment list held by the library after the import shows whether the page was also
        // attached.
        EXPECT_EQ(int(lib().Attachments.size()), r.attachments);
        ops_.select(nullptr);
        // Titles are imported at the top level with the newest first, so index 0 is the one this
        // iteration made.
        TitleNode* node = child(nullptr, 0);
        EXPECT_EQ(gbkToUtf8(node->text), "page");
        const std::string text = gbkToUtf8(article(node));
        if (r.text) {
            // The check for the link target shows that the href survives into the text, not just
            // the link's visible words.
            EXPECT_NE(text.find("你好"), std::string::npos) << text;
            EXPECT_NE(text.find("http://x.org/"), std::string::npos) << text;
        } else {
            EXPECT_EQ(text, "");
        }
        lib().ReadRecord(node->recordOffset());
        // A record has a nonzero attachment table offset exactly when it has attachments.
        EXPECT_EQ(lib().Current.AttachmentTableOffset != 0, r.attachments > 0);
        if (r.attachments) {
            lib().LoadAttachmentList(lib().Current.AttachmentTableOffset);
            EXPECT_EQ(lib().Attachments.at(0).Name, "page.html");
        }
    }
}

// One file is imported for each rule. The ".log" file is text even though the import-as-text list
// names only ".c", because the built-in table already covers it. ImportFile returns false for the
// two names with no rule, and they go to the skipped list instead of failures.
TEST_F(ImportTest, FilesOfEveryRule) {
    writeFile(dir_ / "Notes.TXT", "line1\nline2");
    writeFile(dir_ / "doc.rtf", "{\\rtf1\\ansi hello}");
    writeFile(dir_ / "server.log", "log line");
    writeFile(dir_ / "pic.gif", "GIF89a");
    writeFile(dir_ / "x.bmp", "BM");
    writeFile(dir_ / "Readme", "no extension");
    writeFile(dir_ / "a.xyz", "unknown");
    ImportOptions options;
    options.ImportAsText = ".c";
    Importer im = importer(options);
    for (const char* f : {"Notes.TXT", "doc.rtf", "server.log", "pic.gif", "x.bmp"})
        EXPECT_TRUE(im.ImportFile((dir_ / f).string(), open_.selected(), 0)) << f;
    for (const char* f : {"Readme", "a.xyz"})
        EXPECT_FALSE(im.ImportFile((dir_ / f).string(), open_.selected(), 0)) << f;
    EXPECT_EQ(im.titlesMade(), 5);
    EXPECT_EQ(im.skipped(), (std::vector<std::string>{(dir_ / "Readme").string(),
                                                      (dir_ / "a.xyz").string()}));
    EXPECT_TRUE(im.failures().empty());
    reopen();
    ASSERT_EQ(titles(), (std::vector<std::string>{"x", "pic", "server", "doc", "Notes"}));
    // Bare "\n" line ends in a text file are stored as "\r\n".
    EXPECT_EQ(article(child(nullptr, 4)), "line1\r\nline2");
    EXPECT_EQ(kind(child(nullptr, 3)), KindRtf);
    EXPECT_EQ(article(child(nullptr, 3)), "{\\rtf1\\ansi hello}");
    EXPECT_EQ(article(child(nullptr, 2)), "log line");
    // Indices 0 and 1 are x.bmp and pic.gif. Both are attachment-only, so each has an empty
    // article and an attachment table.
    for (int i : {0, 1}) {
        EXPECT_EQ(article(child(nullptr, i)), "");
        EXPECT_NE(lib().Current.AttachmentTableOffset, 0);
    }
}

// A symlink to a file that does not exist cannot be read. It is recorded as the only failure,
// under its own path, and the files on either side are still imported.
TEST_F(ImportTest, UnreadableFileIsCountedAndTheRestGoesOn) {
    writeFile(dir_ / "in" / "a.txt", "a");
    writeFile(dir_ / "in" / "b.txt", "b");
    fs::create_symlink(dir_ / "nowhere.txt", dir_ / "in" / "broken.txt");
    Importer im = importer();
    im.importFiles({(dir_ / "in/a.txt").string(), (dir_ / "in/broken.txt").string(),
                    (dir_ / "in/b.txt").string()},
                   0);
    ASSERT_EQ(im.failures().size(), 1u);
    EXPECT_EQ(im.failures()[0].path, (dir_ / "in/broken.txt").string());
    reopen();
    EXPECT_EQ(titles(), (std::vector<std::string>{"b", "a"}));
}

// The library's contents, checked by a reader of its own.
bool libraryIsSound(const std::string& path) {
    // A separately opened reader validates the library, and an empty list of problems means the
    // library passes.
    auto check = TOvkObject::OpenLibrary(path, false);
    return ValidateLibrary(*check).empty();
}

// A file larger than a title may hold is named before it is read, and the rest of the
// import goes on: an article, an attachment, and one beyond what a library can hold at
// all (a sparse file: nothing of it is on disk).
TEST_F(ImportTest, TooLargeFilesAreNamedAndTheRestIsImported) {
    // MaxFileSize is set to 1000 bytes below. The two 2000-byte files exceed that limit, huge.jpg
    // exceeds kMaxLibrarySize itself, and a.txt and d.gif fit.
    writeFile(dir_ / "in" / "a.txt", "small");
    writeFile(dir_ / "in" / "big.txt", std::string(2000, 'x'));
    writeFile(dir_ / "in" / "big.gif", std::string(2000, 'g'));
    writeFile(dir_ / "in" / "d.gif", "GIF89a");
    writeFile(dir_ / "in" / "huge.jpg", "");
    fs::resize_file(dir_ / "in" / "huge.jpg", uint64_t(kMaxLibrarySize) + 1);
    ImportOptions options;
    options.MaxFileSize = 1000;
    Importer im = importer(options);
    im.importDropped({(dir_ / "in").string()}, nullptr, 0);
    std::vector<std::string> named;
    for (const TransferFailure& f : im.failures()) {
        named.push_back(fs::path(f.path).filename().string());
        // Each reason is the file's name followed by the same fixed message.
        EXPECT_EQ(f.reason, named.back() + " 太大，书库放不下");
    }
    // The three too-large files are reported in name order.
    EXPECT_EQ(named, (std::vector<std::string>{"big.gif", "big.txt", "huge.jpg"}));
    EXPECT_EQ(im.titlesMade(), 3);  // the folder, a and d
    reopen();
    ASSERT_EQ(titles(), (std::vector<std::string>{"in"}));
    // Inside the folder, the last file found comes first, as with any folder import.
    EXPECT_EQ(titles(child(nullptr, 0)), (std::vector<std::string>{"d", "a"}));
    EXPECT_EQ(article(child(child(nullptr, 0), 1)), "small");
    EXPECT_TRUE(libraryIsSound(path_));
}

// A file that cannot be stored (here the file-size limit stands for a full disk) makes
// no title and is not counted; the files around it are imported.
TEST_F(ImportTest, FileThatCannotBeStoredMakesNoTitle) {
    // The noise is 200000 bytes, larger than the 50000 bytes of headroom allowed below. Each byte
    // is the top 8 bits of the next state of a linear congruential step.
    std::string noise(200000, '\0');
    uint32_t x = 12345;
    for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);
    // The first pass stores the oversized file as an article and the second as an attachment.
    for (const char* big : {"b.txt", "b.gif"}) {
        SCOPED_TRACE(big);
        writeFile(dir_ / big / "a.txt", "first");
        writeFile(dir_ / big / big, noise);
        writeFile(dir_ / big / "c.txt", "last");
        // Saving first makes LibrarySize match what is on disk, and the limit below is counted
        // from that size.
        open_.save();
        struct rlimit old {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // test process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // RLIMIT_FSIZE caps the size of any file this process writes. Here it leaves room for the
        // two small files but not for the noise.
        small.rlim_cur = rlim_t(lib().LibrarySize() + 50000);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        Importer im = importer();
        im.importFiles({(dir_ / big / "a.txt").string(), (dir_ / big / big).string(),
                        (dir_ / big / "c.txt").string()},
                       0);
        // The save also runs under the limit, so the oversized data cannot reach the file by that
        // path either.
        open_.save();
        ::setrlimit(RLIMIT_FSIZE, &old);
        // The old limit and handler are restored before the assertions below, so a failing check
        // does not leave the cap in place.
        std::signal(SIGXFSZ, oldHandler);
        ASSERT_EQ(im.failures().size(), 1u);
        EXPECT_EQ(im.failures()[0].path, (dir_ / big / big).string());
        // The file that failed is neither counted nor given a title.
        EXPECT_EQ(im.titlesMade(), 2);
        EXPECT_EQ(titles(), (std::vector<std::string>{"c", "a"}));
        EXPECT_TRUE(libraryIsSound(path_));
        // Closing and recreating the library gives the second pass an empty library.
        open_.close();
        open_.create(path_, "", "");
    }
}

// A newline in a file name becomes a space, so the title stays on one line.
TEST_F(ImportTest, FileNameBecomesOneCleanTitleLine) {
    writeFile(dir_ / "two\nlines.txt", "x");
    Importer im = importer();
    ASSERT_TRUE(im.ImportFile((dir_ / "two\nlines.txt").string(), nullptr, 0));
    reopen();
    EXPECT_EQ(titles(), (std::vector<std::string>{"two lines"}));
}

// With the anchor and 1, the dropped file and folder become children of the anchor, and the
// anchor's icon turns into a folder. The folder d ends up ahead of f, and its own file becomes d's
// child.
TEST_F(ImportTest, DroppedItemsAroundOneAnchor) {
    writeFile(dir_ / "drop" / "f.txt", "file");
    writeFile(dir_ / "drop" / "d" / "inner.txt", "inner");
    TitleNode* anchor = addStored(nullptr, "anchor", "x");
    ops_.select(anchor);
    importer().importDropped({(dir_ / "drop/f.txt").string(), (dir_ / "drop/d").string()},
                             anchor, 1);
    EXPECT_EQ(anchor->icon, IconFolder);
    reopen();
    TitleNode* a = child(nullptr, 0);
    EXPECT_EQ(a->icon, IconFolder);
    EXPECT_EQ(titles(a), (std::vector<std::string>{"d", "f"}));
    EXPECT_EQ(titles(child(a, 0)), (std::vector<std::string>{"inner"}));
}

// A library whose titles lie at depths 0, 1, 1, 2, 0, one with an attachment, one with a
// title password.
std::string makeSourceLibrary(const fs::path& dir, const std::string& password) {
    // The source is built record by record, with each article written after its record. The title
    // tree is a text in which each title is one line: a tab for each depth level, the title passed
    // through g, then CRLF. Each line is paired with its record offset and icon in the table.
    const std::string path = (dir / "source.ovk").string();
    auto src = TOvkObject::CreateLibrary(path, password, "author");
    std::string text;
    std::vector<NodeEntry> table;
    const struct {
        int depth;
        const char* title;
        const char* article;
        const char* titlePassword;
    } rows[] = {{0, "甲", "first", ""}, {1, "乙", "second", ""}, {1, "丙", "third", "pw"},
                {2, "丁", "fourth", ""}, {0, "戊", "fifth", ""}};
    for (const auto& r : rows) {
        // Resetting Current for each row keeps fields from an earlier row, such as a password,
        // from carrying over.
        src->Current = TitleRecord{};
        src->Current.RecordKind = KindPlain;
        src->Current.HasText = 1;
        setFieldText(src->Current.Password, r.titlePassword);
        setFieldText(src->Current.Author, "auth");
        if (r.depth == 2) {
            std::string content = "attached bytes";
            // The list is cleared so that the table written next holds only this title's
            // attachment.
            src->Attachments.clear();
            src->AddAttachment(content, "a.bin", 2);
            // The attachment table is written before AppendRecord, so the record stores its
            // offset.
            src->Current.AttachmentTableOffset = src->WriteAttachmentTable();
        }
        const int32_t at = src->AppendRecord(-1);
        std::string article = r.article;
        src->AppendArticleText(article, 2);
        table.push_back({at, r.depth == 0 ? IconFolder : IconText});
        text += std::string(size_t(r.depth), '\t') + g(r.title) + "\r\n";
    }
    // The tree is written first and the header last, after all records, articles and the tree are
    // in place.
    src->WriteTitleTree(text, table);
    src->WriteHeader();
    return path;
}

// ImportFile returns false for a library file and hands it to the host's library import, which the
// counter records once. The source's top-level titles are added after the existing one in their
// own order. Their subtrees, passwords, authors, attachments and articles are all kept.
TEST_F(ImportTest, LibraryKeepsItsTreeAfterTheTopLevel) {
    addStored(nullptr, "已有", "existing");
    const std::string source = makeSourceLibrary(dir_, "");
    Importer im = importer();
    EXPECT_FALSE(im.ImportFile(source, nullptr, 0));
    EXPECT_EQ(host_.libraryImports, 1);
    // After the import, the first top-level title is the selection.
    EXPECT_EQ(open_.selected(), child(nullptr, 0));
    reopen();
    ASSERT_EQ(titles(), (std::vector<std::string>{"已有", "甲", "戊"}));
    TitleNode* first = child(nullptr, 1);
    EXPECT_EQ(first->icon, IconFolder);
    ASSERT_EQ(titles(first), (std::vector<std::string>{"乙", "丙"}));
    ASSERT_EQ(titles(child(first, 1)), (std::vector<std::string>{"丁"}));
    EXPECT_EQ(article(child(first, 0)), "second");
    TitleNode* third = child(first, 1);
    lib().ReadRecord(third->recordOffset());
    EXPECT_EQ(fieldText(lib().Current.Password), "pw");
    EXPECT_EQ(fieldText(lib().Current.Author), "auth");
    TitleNode* fourth = child(third, 0);
    lib().ReadRecord(fourth->recordOffset());
    lib().LoadAttachmentList(lib().Current.AttachmentTableOffset);
    ASSERT_EQ(lib().Attachments.size(), 1u);
    EXPECT_EQ(lib().ReadAttachmentContent(lib().Attachments.at(0).BlobOffset,
                                          lib().Attachments.at(0).Key),
              "attached bytes");
    EXPECT_EQ(article(fourth), "fourth");
}

// The host hands out one scripted answer per prompt, and each ImportSubLibrary call here uses one.
// A cancelled prompt (nullopt) imports nothing and is not counted as a wrong password. The wrong
// password is counted once and also imports nothing. The right password brings in all 5 titles.
TEST_F(ImportTest, LibraryPasswordCancelledOrWrong) {
    const std::string source = makeSourceLibrary(dir_, "secret");
    host_.passwords = {std::nullopt, std::string("wrong"), std::string("secret")};
    EXPECT_FALSE(importer().ImportSubLibrary(source));
    EXPECT_EQ(host_.wrongPasswords, 0);
    EXPECT_EQ(tree().size(), 0);
    EXPECT_FALSE(importer().ImportSubLibrary(source));
    EXPECT_EQ(host_.wrongPasswords, 1);
    EXPECT_EQ(tree().size(), 0);
    importer().ImportSubLibrary(source);
    EXPECT_EQ(tree().size(), 5);
    EXPECT_EQ(host_.passwordPrompts, 3);
}

// The file of 300 'x' bytes cannot be opened as a library. Importing the open library into itself
// is also refused. Each case is one failure, and the tree stays empty.
TEST_F(ImportTest, DamagedOrOwnLibraryImportsNothing) {
    writeFile(dir_ / "bad.ovk", std::string(300, 'x'));
    Importer im = importer();
    EXPECT_FALSE(im.ImportFile((dir_ / "bad.ovk").string(), nullptr, 0));
    EXPECT_FALSE(im.ImportFile(path_, nullptr, 0));
    EXPECT_EQ(tree().size(), 0);
    EXPECT_EQ(im.failures().size(), 2u);
}

// Each failure's path is the source library's path followed by ": " and the damaged title's name.
// That suffix is what is collected here. Only the three sound titles are counted and made, and the
// result still passes validation.
TEST_F(ImportTest, DamagedTitlesOfALibraryAreNamedAndMakeNoTitle) {
    const fs::path damaged = dir_ / "damaged.ovk";
    test::makeDamagedLibrary(damaged, true);
    Importer im = importer();
    im.ImportSubLibrary(damaged.string());
    std::vector<std::string> named;
    for (const TransferFailure& f : im.failures())
        named.push_back(f.path.substr(damaged.string().size()));
    EXPECT_EQ(named, (std::vector<std::string>{": B", ": D", ": E"}));
    EXPECT_EQ(im.titlesMade(), 3);
    reopen();
    EXPECT_EQ(titles(), (std::vector<std::string>{"A", "C", "F"}));  // C in the place of B
    EXPECT_TRUE(libraryIsSound(path_));
}

// The second library, with its own recycle bin, is built with its own editor and prompts while
// this library is closed. This library is then reopened and given its own bin. After the import,
// only this library's bin stays the recycle bin, at index 0. The imported bin becomes an ordinary
// title with the folder icon.
TEST_F(ImportTest, RecycleBinOfAnImportedLibraryBecomesAFolder) {
    open_.close();
    {
        BufferEditor editor;
        testing::NoPrompts prompts;
        OpenLibrary other(editor, prompts);
        other.create((dir_ / "other.ovk").string(), "", "");
        TreeOperations ops(other);
        ops.createRecycleBin();
        other.save();
    }
    ASSERT_EQ(open_.open(path_, true), OpenResult::Opened);
    TitleNode* bin = ops_.createRecycleBin();
    importer().ImportSubLibrary((dir_ / "other.ovk").string());
    reopen();
    ASSERT_EQ(tree().topLevelCount(), 2);
    EXPECT_EQ(lib().RecycleBinNode, child(nullptr, 0));
    EXPECT_EQ(child(nullptr, 1)->icon, IconFolder);
    (void)bin;
}

}  // namespace
}  // namespace ovk

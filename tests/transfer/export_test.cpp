// Export of branches to folders and files and to a new library, and the round trip
// through files back into a library.
#include "tests/transfer/transfer_fixture.h"

#include "store/validation.h"
#include "tests/store/store_fixture.h"
#include "transfer/export.h"
#include "transfer/text_files.h"
#include "transfer/title_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace ovk {
namespace {

namespace fs = std::filesystem;
using testing::BufferEditor;
using testing::g;
using testing::TransferFixture;

// The files below `root` as "relative/path=content" lines, sorted.
std::vector<std::string> listing(const fs::path& root) {
    // Folders end in "/" and files carry "=" and their bytes, so one vector compares the tree's
    // shape and every file's content. The directory iteration order is unspecified, hence the
    // sort.
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        out.push_back(e.is_directory() ? rel + "/" : rel + "=" + fileBytes(e.path()));
    }
    std::sort(out.begin(), out.end());
    return out;
}

using ExportTest = TransferFixture;

// A folder title exports as a directory whose name has ':' and '/' replaced by '_'. Plain articles
// become .txt and RTF ones .rtf. A text title's children are not written, and neither is a
// folder's own article. An empty article makes no file. The expected counts are 4 files and 2
// folders, the top included.
TEST_F(ExportTest, BranchAsFolderTree) {
    TitleNode* top = addStored(nullptr, "报告: 2/3", "", KindPlain, IconFolder);
    addStored(top, "中文", g("正文\r\n"));
    addStored(top, "rich", "{\\rtf1 x}", KindRtf);
    TitleNode* txt = addStored(top, "txt with children", "parent text");
    addStored(txt, "never written", "child text");
    TitleNode* dir = addStored(top, "sub", "folder article, not written", KindPlain, IconFolder);
    addStored(dir, "leaf", "leaf text");
    addStored(top, "empty", "");
    TitleNode* locked = addStored(top, "locked", "secret");
    // The password is set by selecting the title, editing its fields and calling
    // titlePropertiesEdited, then deselecting. The export must then skip it and count it in
    // protectedTitles.
    ops_.select(locked);
    open_.titleFields.password = "pw";
    open_.titlePropertiesEdited();
    ops_.select(nullptr);

    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    ExportReport report;
    std::string made;
    // The last argument receives the path of the folder it made for the branch, with the name's
    // forbidden characters already replaced.
    ASSERT_EQ(exportBranchFolder(lib(), *top, out.string(), report, &made), ExportFolderResult::Done);
    EXPECT_EQ(made, (out / "报告_ 2_3").string());
    EXPECT_EQ(listing(out), (std::vector<std::string>{
                                "报告_ 2_3/",
                                "报告_ 2_3/rich.rtf={\\rtf1 x}",
                                "报告_ 2_3/sub/",
                                "报告_ 2_3/sub/leaf.txt=leaf text",
                                "报告_ 2_3/txt with children.txt=parent text",
                                "报告_ 2_3/中文.txt=正文\r\n",
                            }));
    EXPECT_EQ(report.files, 4);
    EXPECT_EQ(report.folders, 2);
    EXPECT_EQ(report.protectedTitles, 1);
    EXPECT_TRUE(report.failures.empty());

    // Into a folder that is there already: nothing.
    ExportReport again;
    // The branch's folder name is now taken, so the export returns FolderExists and writes no
    // file. Writing into the existing folder would mix two exports.
    EXPECT_EQ(exportBranchFolder(lib(), *top, out.string(), again), ExportFolderResult::FolderExists);
    EXPECT_EQ(again.files, 0);
}

TEST_F(ExportTest, EqualNamesGetNumbersInsteadOfOverwriting) {
    // "a/b" and "a:b" both clean to "a_b", so the second gets " (2)". The two folder titles do the
    // same among directories. A file "a_b.txt" and a directory "a_b" do not clash, so each set is
    // numbered separately.
    addStored(nullptr, "a/b", "first");
    addStored(nullptr, "a:b", "second");
    addStored(nullptr, "a_b", "third", KindPlain, IconFolder);
    addStored(nullptr, "a_b", "fourth", KindPlain, IconFolder);
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    ExportReport report;
    ExportBranch(lib(), nullptr, out.string(), report);
    EXPECT_EQ(listing(out), (std::vector<std::string>{"a_b (2).txt=second", "a_b (2)/",
                                                      "a_b.txt=first", "a_b/"}));
}

// One hundred three-byte characters make a 300-byte name, over the 255-byte limit. The cut must
// fall between characters so the name stays valid UTF-8, and the second copy still gets a free
// name.
TEST_F(ExportTest, LongNamesAreShortenedOnACharacterBoundary) {
    std::string title;
    for (int i = 0; i < 100; ++i)
        title += "长";  // three bytes each in UTF-8
    addStored(nullptr, title, "one");
    addStored(nullptr, title, "two");
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    ExportReport report;
    ExportBranch(lib(), nullptr, out.string(), report);
    ASSERT_TRUE(report.failures.empty());
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out))
        names.push_back(e.path().filename().string());
    ASSERT_EQ(names.size(), 2u);
    for (const std::string& n : names) {
        EXPECT_LE(n.size(), 255u);
        EXPECT_TRUE(isValidUtf8(n)) << n;
        EXPECT_EQ(n.rfind("长长", 0), 0u);
    }
    // 84 characters would be 252 + 4 = 256 bytes, one over the limit, so 83 characters (249 bytes)
    // plus ".txt" is the longest name, 253 bytes.
    EXPECT_EQ(exportFileName(g(title), ".txt", 255).size(), 83 * 3 + 4u);
}

TEST_F(ExportTest, FailuresAreCountedAndTheRestIsWritten) {
    // Folders nested deeper than a file manager reaches are not made.
    TitleNode* parent = nullptr;
    // Three hundred nested folders exceed what the export will make. That branch yields exactly
    // one failure, and the sibling "beside" is still written.
    for (int i = 0; i < 300; ++i)
        parent = addStored(parent, "d", "", KindPlain, IconFolder);
    addStored(nullptr, "beside", "still written");
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    ExportReport report;
    ExportBranch(lib(), nullptr, out.string(), report);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.files, 1);
    EXPECT_EQ(fileBytes(out / "beside.txt"), "still written");

    ExportReport missing;
    // A destination folder that does not exist is one failure, not an exception.
    ExportBranch(lib(), nullptr, (dir_ / "no such folder").string(), missing);
    EXPECT_EQ(missing.failures.size(), 1u);
}

// What is in the folder already, a link pointing out of it included, is never written
// through or over; names hold no control characters.
TEST_F(ExportTest, FilesTakeFreeNamesAndNeverFollowALink) {
    addStored(nullptr, "linked", "one");
    addStored(nullptr, "dangling", "two");
    addStored(nullptr, "tab\there\x1b[1m", "three");
    const fs::path out = dir_ / "out", outside = dir_ / "outside";
    fs::create_directories(out);
    fs::create_directories(outside);
    std::ofstream(outside / "target", std::ios::binary) << "theirs";
    // One link points at an existing file outside the folder and one at a missing file. The export
    // must choose "(2)" names rather than write through either link. The outside file keeps
    // "theirs", and "missing" is never created.
    fs::create_symlink(outside / "target", out / "linked.txt");
    fs::create_symlink(outside / "missing", out / "dangling.txt");
    ExportReport report;
    ExportBranch(lib(), nullptr, out.string(), report);
    EXPECT_TRUE(report.failures.empty());
    EXPECT_EQ(report.files, 3);
    EXPECT_EQ(fileBytes(out / "linked (2).txt"), "one");
    EXPECT_EQ(fileBytes(out / "dangling (2).txt"), "two");
    // The tab and the escape byte each become '_', while the printable rest, "[1m", stays.
    EXPECT_EQ(fileBytes(out / "tab_here_[1m.txt"), "three");
    EXPECT_TRUE(fs::is_symlink(out / "linked.txt"));
    EXPECT_TRUE(fs::is_symlink(out / "dangling.txt"));
    EXPECT_EQ(fileBytes(outside / "target"), "theirs");
    EXPECT_FALSE(fs::exists(outside / "missing"));
}

// A disk that fills up (the file-size limit stands in for it): the title that does not fit
// is reported and leaves no cut file under its name; the others are written whole.
TEST_F(ExportTest, AFullDiskLeavesNoCutFile) {
    addStored(nullptr, "big", std::string(100000, 'x'));
    addStored(nullptr, "small", "fits");
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    // The limit is 8192 bytes, so the 100000-byte "big" cannot be written while "small" can. The
    // lambda turns the checks into 0 or 1: exactly one failure, naming big.txt, and one file
    // written.
    EXPECT_EQ(withFileSizeLimit(8192, [&] {
                  ExportReport report;
                  ExportBranch(lib(), nullptr, out.string(), report);
                  const bool named = report.failures.size() == 1 &&
                                     report.failures[0].path == (out / "big.txt").string();
                  return named && report.files == 1 ? 0 : 1;
              }),
              0);
    // Only small.txt remains, so the failed write left neither a cut big.txt nor any other
    // leftover file.
    EXPECT_EQ(listing(out), std::vector<std::string>{"small.txt=fits"});
}

TEST_F(ExportTest, ExportKeepsTheRecordOfTheTitleShown) {
    TitleNode* shown = addStored(nullptr, "shown", "text");
    addStored(nullptr, "other", "{\\rtf1 other}", KindRtf);
    ops_.select(shown);
    open_.titleFields.author = "writer";
    open_.titlePropertiesEdited();
    // The shown record's kind is taken before both exports read other records, "other" being RTF.
    // The export must leave Current as it found it, and the author edit must still reach the file.
    const int32_t kindBefore = lib().Current.RecordKind;
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    ExportReport report;
    ExportBranch(lib(), nullptr, out.string(), report);
    exportToLibrary(lib(), {shown}, (dir_ / "copy.ovk").string(), 2);
    EXPECT_EQ(lib().Current.RecordKind, kindBefore);
    reopen();
    lib().ReadRecord(child(nullptr, 0)->recordOffset());
    EXPECT_EQ(fieldText(lib().Current.Author), "writer");
    EXPECT_EQ(lib().Current.RecordKind, KindPlain);
}

TEST_F(ExportTest, BranchAsNewLibrary) {
    // A library password and a bookmark on c1 are set before saving, to check which header fields
    // the new library copies and which it clears.
    open_.libraryFields.password = "libpw";
    lib().SetLibraryDirty(true);
    TitleNode* top = addStored(nullptr, "top", "t", KindPlain, IconFolder);
    TitleNode* c1 = addStored(top, "c1", "one", KindPlain, IconFolder);
    addStored(c1, "gc", "{\\rtf1 g}", KindRtf);
    addStored(top, "c2", "two");
    addStored(nullptr, "outside", "not exported");
    lib().BookmarkNodes[0] = c1;
    open_.save();

    const std::string out = (dir_ / "branch.ovk").string();
    // Only the "top" branch is exported, so "outside" must not appear. The new library keeps the
    // password, has every bookmark at -1 and gets its own HeaderKey.
    exportToLibrary(lib(), {top}, out, 2);
    auto copy = TOvkObject::OpenLibrary(out, false);
    ASSERT_TRUE(copy->valid());
    EXPECT_EQ(fieldText(copy->Header.Password), "libpw");
    for (int32_t b : copy->Header.Bookmarks)
        EXPECT_EQ(b, -1);
    EXPECT_NE(copy->Header.HeaderKey, lib().Header.HeaderKey);
    std::string text;
    std::vector<NodeEntry> table;
    copy->ReadTitleTree(text, table);
    // Depth is written as leading tabs, one line per title in tree order, each ended by CRLF.
    EXPECT_EQ(text, "top\r\n\tc1\r\n\t\tgc\r\n\tc2\r\n");
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[0].IconIndex, IconFolder);
    EXPECT_EQ(table[2].IconIndex, IconText);
    copy->ReadRecord(table[2].RecordOffset, true);
    EXPECT_EQ(copy->Current.RecordKind, KindRtf);
    std::string article;
    copy->ReadArticleText(article);
    EXPECT_EQ(article, "{\\rtf1 g}");
    // No ".part" file remains beside the finished library after the export.
    EXPECT_FALSE(fs::exists(out + ".part"));
}

TEST_F(ExportTest, NewLibraryHoldsWhatReadsSoundlyAndNamesTheRest) {
    const fs::path damaged = dir_ / "damaged.ovk";
    test::makeDamagedLibrary(damaged, true);
    auto source = TOvkObject::OpenLibrary(damaged.string(), false);
    source->LoadTitleTree();
    std::vector<const TitleNode*> roots;
    for (const NodeLink& n : source->Tree.topLevel())
        roots.push_back(n.get());
    const std::string out = (dir_ / "salvaged.ovk").string();
    std::vector<std::string> named;
    // Exporting the damaged library returns the titles that could not be read soundly, B, D and E,
    // by path. The titles that read soundly are still written.
    for (const TransferFailure& f : exportToLibrary(*source, roots, out, 2))
        named.push_back(f.path);
    EXPECT_EQ(named, (std::vector<std::string>{"B", "D", "E"}));

    auto copy = TOvkObject::OpenLibrary(out, false);
    // The salvaged library passes ValidateLibrary with no findings, and A's record still reports
    // its text.
    EXPECT_TRUE(ValidateLibrary(*copy).empty());
    std::string text;
    std::vector<NodeEntry> table;
    copy->ReadTitleTree(text, table);
    EXPECT_EQ(text, "A\r\nC\r\nF\r\n");  // C in the place of B
    copy->ReadRecord(table[0].RecordOffset);
    EXPECT_EQ(copy->Current.HasText, 1u);
}

TEST_F(ExportTest, NewLibraryNeverReplacesTheOpenOne) {
    addStored(nullptr, "keep", "me");
    open_.save();
    // The target is the open library's own file, so the export throws StoreError, and after
    // reopening "keep" is still there.
    EXPECT_THROW(exportToLibrary(lib(), {child(nullptr, 0)}, path_, 2), StoreError);
    reopen();
    EXPECT_EQ(titles(), (std::vector<std::string>{"keep"}));
}

// Titles and articles go out as files and come back the same.
TEST_F(ExportTest, RoundTripThroughFiles) {
    // The titles and texts mix Chinese, ASCII, emoji and a character outside the basic plane. They
    // are stored through g, so the files and the import back must carry all of them.
    const std::vector<std::pair<std::string, std::string>> articles = {
        {"中文标题", "第一行\r\n第二行，标点。"},
        {"Mixed 混合 text", "English 与中文 mixed\r\n\tindented"},
        {"ascii", "plain ascii only"},
        {"表情 😀 emoji", "混合 mixed 😀🎉 text, 𠀀 beyond the two-byte range"},
    };
    TitleNode* top = addStored(nullptr, "导出", "", KindPlain, IconFolder);
    for (const auto& [title, text] : articles)
        addStored(top, title, g(text));
    // This RTF article holds escaped GBK bytes, and it must come back byte for byte with kind RTF.
    addStored(top, "富文本", "{\\rtf1\\ansi\\ansicpg936 \\'d6\\'d0}", KindRtf);
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    ExportReport report;
    std::string made;
    ASSERT_EQ(exportBranchFolder(lib(), *top, out.string(), report, &made), ExportFolderResult::Done);

    // Into a second library.
    open_.save();
    open_.close();
    path_ = (dir_ / "back.ovk").string();
    open_.create(path_, "", "");
    Importer im = importer();
    im.importFolderTitle(made, nullptr, 1);
    ASSERT_TRUE(im.failures().empty());
    reopen();
    TitleNode* back = child(nullptr, 0);
    EXPECT_EQ(gbkToUtf8(back->text), "导出");
    std::vector<std::string> got = titles(back), want = {"富文本"};
    for (const auto& a : articles)
        want.push_back(a.first);
    // Both lists are sorted because the import order of files in a folder is not checked. Only the
    // set of titles is compared.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    for (const NodeLink& n : back->children()) {
        const std::string title = gbkToUtf8(n->text);
        if (title == "富文本") {
            EXPECT_EQ(kind(n.get()), KindRtf);
            EXPECT_EQ(article(n.get()), "{\\rtf1\\ansi\\ansicpg936 \\'d6\\'d0}");
            continue;
        }
        const auto it = std::find_if(articles.begin(), articles.end(),
                                     [&](const auto& a) { return a.first == title; });
        ASSERT_NE(it, articles.end());
        EXPECT_EQ(gbkToUtf8(article(n.get())), it->second) << title;
    }
}

}  // namespace
}  // namespace ovk

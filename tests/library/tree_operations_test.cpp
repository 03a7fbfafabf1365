// The title tree commands driven without a window. Every test runs with a host that
// checks each change notice against what the tree then looks like, since a view that
// follows the tree row by row depends on them; results that must reach the file are
// checked after saving and reopening.
#include "library/tree_operations.h"

#include "base/codec.h"
#include "frame/catalogue.h"
#include "tests/library/buffer_editor.h"
#include "tests/scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace ovk {
namespace {

namespace fs = std::filesystem;
using testing::BufferEditor;
using testing::NoPrompts;

// Checks every notice: the tree must not have changed yet when a notice before a change
// arrives, and must show exactly the announced change when the notice after it arrives.
class CheckingHost : public TreeHost {
public:
    // The host keeps a reference to the open library, so each check reads the live tree when its
    // notice arrives rather than a copy taken at construction.
    explicit CheckingHost(OpenLibrary& open) : open_(open) {}

    // The child count is taken before the insertion, and the check runs later from titleInserted.
    // A row of -1 means the new child goes at the end. For example, a parent with 3 children and
    // row -1 must afterwards have 4 children, and the one at index 3 must have no children of its
    // own.
    void titleInserting(TitleNode* parent, int row) override {
        begin();
        int count = children(parent);
        EXPECT_TRUE(row >= -1 && row <= count);
        // Parent, row and count are captured by value, and this is captured for the helpers. The
        // lambda only runs from end(), after the tree has been changed.
        after_ = [=, this] {
            EXPECT_EQ(children(parent), count + 1);
            const TitleNode* n = childAt(parent, row < 0 ? count : row);
            EXPECT_EQ(n->childCount(), 0);
        };
    }
    void titleInserted() override { end(); }
    // The expected size afterwards is the tree size minus the size of the node's subtree. For
    // example, a node whose subtree size is 3, removed from a 10-title tree, must leave 7.
    void titleRemoving(TitleNode* node) override {
        begin();
        TitleNode* parent = node->parent();
        const int row = node->row(), count = children(parent);
        const int size = tree().size() - TitleTree::subtreeSize(node);
        // The announced node must really sit at its reported row under its parent while it is
        // still in the tree.
        EXPECT_EQ(childAt(parent, row), node);
        after_ = [=, this] {
            EXPECT_EQ(children(parent), count - 1);
            EXPECT_EQ(tree().size(), size);
        };
    }
    void titleRemoved() override { end(); }
    // The row is counted before the node leaves its level. So a move down within the same level
    // ends one row earlier: a node at row 1 moved to row 3 ends at row 2.
    void titleMoving(TitleNode* node, TitleNode* newParent, int row) override {
        begin();
        const bool sameLevel = node->parent() == newParent;
        // Moving to the node's own row, or to the row just after it, leaves it where it is, so
        // such a move must never be announced.
        EXPECT_FALSE(sameLevel && (row == node->row() || row == node->row() + 1));
        const int finalRow = sameLevel && row > node->row() ? row - 1 : row;
        // Only the node's own accessors are used, so this is not captured.
        after_ = [=] {
            EXPECT_EQ(node->parent(), newParent);
            EXPECT_EQ(node->row(), finalRow);
        };
    }
    void titleMoved() override { end(); }
    // A reordering may permute rows at will, so the only check afterwards is that the number of
    // titles is unchanged.
    void titlesReordering() override {
        begin();
        const int size = tree().size();
        after_ = [=, this] { EXPECT_EQ(tree().size(), size); };
    }
    void titlesReordered() override { end(); }
    // titleChanged is a lone notice with no pair. It must arrive while no change is pending, it
    // must name a node the tree can still index, and it is counted in changes.
    void titleChanged(TitleNode* node) override {
        EXPECT_FALSE(after_) << "notice in the middle of a change";
        EXPECT_NE(tree().absoluteIndex(node), -1);
        ++changes;
    }
    // Selection goes through the open library. If leaveTitle refuses, nothing is shown and false
    // reaches the caller.
    bool selectTitle(TitleNode* node) override {
        if (!open_.leaveTitle(node))
            return false;
        open_.showTitle(node);
        return true;
    }

    // Tests read this counter as a difference from an earlier value, since loading the library may
    // already have produced notices.
    int changes = 0;

private:
    TitleTree& tree() { return *open_.tree(); }
    // A null parent stands for the top level, both here and in childAt.
    int children(TitleNode* parent) {
        return parent ? parent->childCount() : tree().topLevelCount();
    }
    TitleNode* childAt(TitleNode* parent, int row) {
        return parent ? parent->child(row) : tree().topLevelNode(row);
    }
    // A non-empty after_ marks a change as announced but not yet finished.
    void begin() { EXPECT_FALSE(after_) << "change announced twice"; }
    void end() {
        // On failure the ASSERT returns from end(), so an empty after_ is never called. Clearing
        // after_ afterwards lets the next announcement start fresh.
        ASSERT_TRUE(after_) << "change ended without being announced";
        after_();
        after_ = nullptr;
    }

    OpenLibrary& open_;
    std::function<void()> after_;
};

// Lets test cases spell Chinese titles in UTF-8 while comparing the GBK bytes the tree holds.
std::string gbk(std::string_view utf8) {
    return utf8ToGbk(utf8);
}

class TreeOperationsTest : public ::testing::Test {
protected:
    // Each test gets its own scratch folder and a newly created library file, and the host is
    // installed before any operation runs.
    void SetUp() override {
        dir_ = caseScratch("tree_operations_");
        path_ = (dir_ / "lib.ovk").string();
        ops_.setHost(&host_);
        open_.create(path_, "", "");
    }
    // The library is closed before the scratch folder holding its file is deleted.
    void TearDown() override {
        open_.close();
        fs::remove_all(dir_);
    }

    // Replaces the tree by `outline`: one title a line, a TAB per level; titles with
    // children get the "DIR" icon, a title named "bin" becomes the recycle bin. Saved
    // and reopened, so that every title has a record.
    void load(std::string_view outline) {
        std::string text;
        std::vector<NodeEntry> table;
        // Each pass takes one line. The outlines used here all end with a newline.
        for (size_t pos = 0; pos < outline.size();) {
            size_t end = outline.find('\n', pos);
            std::string_view line = outline.substr(pos, end - pos);
            pos = end + 1;
            // depth is the number of leading TABs on the line.
            const size_t depth = line.find_first_not_of('\t');
            // nextDepth is the depth of the following line, or 0 after the last line, so a line
            // becomes a folder exactly when the next line is deeper. In "B\n\tB1\n", B has depth 0
            // and next depth 1, so it becomes a folder; B1 is last, so it stays a text title.
            const size_t nextDepth =
                pos < outline.size() ? outline.find_first_not_of('\t', pos) - pos : 0;
            int32_t icon = nextDepth > depth ? IconFolder : IconText;
            if (line.substr(depth) == "bin")
                icon = IconRecycleEmpty;
            // Lines are joined again with CRLF, TABs kept, with one table entry per line in the
            // same order.
            text.append(line).append("\r\n");
            table.push_back({-1, icon});
        }
        TOvkObject& lib = *open_.library();
        lib.Tree.build(text, table);
        // The recycle bin is looked up after the build, so the library knows which node it is
        // before saving.
        lib.RecycleBinNode = lib.Tree.findRecycleBin();
        // Marks the tree dirty so that save writes the new tree.
        lib.SetTreeDirty(true);
        reopen();
    }
    void reopen() {
        open_.save();
        // Tells the operations the library is changing before it closes, so that nothing is held
        // across the reopen; the cut test shows the clipboard forgets at this point.
        ops_.libraryChanging();
        open_.close();
        // Reopens with true, which allows writing; the read-only tests open with false. The ASSERT
        // stops the test if opening fails.
        ASSERT_EQ(open_.open(path_, true), OpenResult::Opened);
    }
    // The tree as "text:icon(children) next:icon", the recycle bin shown as "bin".
    std::string shape() const {
        // Walks each level in row order and writes nested children in parentheses. For example, a
        // tree of A and B with child B1 comes out as "A:i B:j(B1:k)", where i, j and k are the
        // icon numbers.
        std::string out;
        std::function<void(TitleNode*)> level = [&](TitleNode* parent) {
            const TitleTree& tree = *open_.tree();
            const int count = parent ? parent->childCount() : tree.topLevelCount();
            for (int i = 0; i < count; ++i) {
                TitleNode* n = parent ? parent->child(i) : tree.topLevelNode(i);
                if (i > 0)
                    out += ' ';
                // The bin is recognised by pointer, not by text, so expected strings stay the same
                // whatever title text the bin carries.
                out += n == open_.library()->RecycleBinNode ? "bin" : n->text.str();
                out += ':' + std::to_string(n->icon);
                if (n->childCount()) {
                    out += '(';
                    level(n);
                    out += ')';
                }
            }
        };
        level(nullptr);
        return out;
    }
    // Returns the first match in pre-order, so with duplicate texts the one nearer the top wins.
    // When nothing matches, the test fails and the caller gets nullptr.
    TitleNode* node(std::string_view text) const {
        for (TitleNode* n : open_.tree()->preOrder())
            if (n->text == text)
                return n;
        ADD_FAILURE() << "no title " << text;
        return nullptr;
    }
    // Selects through the host, which is the same path a view would take.
    bool select(TitleNode* n) { return host_.selectTitle(n); }
    // Stands in for typing: the editor gets new text and is marked modified, so it counts as an
    // unsaved edit of the selected title.
    void type(std::string text) {
        editor_.text = std::move(text);
        editor_.isModified = true;
    }
    TOvkObject& lib() { return *open_.library(); }
    // Clears all three dirty flags so that a test can see which ones the next operation sets.
    void clearFlags() {
        lib().SetLibraryDirty(false);
        lib().SetTreeDirty(false);
        lib().SetStructureDirty(false);
    }

    fs::path dir_;
    std::string path_;
    BufferEditor editor_;
    NoPrompts prompts_;
    // Members are initialised in declaration order, so editor_ and prompts_ exist before open_
    // takes them, and open_ exists before ops_ and host_ take it.
    OpenLibrary open_{editor_, prompts_};
    TreeOperations ops_{open_};
    CheckingHost host_{open_};
};

TEST(TreeViewCompareTest, IconFirstThenBytesWithAsciiLettersUpperCased) {
    struct Case {
        int32_t iconA;
        std::string a;
        int32_t iconB;
        std::string b;
        int expected;
    };
    const Case cases[] = {
        {IconFolder, "z", IconText, "a", -1},           // "DIR" before "TXT"
        {IconHtml, "a", IconRecycleEmpty, "a", -1},     // the recycle bin last
        {IconText, "abc", IconText, "ABC", 0},          // case of ASCII letters ignored
        {IconText, "a_", IconText, "A[", 1},            // 'A' < '[' < '_' once upper-cased
        {IconText, "ab", IconText, "abc", -1},          // a prefix first
        {IconText, "z", IconText, gbk("啊"), -1},       // GBK bytes compare unsigned
        {IconText, gbk("啊"), IconText, gbk("吧"), -1},  // GB2312 order
        {IconText, "\xE4", IconText, "\xC4", 1},        // no case folding above ASCII
    };
    // Each case is checked in both orders. Swapping the arguments must negate the result, and a
    // result of 0 must stay 0.
    for (const Case& c : cases) {
        TitleNode a, b;
        a.icon = c.iconA;
        a.text = c.a;
        b.icon = c.iconB;
        b.text = c.b;
        EXPECT_EQ(TreeViewCompare(a, b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(TreeViewCompare(b, a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST_F(TreeOperationsTest, AddTitleGoesOnTopOfItsLevelAndAddChildMakesTheParentAFolder) {
    load("A\nB\n\tB1\n");
    TitleNode* b1 = node("B1");
    clearFlags();
    // With false, the new title becomes a sibling of B1 and lands at the top of B1's level, ahead
    // of B1.
    TitleNode* added = ops_.addTitle(b1, false);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->text, msg(MsgNewTitleText));
    EXPECT_TRUE(added->neverStored());
    EXPECT_EQ(open_.selected(), added);
    EXPECT_EQ(lib().Current.RecordKind, KindPlain);
    EXPECT_TRUE(lib().StructureDirty && lib().TreeDirty);
    ops_.renameTitle(added, "first");
    // With true, the new title goes below A, which turns A from a text title into a folder.
    TitleNode* child = ops_.addTitle(node("A"), true);
    ASSERT_NE(child, nullptr);
    ops_.renameTitle(child, "inner");
    // A null parent with false adds the title at the top of the top level.
    ops_.addTitle(nullptr, false);
    const std::string expected = msg(MsgNewTitleText) + ":2 A:1(inner:2) B:1(first:2 B1:2)";
    EXPECT_EQ(shape(), expected);
    reopen();
    EXPECT_EQ(shape(), expected);
    // Every title reached the file with a record of its own.
    for (TitleNode* n : open_.tree()->preOrder())
        EXPECT_FALSE(n->neverStored()) << n->text;
}

TEST_F(TreeOperationsTest, AddingTitleStoresTheEditedRtfTitleWithItsOwnKind) {
    load("R\n");
    ASSERT_TRUE(select(node("R")));
    // R is switched to RTF and edited before the new title is added. The add must first store R's
    // edited text under R's own kind, because the check after reselecting reads both back.
    open_.setRecordKind(KindRtf);
    type("{\\rtf1 edited}");
    ops_.addTitle(node("R"), false);
    EXPECT_FALSE(editor_.rtf);  // the new title is plain text
    ASSERT_TRUE(select(node("R")));
    EXPECT_EQ(lib().Current.RecordKind, KindRtf);
    EXPECT_EQ(editor_.text, "{\\rtf1 edited}");
    EXPECT_TRUE(editor_.rtf);
}

TEST_F(TreeOperationsTest, RenameCleansTheTextAndRefusesTheRecycleBin) {
    load("A\nbin\n");
    struct Case {
        std::string typed, stored;
    } cases[] = {
        {"  two\r\nlines\t", "two  lines"},
        {"\x01\x02   ", msg(MsgNewTitleText)},
        {"ab" + gbk("中") + "\xD6", "ab" + gbk("中")},  // a lone lead byte at the end
    };
    // Every case renames the same top-level title. CR and LF each become a space, and blanks at
    // either end are dropped. Text left with no printable characters becomes the default new-title
    // text.
    for (const Case& c : cases) {
        clearFlags();
        EXPECT_EQ(ops_.renameTitle(open_.tree()->topLevelNode(0), c.typed), c.stored);
        EXPECT_TRUE(lib().TreeDirty);
    }
    TitleNode* bin = ops_.recycleBin();
    EXPECT_FALSE(ops_.mayRename(bin));
    // Renaming the bin is refused, so it keeps the recycle-bin text.
    ops_.renameTitle(bin, "junk");
    EXPECT_EQ(bin->text, msg(MsgRecycleBin));
    reopen();
    EXPECT_EQ(open_.tree()->topLevelNode(0)->text, "ab" + gbk("中"));
}

TEST_F(TreeOperationsTest, DeleteWithoutRecycleBinRemovesForGood) {
    load("A\n\tA1\nB\n");
    ASSERT_TRUE(select(node("A1")));
    type("unsaved");
    // The file size is taken before deleting. An unchanged size afterwards shows that the unsaved
    // text typed into A1 was never written out.
    const auto size = fs::file_size(path_);
    ops_.deleteTitle(node("A1"));
    EXPECT_EQ(shape(), "A:2 B:2");  // the only child gone: its parent is "TXT" again
    EXPECT_EQ(open_.selected(), nullptr);
    EXPECT_EQ(fs::file_size(path_), size);  // the deleted title was not stored first
    EXPECT_TRUE(lib().TreeDirty);
    reopen();
    EXPECT_EQ(shape(), "A:2 B:2");
}

TEST_F(TreeOperationsTest, DeleteMovesIntoTheRecycleBinAndSelectsTheNextSibling) {
    load("A\n\tA1\n\tA2\nB\nbin\n\tOld\n");
    struct Case {
        const char* title;
        const char* selectedAfter;  // nullptr: nothing
        const char* shapeAfter;
    } cases[] = {
        {"A1", "A2", "A:1(A2:2) B:2 bin:71(A1:2 Old:2)"},
        {"A2", nullptr, "A:2 B:2 bin:71(A2:2 A1:2 Old:2)"},  // last child: parent "TXT"
        {"Old", nullptr, "A:2 B:2 bin:71(A2:2 A1:2)"},      // inside the bin: for good
        {"A2", nullptr, "A:2 B:2 bin:71(A1:2)"},
        {"A1", nullptr, "A:2 B:2 bin:70"},  // the bin keeps its icon, now empty
    };
    // The cases run in sequence, each on the tree the previous one left behind. A deleted title
    // goes to the top of the bin's children, and a title already inside the bin is removed for
    // good.
    for (const Case& c : cases) {
        ASSERT_TRUE(select(node(c.title)));
        ops_.deleteTitle(node(c.title));
        EXPECT_EQ(shape(), c.shapeAfter) << c.title;
        EXPECT_EQ(open_.selected(), c.selectedAfter ? node(c.selectedAfter) : nullptr) << c.title;
    }
    // Deleting the bin itself does nothing; its removal has its own command, deleteRecycleBin.
    ops_.deleteTitle(ops_.recycleBin());  // not with the delete command
    reopen();
    EXPECT_EQ(shape(), "A:2 B:2 bin:70");
    EXPECT_NE(ops_.recycleBin(), nullptr);
}

TEST_F(TreeOperationsTest, DeletedTitlesLeaveBookmarksAndClipboard) {
    load("A\n\tA1\nB\n");
    ops_.toggleBookmark(0, node("A1"));
    ops_.toggleBookmark(4, node("B"));
    ops_.copyTitle(node("A1"));
    clearFlags();
    // A has no recycle bin to go to, so A and its child A1 are removed for good. Bookmark 0 and
    // the copied A1 go with them, while bookmark 4 on B stays. LibraryDirty is set because
    // bookmarks belong to the header.
    ops_.deleteTitle(node("A"));
    EXPECT_EQ(ops_.bookmark(0), nullptr);
    EXPECT_EQ(ops_.bookmark(4), node("B"));
    EXPECT_TRUE(lib().LibraryDirty);
    EXPECT_FALSE(ops_.mayPaste());
    EXPECT_EQ(ops_.pasteTitle(nullptr), nullptr);
    reopen();
    EXPECT_EQ(ops_.bookmark(0), nullptr);
    EXPECT_EQ(ops_.bookmark(4), node("B"));
}

TEST_F(TreeOperationsTest, MoveUpAndDown) {
    load("A\nB\nC\nD\n");
    struct Case {
        const char* title;
        bool down;
        bool moved;
        const char* shapeAfter;
    } cases[] = {
        {"C", true, true, "A:2 B:2 D:2 C:2"},  // last but one becomes last
        {"C", true, false, "A:2 B:2 D:2 C:2"},
        {"A", false, false, "A:2 B:2 D:2 C:2"},
        {"D", false, true, "A:2 D:2 B:2 C:2"},
        {"A", true, true, "D:2 A:2 B:2 C:2"},
    };
    // The cases are sequential. A move that fails at either end of its level leaves the tree and
    // TreeDirty untouched.
    for (const Case& c : cases) {
        clearFlags();
        EXPECT_EQ(c.down ? ops_.moveDown(node(c.title)) : ops_.moveUp(node(c.title)), c.moved);
        EXPECT_EQ(shape(), c.shapeAfter) << c.title;
        EXPECT_EQ(lib().TreeDirty, c.moved);
    }
    reopen();
    EXPECT_EQ(shape(), "D:2 A:2 B:2 C:2");
}

TEST_F(TreeOperationsTest, SortAllOrdersEveryLevelAndSortChildrenOnlyOne) {
    load("bin\nb\nZ\n\tz2\n\tA2\n\t\tq\n\t\tP\na\n\tx\n");
    // sortChildren orders only Z's direct children; A2's own children q and P keep their order.
    ops_.sortChildren(node("Z"));
    EXPECT_EQ(shape(), "bin:70 b:2 Z:1(A2:1(q:2 P:2) z2:2) a:1(x:2)");
    // sortAll orders every level: folders come before text titles, ASCII case is ignored, and the
    // bin goes last.
    ops_.sortAll();
    EXPECT_EQ(shape(), "a:1(x:2) Z:1(A2:1(P:2 q:2) z2:2) b:2 bin:70");
    EXPECT_TRUE(lib().TreeDirty);
    reopen();
    EXPECT_EQ(shape(), "a:1(x:2) Z:1(A2:1(P:2 q:2) z2:2) b:2 bin:70");
}

TEST_F(TreeOperationsTest, AutoSortSiblingsAfterRenameOnlyWhenSwitchedOn) {
    load("P\n\tc\n\tb\nz\ny\n");
    ASSERT_TRUE(select(node("c")));
    // With autoSort off, a rename leaves its siblings in their current order.
    ops_.renameTitle(node("c"), "d");
    EXPECT_EQ(shape(), "P:1(d:2 b:2) z:2 y:2");
    ops_.autoSort = true;
    ops_.renameTitle(node("d"), "a");
    EXPECT_EQ(shape(), "P:1(a:2 b:2) z:2 y:2");  // one level: the top stays unsorted
}

TEST_F(TreeOperationsTest, DropMovesSelectedTitlesOnTopOfTheTargetInTreeOrder) {
    load("A\n\tA1\nB\nC\nD\n\tD1\nT\n");
    const std::vector<TitleNode*> moving{node("D"), node("A1"), node("B")};
    // The titles are passed as D, A1, B, but they land under T in tree order, A1, B, D, on top of
    // T's children. B's place under T comes only from the drop.
    EXPECT_TRUE(ops_.dropTitles(moving, node("T")));
    EXPECT_EQ(shape(), "A:2 C:2 T:1(A1:2 B:2 D:1(D1:2))");
    reopen();
    EXPECT_EQ(shape(), "A:2 C:2 T:1(A1:2 B:2 D:1(D1:2))");
    // A drop onto empty space puts the dropped titles at the top of the top level.
    EXPECT_FALSE(ops_.dropTitles({node("C"), node("B")}, nullptr));  // empty space
    EXPECT_EQ(shape(), "C:2 B:2 A:2 T:1(A1:2 D:1(D1:2))");
}

TEST_F(TreeOperationsTest, DropRulesAndIcons) {
    load("A\n\tA1\n\t\tA11\nB\nbin\n\tOld\n");
    EXPECT_FALSE(ops_.mayDrop({node("A"), node("B")}, node("B")));  // onto a dragged title
    EXPECT_FALSE(ops_.mayDrop({node("A"), ops_.recycleBin()}, nullptr));
    EXPECT_FALSE(ops_.mayDrop({}, nullptr));
    EXPECT_TRUE(ops_.mayDrop({node("A")}, node("A11")));
    // Into its own subtree: nothing moves.
    ops_.dropTitles({node("A")}, node("A11"));
    EXPECT_EQ(shape(), "A:1(A1:1(A11:2)) B:2 bin:71(Old:2)");
    EXPECT_TRUE(ops_.dropTitles({node("A11")}, node("Old")));  // into the bin's content
    EXPECT_EQ(shape(), "A:1(A1:2) B:2 bin:71(Old:1(A11:2))");
    EXPECT_TRUE(ops_.dropTitles({node("B")}, ops_.recycleBin()));
    EXPECT_EQ(shape(), "A:1(A1:2) bin:71(B:2 Old:1(A11:2))");
    // Dropping onto empty space takes titles out of the bin. The bin then keeps its place and
    // becomes empty.
    ops_.dropTitles({node("B"), node("Old")}, nullptr);
    EXPECT_EQ(shape(), "B:2 Old:1(A11:2) A:1(A1:2) bin:70");
    reopen();
    EXPECT_EQ(shape(), "B:2 Old:1(A11:2) A:1(A1:2) bin:70");
    open_.close();
    ASSERT_EQ(open_.open(path_, false), OpenResult::Opened);
    EXPECT_FALSE(ops_.mayDrop({node("B")}, node("A")));  // read-only
}

TEST_F(TreeOperationsTest, CutPastesOnceAndNeverIntoItself) {
    load("A\n\tA1\nB\n");
    ops_.cutTitle(node("A"));
    // The paste into the cut title's own subtree is refused, and the refusal also clears the
    // clipboard, which is why mayPaste is false afterwards.
    EXPECT_EQ(ops_.pasteTitle(node("A1")), nullptr);  // into its own subtree
    EXPECT_EQ(shape(), "A:1(A1:2) B:2");
    EXPECT_FALSE(ops_.mayPaste());
    ops_.cutTitle(node("A1"));
    EXPECT_EQ(ops_.pasteTitle(node("B")), node("A1"));
    EXPECT_EQ(open_.selected(), node("A1"));
    EXPECT_EQ(shape(), "A:2 B:1(A1:2)");
    EXPECT_EQ(ops_.pasteTitle(nullptr), nullptr);  // pasted once
    EXPECT_EQ(shape(), "A:2 B:1(A1:2)");
    ops_.cutTitle(node("B"));
    // The clipboard forgets the cut B, so the paste returns nullptr and B stays where it is.
    ops_.libraryChanging();  // the library is closed: the clipboard forgets
    EXPECT_EQ(ops_.pasteTitle(node("A")), nullptr);
    reopen();
    EXPECT_EQ(shape(), "A:2 B:1(A1:2)");
}

TEST_F(TreeOperationsTest, PastedCopySharesTheRecordOfItsSource) {
    load("S\n\tS1\nT\n");
    ASSERT_TRUE(select(node("S")));
    type("shared article");
    ops_.copyTitle(node("S"));
    // The pasted copy of S has no children and the same data as S. After the reopen, both titles
    // point at one record offset, so the copy shows the text typed into S.
    TitleNode* copy = ops_.pasteTitle(node("T"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->childCount(), 0);
    EXPECT_EQ(copy->data, node("S")->data);
    EXPECT_EQ(shape(), "S:1(S1:2) T:1(S:1)");
    reopen();
    TitleNode* source = open_.tree()->topLevelNode(0);
    TitleNode* pasted = node("T")->child(0);
    EXPECT_EQ(source->recordOffset(), pasted->recordOffset());
    ASSERT_TRUE(select(pasted));
    EXPECT_EQ(editor_.text, "shared article");
}

TEST_F(TreeOperationsTest, CopyOfANeverStoredTitleReachesTheFileWithItsArticle) {
    load("T\n");
    TitleNode* fresh = ops_.addTitle(nullptr, false);
    ops_.renameTitle(fresh, "fresh");
    type("typed before copying");
    // fresh has never been stored. Copying it must still bring the typed article to the file, for
    // both the source and the pasted copy.
    ops_.copyTitle(fresh);
    ops_.pasteTitle(node("T"));
    reopen();
    EXPECT_EQ(shape(), "fresh:2 T:1(fresh:2)");
    for (TitleNode* n : {open_.tree()->topLevelNode(0), node("T")->child(0)}) {
        ASSERT_TRUE(select(n));
        EXPECT_EQ(editor_.text, "typed before copying");
    }
}

TEST_F(TreeOperationsTest, PasteIntoTheRecycleBinAndOutOfIt) {
    load("A\nbin\n");
    ops_.cutTitle(node("A"));
    ops_.pasteTitle(ops_.recycleBin());
    EXPECT_EQ(shape(), "bin:71(A:2)");
    ops_.cutTitle(node("A"));
    ops_.pasteTitle(nullptr);
    EXPECT_EQ(shape(), "A:2 bin:70");
    // The bin cannot be cut, so nothing reaches the clipboard for a later paste.
    ops_.cutTitle(ops_.recycleBin());  // the bin cannot be cut
    EXPECT_FALSE(ops_.mayPaste());
}

TEST_F(TreeOperationsTest, BookmarksToggleAndReachTheHeader) {
    load("A\n\tA1\nB\n");
    const int before = host_.changes;
    clearFlags();
    // Setting a bookmark marks only the library dirty, not the tree.
    ops_.toggleBookmark(2, node("A1"));
    EXPECT_EQ(ops_.bookmark(2), node("A1"));
    EXPECT_TRUE(lib().LibraryDirty);
    EXPECT_FALSE(lib().TreeDirty);
    ops_.toggleBookmark(2, node("B"));  // in use: cleared, whatever is selected
    EXPECT_EQ(ops_.bookmark(2), nullptr);
    ops_.toggleBookmark(2, node("B"));
    EXPECT_EQ(ops_.bookmark(2), node("B"));
    ops_.toggleBookmark(9, node("A1"));
    ops_.toggleBookmark(5, nullptr);  // nothing to set
    EXPECT_EQ(ops_.bookmark(5), nullptr);
    // Four notices are counted: set on A1, clear, set on B, and set of bookmark 9 on A1. Toggling
    // bookmark 5 with a null title sends none.
    EXPECT_EQ(host_.changes - before, 4);
    reopen();
    // The header keeps each bookmark as the title's position in pre-order: A is 0, A1 is 1 and B
    // is 2.
    EXPECT_EQ(lib().Header.Bookmarks[2], 2);
    EXPECT_EQ(lib().Header.Bookmarks[9], 1);
    EXPECT_EQ(ops_.bookmark(2), node("B"));
    EXPECT_EQ(ops_.bookmark(9), node("A1"));
    EXPECT_EQ(ops_.bookmark(10), nullptr);
}

TEST_F(TreeOperationsTest, PreviousAndNextWalkTheWholeTreeInOrder) {
    load("A\n\tA1\n\t\tA11\n\tA2\nB\n");
    const std::vector<std::string> order{"A", "A1", "A11", "A2", "B"};
    // nextTitle and previousTitle follow pre-order across levels and return nullptr past either
    // end.
    for (size_t i = 0; i < order.size(); ++i) {
        TitleNode* n = node(order[i]);
        EXPECT_EQ(ops_.nextTitle(n), i + 1 < order.size() ? node(order[i + 1]) : nullptr);
        EXPECT_EQ(ops_.previousTitle(n), i > 0 ? node(order[i - 1]) : nullptr);
    }
}

TEST_F(TreeOperationsTest, RecycleBinCreateEmptyAndDelete) {
    load("A\n");
    clearFlags();
    // Creating the bin selects it and sets StructureDirty. The bin cannot be edited, and it counts
    // as inside itself.
    TitleNode* bin = ops_.createRecycleBin();
    ASSERT_NE(bin, nullptr);
    EXPECT_EQ(ops_.createRecycleBin(), nullptr);  // only one
    EXPECT_EQ(open_.selected(), bin);
    EXPECT_EQ(bin->text, msg(MsgRecycleBin));
    EXPECT_TRUE(lib().StructureDirty);
    EXPECT_FALSE(ops_.mayEdit(bin));
    EXPECT_TRUE(ops_.IsInRecycleBin(bin));
    EXPECT_FALSE(ops_.IsInRecycleBin(node("A")));
    reopen();
    EXPECT_EQ(shape(), "A:2 bin:70");

    // A gets a child, the child is deleted into the bin, and then A is deleted too. Bookmark 1 and
    // the selection are then placed on a title inside the bin, so emptying it must clear both.
    ops_.addTitle(node("A"), true);
    ops_.deleteTitle(node("A")->child(0));
    ops_.deleteTitle(node("A"));
    ops_.toggleBookmark(1, ops_.recycleBin()->child(0));
    ASSERT_TRUE(select(ops_.recycleBin()->child(0)));
    EXPECT_EQ(shape(), "bin:71(A:2 " + msg(MsgNewTitleText) + ":2)");
    clearFlags();
    ops_.emptyRecycleBin();
    EXPECT_EQ(shape(), "bin:70");
    EXPECT_EQ(open_.selected(), nullptr);
    EXPECT_EQ(ops_.bookmark(1), nullptr);
    EXPECT_TRUE(lib().StructureDirty);
    reopen();
    EXPECT_EQ(shape(), "bin:70");

    // Adding a child below the bin does nothing, so the bin is still empty when deleteRecycleBin
    // removes it and leaves an empty tree.
    ops_.addTitle(ops_.recycleBin(), true);  // nothing goes below the bin by adding
    ops_.deleteRecycleBin();
    EXPECT_EQ(ops_.recycleBin(), nullptr);
    EXPECT_EQ(shape(), "");
    reopen();
    EXPECT_EQ(ops_.recycleBin(), nullptr);
    EXPECT_EQ(open_.tree()->size(), 0);
}

TEST_F(TreeOperationsTest, ReadOnlyLibraryRefusesEveryChange) {
    load("A\n\tA1\nB\n");
    ops_.toggleBookmark(0, node("B"));
    reopen();
    open_.close();
    // Opened with false, so the library is read-only. Every command below must leave the tree, the
    // clipboard and TreeDirty as they were.
    ASSERT_EQ(open_.open(path_, false), OpenResult::Opened);
    EXPECT_EQ(ops_.addTitle(nullptr, false), nullptr);
    EXPECT_FALSE(ops_.mayRename(node("A")));
    ops_.deleteTitle(node("A"));
    EXPECT_FALSE(ops_.moveDown(node("A")));
    ops_.sortAll();
    ops_.cutTitle(node("B"));
    EXPECT_FALSE(ops_.mayPaste());
    EXPECT_EQ(ops_.createRecycleBin(), nullptr);
    EXPECT_EQ(shape(), "A:1(A1:2) B:2");
    EXPECT_FALSE(lib().TreeDirty);
}

}  // namespace
}  // namespace ovk

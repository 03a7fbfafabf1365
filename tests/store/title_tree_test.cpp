#include "store/title_tree.h"

#include <gtest/gtest.h>

#include <chrono>

namespace ovk {
namespace {

// The tree as "A(B(C)) D": children in parentheses.
std::string shape(const std::vector<std::unique_ptr<TitleNode>>& v) {
    std::string s;
    for (const auto& n : v) {
        if (!s.empty()) s += ' ';
        s += n->text;
        if (n->childCount()) s += "(" + shape(n->children()) + ")";
    }
    return s;
}

std::vector<NodeEntry> entries(size_t n) {
    std::vector<NodeEntry> t;
    for (size_t i = 0; i < n; ++i) t.push_back({int32_t(200 + i), IconText});
    return t;
}

TEST(TitleTreeBuild, CursorRules) {
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"nesting and back to the top", "A\r\n\tB\r\n\t\tC\r\nD\r\n", "A(B(C)) D"},
        {"a jump of two levels goes one deeper", "A\r\n\t\t\tB\r\n\t\t\tC\r\n", "A(B C)"},
        {"climbing from a jumped line counts text depths", "A\r\n\t\t\tB\r\n\tC\r\n", "A(B) C"},
        {"indented first line then a top-level one", "\tA\r\nB\r\n", "A B"},
        {"lone CR and LF end lines, last line unterminated", "A\r\tB\nC", "A(B) C"},
        {"climbing stops at the top level", "A\r\n\tB\r\n\t\tC\r\nD\r\n\t\tE\r\n", "A(B(C)) D(E)"},
        {"empty titles are titles", "\r\n\t\r\n", "()"},
    };
    for (const Case& c : cases) {
        TitleTree t;
        t.build(c.text, entries(TitleTree::countLines(c.text)));
        EXPECT_EQ(shape(t.topLevel()), c.expected) << c.what;
    }
}

TEST(TitleTreeBuild, NodesTakeOffsetAndIconInLineOrder) {
    TitleTree t;
    std::vector<NodeEntry> table = {{140, IconFolder}, {-1, IconText}, {0x7ffffff0, IconRecycleFull}};
    t.build("A\r\n\tB\r\nC\r\n", table);
    auto order = t.preOrder();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0]->recordOffset(), 140);
    EXPECT_EQ(order[0]->icon, IconFolder);
    EXPECT_TRUE(order[1]->neverStored());
    EXPECT_TRUE(order[1]->unlocked());  // a title never stored counts as unlocked
    EXPECT_FALSE(order[0]->unlocked());
    order[0]->setUnlocked(true);
    EXPECT_EQ(order[0]->recordOffset(), 140);
    std::string text;
    std::vector<NodeEntry> back;
    t.serialize(text, back);
    EXPECT_EQ(back, table);  // UnlockedMark never reaches the node table
    EXPECT_EQ(text, "A\r\n\tB\r\nC\r\n");
}

TEST(TitleTreeBuild, TooFewNodeEntriesIsDamage) {
    TitleTree t;
    EXPECT_THROW(t.build("A\r\nB\r\n", entries(1)), StoreError);
}

TEST(TitleTree, SerializeKeepsEveryTitleOnOneLine) {
    TitleTree t;
    TitleNode* a = t.insert(nullptr, -1, "two\r\nlines");
    t.insert(a, -1, "\t\tleading tabs");
    std::string text;
    std::vector<NodeEntry> table;
    t.serialize(text, table);
    EXPECT_EQ(text, "two  lines\r\n\tleading tabs\r\n");
    TitleTree again;
    again.build(text, table);
    EXPECT_EQ(shape(again.topLevel()), "two  lines(leading tabs)");
}

TEST(TitleTree, RecycleBinIsTheLastMarkedTitleInPreOrder) {
    TitleTree t;
    t.build("bin1\r\nA\r\n\tbin2\r\nB\r\n",
            {{1, IconRecycleEmpty}, {2, IconText}, {3, IconRecycleFull}, {4, IconFolder}});
    ASSERT_NE(t.findRecycleBin(), nullptr);
    EXPECT_EQ(t.findRecycleBin()->text, "bin2");
    t.remove(t.findRecycleBin());
    EXPECT_EQ(t.findRecycleBin()->text, "bin1");
}

TEST(TitleTree, EditingKeepsNodesRowsAndIndices) {
    TitleTree t;
    t.build("A\r\n\tA1\r\n\tA2\r\nB\r\n\tB1\r\nC\r\n", entries(6));
    TitleNode* a = t.topLevelNode(0);
    TitleNode* a2 = a->child(1);
    TitleNode* b = t.topLevelNode(1);
    TitleNode* c = t.topLevelNode(2);

    EXPECT_EQ(t.absoluteIndex(c), 5);
    EXPECT_EQ(t.nodeAt(4)->text, "B1");
    EXPECT_EQ(t.nodeAt(6), nullptr);
    EXPECT_EQ(t.nodeAt(-1), nullptr);

    ASSERT_TRUE(t.move(c, a, 0));  // C becomes A's first child
    EXPECT_EQ(shape(t.topLevel()), "A(C A1 A2) B(B1)");
    EXPECT_EQ(a2->row(), 2);
    EXPECT_EQ(c->parent(), a);
    EXPECT_EQ(t.absoluteIndex(b), 4);

    ASSERT_TRUE(t.move(a, nullptr, 2));  // down past B, row counted before the move
    EXPECT_EQ(shape(t.topLevel()), "B(B1) A(C A1 A2)");
    EXPECT_EQ(a->row(), 1);
    EXPECT_FALSE(t.move(a, a2, 0));  // not below itself
    EXPECT_FALSE(t.move(a, a, 0));

    t.remove(a);
    EXPECT_EQ(shape(t.topLevel()), "B(B1)");
    EXPECT_EQ(t.size(), 2);
    TitleNode* n = t.insert(b, 0, "new");
    EXPECT_TRUE(n->neverStored());
    EXPECT_EQ(t.absoluteIndex(n), 1);
    EXPECT_EQ(b->child(1)->row(), 1);

    t.sortChildren(nullptr, [](const TitleNode& x, const TitleNode& y) { return x.text > y.text; });
    auto detached = t.take(b);
    EXPECT_EQ(t.size(), 0);
    EXPECT_EQ(t.absoluteIndex(n), -1);  // no longer in this tree
    t.attach(std::move(detached), nullptr, -1);
    EXPECT_EQ(t.size(), 3);
}

TEST(TitleTree, VeryDeepTreeWalksAndClearsWithoutRecursion) {
    const int depth = 300000;
    TitleTree t;
    TitleNode* n = nullptr;
    for (int i = 0; i < depth; ++i) n = t.insert(n, -1, "x");
    EXPECT_EQ(t.size(), depth);
    EXPECT_EQ(t.absoluteIndex(n), depth - 1);
    EXPECT_EQ(t.nodeAt(depth - 1), n);
    EXPECT_EQ(t.preOrder().size(), size_t(depth));
    // Destroying the tree must not recurse through the chain either.
}

TEST(TitleTree, HundredThousandTitlesBuildQuickly) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += (i % 10 ? "\ttitle " : "folder ") + std::to_string(i) + "\r\n";
    auto table = entries(100000);
    TitleTree t;
    auto start = std::chrono::steady_clock::now();
    t.build(text, table);
    auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(t.size(), 100000);
    EXPECT_EQ(t.topLevelCount(), 10000);
    RecordProperty("build_ms", std::to_string(ms));
}

}  // namespace
}  // namespace ovk

#include "store/title_tree.h"
#include "tests/store/cursor_rules_reference.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

namespace ovk {
namespace {

// The tree as "A(B(C)) D": children in parentheses.
std::string shape(const ChildList& v) {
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

// "depth:title" per line of a title text, the depth being the place in the tree.
std::vector<std::string> referenceLines(const std::string& text) {
    std::vector<std::string> out;
    for (const reference::Title& t : reference::titlesOf(text))
        out.push_back(std::to_string(t.depth) + ":" + t.text);
    return out;
}

std::vector<std::string> builtLines(const TitleTree& t) {
    std::vector<std::string> out;
    t.forEachPreOrder([&](TitleNode* n, int depth) {
        out.push_back(std::to_string(depth) + ":" + n->text.str());
    });
    return out;
}

// Line ends are found 64 bytes at a time: CR LF pairs, lone CRs and LFs on both sides of
// those boundaries, long lines and runs of empty lines must split exactly as byte by byte.
TEST(TitleTreeBuild, LinesSplitAsByteByByte) {
    std::mt19937 rng(20261215);
    const char alphabet[] = {'a', 'b', '\t', '\r', '\n', '\r', '\n', char(0xb1), char(0xea)};
    std::vector<std::string> texts;
    for (size_t at : {62, 63, 64, 65, 127, 128}) {  // a CR LF or a lone CR around a boundary
        for (const char* end : {"\r\n", "\r", "\n", "\r\r\n", "\n\r"}) {
            texts.push_back(std::string(at, 'x') + end + "\tlast");
            texts.push_back(std::string(at, 'x') + end);
        }
    }
    for (int i = 0; i < 3000; ++i) {
        std::string text(rng() % 300, ' ');
        for (char& c : text) c = alphabet[rng() % sizeof alphabet];
        texts.push_back(text);
    }
    // Lines whose TABs give their depths (no line more than one TAB deeper than the one
    // before), some long, some holding TABs after their first letter; every fifth text
    // then has one line made deeper by several TABs.
    const char* const ends[] = {"\r\n", "\r", "\n"};
    for (int i = 0; i < 2000; ++i) {
        std::string text;
        std::vector<size_t> lineStarts;
        for (int line = 0, d = 0, lines = int(rng() % 40); line < lines; ++line) {
            d = line == 0 ? 0 : std::max(0, d + 1 - int(rng() % 3) - (rng() % 6 == 0 ? 2 : 0));
            lineStarts.push_back(text.size());
            text += std::string(size_t(d), '\t');
            for (size_t k = 0, len = rng() % 8 == 0 ? 70 + rng() % 100 : rng() % 12; k < len; ++k)
                text += alphabet[rng() % 3];
            if (line + 1 < lines || rng() % 2) text += ends[rng() % 3];
        }
        if (i % 5 == 0 && !lineStarts.empty())
            text.insert(lineStarts[rng() % lineStarts.size()], std::string(2 + rng() % 3, '\t'));
        texts.push_back(text);
    }
    // A line three TABs deep after one without a leading TAB but with TABs inside it: the
    // line before must be found exactly, wherever the two fall around 64-byte boundaries
    // and however long the line before is.
    for (size_t at = 0; at <= 140; ++at)
        for (const char* end : ends)
            for (size_t tail : {0, 70})
                texts.push_back(std::string(at, 'p') + end + "x\t\t\t\t" + std::string(tail, 'q') +
                                "\r\n\t\t\tz\r\n\tw");
    for (const std::string& text : texts) {
        const auto expected = referenceLines(text);
        ASSERT_EQ(TitleTree::countLines(text), expected.size()) << testing::PrintToString(text);
        TitleTree t;
        t.build(text, entries(expected.size()));
        ASSERT_EQ(builtLines(t), expected) << testing::PrintToString(text);
        EXPECT_EQ(t.size(), int(expected.size()));
    }
}

// A tree built from a tree block makes a title's children when they are first asked for.
// Reaching titles in any order through indices, counts and lists must give the tree that
// making every title at once gives.
TEST(TitleTreeBuild, TitlesMadeOnDemandFormTheWholeTree) {
    std::mt19937 rng(1215);
    struct Case {
        const char* what;
        std::string text;
    };
    std::vector<Case> cases;
    std::string random, chain, flat;
    for (int i = 0, d = 0; i < 3000; ++i) {
        d = std::max(0, d + int(rng() % 4) - 1 - (rng() % 7 == 0 ? 3 : 0));
        random += std::string(size_t(d), '\t') + "r" + std::to_string(i) + "\r\n";
    }
    for (int i = 0; i < 2000; ++i) chain += std::string(size_t(i), '\t') + "c\r\n";
    for (int i = 0; i < 3000; ++i) flat += "f" + std::to_string(i) + "\n";
    // Depths from the TABs, a step down at most one level: the top level is noted first
    // and each top-level title's lines when they are reached.
    std::string stepped;
    for (int i = 0, d = 0; i < 3000; ++i) {
        d = i == 0 ? 0 : std::max(0, d + 1 - int(rng() % 3) - (rng() % 9 == 0 ? 4 : 0));
        stepped += std::string(size_t(d), '\t') + "s" + std::to_string(i) + (i % 7 ? "\r\n" : "\n");
    }
    cases = {{"random depths", random},
             {"one chain", chain},
             {"one level", flat},
             {"depths one step deeper at most", stepped}};
    for (const Case& c : cases) {
        const auto expected = referenceLines(c.text);
        const int n = int(expected.size());
        std::vector<int> depth, size(size_t(n), 1), children(size_t(n), 0);
        for (const std::string& line : expected) depth.push_back(std::stoi(line));
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n && depth[size_t(j)] > depth[size_t(i)]; ++j) {
                ++size[size_t(i)];
                children[size_t(i)] += depth[size_t(j)] == depth[size_t(i)] + 1;
            }
        TitleTree t;
        t.build(c.text, entries(expected.size()));
        ASSERT_EQ(t.size(), n) << c.what;
        std::vector<int> order(expected.size());
        for (int i = 0; i < n; ++i) order[size_t(i)] = i;
        std::shuffle(order.begin(), order.end(), rng);
        for (int i : order) {
            TitleNode* node = t.nodeAt(i);
            ASSERT_NE(node, nullptr) << c.what << " " << i;
            ASSERT_EQ(std::to_string(node->depth()) + ":" + node->text.str(), expected[size_t(i)])
                << c.what;
            // Counted before the children are made, then from them.
            ASSERT_EQ(node->hasChildren(), children[size_t(i)] > 0) << c.what;
            ASSERT_EQ(TitleTree::subtreeSize(node), size[size_t(i)]) << c.what;
            ASSERT_EQ(node->childCount(), children[size_t(i)]) << c.what;
            ASSERT_EQ(int(node->children().size()), children[size_t(i)]) << c.what;
            ASSERT_EQ(t.absoluteIndex(node), i) << c.what;
        }
        EXPECT_EQ(builtLines(t), expected) << c.what;
    }
}

// Titles built from a tree block view the block's text; whatever happens to the tree they
// came from, they keep their texts.
TEST(TitleTreeText, TitlesOutliveTheTreeTheyWereBuiltIn) {
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += (i % 10 ? "\ttitle " : "folder ") + std::to_string(i) + "\r\n";
    TitleTree target;
    std::unique_ptr<TitleNode> loose;
    {
        TitleTree source;
        source.build(text, entries(2000));
        TitleTree moved = std::move(source);
        target.attach(moved.take(moved.topLevelNode(3)), nullptr, -1);  // folder 30 and its 9
        loose = moved.take(moved.topLevelNode(5));                        // folder 60, detached
    }
    // Reuse the memory the old tree had, with other bytes.
    std::string other(text.size(), '#');
    TitleTree filler;
    filler.build(other, entries(1));
    std::string out;
    std::vector<NodeEntry> table;
    target.serialize(out, table);
    std::string expected = "folder 30\r\n";
    for (int i = 31; i < 40; ++i) expected += "\ttitle " + std::to_string(i) + "\r\n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(loose->text, "folder 60");
    EXPECT_EQ(loose->child(8)->text, "title 69");
    // The lists of children of a subtree from a gone tree still take edits.
    TitleNode* folder60 = target.attach(std::move(loose), target.topLevelNode(0), 0);
    target.remove(folder60->child(0));
    target.insert(folder60, 8, "last");
    target.sortChildren(folder60, [](const TitleNode& a, const TitleNode& b) {
        return b.text < a.text;
    });
    EXPECT_EQ(shape(folder60->children()),
              "title 69 title 68 title 67 title 66 title 65 title 64 title 63 title 62 last");
    EXPECT_EQ(folder60->child(8)->row(), 8);
    EXPECT_EQ(target.size(), 20);
    target.clear();
}

// Renaming gives a title its own bytes; its neighbours still view the tree's text, and a
// rename from the title's own text (or part of it) works.
TEST(TitleTreeText, RenamedTitlesSerializeWithTheOthers) {
    TitleTree t;
    t.build("alpha\r\n\tbeta\r\n\tgamma\r\ndelta\r\n", entries(4));
    TitleNode* alpha = t.nodeAt(0);
    TitleNode* beta = t.nodeAt(1);
    TitleNode* gamma = t.nodeAt(2);
    beta->text = "a much longer title than the block held";
    gamma->text = gamma->text.view().substr(2);  // from its own bytes
    alpha->text = alpha->text;
    TitleText copy = beta->text;
    beta->text = "";
    t.insert(nullptr, 1, "new");
    std::string out;
    std::vector<NodeEntry> table;
    t.serialize(out, table);
    EXPECT_EQ(out, "alpha\r\n\t\r\n\tmma\r\nnew\r\ndelta\r\n");
    EXPECT_EQ(copy, "a much longer title than the block held");
    TitleTree again;
    again.build(out, table);
    EXPECT_EQ(builtLines(again),
              std::vector<std::string>({"0:alpha", "1:", "1:mma", "0:new", "0:delta"}));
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

// The ranked full-text search: the words of a query against texts, and the index against
// the scan over a generated library that is edited, pruned and password-protected between
// searches, with the index damaged, deleted and left behind.
#include "library/ranked_search.h"

#include "base/codec.h"
#include "library/search.h"
#include "library/text_tokens.h"
#include "library/tree_operations.h"
#include "search_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

namespace ovk {
namespace {

TEST(QueryMatcher, FindsWordsInAnyOrderPhrasesPrefixesAndChineseRuns) {
    const std::string text = "The Quick brown fox, 中文字典 and naïve ÉCOLE; 数据库。库存 jumps";
    struct Case {
        const char* query;
        bool found;
    };
    const Case cases[] = {
        {"fox quick", true},            // any order, any case
        {"QUICK", true},
        {"qui", false},                 // whole words only
        {"qui*", true},                 // unless a prefix
        {"\"quick brown\"", true},
        {"\"brown quick\"", false},     // a phrase keeps its order
        {"\"fox 中文\"", true},          // punctuation between words does not part a phrase
        {"fox -jumps", false},
        {"fox -cat", true},
        {"-fox", false},                // nothing to find
        {"中", true},
        {"中文", true},
        {"文字典", true},
        {"典", true},                   // the last character of a run
        {"字中", false},
        {"库库", false},                 // 库。库: not side by side
        {"库存", true},
        {"école", true},                // letters beyond ASCII fold
        {"NAÏVE fox 字典", true},
        {"cat", false},
        {"\"\"", false},
        {"!!!", false},
    };
    for (const Case& c : cases) {
        QueryMatcher m(parseQuery(c.query));
        EXPECT_EQ(m.match(text).found, c.found) << c.query;
    }
    QueryMatcher m(parseQuery("jumps 字典"));
    const QueryMatcher::Match found = m.match(text);
    EXPECT_EQ(text.substr(found.firstByte, found.firstEnd - found.firstByte), "字典");
    const auto matched = [&](const char* query) {
        QueryMatcher q(parseQuery(query));
        const QueryMatcher::Match f = q.match(text);
        return text.substr(f.firstByte, f.firstEnd - f.firstByte);
    };
    EXPECT_EQ(matched("文"), "文");
    EXPECT_EQ(matched("\"quick brown\""), "Quick brown");
    EXPECT_EQ(matched("bro*"), "brown");
    EXPECT_NE(snippetAround(text, found.firstByte).find("中文字典"), std::string::npos);
}

TEST(QueryMatcher, RanksFrequentMatchesInShortTextsFirst) {
    QueryMatcher m(parseQuery("索引"));
    const double often = m.match("索引 索引 索引 文本").score;
    const double once = m.match("索引 文本 文本 文本").score;
    const double longer = m.match("索引 索引 索引 " + std::string(4000, 'x') + " y z").score;
    EXPECT_GT(often, once);
    EXPECT_GT(often, longer);
}

// Words the generated articles are made of: Chinese words sharing characters, English
// words sharing prefixes.
const char* const kChinese[] = {"中文", "文字", "字典", "数据", "数据库", "索引", "搜索", "图书馆",
                                "书", "馆藏", "目录", "标题", "文章", "历史", "中国", "国家"};
const char* const kEnglish[] = {"index", "indexes", "search", "searching", "library", "book",
                                "Books", "title", "article", "History", "data", "database"};

std::string generatedText(std::mt19937& rng, size_t words) {
    std::string text;
    for (size_t i = 0; i < words; ++i) {
        const unsigned pick = rng() % 10;
        if (pick < 5) {
            text += kChinese[rng() % std::size(kChinese)];
        } else if (pick < 8) {
            text += std::string(" ") + kEnglish[rng() % std::size(kEnglish)] + " ";
        } else {
            text += pick == 8 ? "，" : "\r\n";
        }
    }
    return text;
}

std::vector<std::string> generatedQueries() {
    std::vector<std::string> q = {"中", "书", "库", "文字", "数据库", "图书馆", "字典 index",
                                  "index", "INDEX", "ind*", "book*", "books", "history 中国",
                                  "\"search library\"", "数据 -index", "搜索 -库", "国家 目录 title",
                                  "典数", "馆书", "database search 索引", "文章标题", "dat*"};
    return q;
}

std::set<int> indexesOf(const RankedResult& r) {
    std::set<int> out;
    for (const RankedHit& h : r.hits) out.insert(h.index);
    return out;
}

class RankedIndex : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("OVK_TEST_TMP");
        cache_ = std::filesystem::path(tmp ? tmp : "/tmp") / ("ranked_cache_" + std::to_string(getpid()));
        std::filesystem::remove_all(cache_);
        setenv("XDG_CACHE_HOME", cache_.c_str(), 1);
        std::mt19937 rng(31);
        std::vector<testing::TitleSpec> titles;
        for (int i = 0; i < 2000; ++i) {
            const int depth = i == 0 ? 0 : int(rng() % std::min<unsigned>(3, unsigned(titles.back().depth + 2)));
            std::string article = utf8ToGbk(generatedText(rng, 4 + rng() % 40));
            if (i % 7 == 3)
                article = "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0 Arial;}}\\f0 " +
                          rtfEscape(article) + "\\par}";
            titles.push_back({depth, "t" + std::to_string(i), article, "", i % 97 == 5 ? "pw" : ""});
        }
        lib_.build("ranked", titles);
    }
    void TearDown() override { std::filesystem::remove_all(cache_); }

    static std::string rtfEscape(const std::string& gbk) {
        std::string out;
        for (char c : gbk) {
            const auto b = static_cast<unsigned char>(c);
            if (b >= 0x80) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\'%02x", b);
                out += hex;
            } else if (c == '\n') {
                out += "\\par ";
            } else if (c != '\r') {
                out += c;
            }
        }
        return out;
    }

    TOvkObject& lib() { return *lib_.model.library(); }

    // Every query gives the same titles with the index as without it.
    void expectIndexEqualsScan(FullTextIndex& index, bool savedTree, const char* when) {
        RankedOptions options;
        options.snippets = false;
        for (const std::string& q : generatedQueries()) {
            const RankedResult withIndex = rankedSearch(lib(), q, options, &index, savedTree);
            const RankedResult scanned = rankedSearch(lib(), q, options, nullptr, savedTree);
            ASSERT_TRUE(withIndex.usedIndex) << withIndex.indexError;
            EXPECT_EQ(indexesOf(withIndex), indexesOf(scanned)) << when << ": " << q;
        }
    }

    testing::SearchLibrary lib_;
    std::filesystem::path cache_;
};

TEST_F(RankedIndex, AnswersAsTheScanThroughEditsDeletesAndPasswords) {
    FullTextIndex index(lib(), FullTextIndex::pathFor(lib()));
    expectIndexEqualsScan(index, true, "built");
    EXPECT_TRUE(index.holdsSavedState(lib()));
    // Asked for the best few, the index ranks them as it ranks all.
    RankedOptions best;
    best.limit = 5;
    const RankedResult top = rankedSearch(lib(), "数据 index", best, &index, true);
    const RankedResult all = rankedSearch(lib(), "数据 index", {}, &index, true);
    ASSERT_EQ(top.hits.size(), 5u);
    ASSERT_GT(all.hits.size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(top.hits[i].score, all.hits[i].score) << i;

    // A Chinese run is found wherever the editor's find finds it.
    for (const char* q : {"中", "数据库", "文字典"}) {
        std::set<int> classic;
        for (const SearchHit& h : runSearch(lib_.model, SearchMethod::FullText, utf8ToGbk(q)).hits)
            classic.insert(h.index);
        EXPECT_EQ(indexesOf(rankedSearch(lib(), q, {}, &index, false)), classic) << q;
    }

    // Edit articles, give one a password, delete titles into the recycle bin and for good.
    TreeOperations ops(lib_.model);
    for (int i : {10, 200, 1500}) {
        lib_.select(lib_.at(i));
        lib_.editor.type(utf8ToGbk("新的文章 zebra 索引"));
    }
    lib_.select(lib_.at(30));
    lib_.model.titleFields.password = "pw";
    lib_.model.titlePropertiesEdited();
    lib_.select(lib_.at(40));
    ops.deleteTitle(lib_.at(40));
    lib_.select(nullptr);
    lib_.model.commitCurrentTitle();
    expectIndexEqualsScan(index, false, "edited, not saved");
    EXPECT_EQ(indexesOf(rankedSearch(lib(), "zebra", {}, &index, false)).size(), 3u);

    lib_.model.save();
    size_t reread = 0;
    std::vector<int32_t> offsets;
    for (const TitleNode* n : lib().Tree.preOrder()) offsets.push_back(n->recordOffset());
    index.update(lib(), offsets, true, [&](size_t, size_t total) {
        reread = total;
        return true;
    });
    // The edited articles have records of their own, saved only now; the title given a
    // password was marked when its record was rewritten, before the save.
    EXPECT_EQ(reread, 3u);
    expectIndexEqualsScan(index, true, "saved");

    // A title with a password is never found through the index, nor while locked.
    const int32_t secret = lib_.at(30)->recordOffset();
    EXPECT_EQ(index.coverage(secret), FullTextIndex::Coverage::Protected);
}

TEST_F(RankedIndex, OnlyChangedTitlesAreReadAgain) {
    std::vector<int32_t> offsets;
    const auto update = [&](FullTextIndex& index) {
        offsets.clear();
        for (const TitleNode* n : lib().Tree.preOrder()) offsets.push_back(n->recordOffset());
        size_t read = 0;
        index.update(lib(), offsets, true, [&](size_t, size_t total) {
            read = total;
            return true;
        });
        return read;
    };
    {
        FullTextIndex index(lib(), FullTextIndex::pathFor(lib()));
        EXPECT_EQ(update(index), 2000u);
    }
    for (int i : {7, 8}) {
        lib_.select(lib_.at(i));
        lib_.editor.type("changed");
    }
    lib_.select(nullptr);
    lib_.model.save();
    FullTextIndex index(lib(), FullTextIndex::pathFor(lib()));
    EXPECT_FALSE(index.holdsSavedState(lib()));
    EXPECT_EQ(update(index), 2u);
    EXPECT_TRUE(index.holdsSavedState(lib()));
    EXPECT_EQ(indexesOf(rankedSearch(lib(), "changed", {}, &index, true)), std::set<int>({7, 8}));
}

TEST_F(RankedIndex, DamagedOrDeletedIndexNeverGivesAWrongAnswer) {
    const std::string path = FullTextIndex::pathFor(lib());
    std::set<int> expected;
    {
        FullTextIndex index(lib(), path);
        expected = indexesOf(rankedSearch(lib(), "数据库 index", {}, &index, true));
        ASSERT_FALSE(expected.empty());
    }
    EXPECT_EQ(indexesOf(rankedSearch(lib(), "数据库 index", {}, nullptr, true)), expected);
    // Damaged: the file is overwritten in its middle; the index is dropped or rebuilt.
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4096);
        const std::string junk(8192, '\x5a');
        f.write(junk.data(), std::streamsize(junk.size()));
    }
    try {
        FullTextIndex index(lib(), path);
        EXPECT_EQ(indexesOf(rankedSearch(lib(), "数据库 index", {}, &index, true)), expected);
    } catch (const IndexError&) {
        FullTextIndex::drop(path);
    }
    // Garbage from the start: not an index at all, so it is made afresh.
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(10000, 'x');
        FullTextIndex index(lib(), path);
        const RankedResult r = rankedSearch(lib(), "数据库 index", {}, &index, true);
        EXPECT_TRUE(r.usedIndex);
        EXPECT_EQ(indexesOf(r), expected);
    }
    ASSERT_TRUE(FullTextIndex::drop(path));
    FullTextIndex index(lib(), path);
    EXPECT_EQ(indexesOf(rankedSearch(lib(), "数据库 index", {}, &index, true)), expected);
}

TEST(RankedIndexNames, EachLibraryHasItsOwnIndex) {
    testing::SearchLibrary a, b;
    a.build("name_a", {{0, "x", "same text"}});
    b.build("name_b", {{0, "x", "same text"}});
    EXPECT_NE(FullTextIndex::pathFor(*a.model.library()), FullTextIndex::pathFor(*b.model.library()));
    EXPECT_EQ(FullTextIndex::pathFor(*a.model.library()).rfind(FullTextIndex::folder(), 0), 0u);
}

}  // namespace
}  // namespace ovk

// Search without a window: the byte rules of title and keyword search, articles matched
// as the editor shows them, protected titles, the branch of a partial search, commit
// before and no selection after a search, cancelling.
#include "library/search.h"

#include "base/codec.h"
#include "search_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace ovk {
namespace {

using testing::SearchLibrary;

std::vector<int> indexes(const SearchResult& r) {
    std::vector<int> out;
    for (const SearchHit& h : r.hits) out.push_back(h.index);
    return out;
}

const char* const kRtf =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 normal \\b bold\\b0  text\\par second}";

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        lib_.build(::testing::UnitTest::GetInstance()->current_test_info()->name(),
                   {
                       {0, "Alpha report", utf8ToGbk("第一行\r\nHello World ΑΒΓ"), "red&blue"},
                       {0, "rtf article", kRtf, "GREEN"},
                       {1, "sub alphabet", "\x81\x41" "B", "\x81\x41"},
                       {1, "secret", "Hello bold", "blue&Yellow", "pw"},
                       {2, "GAMMA", "", "blue"},
                   });
    }
    SearchResult run(SearchMethod m, std::string_view text, const SearchProgress& p = {}) {
        return runSearch(lib_.model, m, text, p);
    }

    SearchLibrary lib_;
};

TEST_F(SearchTest, MethodsFindTheirFieldsInTreeOrder) {
    struct Case {
        SearchMethod method;
        std::string text;
        std::vector<int> hits;
    };
    const std::vector<Case> cases = {
        // Titles: byte-wise lower-casing, protected titles included, tree order.
        {SearchMethod::Title, "ALPHA", {0, 2}},
        {SearchMethod::Title, "amm", {4}},
        {SearchMethod::Title, "secret", {3}},
        {SearchMethod::Title, "zzz", {}},
        // Keywords: anywhere in the string, across "&"; protected titles never.
        {SearchMethod::Keyword, "d&B", {0}},
        {SearchMethod::Keyword, "green", {1}},
        {SearchMethod::Keyword, "blue", {0, 4}},
        {SearchMethod::Keyword, "yellow", {}},
        // A double-byte character is one character: its trail byte 'A' is no letter.
        {SearchMethod::Keyword, "\x81\x41", {2}},
        {SearchMethod::Keyword, "\x81\x61", {}},
        // Articles as shown: RTF words never match, bold text and line ends do, letters
        // fold beyond ASCII, a double-byte character is one character.
        {SearchMethod::FullText, "hello", {0}},
        {SearchMethod::FullText, "BOLD TEXT", {1}},
        {SearchMethod::FullText, "fonttbl", {}},
        {SearchMethod::FullText, "arial", {}},
        {SearchMethod::FullText, utf8ToGbk("αβγ"), {0}},
        {SearchMethod::FullText, utf8ToGbk("第一行\r\nhello"), {0}},
        {SearchMethod::FullText, "text\r\nSECOND", {1}},
        {SearchMethod::FullText, "a", {1}},
        {SearchMethod::FullText, "\x81\x41", {2}},
        {SearchMethod::FullText, "\x81\x61", {}},
        // With a letter beside it, the character still differs from the one whose trail
        // byte is the lower-case letter.
        {SearchMethod::FullText, "\x81\x41" "b", {2}},
        {SearchMethod::FullText, "\x81\x61" "b", {}},
    };
    for (const Case& c : cases) {
        const SearchResult r = run(c.method, c.text);
        EXPECT_EQ(r.outcome, SearchOutcome::Done);
        EXPECT_EQ(indexes(r), c.hits) << int(c.method) << " " << c.text;
    }
    const SearchResult r = run(SearchMethod::Title, "alpha");
    ASSERT_EQ(r.hits.size(), 2u);
    EXPECT_EQ(r.hits[1].text, "sub alphabet");
}

TEST_F(SearchTest, HitsStartAndEndOnCharacterBoundaries) {
    // The last byte of 中 and the first of 文 spell 形; the second byte of 镕 is 'F'; the
    // trail byte of \x81\x41 is 'A'. None of them is a hit, in any method and either case.
    lib_.at(3)->text = utf8ToGbk("中文 镕");
    lib_.at(4)->text = "\x81\x41";
    struct Case {
        std::string text;
        std::vector<int> titles;
    };
    const std::vector<Case> cases = {
        {utf8ToGbk("形"), {}},
        {"f", {1}},  // "rtf article" only
        {"F", {1}},
        {"\x81\x61", {}},
        {"a", {0, 1, 2}},
        {"A", {0, 1, 2}},
        {utf8ToGbk("中文"), {3}},
        {utf8ToGbk("文 镕"), {3}},
        {"\x81\x41", {4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(indexes(run(SearchMethod::Title, c.text)), c.titles) << c.text;

    SearchLibrary lib;
    lib.build("boundaries", {{0, "t", utf8ToGbk("中文镕"), utf8ToGbk("中文镕")}});
    for (SearchMethod m : {SearchMethod::Keyword, SearchMethod::FullText}) {
        for (const char* text : {"形", "f", "F"})
            EXPECT_TRUE(runSearch(lib.model, m, utf8ToGbk(text)).hits.empty()) << text;
        EXPECT_EQ(runSearch(lib.model, m, utf8ToGbk("文镕")).hits.size(), 1u);
    }
}

TEST_F(SearchTest, PartialSearchCoversTheBranchBelowTheSelection) {
    lib_.select(lib_.at(1));
    // Title 1 itself shows "bold"; title 3 is protected.
    EXPECT_EQ(indexes(run(SearchMethod::Partial, "bold")), std::vector<int>{});
    lib_.select(lib_.at(1));
    EXPECT_EQ(indexes(run(SearchMethod::Partial, "\x81\x41")), std::vector<int>({2}));
    EXPECT_EQ(lib_.model.selected(), nullptr);

    lib_.at(3)->setUnlocked(true);
    lib_.select(lib_.at(1));
    EXPECT_EQ(indexes(run(SearchMethod::Partial, "hello")), std::vector<int>({3}));
    EXPECT_EQ(indexes(run(SearchMethod::FullText, "hello")), std::vector<int>({0, 3}));
    EXPECT_EQ(indexes(run(SearchMethod::Keyword, "yellow")), std::vector<int>({3}));
}

TEST_F(SearchTest, PartialSearchErrorsChangeNothing) {
    EXPECT_EQ(run(SearchMethod::Partial, "hello").outcome, SearchOutcome::NeedSelection);
    TitleNode* leaf = lib_.at(0);
    lib_.select(leaf);
    const SearchResult r = run(SearchMethod::Partial, "hello");
    EXPECT_EQ(r.outcome, SearchOutcome::NeedChildren);
    EXPECT_TRUE(r.hits.empty());
    EXPECT_EQ(lib_.model.selected(), leaf);
}

TEST_F(SearchTest, CommitsTheShownArticleAndLeavesNothingSelected) {
    for (SearchMethod m : {SearchMethod::Title, SearchMethod::FullText}) {
        lib_.select(lib_.at(4));
        lib_.editor.text = "freshly typed";
        lib_.editor.isModified = true;
        const auto hits = indexes(run(m, m == SearchMethod::Title ? "gamma" : "FRESHLY"));
        EXPECT_EQ(hits, std::vector<int>({4}));
        EXPECT_EQ(lib_.model.selected(), nullptr);
        EXPECT_TRUE(lib_.editor.text.empty());
    }
}

TEST_F(SearchTest, EmptyTextDoesNothing) {
    lib_.select(lib_.at(0));
    const SearchResult r = run(SearchMethod::FullText, "");
    EXPECT_TRUE(r.hits.empty());
    EXPECT_EQ(lib_.model.selected(), lib_.at(0));
}

TEST_F(SearchTest, CancelStopsBeforeTheNextTitleAndKeepsTheHits) {
    lib_.select(lib_.at(4));
    std::vector<std::string> told;
    const SearchResult r = run(SearchMethod::Keyword, "e", [&](const TitleNode& n) {
        told.push_back(n.text.str());
        return told.size() < 2;
    });
    EXPECT_EQ(r.outcome, SearchOutcome::Cancelled);
    EXPECT_EQ(indexes(r), std::vector<int>({0}));
    EXPECT_EQ(told, std::vector<std::string>({"Alpha report", "rtf article"}));
    EXPECT_EQ(lib_.model.selected(), nullptr);
}

// The window lets other commands run between titles; one that closes the library or
// changes its tree stops the search before it reads what they freed.
TEST_F(SearchTest, StopsWhenTheLibraryChangesUnderIt) {
    const std::string path = lib_.model.path();
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"close", [&] { lib_.model.close(); }},
        {"reopen", [&] {
             lib_.model.close();
             ASSERT_EQ(lib_.model.open(path, true), OpenResult::Opened);
         }},
        {"delete", [&] { lib_.model.tree()->remove(lib_.at(2)); }},
        {"move", [&] { lib_.model.tree()->move(lib_.at(4), nullptr, 0); }},
    };
    for (const auto& [name, change] : changes) {
        for (SearchMethod m : {SearchMethod::Keyword, SearchMethod::Partial, SearchMethod::FullText}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(int(m)));
            lib_.model.close();  // the saved library again, whatever the last round changed
            ASSERT_EQ(lib_.model.open(path, true), OpenResult::Opened);
            lib_.select(lib_.at(1));
            int told = 0;
            const SearchResult r = run(m, "e", [&](const TitleNode&) {
                if (++told == 2) change();
                return true;
            });
            EXPECT_EQ(r.outcome, SearchOutcome::LibraryChanged);
            EXPECT_TRUE(r.hits.empty());
            EXPECT_EQ(told, 2);
        }
    }
}

// Characters beyond code page 936 are stored as four-byte sequences: they come back from the
// file as they were typed, are found as one character each, and no part of one is a hit.
TEST(SearchFourByte, TitlesAndArticlesKeepAndFindEveryCharacter) {
    SearchLibrary lib;
    lib.build("four_byte", {
                               {0, utf8ToGbk("naïve 😀 ß"), utf8ToGbk("naïve 😀 ß\r\nÀ la"),
                                utf8ToGbk("😀&Ǆ")},
                               {0, "plain 9", "x6", "6"},
                           });
    EXPECT_EQ(gbkToUtf8(lib.at(0)->text.str()), "naïve 😀 ß");
    lib.select(lib.at(0));
    EXPECT_EQ(gbkToUtf8(lib.editor.text), "naïve 😀 ß\r\nÀ la");

    struct Case {
        SearchMethod method;
        const char* utf8;
        std::vector<int> hits;
    };
    const Case cases[] = {
        {SearchMethod::Title, "😀", {0}},
        {SearchMethod::Title, "ß", {0}},
        {SearchMethod::Title, "9", {1}},  // 😀 holds the byte '9', but inside itself
        {SearchMethod::Keyword, "6", {1}},
        {SearchMethod::Keyword, "😀&", {0}},
        {SearchMethod::FullText, "Ve 😀 SS", {}},  // ß folds to no "ss" in the editor's find
        {SearchMethod::FullText, "VE 😀 ß", {0}},
        {SearchMethod::FullText, "6", {1}},
        {SearchMethod::FullText, "à LA", {0}},  // À (four bytes) folds to à (two)
        {SearchMethod::FullText, "ǆ", {}},       // keywords are no article
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(indexes(runSearch(lib.model, c.method, utf8ToGbk(c.utf8))), c.hits);
    }
    const SearchResult r = runSearch(lib.model, SearchMethod::Title, utf8ToGbk("😀"));
    ASSERT_EQ(r.hits.size(), 1u);
    EXPECT_EQ(gbkToUtf8(r.hits[0].text), "naïve 😀 ß");
}

// RTF articles match as their shown text whether that text is searched as bytes of code
// page 936 or, where it holds a character that code page lacks, as UTF-8.
TEST(ArticleMatcher, MatchesRtfArticlesAsShown) {
    const auto rtf = [](const std::string& body) {
        return "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 "
               "\\'cb\\'ce\\'cc\\'e5;}{\\f1\\fswiss\\fcharset0 Arial;}}\\uc1\\pard\\f0 " +
               body + "\\par}";
    };
    struct Case {
        const char* needle;  // UTF-8
        std::string body;
        bool matches;
    };
    const Case cases[] = {
        {"bold text", "normal \\b BOLD\\b0  Text", true},
        {"tree", "{\\b Tr}ee", true},
        {"arial", "x", false},
        {"中文", "\\'d6\\'d0\\'ce\\'c4", true},
        {"中文", "\\'d6\\'d0\\b \\'ce\\'c4", true},  // across two runs
        {"中文", "\\'d6\\b \\'d0\\'ce\\'c4", false},  // a run ends inside the pair
        {"文b", "\\'ce\\'c4B", true},
        {"中", "\\u20013?", true},
        // A trail byte is no letter of its own, even where it is one in ASCII.
        {"b", "\\'81B", false},
        {"丄", "\\'81A", true},
        // Characters code page 936 lacks: the Kelvin sign and the long s fold to letters,
        // the no-break space is no space.
        {"ok", "O\\u8490?", true},
        {"ss", "\\u383?S", true},
        {"x y", "x\\~y", false},
        {"café", "CAF\\f1\\'c9", true},
        {"cafe", "caf\\f1\\'e9", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.needle) + " in " + c.body);
        ArticleMatcher matcher(c.needle);
        EXPECT_EQ(matcher.matches(rtf(c.body)), c.matches);
        // The same matcher goes on to the next article with nothing left over.
        EXPECT_FALSE(matcher.matches(rtf("zz")));
        EXPECT_EQ(matcher.matches(rtf(c.body)), c.matches);
    }
}

TEST(FoldCase, FoldsLettersOfSeveralScripts) {
    const std::vector<std::pair<char32_t, char32_t>> cases = {
        {U'A', U'a'}, {U'z', U'z'}, {U'Ä', U'ä'}, {U'Ā', U'ā'}, {U'Ǎ', U'ǎ'},
        {U'Σ', U'σ'}, {U'ς', U'σ'}, {U'Ж', U'ж'}, {U'Ａ', U'ａ'}, {U'Ⅻ', U'ⅻ'},
        {U'\u212A', U'k'}, {U'中', U'中'}, {U'µ', U'μ'}, {U'1', U'1'},
    };
    for (auto [c, f] : cases) EXPECT_EQ(foldCase(c), f) << uint32_t(c);
}

}  // namespace
}  // namespace ovk

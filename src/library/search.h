// Search of the open library without a window: by title text, by keywords, and in the
// articles of a branch or of the whole library. The search page of the main window drives
// it; tests and tools drive it directly.
//
// Titles and keywords match character by character: a hit starts and ends on character
// boundaries of the library text, and only the letters 'A' to 'Z' fold to lower case. Articles match as the editor shows them and as its
// find (any case, not whole words) would find them: a plain article is its library text,
// an RTF article its displayed text, never the RTF source.
#pragma once

#include "library/open_library.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ovk {

// The slider positions of the search page. FindDialog is no search method: it records that
// the find or replace dialog was opened after the last search (find next then follows them).
enum class SearchMethod { Title = 0, Keyword = 1, Partial = 2, FullText = 3, FindDialog = 4 };

enum class SearchOutcome {
    Done,
    Cancelled,      // stopped by the progress callback; the hits so far are kept
    NeedSelection,  // a partial search with no title selected
    NeedChildren,   // a partial search from a title without children
    // The library was closed or replaced, or its tree changed, while the progress
    // callback let other commands run: the search stopped at once, with no hits (their
    // indexes would name other titles) and nothing else touched.
    LibraryChanged,
};

struct SearchHit {
    int index = -1;    // absolute index of the title in the tree at the time of the search
    std::string text;  // the title's text, byte text
};

struct SearchResult {
    SearchOutcome outcome = SearchOutcome::Done;
    std::vector<SearchHit> hits;  // in tree order
};

// Told each title before methods 1 to 3 read it; returning false stops the search. It may
// let other commands run (see SearchOutcome::LibraryChanged).
using SearchProgress = std::function<bool(const TitleNode&)>;

// Matches articles (stored bytes: RTF or plain library text) against one search
// text the way the editor's find does.
class ArticleMatcher {
public:
    // `needle` is UTF-8; CR LF and CR in it stand for a line end, as in the editor.
    explicit ArticleMatcher(std::string_view needle);
    bool matches(std::string_view articleBytes);
    bool emptyNeedle() const { return needle_.empty(); }

private:
    bool matchesText(std::string& utf8);  // lower-cases `utf8` where that is enough
    bool matchesPlainBytes(std::string_view gbk);
    // True when `bytes` (library text) hold a character that folds to one of the needle
    // but that GbkFolding does not fold.
    bool holdsWideFoldSource(std::string_view bytes) const;

    std::string needle_;     // folded, line ends as "\n"
    bool foldHay_ = true;    // false when no folded character can match the needle
    bool needsBreaks_ = false;
    // The folded needle as library text when it converts there and back unchanged: a
    // plain article is then searched in its own bytes, without converting it.
    std::string gbkNeedle_;
    std::string looseGbkNeedle_;  // with trail bytes 'A' to 'Z' lower-cased as well
    bool byteSearch_ = false;
    // The characters outside ASCII that fold to one of the needle, as UTF-8.
    std::vector<std::string> foldSources_;
    bool gbkFoldSource_ = false;  // one of them is a pair folding to a pair
    std::vector<std::string> wideFoldSources_;  // the others, as library text
    std::string text_;       // scratch buffers, kept between articles
    std::string folded_;
};

// Runs a search with `text` (byte text) as the search page does: commits the shown title,
// visits titles in tree order, skips protected titles that are not unlocked (methods 1 to
// 3) and finally leaves no title selected (not after the two partial-search errors).
// Methods 1 to 3 call `progress` before every title. An empty text finds nothing and
// changes nothing. Store errors propagate.
SearchResult runSearch(OpenLibrary& library, SearchMethod method, std::string_view text,
                       const SearchProgress& progress = {});

// Unicode simple case folding of one character as the editor's case-blind find applies it
// (Latin, Greek, Cyrillic, Armenian, full-width letters, Roman numerals, circled letters).
char32_t foldCase(char32_t c);

}  // namespace ovk

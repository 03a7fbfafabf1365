// The words of the ranked full-text search, shared by the index and by the scan, so that
// both find exactly the same titles.
//
// Text is cut into one token per position: a run of letters and digits is one word, case
// folded; in a run of Chinese (and other ideographic, kana or hangul) characters each
// character is a position of its own whose token is the character with the next one of
// its run, or the character alone at the end of the run. Every other character separates.
// A query names its words in any order; "a phrase" in quotes, -word to leave out titles
// holding it, word* for any word starting so. Chinese text in a query is found wherever
// its characters stand side by side in the text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ovk {

// Calls `emit(token, begin, end)` for each position of the UTF-8 `text` in order; begin and
// end are the byte range in `text` of what the token spells (a pair: both characters),
// `token` is valid only during the call.
class TextTokens {
public:
    template <class Emit>
    void forEach(std::string_view text, Emit&& emit) {
        for (size_t i = 0; i < text.size();) {
            const size_t start = i;
            const Kind kind = next(text, i);
            if (kind == Kind::Unit) {
                size_t after = i;
                if (after < text.size() && next(text, after) == Kind::Unit)
                    emit(text.substr(start, after - start), start, after);
                else
                    emit(text.substr(start, i - start), start, i);
            } else if (kind == Kind::Word) {
                word_.clear();
                appendFolded(text, start, i);
                for (size_t after = i; after < text.size();) {
                    const size_t from = after;
                    if (next(text, after) != Kind::Word) break;
                    appendFolded(text, from, after);
                    i = after;
                }
                emit(std::string_view(word_), start, i);
            }
        }
    }

private:
    enum class Kind { Separator, Word, Unit };
    // The kind of the character at `i`, which moves past it.
    static Kind next(std::string_view text, size_t& i);
    void appendFolded(std::string_view text, size_t from, size_t to);
    std::string word_;
};

struct QueryToken {
    std::string text;
    bool prefix = false;  // any token starting with `text`
};

// One word or phrase of a query: its tokens at positions side by side.
struct QueryTerm {
    std::vector<QueryToken> tokens;
    bool exclude = false;
};

// The terms of a UTF-8 query. Terms that hold no token (only punctuation) are dropped.
std::vector<QueryTerm> parseQuery(std::string_view query);

// True when the query has a term to find (not only terms to leave out).
bool findsSomething(const std::vector<QueryTerm>& terms);

// Matches texts against a query the way the index does, and ranks them.
class QueryMatcher {
public:
    explicit QueryMatcher(std::vector<QueryTerm> terms);
    struct Match {
        bool found = false;
        size_t firstByte = 0;  // where the first term found first occurs
        size_t firstEnd = 0;   // and where that occurrence ends
        double score = 0;      // higher is better
    };
    Match match(std::string_view utf8);
    const std::vector<QueryTerm>& terms() const { return terms_; }

private:
    std::vector<QueryTerm> terms_;
    TextTokens tokens_;
    std::string text_;                  // the tokens one after another
    std::vector<size_t> tokenEnd_;      // end of each token in text_
    std::vector<size_t> tokenByte_;     // where each token starts in the matched text
    std::vector<size_t> tokenEndByte_;  // and where it ends
};

// A line of about `width` characters of `utf8` around byte `at`, line ends as spaces.
std::string snippetAround(std::string_view utf8, size_t at, size_t width = 60);

}  // namespace ovk

// The ranked full-text search: the words of a query in any order (text_tokens.h), the best
// matches first with a snippet around the first match. Titles the index holds are found
// through it; every other title (no index, a title with a password that was typed, a title
// not yet saved, a library with a password) is read and matched the same way, so the
// answer is the same with or without the index.
#pragma once

#include "library/full_text_index.h"
#include "library/text_tokens.h"
#include "store/ovk_object.h"

#include <string>
#include <string_view>
#include <vector>

namespace ovk {

struct RankedHit {
    TitleNode* node = nullptr;
    int index = -1;       // absolute index in the tree, as runSearch gives it
    double score = 0;     // higher is better
    std::string snippet;  // UTF-8, one line
};

struct RankedOptions {
    size_t limit = 0;      // 0: all hits
    bool snippets = true;
};

struct RankedResult {
    std::vector<RankedHit> hits;  // best first; equal scores in tree order
    bool usedIndex = false;
    size_t scanned = 0;           // titles read and matched without the index
    std::string indexError;       // why the index was dropped, when it was
};

// The FTS5 query of `terms` (of parseQuery), tokens quoted one by one.
std::string ftsQueryOf(const std::vector<QueryTerm>& terms);

// Searches the articles of every title of `lib`'s tree with the UTF-8 `query`. Titles with
// a password are searched only when they are unlocked. With `index` (null: scan all), it is
// first brought up to date: `savedTree` says the tree is the library's saved tree as read
// from the file (a program that changes nothing), so that an index holding that state is
// used without reading any record. An index that fails is dropped and the search scans.
// Leaves lib.Current at some record read.
// The titles from the top level down to `node`, joined by "/", byte text.
std::string titlePath(const TitleNode& node);

RankedResult rankedSearch(TOvkObject& lib, std::string_view query, const RankedOptions& options,
                          FullTextIndex* index, bool savedTree);

}  // namespace ovk

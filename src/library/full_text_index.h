// The full-text index of a library: a cache beside it in the user's cache folder
// ($XDG_CACHE_HOME/ovkbase/, else ~/.cache/ovkbase/), never inside the library file, so
// deleting it is always safe. SQLite with FTS5 over the tokens of text_tokens.h.
//
// The index is a map from a title's record offset to the article that record holds. A
// record in the saved part of a library is rewritten in place only with the same article,
// so each indexed title keeps a fingerprint of its record: a title whose record changed
// (or that has a new record) is read again, and nothing else. Titles with a password and
// libraries with a password are never written to it: their titles are marked protected
// with no text. The index remembers which saved state of the library it holds in full, so
// that a program that opens the library saved as it was finds it current without reading.
//
// Any failure of the index file (damaged, of another version, of another library) throws
// IndexError; the caller drops the file and searches by scanning.
#pragma once

#include "store/ovk_object.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace ovk {

class IndexError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FullTextIndex {
public:
    // The folder of the indexes, ending in '/'.
    static std::string folder();
    // Where the index of `lib` lives: named by the library's own path and creation time,
    // so that two libraries never share one; a library moved elsewhere gets a new one.
    static std::string pathFor(const TOvkObject& lib);
    // True when `lib` has a library password: its titles are never indexed.
    static bool excluded(const TOvkObject& lib);
    // Removes the index at `path` with SQLite's side files. True when none is left.
    static bool drop(const std::string& path);

    // Opens the index of `lib` at `path`, making it when missing. A file that is damaged,
    // of another version or of another library is replaced by an empty index.
    FullTextIndex(const TOvkObject& lib, std::string path);
    ~FullTextIndex();
    FullTextIndex(const FullTextIndex&) = delete;
    FullTextIndex& operator=(const FullTextIndex&) = delete;

    const std::string& path() const { return path_; }
    // True when the index holds exactly the titles of `lib`'s saved tree as it is saved now.
    bool holdsSavedState(const TOvkObject& lib);

    // Told (done, total) as titles are read; false stops the update, leaving the index
    // right for the titles it holds but behind.
    using Progress = std::function<bool(size_t, size_t)>;
    // Brings the index up to the titles at `offsets` (records in the saved part of `lib`;
    // others, appended since the library was saved, are left to the scan). With `savedTree`, `offsets` are all titles of the saved
    // tree: titles no longer among them are dropped, and the index then holds that state.
    // False when stopped by `progress`.
    bool update(TOvkObject& lib, const std::vector<int32_t>& offsets, bool savedTree,
                const Progress& progress = {});

    enum class Coverage { Missing, Indexed, Protected };
    // How the index holds the title at `offset`.
    Coverage coverage(int32_t offset);

    struct Hit {
        int32_t offset;
        double score;  // higher is better
    };
    // The titles whose article matches the query (FTS5 form of ranked_search.cpp), best
    // first: all of them, or the `best` best ones.
    std::vector<Hit> query(const std::string& ftsQuery, size_t best = 0);

    struct Status {
        size_t titles = 0;     // titles with text in the index
        size_t protectedTitles = 0;
        size_t stale = 0;      // article versions kept that no title has any longer
        int64_t bytes = 0;     // size of the index file
    };
    Status status();

    // The article of the record read last, as it is shown (RTF as its text), UTF-8.
    static std::string shownText(const std::string& articleBytes);

private:
    void openOrReset();
    void createSchema(const std::string& identity);
    void exec(const char* sql);
    std::string meta(const char* key);
    void setMeta(const char* key, const std::string& value);
    void loadTitles();
    int64_t dataVersion();
    std::string identity_;
    std::string path_;
    sqlite3* db_ = nullptr;
    struct Entry {
        int64_t fingerprint;
        int64_t doc;  // 0: protected or without text
    };
    std::unordered_map<int32_t, Entry> titles_;
    bool loaded_ = false;
    int64_t dataVersion_ = -1;  // of the index when titles_ was loaded
};

}  // namespace ovk

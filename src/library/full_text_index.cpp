/*
 * Keeps a full-text index of one library in an SQLite file in the user's cache folder. Its words
 * table is a contentless FTS5 table tokenized by TextTokens through the "ovk" tokenizer. The file
 * is named by a hash of the library's identity, and openOrReset discards a file of another version
 * or identity. update compares each title record's fingerprint with the titles table, cached in
 * titles_, and writes the shown text of changed articles under new doc numbers. coverage, query
 * and status read what update wrote; meta keeps saved, stale and next across runs.
 */
#include "library/full_text_index.h"

#include "base/codec.h"
#include "library/text_tokens.h"
#include "rtf/rtf_reader.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>

namespace ovk {
namespace {

// Raised with each change of the tokens or the tables: an index of another version is
// built again.
constexpr const char* kVersion = "1";
// Titles read between two commits of a long update.
constexpr size_t kBatch = 500;

// 64-bit FNV-1a; passing a previous result as h continues the same hash.
uint64_t fnv(const void* data, size_t n, uint64_t h = 1469598103934665603ull) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// ---- The tokenizer SQLite calls ----

int tokenizerCreate(void*, const char**, int, Fts5Tokenizer** out) {
    *out = reinterpret_cast<Fts5Tokenizer*>(new TextTokens);
    return SQLITE_OK;
}

// tokenizerCreate ignores its arguments and allocates a TextTokens for each tokenizer instance
// SQLite makes; it is freed here.
void tokenizerDelete(Fts5Tokenizer* t) { delete reinterpret_cast<TextTokens*>(t); }

// Text is cut into its tokens; a query string is one token already (ranked_search.cpp
// quotes each token on its own).
int tokenizerRun(Fts5Tokenizer* t, void* ctx, int flags, const char* text, int n,
                 int (*token)(void*, int, const char*, int, int, int)) {
    // A query string goes through whole as one token spanning 0 to n; an empty one gives no token.
    if (flags & FTS5_TOKENIZE_QUERY) return n > 0 ? token(ctx, 0, text, n, 0, n) : SQLITE_OK;
    int rc = SQLITE_OK;
    reinterpret_cast<TextTokens*>(t)->forEach(
        std::string_view(text, size_t(n)), [&](std::string_view tok, size_t begin, size_t end) {
            // After the first error the remaining tokens are skipped, and that error is returned
            // to SQLite.
            if (rc == SQLITE_OK) rc = token(ctx, 0, tok.data(), int(tok.size()), int(begin), int(end));
        });
    return rc;
}

void registerTokenizer(sqlite3* db) {
    fts5_api* api = nullptr;
    sqlite3_stmt* st = nullptr;
    // "SELECT fts5(?1)" with an "fts5_api_ptr" pointer is how FTS5 hands out its fts5_api; without
    // FTS5 the prepare fails and api stays null.
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_pointer(st, 1, &api, "fts5_api_ptr", nullptr);
        sqlite3_step(st);
    }
    sqlite3_finalize(st);
    if (!api) throw IndexError("SQLite has no FTS5");
    // Registered as "ovk", the name the words table's tokenize option uses.
    static fts5_tokenizer tokenizer{tokenizerCreate, tokenizerDelete, tokenizerRun};
    if (api->xCreateTokenizer(api, "ovk", nullptr, &tokenizer, nullptr) != SQLITE_OK)
        throw IndexError("cannot register the tokenizer");
}

// One prepared statement.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) fail();
    }
    ~Statement() { sqlite3_finalize(st_); }
    Statement& bind(int i, int64_t v) {
        sqlite3_bind_int64(st_, i, v);
        return *this;
    }
    Statement& bind(int i, double v) {
        sqlite3_bind_double(st_, i, v);
        return *this;
    }
    Statement& bind(int i, std::string_view v) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so v may refer to a temporary.
        sqlite3_bind_text(st_, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // True while there is a row.
    bool step() {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) fail();
        // The reset on SQLITE_DONE lets the same statement be run again with new bindings, as put
        // and putTitle are; an error throws without a reset.
        sqlite3_reset(st_);
        return false;
    }
    // Also used after reading a single row, to finish the statement and reset it.
    void run() {
        while (step()) {
        }
    }
    int64_t integer(int c) const { return sqlite3_column_int64(st_, c); }
    double real(int c) const { return sqlite3_column_double(st_, c); }
    std::string text(int c) const {
        const auto* p = sqlite3_column_text(st_, c);
        // A NULL column gives ""; the length comes from column_bytes, so zero bytes inside the
        // text are kept.
        return p ? std::string(reinterpret_cast<const char*>(p), size_t(sqlite3_column_bytes(st_, c)))
                 : std::string();
    }

private:
    [[noreturn]] void fail() { throw IndexError(sqlite3_errmsg(db_)); }
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

// Who the library is: its place and its creation time.
std::string identityOf(const TOvkObject& lib) {
    // weakly_canonical resolves as much of the path as exists; on an error the path is used as
    // given.
    std::error_code ec;
    std::string where = std::filesystem::weakly_canonical(lib.FilePath, ec).string();
    if (ec) where = lib.FilePath;
    char created[64];
    // %.17g writes enough digits that two different creation times never print alike.
    std::snprintf(created, sizeof created, "%.17g", lib.Header.CreatedAt);
    return where + "\n" + std::to_string(lib.BaseOffset) + "\n" + created;
}

// The saved state of a library: its tree block's place and the time of its last save.
std::string savedStateOf(const TOvkObject& lib) {
    char state[80];
    // A save that moves the tree block or changes the save time gives a different string from the
    // one stored in meta "saved".
    std::snprintf(state, sizeof state, "%d %.17g", lib.Header.TreeOffset, lib.Header.ModifiedAt);
    return state;
}

int64_t fingerprintOf(const TitleRecord& record) {
    char image[kRecordSize];
    record.encode(image);
    // Hashes the record's encoded bytes, so any field change gives a new fingerprint; the shift
    // keeps it non-negative as an SQLite integer.
    return int64_t(fnv(image, sizeof image) >> 1);
}

bool isProtected(const TitleRecord& record) { return record.Password[0] != '\0'; }

}  // namespace

std::string FullTextIndex::folder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string base;
    // XDG_CACHE_HOME counts only when it is absolute; otherwise $HOME/.cache, or /tmp/.cache when
    // HOME is unset or empty.
    if (cache && cache[0] == '/') {
        base = cache;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && home[0] ? home : "/tmp") + "/.cache";
    }
    return base + "/ovkbase/";
}

std::string FullTextIndex::pathFor(const TOvkObject& lib) {
    const std::string id = identityOf(lib);
    // "index-", 16 hex digits and ".sqlite" take 29 bytes, which fits with the terminator.
    char name[40];
    std::snprintf(name, sizeof name, "index-%016llx.sqlite",
                  static_cast<unsigned long long>(fnv(id.data(), id.size())));
    return folder() + name;
}

// A library with a password still gets title rows, but update writes no words for it.
bool FullTextIndex::excluded(const TOvkObject& lib) { return lib.Header.Password[0] != '\0'; }

bool FullTextIndex::drop(const std::string& path) {
    bool gone = true;
    // Removes the database together with its WAL, shared-memory and journal files; a file that is
    // already missing counts as gone, and any other failure makes the result false.
    for (const char* side : {"", "-wal", "-shm", "-journal"}) {
        const std::string p = path + side;
        if (std::remove(p.c_str()) != 0 && errno != ENOENT) gone = false;
    }
    return gone;
}

FullTextIndex::FullTextIndex(const TOvkObject& lib, std::string path)
    : identity_(identityOf(lib)), path_(std::move(path)) {
    // identity_ is set first because openOrReset compares it with the stored one.
    openOrReset();
}

FullTextIndex::~FullTextIndex() { sqlite3_close(db_); }

void FullTextIndex::exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        throw IndexError(text);
    }
}

void FullTextIndex::openOrReset() {
    const std::filesystem::path dir = std::filesystem::path(path_).parent_path();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    ::chmod(dir.c_str(), 0700);
    // The first attempt may find a file that is broken or of another version or library; it is
    // closed and dropped, and the second attempt creates it afresh or rethrows.
    for (int attempt = 0; attempt < 2; ++attempt) {
        sqlite3_close(db_);
        db_ = nullptr;
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW;
        try {
            if (sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr) != SQLITE_OK)
                throw IndexError(db_ ? sqlite3_errmsg(db_) : "cannot open the index");
            // Waits up to 10 seconds for locks held by other connections before failing.
            sqlite3_busy_timeout(db_, 10000);
            registerTokenizer(db_);
            exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL");
            bool fresh = true;
            {
                // The meta table is the last thing checked for: a file without it gets the schema.
                Statement tables(db_, "SELECT count(*) FROM sqlite_master WHERE name='meta'");
                tables.step();
                fresh = tables.integer(0) == 0;
            }
            if (fresh) {
                createSchema(identity_);
                return;
            }
            if (meta("version") == kVersion && meta("library") == identity_) return;
        } catch (const IndexError&) {
            if (attempt == 1) throw;
        }
        sqlite3_close(db_);
        db_ = nullptr;
        drop(path_);
    }
}

void FullTextIndex::createSchema(const std::string& identity) {
    // In content='' mode words stores only the index, not the text; detail=full keeps positions
    // and prefix='3' adds a 3-character prefix index.
    exec("BEGIN IMMEDIATE;"
         "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);"
         "CREATE TABLE titles(offset INTEGER PRIMARY KEY, fingerprint INTEGER NOT NULL,"
         "  doc INTEGER NOT NULL);"
         "CREATE INDEX titles_doc ON titles(doc);"
         "CREATE VIRTUAL TABLE words USING fts5(body, content='', tokenize='ovk',"
         "  detail=full, prefix='3')");
    Statement put(db_, "INSERT INTO meta VALUES(?1, ?2)");
    put.bind(1, "version").bind(2, kVersion).run();
    put.bind(1, "library").bind(2, identity).run();
    // saved "" means no saved state; stale 0 and next 1 start the counts, and doc 0 stays free to
    // mean a title without words.
    put.bind(1, "saved").bind(2, "").run();
    put.bind(1, "stale").bind(2, "0").run();
    put.bind(1, "next").bind(2, "1").run();
    exec("COMMIT");
}

bool FullTextIndex::holdsSavedState(const TOvkObject& lib) { return meta("saved") == savedStateOf(lib); }

int64_t FullTextIndex::dataVersion() {
    // data_version changes when another connection commits; -1 when no row comes back.
    Statement version(db_, "PRAGMA data_version");
    return version.step() ? version.integer(0) : -1;
}

void FullTextIndex::loadTitles() {
    // Another program (or another thread's connection) may have changed the index since.
    const int64_t version = dataVersion();
    // The cache is read again only when another connection has committed or it was never loaded.
    if (loaded_ && version == dataVersion_) return;
    dataVersion_ = version;
    titles_.clear();
    Statement all(db_, "SELECT offset, fingerprint, doc FROM titles");
    while (all.step()) titles_[int32_t(all.integer(0))] = {all.integer(1), all.integer(2)};
    loaded_ = true;
}

std::string FullTextIndex::shownText(const std::string& articleBytes) {
    std::string text;
    if (rtf::isRtf(articleBytes)) {
        // RTF becomes plain text with "\n" line breaks; any other article is passed through
        // gbkToUtf8.
        rtf::rtfToPlainText(articleBytes, "\n", text);
    } else {
        text = gbkToUtf8(articleBytes);
    }
    return text;
}

std::string FullTextIndex::meta(const char* key) {
    Statement get(db_, "SELECT value FROM meta WHERE key=?1");
    // A missing key gives "", which atoll turns into 0.
    return get.bind(1, key).step() ? get.text(0) : std::string();
}

void FullTextIndex::setMeta(const char* key, const std::string& value) {
    // Only updates an existing key; a key not in meta is not added.
    Statement(db_, "UPDATE meta SET value=?2 WHERE key=?1").bind(1, key).bind(2, value).run();
}

// Returns false when progress asks to stop; throws IndexError on a database failure after rolling
// back the open transaction.
bool FullTextIndex::update(TOvkObject& lib, const std::vector<int32_t>& offsets, bool savedTree,
                           const Progress& progress) {
    loadTitles();
    int64_t stale = std::atoll(meta("stale").c_str());
    // Article versions no title has any longer stay in the words table until they
    // outnumber the titles; then the index starts again.
    if (stale > 1000 && stale > int64_t(titles_.size())) {
        // 'delete-all' empties the contentless words table; next is kept, so doc numbers keep
        // rising.
        exec("BEGIN IMMEDIATE; INSERT INTO words(words) VALUES('delete-all');"
             "DELETE FROM titles; UPDATE meta SET value='0' WHERE key='stale';"
             "UPDATE meta SET value='' WHERE key='saved'; COMMIT");
        titles_.clear();
        stale = 0;
    }
    const bool locked = excluded(lib);
    // The records first, in large reads; then the articles of the titles that changed.
    std::vector<int32_t> saved;
    saved.reserve(offsets.size());
    // Offsets outside the committed records are left out; records[i] then belongs to saved[i].
    for (int32_t o : offsets)
        if (o >= kEmptyLibrarySize && o < lib.CommittedSize) saved.push_back(o);
    std::vector<TitleRecord> records;
    lib.ReadRecords(saved, records);
    std::vector<size_t> changed;
    for (size_t i = 0; i < saved.size(); ++i) {
        const auto it = titles_.find(saved[i]);
        if (it == titles_.end() || it->second.fingerprint != fingerprintOf(records[i]))
            changed.push_back(i);
    }
    std::vector<int32_t> gone;
    // Only a saved tree lists every title, so only then are titles missing from offsets removed.
    if (savedTree) {
        std::unordered_map<int32_t, bool> present;
        present.reserve(saved.size());
        for (int32_t o : saved) present[o] = true;
        for (const auto& [offset, entry] : titles_)
            if (!present.count(offset)) gone.push_back(offset);
    }
    if (changed.empty() && gone.empty()) {
        // Nothing changed: only the saved state is recorded, without a transaction.
        if (savedTree && !holdsSavedState(lib)) setMeta("saved", savedStateOf(lib));
        return true;
    }

    // A first report of 0 of the total; false stops before anything is written.
    if (progress && !progress(0, changed.size())) return false;
    Statement putTitle(db_, "INSERT OR REPLACE INTO titles VALUES(?1, ?2, ?3)");
    Statement dropTitle(db_, "DELETE FROM titles WHERE offset=?1");
    Statement putWords(db_, "INSERT INTO words(rowid, body) VALUES(?1, ?2)");
    int64_t next = 0;
    // stale and next are stored with each commit, so doc numbers a committed batch used are not
    // handed out again.
    const auto commit = [&] {
        setMeta("stale", std::to_string(stale));
        setMeta("next", std::to_string(next));
        exec("COMMIT");
    };
    exec("BEGIN IMMEDIATE");
    try {
        // The index says it holds the saved state only once the update is complete.
        setMeta("saved", "");
        // At least 1, since doc 0 marks a title without words.
        next = std::max<int64_t>(1, std::atoll(meta("next").c_str()));
        for (int32_t offset : gone) {
            // A removed title's words row no longer belongs to any title and counts as stale.
            if (titles_[offset].doc) ++stale;
            titles_.erase(offset);
            dropTitle.bind(1, int64_t(offset)).run();
        }
        std::string article;
        for (size_t k = 0; k < changed.size(); ++k) {
            // Every kBatch titles the batch is committed and progress asked; with 1200 changed
            // titles, commits come after 500 and 1000, then at the end.
            if (k % kBatch == 0 && k > 0) {
                commit();
                // A stop here leaves the committed batches and saved "", so holdsSavedState stays
                // false.
                if (progress && !progress(k, changed.size())) return false;
                exec("BEGIN IMMEDIATE");
            }
            const size_t i = changed[k];
            const int32_t offset = saved[i];
            const TitleRecord& record = records[i];
            // A title whose old article had words leaves that words row stale.
            if (const auto it = titles_.find(offset); it != titles_.end() && it->second.doc) ++stale;
            Entry entry{fingerprintOf(record), 0};
            // A password on the library or the record, or a record without text, gives doc 0,
            // which coverage reports as Protected.
            if (!locked && !isProtected(record) && record.HasText) {
                lib.ReadRecord(offset, true);
                lib.ReadArticleText(article);
                entry.doc = next++;
                putWords.bind(1, entry.doc).bind(2, shownText(article)).run();
            }
            titles_[offset] = entry;
            putTitle.bind(1, int64_t(offset)).bind(2, entry.fingerprint).bind(3, entry.doc).run();
        }
        // Written in the last transaction, so "saved" appears only together with the last batch.
        if (savedTree) setMeta("saved", savedStateOf(lib));
        commit();
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        // titles_ may hold changes that were rolled back, so the next loadTitles reads the table
        // again.
        loaded_ = false;
        throw;
    }
    if (progress) progress(changed.size(), changed.size());
    return true;
}

FullTextIndex::Coverage FullTextIndex::coverage(int32_t offset) {
    int64_t doc = -1;
    // The cache answers when loaded; otherwise one query answers.
    if (loaded_) {
        if (const auto it = titles_.find(offset); it != titles_.end()) doc = it->second.doc;
    } else {
        Statement one(db_, "SELECT doc FROM titles WHERE offset=?1");
        if (one.bind(1, int64_t(offset)).step()) doc = one.integer(0);
        one.run();
    }
    // No row is Missing, doc 0 is Protected, and any other doc is Indexed.
    return doc < 0 ? Coverage::Missing : doc ? Coverage::Indexed : Coverage::Protected;
}

std::vector<FullTextIndex::Hit> FullTextIndex::query(const std::string& ftsQuery, size_t best) {
    std::vector<Hit> hits;
    if (best) {
        // Ranked inside the words table, which stops after the best ones; article versions
        // no title has any longer may be among them.
        const int64_t stale = std::atoll(meta("stale").c_str());
        Statement q(db_, "SELECT rowid, -rank FROM words WHERE words MATCH ?1 ORDER BY rank LIMIT ?2");
        Statement title(db_, "SELECT offset FROM titles WHERE doc=?1");
        // Up to stale words rows may have no title and are skipped, so the limit is raised by
        // stale; e.g. best 10 and stale 3 read at most 13 rows.
        q.bind(1, ftsQuery).bind(2, int64_t(best) + stale);
        while (hits.size() < best && q.step()) {
            if (title.bind(1, q.integer(0)).step()) hits.push_back({int32_t(title.integer(0)), q.real(1)});
            // Resets the lookup for the next rowid.
            title.run();
        }
        return hits;
    }
    Statement q(db_,
                "SELECT t.offset, -bm25(words) AS score FROM words JOIN titles t ON t.doc = words.rowid"
                " WHERE words MATCH ?1 ORDER BY score DESC, t.offset");
    q.bind(1, ftsQuery);
    while (q.step()) hits.push_back({int32_t(q.integer(0)), q.real(1)});
    return hits;
}

FullTextIndex::Status FullTextIndex::status() {
    Status s;
    // Both sums are NULL on an empty table, and column_int64 reads NULL as 0.
    Statement counts(db_, "SELECT sum(doc <> 0), sum(doc = 0) FROM titles");
    if (counts.step()) {
        s.titles = size_t(counts.integer(0));
        s.protectedTitles = size_t(counts.integer(1));
    }
    counts.run();
    s.stale = size_t(std::atoll(meta("stale").c_str()));
    struct stat st{};
    // bytes counts the database file plus its WAL file when they exist.
    if (::stat(path_.c_str(), &st) == 0) s.bytes = st.st_size;
    const std::string wal = path_ + "-wal";
    if (::stat(wal.c_str(), &st) == 0) s.bytes += st.st_size;
    return s;
}

}  // namespace ovk

// The search verb: the searches of the editor's search page, over a library file.
#include "library_args.h"
#include "verbs.h"

#include "library/ranked_search.h"
#include "library/search.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <optional>

namespace ovktool {
namespace {

using namespace ovk;

// No article editor: the search shows nothing, it only reads.
class NoEditor : public ArticleEditor {
public:
    // Reports an empty, unmodified article and ignores every setter, so opening and searching a
    // library never loads or saves article text.
    std::string articleBytes() const override { return {}; }
    bool articleEmpty() const override { return true; }
    bool modified() const override { return false; }
    void setModified(bool) override {}
    void loadArticle(const std::string&) override {}
    void clearArticle() override {}
    bool rtfOutput() const override { return false; }
    void setRtfOutput(bool) override {}
};

// The library password from the command line, asked for once.
class GivenPassword : public LibraryPrompts {
public:
    explicit GivenPassword(std::optional<std::string> password) : password_(std::move(password)) {}
    // Gives the same answer on every ask; with no --password that answer is nullopt.
    std::optional<std::string> askPassword() override { return password_; }
    void wrongPassword() override {}
    // Answers No, so nothing is saved when the library is closed.
    SaveAnswer askSaveChanges() override { return SaveAnswer::No; }

private:
    std::optional<std::string> password_;
};

// Opens `path` for searching, read-only; prints the reason and returns false when it cannot.
bool openForSearch(OpenLibrary& library, const std::string& path) {
    // Each open result becomes its own message. CannotOpen and NotALibrary share the library's
    // last error text.
    switch (library.open(path, false)) {
    case OpenResult::Opened: return true;
    case OpenResult::Missing: fail(path + ": no such library"); return false;
    case OpenResult::CannotOpen:
    case OpenResult::NotALibrary: fail(path + ": " + terminalText(library.lastError())); return false;
    case OpenResult::PasswordCancelled: fail(path + ": the library has a password: give --password"); return false;
    case OpenResult::WrongPassword: fail(path + ": wrong library password"); return false;
    }
    // Reached only for a result the switch does not list.
    return false;
}

// The ranked search of the articles of one or more libraries.
int runRanked(const std::vector<std::string>& libraries, const std::string& query, const Args& a) {
    // A limit of 0 means no limit; --limit accepts 1 to 1000000000.
    long limit = 0;
    if (a.has("limit") && !parseInt(a.get("limit"), 1, 1000000000, limit))
        return usage("search", "--limit takes a whole number from 1");
    // The query is checked once, before any library is opened.
    if (!findsSomething(parseQuery(query))) return usage("search", "the query has no word to find");
    const bool scan = a.flags.count("scan") > 0;
    // One hit tagged with its library's position in `libraries` and its title path, which is
    // worked out while that library is open.
    struct Found {
        size_t library;
        RankedHit hit;
        std::string path;
    };
    std::vector<Found> found;
    NoEditor editor;
    GivenPassword prompts(a.has("password") ? std::optional(libraryText(a.get("password")))
                                            : std::nullopt);
    // Libraries are searched in turn. The first that cannot be opened, or whose search fails, ends
    // the verb, and no hits are printed.
    for (size_t k = 0; k < libraries.size(); ++k) {
        // The library is declared inside the loop, so each one is closed at the end of its
        // iteration. Only the hit and its path are kept past it.
        OpenLibrary library(editor, prompts);
        if (!openForSearch(library, libraries[k])) return kFailure;
        const int status = guarded([&] {
            TOvkObject& lib = *library.library();
            std::unique_ptr<FullTextIndex> index;
            // The index is used unless --scan is given or the library is excluded from indexing.
            // An IndexError leaves `index` null, so rankedSearch reads the articles.
            if (!scan && !FullTextIndex::excluded(lib)) {
                try {
                    index = std::make_unique<FullTextIndex>(lib, FullTextIndex::pathFor(lib));
                } catch (const IndexError& e) {
                    std::fprintf(stderr, "ovktool: the index cannot be used (%s): searching without it\n", e.what());
                }
            }
            RankedOptions options;
            // The limit applies within each library here and is applied again to the merged list
            // below.
            options.limit = size_t(limit);
            RankedResult r = rankedSearch(lib, query, options, index.get(), true);
            if (!r.indexError.empty())
                std::fprintf(stderr, "ovktool: the index was damaged (%s) and is dropped\n", r.indexError.c_str());
            for (RankedHit& h : r.hits) {
                std::string path = titlePath(*h.node);
                found.push_back({k, std::move(h), std::move(path)});
            }
            return kOk;
        });
        if (status != kOk) return status;
    }
    // The stable sort keeps equal scores in library order and then in each library's own order, so
    // a tie between libraries 0 and 1 lists library 0's hit first.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& x, const Found& y) { return x.hit.score > y.hit.score; });
    // Two libraries with 10 hits each and --limit 10 print only the 10 best of the 20.
    if (limit && found.size() > size_t(limit)) found.resize(size_t(limit));
    std::string out;
    for (const Found& f : found) {
        // The library column appears only when more than one library is searched.
        if (libraries.size() > 1) out += libraries[f.library] + "\t";
        out += std::to_string(f.hit.index) + "\t" + terminalText(f.path) + "\t" + f.hit.snippet + "\n";
    }
    return writeAll(stdout, out) ? kOk : fail("cannot write standard output");
}

int runSearchVerb(const std::vector<std::string>& raw) {
    // Everything after "--" is the query, so that it may start with "-".
    const auto dashes = std::find(raw.begin(), raw.end(), "--");
    Args a;
    std::string err;
    if (!parse(std::vector<std::string>(raw.begin(), dashes), {"branch", "password", "limit"},
               {"titles", "keywords", "full", "scan"}, a, err))
        return usage("search", err);
    if (dashes != raw.end()) {
        std::string query;
        for (auto it = dashes + 1; it != raw.end(); ++it) query += (query.empty() ? "" : " ") + *it;
        a.positional.push_back(query);
    }
    // --full without --branch is the ranked search; --full with --branch becomes the Partial
    // search further down.
    const bool ranked = a.flags.count("full") && !a.has("branch");
    // The count and the has() result add up, so either --scan or --limit outside the ranked search
    // is refused.
    if (a.flags.count("scan") + a.has("limit") && !ranked)
        return usage("search", "--scan and --limit go with --full");
    const size_t methods = a.flags.count("titles") + a.flags.count("keywords") + a.flags.count("full");
    if (methods > 1) return usage("search", "give one of --titles, --keywords, --full");
    if (ranked) {
        if (a.positional.size() < 2) return usage("search", "give a library and a query");
        // Every positional but the last names a library, and the last is the query.
        const std::vector<std::string> libraries(a.positional.begin(), a.positional.end() - 1);
        return runRanked(libraries, a.positional.back(), a);
    }
    if (a.positional.size() != 2) return usage("search", "give a library and a search text");
    // The method is Title unless --keywords is given.
    SearchMethod method = a.flags.count("keywords") ? SearchMethod::Keyword : SearchMethod::Title;
    const std::optional<std::string> branch =
        a.has("branch") ? std::optional(a.get("branch")) : std::nullopt;
    if (branch) {
        // --branch is refused together with --titles or --keywords.
        if (methods && !a.flags.count("full"))
            return usage("search", "--branch searches articles: it goes with --full only");
        method = SearchMethod::Partial;
    }
    const std::string& path = a.positional[0];
    // The search text is converted to library text first, and an empty result is a usage error.
    const std::string text = libraryText(a.positional[1]);
    if (text.empty()) return usage("search", "the search text is empty");

    NoEditor editor;
    GivenPassword prompts(a.has("password") ? std::optional(libraryText(a.get("password")))
                                            : std::nullopt);
    OpenLibrary library(editor, prompts);
    if (!openForSearch(library, path)) return kFailure;
    if (branch) {
        TitleNode* from = titleByPath(*library.library(), *branch);
        if (!from) return kFailure;
        // The branch's title is shown before the Partial search runs.
        library.showTitle(from);
    }
    return guarded([&] {
        const SearchResult result = runSearch(library, method, text);
        // NeedChildren is reported as the branch having no titles below it.
        if (result.outcome == SearchOutcome::NeedChildren)
            return fail(*branch + " has no titles below it");
        std::string out;
        for (const SearchHit& hit : result.hits)
            out += std::to_string(hit.index) + "\t" + terminalText(hit.text) + "\n";
        return writeAll(stdout, out) ? kOk : fail("cannot write standard output");
    });
}

// At most one of --rebuild, --drop and --status; with none, the index is brought up to date.
int runIndexVerb(const std::vector<std::string>& raw) {
    Args a;
    std::string err;
    if (!parse(raw, {"password"}, {"rebuild", "drop", "status"}, a, err)) return usage("index", err);
    if (a.positional.size() != 1) return usage("index", "give one library");
    if (a.flags.size() > 1) return usage("index", "give one of --rebuild, --drop, --status");
    NoEditor editor;
    GivenPassword prompts(a.has("password") ? std::optional(libraryText(a.get("password")))
                                            : std::nullopt);
    OpenLibrary library(editor, prompts);
    if (!openForSearch(library, a.positional[0])) return kFailure;
    TOvkObject& lib = *library.library();
    const std::string where = FullTextIndex::pathFor(lib);
    // --drop is handled before the password check, so it removes the index even of a library with
    // a password.
    if (a.flags.count("drop"))
        return FullTextIndex::drop(where) ? kOk : fail("cannot remove " + where);
    if (FullTextIndex::excluded(lib))
        return fail("the library has a password: its titles are never indexed");
    // --rebuild removes the index file and then goes on as a normal update, which builds it
    // afresh.
    if (a.flags.count("rebuild") && !FullTextIndex::drop(where)) return fail("cannot remove " + where);
    // --status on a missing index prints "missing" and does not create one.
    if (a.flags.count("status") && !std::filesystem::exists(where))
        return writeAll(stdout, "index\t" + where + "\nstate\tmissing\n") ? kOk
                                                                        : fail("cannot write standard output");
    return guarded([&] {
        try {
            FullTextIndex index(lib, where);
            const bool current = index.holdsSavedState(lib);
            // Only an index that is behind, and only without --status, is updated, from the record
            // offsets of all titles in pre-order.
            if (!a.flags.count("status") && !current) {
                std::vector<int32_t> offsets;
                for (const TitleNode* node : lib.Tree.preOrder()) offsets.push_back(node->recordOffset());
                index.update(lib, offsets, true);
            }
            const FullTextIndex::Status s = index.status();
            std::string out = "index\t" + where + "\n";
            // The state is asked again after any update, so a successful update reports "current".
            out += std::string("state\t") + (index.holdsSavedState(lib) ? "current" : "behind") + "\n";
            out += "titles\t" + std::to_string(s.titles) + "\n";
            out += "protected\t" + std::to_string(s.protectedTitles) + "\n";
            out += "stale\t" + std::to_string(s.stale) + "\n";
            out += "bytes\t" + std::to_string(s.bytes) + "\n";
            return writeAll(stdout, out) ? kOk : fail("cannot write standard output");
        } catch (const IndexError& e) {
            // A damaged index is removed, so the next run starts a new one.
            FullTextIndex::drop(where);
            return fail(std::string("the index was damaged and is dropped: ") + e.what());
        }
    });
}

// Registers the search verb with its usage text and runSearchVerb.
const VerbRegistrar kSearch{Verb{
    "search", "search titles, keywords or articles of libraries",
    "usage: ovktool search LIBRARY TEXT [--titles|--keywords] [--password P]\n"
    "       ovktool search LIBRARY... QUERY --full [--scan] [--limit N] [--password P]\n"
    "       ovktool search LIBRARY... --full [--scan] [--limit N] -- QUERY...\n"
    "       ovktool search LIBRARY TEXT --branch TITLE-PATH [--full]\n"
    "Titles and keywords: each hit as its index (for `ovktool show`), a TAB and its\n"
    "title, in tree order.\n"
    "  --titles    the titles' texts (the default); ASCII letters in any case\n"
    "  --keywords  the titles' keywords\n"
    "  --full      the articles as they are shown (RTF as its text), best matches first:\n"
    "              each hit as its index, its title's path and a snippet, TAB between,\n"
    "              with several libraries the library first. The query's words may come\n"
    "              in any order and all must occur; \"a phrase\" in quotes; -word leaves\n"
    "              out articles holding it; word* finds words starting so. Chinese text\n"
    "              is found wherever its characters stand side by side. The library's\n"
    "              index (`ovktool index`) answers, brought up to date first.\n"
    "  --scan      read every article instead of using the index\n"
    "  --limit N   the N best hits only\n"
    "  --branch T  the articles of the titles below T containing TEXT, in tree order:\n"
    "              titles from the top level down, joined by \"/\" (\"Folder/Sub folder\")\n"
    "  --password P  the library password, when it has one\n"
    "Titles with a password are left out of keyword and article searches.\n",
    runSearchVerb}};

// Registers the index verb with its usage text and runIndexVerb.
const VerbRegistrar kIndex{Verb{
    "index", "build, check or remove the full-text index of a library",
    "usage: ovktool index LIBRARY [--rebuild|--drop|--status] [--password P]\n"
    "Brings the library's full-text index up to date (only titles that changed are read)\n"
    "and prints its state. The index is a cache in $XDG_CACHE_HOME/ovkbase/; deleting it\n"
    "is always safe. Titles with a password are never written to it, nor any title of a\n"
    "library with a password.\n"
    "  --rebuild   start the index afresh\n"
    "  --drop      remove it\n"
    "  --status    print its state without changing it\n",
    runIndexVerb}};

}  // namespace
}  // namespace ovktool

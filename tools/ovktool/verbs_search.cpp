// The search verb: the searches of the editor's search page, over a library file.
#include "library_args.h"
#include "verbs.h"

#include "library/search.h"

#include <optional>

namespace ovktool {
namespace {

using namespace ovk;

// No article editor: the search shows nothing, it only reads.
class NoEditor : public ArticleEditor {
public:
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
    std::optional<std::string> askPassword() override { return password_; }
    void wrongPassword() override {}
    SaveAnswer askSaveChanges() override { return SaveAnswer::No; }

private:
    std::optional<std::string> password_;
};

int runSearchVerb(const std::vector<std::string>& raw) {
    Args a;
    std::string err;
    if (!parse(raw, {"branch", "password"}, {"titles", "keywords", "full"}, a, err))
        return usage("search", err);
    if (a.positional.size() != 2) return usage("search", "give a library and a search text");
    if (a.flags.size() > 1) return usage("search", "give one of --titles, --keywords, --full");
    SearchMethod method = a.flags.count("keywords") ? SearchMethod::Keyword
                          : a.flags.count("full")   ? SearchMethod::FullText
                                                    : SearchMethod::Title;
    const std::optional<std::string> branch =
        a.has("branch") ? std::optional(a.get("branch")) : std::nullopt;
    if (branch) {
        if (method != SearchMethod::FullText && !a.flags.empty())
            return usage("search", "--branch searches articles: it goes with --full only");
        method = SearchMethod::Partial;
    }
    const std::string& path = a.positional[0];
    const std::string text = libraryText(a.positional[1]);
    if (text.empty()) return usage("search", "the search text is empty");

    NoEditor editor;
    GivenPassword prompts(a.has("password") ? std::optional(libraryText(a.get("password")))
                                            : std::nullopt);
    OpenLibrary library(editor, prompts);
    switch (library.open(path, false)) {
    case OpenResult::Opened: break;
    case OpenResult::Missing: return fail(path + ": no such library");
    case OpenResult::CannotOpen: return fail(path + ": " + terminalText(library.lastError()));
    case OpenResult::NotALibrary: return fail(path + ": " + terminalText(library.lastError()));
    case OpenResult::PasswordCancelled:
        return fail("the library has a password: give --password");
    case OpenResult::WrongPassword: return fail("wrong library password");
    }
    if (branch) {
        TitleNode* from = titleByPath(*library.library(), *branch);
        if (!from) return kFailure;
        library.showTitle(from);
    }
    return guarded([&] {
        const SearchResult result = runSearch(library, method, text);
        if (result.outcome == SearchOutcome::NeedChildren)
            return fail(*branch + " has no titles below it");
        std::string out;
        for (const SearchHit& hit : result.hits)
            out += std::to_string(hit.index) + "\t" + terminalText(hit.text) + "\n";
        return writeAll(stdout, out) ? kOk : fail("cannot write standard output");
    });
}

const VerbRegistrar kSearch{Verb{
    "search", "search titles, keywords or articles of a library",
    "usage: ovktool search LIBRARY TEXT [--titles|--keywords|--full] [--branch TITLE-PATH]\n"
    "                      [--password P]\n"
    "Searches as the editor's search page does and prints each hit as its index (for\n"
    "`ovktool show`), a TAB and its title, in tree order.\n"
    "  --titles    the titles' texts (the default); ASCII letters in any case\n"
    "  --keywords  the titles' keywords\n"
    "  --full      the articles as they are shown (RTF as its text), in any case\n"
    "  --branch T  the articles of the titles below T only: titles from the top level\n"
    "              down, joined by \"/\" (\"Folder/Sub folder\")\n"
    "  --password P  the library password, when it has one\n"
    "Titles with a password are left out of keyword and article searches.\n",
    runSearchVerb}};

}  // namespace
}  // namespace ovktool

// Verbs that publish a library: chm, epub, webbook, ebook.
#include "library_args.h"

#include "publish/chm_compiler.h"
#include "publish/ebook.h"
#include "publish/epub.h"
#include "publish/webbook.h"

#include <climits>
#include <filesystem>
#include <unistd.h>

namespace ovktool {
namespace {

// All arguments are checked before the compiler is looked for or the library opened, so a wrong
// argument returns a usage error without touching any file.
int runChm(const std::vector<std::string>& raw) {
    Args a;
    std::string err;
    if (!parse(raw, {"branch", "title", "password", "language", "font-size", "start-page"},
               {"full-text", "no-bookmarks"}, a, err))
        return usage("chm", err);
    if (a.positional.size() != 2) return usage("chm", "give a library and the CHM file to make");
    ovk::chm::Options options;
    // The CHM path is made absolute here, and this same string names the file in the error and
    // success messages.
    options.chmFile = std::filesystem::absolute(a.positional[1]).string();
    options.fullText = a.flags.count("full-text") > 0;
    // Bookmarks are on unless --no-bookmarks is given. A --start-page that is not given goes on as
    // whatever a.get returns.
    options.bookmarks = a.flags.count("no-bookmarks") == 0;
    options.startPage = a.get("start-page");
    // The font size defaults to 1; parseInt accepts only 1 to 5, so "--font-size 7" is a usage
    // error.
    long size = 1;
    if (a.has("font-size") && !parseInt(a.get("font-size"), 1, 5, size))
        return usage("chm", "--font-size is 1 to 5");
    options.fontSizePosition = int(size);
    // The language defaults to "chs"; any value other than eng, chs or cht is a usage error.
    const std::string language = a.get("language", "chs");
    if (language == "eng") options.language = ovk::chm::PageLanguage::English;
    else if (language == "chs") options.language = ovk::chm::PageLanguage::Simplified;
    else if (language == "cht") options.language = ovk::chm::PageLanguage::Traditional;
    else return usage("chm", "--language is eng, chs or cht");

    // The compiler is found before the library is opened, so a missing chmcmd fails without
    // reading the library.
    const auto compiler = ovk::chm::FindCompiler(programFolder());
    if (!compiler) return fail("chmcmd, the CHM compiler, is neither beside ovktool nor on PATH");

    return guarded([&] {
        auto lib = openChecked(a.positional[0], false, a);
        if (!lib) return int(kFailure);
        const ovk::TitleNode* branch = nullptr;
        if (a.has("branch") && !(branch = titleByPath(*lib, a.get("branch")))) return int(kFailure);
        // Command-line text goes through libraryText, while the branch's text is already library
        // text and is used as it is.
        if (a.has("title")) {
            options.title = libraryText(a.get("title"));
        } else if (branch) {
            options.title = branch->text.str();
        } else {
            options.title = libraryText(std::filesystem::path(a.positional[0]).stem().string());
        }
        ovk::chm::BuildSettings settings;
        settings.compiler = *compiler;
        // An unset or empty TMPDIR falls back to "/tmp" as the root for the build's temporary
        // files.
        const char* tmp = std::getenv("TMPDIR");
        settings.tempRoot = tmp && *tmp ? tmp : "/tmp";
        const ovk::chm::BuildResult result = ovk::chm::BuildChm(*lib, options, branch, settings);
        // A failed build is reported as the CHM path followed by the builder's own error text.
        if (!result.ok) return fail(options.chmFile + ": " + result.error);
        std::printf("%s: %d pages\n", options.chmFile.c_str(), result.pages);
        return int(kOk);
    });
}

const VerbRegistrar chm{{"chm", "publish a library or a branch as a CHM file",
                         "usage: ovktool chm LIB OUT.chm [--branch TITLE-PATH] [--title T]\n"
                         "                   [--language eng|chs|cht] [--font-size 1..5]\n"
                         "                   [--start-page PAGE] [--full-text] [--no-bookmarks]\n"
                         "                   [--password PW]\n\n"
                         "Writes the library (or the branch at TITLE-PATH, titles separated by\n"
                         "\"/\") as an HTML Help project and compiles it with chmcmd, found beside\n"
                         "ovktool or on PATH. Titles with a password publish nothing; the recycle\n"
                         "bin is left out. Exit status: 0 made, 1 failed, 2 wrong arguments.\n",
                         runChm}};

// epub and webbook: the same arguments, the same report.
int runBook(std::string_view verb, const std::vector<std::string>& raw,
            ovk::book::Result (*write)(ovk::TOvkObject&, const ovk::TitleNode*,
                                       const ovk::book::Options&, const std::string&,
                                       const std::function<void(int, int)>&,
                                       const std::function<void()>&)) {
    Args a;
    std::string err;
    // No flags are accepted here, only the four options that take values.
    if (!parse(raw, {"branch", "title", "password", "language"}, {}, a, err)) return usage(verb, err);
    if (a.positional.size() != 2) return usage(verb, "give a library and the file to make");
    ovk::book::Options options;
    const std::string language = a.get("language", "chs");
    if (language == "eng") options.language = ovk::book::Language::English;
    else if (language == "chs") options.language = ovk::book::Language::Simplified;
    else if (language == "cht") options.language = ovk::book::Language::Traditional;
    else return usage(verb, "--language is eng, chs or cht");
    const std::string& out = a.positional[1];
    return guarded([&] {
        auto lib = openChecked(a.positional[0], false, a);
        if (!lib) return int(kFailure);
        const ovk::TitleNode* branch = nullptr;
        if (a.has("branch") && !(branch = titleByPath(*lib, a.get("branch")))) return int(kFailure);
        // The title comes from --title as given, then from the branch's text through terminalText,
        // then from the library's file name without its extension.
        if (a.has("title")) options.title = a.get("title");
        else if (branch) options.title = terminalText(branch->text.view());
        else options.title = std::filesystem::path(a.positional[0]).stem().string();
        options.author = ovk::book::libraryAuthor(*lib);
        const ovk::book::Result result = write(*lib, branch, options, out, {}, {});
        // Each omission becomes a warning, even when the result later fails. An omission with an
        // empty item is named as "a picture of the article".
        for (const ovk::book::Omission& o : result.omitted)
            std::fprintf(stderr, "ovktool: warning: %s: %s cannot be shown and is left out\n", o.title.c_str(),
                         o.item.empty() ? "a picture of the article" : o.item.c_str());
        // result.empty is checked before result.ok, so an empty publication reports "nothing to
        // publish" rather than the writer's error.
        if (result.empty)
            return fail(branch ? "nothing to publish: no title of the branch has an article, a page or a picture"
                               : "nothing to publish: no title of the library has an article, a page or a picture");
        if (!result.ok) return fail(result.error);
        std::printf("%s: %d pages\n", out.c_str(), result.pages);
        return int(kOk);
    });
}

const VerbRegistrar epub{{"epub", "publish a library or a branch as an EPUB book",
                          "usage: ovktool epub LIB OUT.epub [--branch TITLE-PATH] [--title T]\n"
                          "                    [--language eng|chs|cht] [--password PW]\n\n"
                          "Writes the library (or the branch at TITLE-PATH, titles separated by\n"
                          "\"/\") as an EPUB 3 book: one page per title in tree order, contents\n"
                          "nested as the tree, rich text with its formatting, pictures shown, the\n"
                          "text of web pages. Titles with a password show their title alone; the\n"
                          "recycle bin is left out. The title is the file's name (or the branch's),\n"
                          "the author the library's. Pictures that cannot be shown are named in a\n"
                          "warning and left out. OUT.epub is replaced whole or not at all.\n"
                          "Exit status: 0 made, 1 failed or nothing to publish, 2 wrong arguments.\n",
                          [](const std::vector<std::string>& raw) {
                              // Binds the verb name and the EPUB writer to the shared runBook.
                              return runBook("epub", raw, ovk::book::writeEpub);
                          }}};

const VerbRegistrar webbook{{"webbook", "publish a library or a branch as one HTML file",
                             "usage: ovktool webbook LIB OUT.html [--branch TITLE-PATH] [--title T]\n"
                             "                       [--language eng|chs|cht] [--password PW]\n\n"
                             "Writes the library (or the branch at TITLE-PATH) as one self-contained\n"
                             "HTML file that any browser opens offline: the tree as contents, the\n"
                             "article shown on a click, pictures inside the file, a search box over\n"
                             "titles and text. It makes no network request and runs no script from\n"
                             "the library's pages. Titles with a password show their title alone.\n"
                             "OUT.html is replaced whole or not at all.\n"
                             "Exit status: 0 made, 1 failed or nothing to publish, 2 wrong arguments.\n",
                             [](const std::vector<std::string>& raw) {
                                 // The same runBook, with the single-file HTML writer.
                                 return runBook("webbook", raw, ovk::book::writeWebBook);
                             }}};

// Only --reader is accepted. Without it, the reader must exist beside ovktool under
// ovk::kReaderProgram.
int runEbook(const std::vector<std::string>& raw) {
    Args a;
    std::string err;
    if (!parse(raw, {"reader"}, {}, a, err)) return usage("ebook", err);
    if (a.positional.size() != 2) return usage("ebook", "give a library and the e-book to make");
    std::string reader = a.get("reader");
    if (reader.empty()) {
        reader = programFolder() + "/" + ovk::kReaderProgram;
        // access(F_OK) checks only that the file exists, not that it can be run or read.
        if (::access(reader.c_str(), F_OK) != 0)
            return fail("no reader program " + reader + ": ovkread must lie beside ovktool, or give --reader");
    }
    const std::string& out = a.positional[1];
    return guarded([&] {
        ovk::MakeEbook(reader, a.positional[0], out);
        // The size is read back from OUT after MakeEbook; std::filesystem::file_size throws
        // filesystem_error if OUT cannot be examined, and that happens inside guarded.
        std::printf("%s: %lld bytes\n", out.c_str(), (long long)std::filesystem::file_size(out));
        return int(kOk);
    });
}

// Registers the ebook verb with runEbook as its handler.
const VerbRegistrar ebook{{"ebook", "make an e-book: the reader program with a library inside",
                           "usage: ovktool ebook LIB OUT [--reader PROGRAM]\n\n"
                           "Writes OUT, an executable file: the reader program followed by the\n"
                           "library LIB byte for byte (passwords and all). Started, it shows the\n"
                           "library read-only. LIB may be an e-book itself: its library is taken.\n"
                           "The reader is ovkread beside ovktool; of an e-book given as --reader\n"
                           "only the program part is copied. OUT is replaced whole or not at all.\n",
                           runEbook}};

}  // namespace
}  // namespace ovktool

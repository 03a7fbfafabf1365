// Import and export verbs: files, folders and libraries into a library; a library or a
// branch out as files or as a new library. Same core as the editor's commands.
#include "library_args.h"

#include "base/codec.h"
#include "frame/catalogue.h"
#include "library/article_buffer.h"
#include "library/tree_operations.h"
#include "transfer/byte_text.h"
#include "transfer/export.h"
#include "transfer/import.h"
#include "transfer/markdown_folder.h"

#include <filesystem>
#include <set>

namespace ovktool {
namespace {

namespace fs = std::filesystem;
using ovk::StoreError;
using ovk::TitleNode;

// The library password comes from the command line; nothing is asked.
class GivenPassword : public ovk::LibraryPrompts {
public:
    // Implements the import and export verbs on top of the editor's transfer code. runImport opens
    // the library writable through OpenLibrary, with an ArticleBuffer and a GivenPassword that
    // answers from --password. It then resolves the anchor title, runs an Importer with
    // TreeOperations and an ImportPasswords host, and saves once. runExport opens through
    // openChecked, which passes false as in the read-only store verbs, and hands the work to one
    // exporter chosen by the single target option. Both verbs list each per-file failure on
    // standard error, exit with failure when there was any, and report a StoreError with its
    // detail.
    std::optional<std::string> password;  // --password
    // With no --password this returns nothing, and the open result for that case is reported as a
    // request for --password.
    std::optional<std::string> askPassword() override { return password; }
    // Nothing is asked again; the outcome comes back as the open result.
    void wrongPassword() override {}
    // No question is asked: the save prompt is always answered yes.
    SaveAnswer askSaveChanges() override { return SaveAnswer::Yes; }
};

// The password of a library being imported (--import-password).
class ImportPasswords : public ovk::ImportHost {
public:
    explicit ImportPasswords(std::optional<std::string> password) : password_(std::move(password)) {}
    std::optional<std::string> askPassword() override {
        // The flag is checked after the save, so titles that did import are kept.
        if (!password_) missing = true;
        return password_;
    }
    // Only recorded here; the flag is checked after the import and save.
    void wrongPassword() override { wrong = true; }
    bool wrong = false;
    bool missing = false;  // a library asked for a password and none was given

private:
    std::optional<std::string> password_;
};

// An option's value as library text, when it was given.
std::optional<std::string> optional(const Args& a, const std::string& name) {
    // Returns nothing for an option that was not given, so an empty --password "" still counts as
    // given.
    if (!a.has(name))
        return std::nullopt;
    return libraryText(a.get(name));
}

// A title by its path of titles from the top level, separated by "/" (UTF-8), or by its
// absolute index as "#N". Null after printing why.
TitleNode* findTitle(ovk::TOvkObject& lib, const std::string& titlePath) {
    // "#12" resolves absolute index 12; a lone "#" and anything else is taken as a path such as
    // "Notes/Today".
    if (titlePath.size() > 1 && titlePath[0] == '#')
        return titleAt(lib, titlePath.substr(1));
    return titleByPath(lib, titlePath);
}

void printFailures(const std::vector<ovk::TransferFailure>& failures, const char* what) {
    // One line per failure, prefixed with what went wrong, for example "cannot import".
    for (const ovk::TransferFailure& f : failures)
        std::fprintf(stderr, "ovktool: %s %s: %s\n", what, f.path.c_str(), f.reason.c_str());
}

// ---- import ----

int runImport(const std::vector<std::string>& raw) {
    Args o;
    std::string err;
    if (!parse(raw, {"under", "password", "import-password", "html-action", "as-text"},
                      {"child", "markdown"}, o, err))
        return usage("import", err);
    if (o.positional.size() < 2)
        return usage("import", "give a library and at least one file or folder");
    ovk::ImportOptions options;
    if (o.has("html-action")) {
        const std::string action = o.get("html-action");
        // Only the exact strings "0", "1" and "2" pass, so subtracting '0' gives the action: '2' -
        // '0' is 2.
        if (action != "0" && action != "1" && action != "2")
            return usage("import", "--html-action is 0 (text), 1 (attachment) or 2 (both)");
        options.HtmlImportAction = action[0] - '0';
    }
    if (o.has("as-text"))
        options.ImportAsText = ovk::asciiLower(o.get("as-text"));
    const std::string& libraryPath = o.positional[0];
    std::vector<std::string> paths(o.positional.begin() + 1, o.positional.end());
    const bool markdown = o.flags.count("markdown") > 0;
    // Every path is checked before the library is opened, so a mistyped path changes nothing.
    for (const std::string& p : paths) {
        std::error_code ec;
        if (!fs::exists(p, ec))
            return fail(p + ": no such file or folder");
        if (markdown && !fs::is_directory(p, ec))
            return fail(p + ": not a folder of Markdown notes");
    }

    ovk::ArticleBuffer editor;
    GivenPassword prompts;
    prompts.password = optional(o, "password");
    ovk::OpenLibrary open(editor, prompts);
    try {
        // true asks for a writable open; each result other than Opened becomes its own message.
        switch (open.open(libraryPath, true)) {
        case ovk::OpenResult::Opened: break;
        case ovk::OpenResult::Missing: return fail(libraryPath + ": no such library");
        case ovk::OpenResult::CannotOpen:
            if (open.busy()) {
                fail(libraryPath + ": busy: another program has it open for writing");
                // A busy library gets its own exit status, kBusy, instead of the general failure.
                return int(kBusy);
            }
            return fail(libraryPath + ": " + terminalText(open.lastError()));
        case ovk::OpenResult::NotALibrary: return fail(libraryPath + ": " + terminalText(open.lastError()));
        case ovk::OpenResult::PasswordCancelled:
            return fail("the library has a password: give --password");
        case ovk::OpenResult::WrongPassword: return fail("wrong library password");
        }
        // A library that opened read-only is refused before anything is imported.
        if (open.readOnly())
            return fail(libraryPath + ": the library file is read-only");
        TitleNode* anchor = nullptr;
        if (o.has("under")) {
            anchor = findTitle(*open.library(), o.get("under"));
            if (!anchor)
                return int(kFailure);
        }
        ovk::TreeOperations ops(open);
        ImportPasswords host(optional(o, "import-password"));
        ovk::Importer importer(open, ops, host, options);
        // Converted to 1 or 0 for the importer calls below.
        const int asChild = o.flags.count("child") ? 1 : 0;
        if (markdown) {
            // Each folder's notes go where a dropped file's title would.
            for (const std::string& p : paths)
                importer.importMarkdownFolder(p, anchor, asChild);
            // Only the Markdown path marks the structure dirty here, before the save.
            open.library()->SetStructureDirty(true);
        } else {
            importer.importDropped(paths, anchor, asChild);
        }
        // Saves even when some files failed, so everything that did import is kept; the failures
        // only change the exit status.
        open.save();
        std::printf("%d titles imported\n", importer.titlesMade());
        if (!importer.skipped().empty()) {
            std::printf("%zu files skipped (their type cannot be imported):\n",
                        importer.skipped().size());
            for (const std::string& path : importer.skipped())
                std::printf("  %s\n", path.c_str());
        }
        printFailures(importer.failures(), "cannot import");
        if (host.missing)
            return fail("an imported library has a password: give --import-password");
        if (host.wrong)
            return fail("wrong password of an imported library (give --import-password)");
        // Exits with failure when any file could not be imported, even though the library was
        // saved.
        return importer.failures().empty() ? int(kOk) : int(kFailure);
    } catch (const StoreError& e) {
        return fail(terminalText(e.what()) + " (" + e.detail() + ")");
    }
}

// ---- export ----

int runExport(const std::vector<std::string>& raw) {
    Args o;
    std::string err;
    if (!parse(raw, {"branch", "to-folder", "to-library", "markdown", "password"}, {}, o, err))
        return usage("export", err);
    if (o.positional.size() != 1)
        return usage("export", "give one library");
    const bool toFolder = o.has("to-folder");
    const bool markdown = o.has("markdown");
    // Exactly one target is required: giving both --to-folder and --markdown, or none of the
    // three, is a usage error.
    if (int(toFolder) + int(o.has("to-library")) + int(markdown) != 1)
        return usage("export", "give one of --to-folder DIR, --to-library OUT.ovk, --markdown DIR");
    const std::string& libraryPath = o.positional[0];
    try {
        auto lib = openChecked(libraryPath, false, o);
        if (!lib)
            return int(kFailure);
        const TitleNode* branch = nullptr;
        if (o.has("branch")) {
            branch = findTitle(*lib, o.get("branch"));
            if (!branch)
                return int(kFailure);
        }

        // The new library takes either the one branch or every top-level title as its roots.
        if (o.has("to-library")) {
            std::vector<const TitleNode*> roots;
            if (branch)
                roots.push_back(branch);
            else
                for (const ovk::NodeLink& n : lib->Tree.topLevel())
                    roots.push_back(n.get());
            // Articles are written at compression level 2; this verb has no option to change it.
            const auto leftOut = ovk::exportToLibrary(*lib, roots, o.get("to-library"), 2);
            printFailures(leftOut, "left out the unreadable title");
            // The titles that were left out are named on standard error and make the exit status
            // 1.
            return leftOut.empty() ? int(kOk) : int(kFailure);
        }

        const std::string folder = o.get(markdown ? "markdown" : "to-folder");
        std::error_code ec;
        // Errors from creating the folder are ignored; the is_directory check below decides.
        fs::create_directories(folder, ec);
        if (!fs::is_directory(folder, ec))
            return fail(folder + ": cannot make the folder");
        ovk::ExportReport report;
        if (markdown) {
            // The emptiness check runs after creation, so a folder made just now passes it.
            if (!fs::is_empty(folder, ec))
                return fail(folder + ": the folder is not empty");
            ovk::exportMarkdown(*lib, branch, folder, report);
        } else if (!branch) {
            if (!fs::is_empty(folder, ec))
                return fail(folder + ": the folder is not empty");
            ovk::ExportBranch(*lib, nullptr, folder, report);
        } else if (branch->hasChildren()) {
            std::string made;
            if (ovk::exportBranchFolder(*lib, *branch, folder, report, &made) ==
                ovk::ExportFolderResult::FolderExists)
                return fail(made + ": " + terminalText(ovk::msg(ovk::MsgExportFolderExists)));
        } else {
            // A branch without children becomes a single file in folder.
            ovk::exportTitle(*lib, *branch, folder, report);
        }
        std::printf("%d files and %d folders written", report.files, report.folders);
        if (report.protectedTitles)
            std::printf(", %d titles with a password left out", report.protectedTitles);
        std::printf("\n");
        printFailures(report.failures, "cannot write");
        // Any write failure gives exit status 1, even though the other files were written.
        return report.failures.empty() ? int(kOk) : int(kFailure);
    } catch (const StoreError& e) {
        return fail(terminalText(e.what()) + " (" + e.detail() + ")");
    }
}

const VerbRegistrar importVerb({
    "import", "import files, folders and libraries into a library",
    "usage: ovktool import LIB PATH... [--under TITLE-PATH] [--child] [--markdown]\n"
    "                      [--password PW] [--import-password PW]\n"
    "                      [--html-action 0|1|2] [--as-text .EXT;.EXT]\n"
    "Imports each PATH as the editor imports a drop: a file as one title (.txt .log\n"
    ".csv .json .xml and the --as-text extensions as text, .rtf as RTF, .htm/.html by\n"
    "--html-action: 0 the page's text, 1 the page as attachment, 2 both; pictures\n"
    "(.gif .jpg .jpeg .png .webp .svg .bmp) and .swf .mht .eml .doc as attachment;\n"
    "others are skipped and listed), a folder as a title with its files and\n"
    "subfolders, a library (.ovk) as all of its titles at the end of the top level.\n"
    "The titles go first beside TITLE-PATH (titles from the top level separated by\n"
    "\"/\", or \"#N\" for the title at absolute index N; the top level without it), or\n"
    "first below it with --child. Text files in UTF-8 or code page 936 are read, web\n"
    "pages in the charset they declare. The library is saved. Files that cannot be\n"
    "read or stored, files too large for the library and titles of a library that\n"
    "cannot be read are listed, make no title, and the exit status is 1.\n"
    "--markdown: each PATH is a folder of Markdown notes (.md, .markdown), as export\n"
    "--markdown writes them or other note programs keep them: each note becomes a\n"
    "title with an RTF article, a folder of notes a title with its notes, the local\n"
    "pictures a note shows and the files of its attachment list its attachments.\n",
    runImport});

const VerbRegistrar exportVerb({
    "export", "export a library or a branch as files or as a new library",
    "usage: ovktool export LIB [--branch TITLE-PATH] [--password PW]\n"
    "                      (--to-folder DIR | --to-library OUT.ovk | --markdown DIR)\n"
    "--to-folder writes titles as files: a folder title as a folder of its children,\n"
    "any other title with an article and without title password as NAME.txt (UTF-8)\n"
    "or NAME.rtf (the RTF as stored). Without --branch the top level goes into DIR,\n"
    "which must be empty or missing; a branch with children becomes DIR/NAME, which\n"
    "must not exist; a branch without children becomes one file. Equal names get\n"
    "\" (2)\", \" (3)\"...; long names are shortened.\n"
    "--to-library writes the branch (or every title) with its articles, properties and\n"
    "attachments into a new library with the same library password. A title that cannot\n"
    "be read is left out and named (its children take its place); the exit status is 1.\n"
    "--markdown writes the branch (or every title) as Markdown notes into DIR, which\n"
    "must be empty or missing: NAME.md for each title (its exact title, order and\n"
    "icon in the front matter), a folder NAME beside it for its children, pictures\n"
    "and attachments in the folder's assets/NAME/.\n"
    "TITLE-PATH: titles from the top level separated by \"/\", or \"#N\".\n",
    runExport});

}  // namespace
}  // namespace ovktool

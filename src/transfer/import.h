// Bringing files, folders and other libraries into the open library. Import works the
// way the editor does: each file becomes a new title in the tree, selected (which stores
// the title selected before it) and filled through the article editor; it reaches the
// file when it is committed. Only the titles of another library are written at once.
// The window drives this through its tree commands; the command line and tests drive it
// with a buffer in place of the editor.
#pragma once

#include "library/tree_operations.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovk {

// What the extension of a file makes of it.
enum class ImportRule {
    None,            // no title
    Text,            // the file's text is the article
    Rtf,             // the file is the RTF article
    Html,            // by HtmlImportAction: the page's text, the page as attachment, or both
    AttachmentOnly,  // an empty article and the file as attachment
    Library,         // a library file: its titles are copied
};

// The rule for `fileName` by its extension (from the last dot, any case): .txt, .log,
// .csv, .json and .xml as text, .rtf as RTF, .htm and .html as web pages, pictures (.gif,
// .jpg, .jpeg, .png, .webp, .svg, .bmp) and .swf, .mht, .eml, .doc as attachments; then
// the ImportAsText entries (`importAsText`, lower case, ";"-separated) as plain text.
ImportRule importRule(std::string_view fileName, std::string_view importAsText);

// The last component of a path: one trailing separator dropped, then the text after the
// last separator.
std::string LastPathComponent(std::string_view path);

struct ImportOptions {
    int HtmlImportAction = 0;  // 0 text, 1 attachment, 2 both
    std::string ImportAsText = ".c;.cpp;.bas;.gb;.ini";
    int CompressLevel = 2;     // of attachments
    // The largest file taken, in bytes: larger ones are named and left out before they
    // are read. A file must also fit into what the library can still grow by.
    int64_t MaxFileSize = kMaxLibrarySize;
};

// What the window sees of an import.
class ImportHost {
public:
    virtual ~ImportHost() = default;
    // Lets the window repaint and handle what is posted to it; called before each file
    // and folder entry, between reading a file and making its title, and while a web
    // page is converted.
    virtual void pump() {}
    // The library password of a library being imported; nothing when cancelled.
    virtual std::optional<std::string> askPassword() { return std::nullopt; }
    virtual void wrongPassword() {}
    // `done` of `total` files handled (only when a total was set).
    virtual void progress(int done, int total) { (void)done, (void)total; }
    // A library import ended: the first title is selected; the view collapses its tree.
    virtual void libraryImported() {}
};

// The whole file at `path`; false with the system's reason when it cannot be read.
bool readWholeFile(const std::string& path, std::string& out, std::string& reason);

// A file or folder that could not be imported, and why (UTF-8).
struct TransferFailure {
    std::string path;
    std::string reason;
};

class Importer {
public:
    Importer(OpenLibrary& open, TreeOperations& tree, ImportHost& host, ImportOptions options);

    // One file as a new title: as first child of `anchor` when `asChild` is 1, else as its
    // first sibling (`anchor` null: at the top level). A library file copies its titles
    // instead. True when a title was made from the file.
    bool ImportFile(const std::string& path, TitleNode* anchor, int asChild);
    // The files and subfolders of `folder` below the selected title, which is the folder's
    // title: the files first, each before the one before it, then the subfolders, each
    // before the others, each with its own title. Selects the folder's title again.
    void ImportFolder(const std::string& folder);
    // A folder's own title (with LastPathComponent of the folder as text) placed as
    // ImportFile places a file's, then ImportFolder into it.
    TitleNode* importFolderTitle(const std::string& folder, TitleNode* anchor, int asChild);
    // The titles of the library file at `path` with their articles, properties and
    // attachments, appended to the top level in their own tree shape. Always false.
    bool ImportSubLibrary(const std::string& path);

    // A folder of Markdown notes (as exportMarkdown writes them, or by hand) placed as
    // ImportFile places a file's title: each .md or .markdown file a title with an RTF
    // article (plain text when its front matter says so), in the order the front matters
    // give and then by name; a folder beside a note of its name holds that note's
    // children, another folder holding notes is a title of its own. The local pictures a
    // note shows and the files its list of attachments links to, found inside `folder`
    // and not through a link, become the title's attachments.
    void importMarkdownFolder(const std::string& folder, TitleNode* anchor, int asChild);

    // The file import command: each file placed by the title selected when it comes
    // (so the one made for the file before it).
    void importFiles(const std::vector<std::string>& paths, int asChild);
    // The drop import: every item placed by `anchor`, folders with their content; the
    // anchor becomes a folder title when it received children.
    void importDropped(const std::vector<std::string>& paths, TitleNode* anchor, int asChild);

    // Progress: `total` files to come (see countFiles); 0 reports nothing.
    void setProgressTotal(int total) { total_ = total; }
    // The files a drop or folder import of `paths` will look at.
    static int countFiles(const std::vector<std::string>& paths);

    // Titles made, what could not be read, and the files no rule takes (libraries
    // inside a folder among them).
    int titlesMade() const { return titles_; }
    const std::vector<TransferFailure>& failures() const { return failures_; }
    const std::vector<std::string>& skipped() const { return skipped_; }

private:
    friend class MarkdownImport;
    // A never-stored title with `text` and `icon` placed by `anchor`, selected.
    TitleNode* newTitle(const std::string& text, int32_t icon, TitleNode* anchor, int asChild);
    // A plain file no larger than a title may hold; else false after naming it.
    bool mayImport(const std::string& path);
    void fail(const std::string& path, const std::string& reason);
    void stepProgress();

    OpenLibrary& open_;
    TreeOperations& tree_;
    ImportHost& host_;
    ImportOptions options_;
    int titles_ = 0;
    int total_ = 0;
    int done_ = 0;
    std::vector<TransferFailure> failures_;
    std::vector<std::string> skipped_;
};

}  // namespace ovk

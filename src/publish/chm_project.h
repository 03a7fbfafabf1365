// A library, or one branch of it, as an HTML Help project: one page per title with a
// readable article, the pages and pictures of titles shown through their attachments,
// a contents file nested like the tree, a flat index, a start page and the project file.
// The compiler (chm_compiler.h) turns the project into one .chm file.
#pragma once

#include "store/ovk_object.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ovk::chm {

// The languages a CHM can be made in; they decide the pages' character set.
enum class PageLanguage { None = -1, English = 0, Simplified = 1, Traditional = 2 };

// The language preselected for the user interface's language file (its file name).
PageLanguage languageForLanguageFile(std::string_view fileName);
// The charset pages are labelled with; "gb2312" where no language is chosen, as for
// Simplified Chinese.
std::string_view pageCharset(PageLanguage language);
// The project's "Language" value (library text), empty for None.
std::string projectLanguage(PageLanguage language);

// Font sizes in points of the track bar positions 1..5 (others are clamped).
int fontSizePoints(int position);
// A colour (0x00BBGGRR, as stored in the settings) as "#RRGGBB".
std::string htmlColour(uint32_t colour);

struct Options {
    std::string title;            // the CHM's title, library text
    std::string chmFile;          // path of the file to make (file-system text)
    uint32_t textColour = 0;      // 0x00BBGGRR
    uint32_t backColour = 0xFFFFFF;
    int fontSizePosition = 1;     // 1..5
    PageLanguage language = PageLanguage::Simplified;
    std::string startPage;        // as chosen; empty: the start page of the project
    bool bookmarks = true;        // the favourites tab
    bool fullText = false;        // the search tab and its index
};

// The value of the window definition "1" in [WINDOWS].
std::string windowDefinition(const Options& options);

// Text as the pages of `language` hold it: GB2312 for Simplified and None; Big5 for
// Traditional (simplified characters become their traditional forms); Latin-1 for
// English. A character the page's charset lacks becomes a numeric character reference.
std::string pageText(std::string_view libraryText, PageLanguage language);
// A file's name (UTF-8) as the contents and index files of `language` name it: in the
// same charset as pageText, each character as it is.
std::string linkText(std::string_view utf8, PageLanguage language);

// Library text (any code page) as HTML text or attribute value: & < > " ' written as
// book::markupEntity gives them. Everything from the library or the user goes through
// it into every page, contents and index.
std::string escapeHtml(std::string_view text);

// Cuts an article's text (library bytes, CR LF) into the lines a page shows, handing
// each to the sink as it is made.
using LineSink = std::function<void(std::string_view line)>;
using LineWrapper = std::function<void(std::string_view text, const LineSink& emit)>;

class ProjectWriter {
public:
    // Writes into `folder`, an existing empty folder.
    ProjectWriter(TOvkObject& library, Options options, std::string folder);

    // Lines of an article; by default its paragraphs as they stand.
    LineWrapper wrap;
    // (position, maximum) after every title visited.
    std::function<void(int, int)> progress;
    // Called between pages, so that a window can repaint.
    std::function<void()> pump;

    // The whole library (every top-level title but the recycle bin), or the branch of
    // `node`. False when a file could not be written; error() says which.
    bool writeLibrary();
    bool writeBranch(const TitleNode& node);

    const std::string& error() const { return error_; }
    // Pages written for articles.
    int pages() const { return pages_; }
    // The project file's path.
    std::string projectFile() const;

private:
    bool begin(int progressMaximum);
    bool finish();
    void visit(const TitleNode& top);
    bool visitOne(const TitleNode& node);
    std::string entry(std::string_view name, std::string_view local) const;
    bool writeFile(const std::string& name, std::string_view bytes);
    void fail(const std::string& what);

    TOvkObject& lib_;
    Options options_;
    std::string folder_;
    std::string page_[3];  // the filled template around %title and %content
    std::string project_, contents_, index_;
    std::vector<std::string> files_;  // attachment files, as named on disk
    int visited_ = 0;
    int maximum_ = 0;
    int pages_ = 0;
    std::string error_;
};

}  // namespace ovk::chm

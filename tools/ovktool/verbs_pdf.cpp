// PDF verb: an article, or a text file, as the PDF the editor's builder makes.
#include "library_args.h"
#include "verbs.h"

#include "base/codec.h"
#include "base/utf8.h"
#include "publish/pdf_article.h"
#include "publish/pdf_book.h"
#include "publish/pdf_file.h"
#include "rtf/rtf_reader.h"
#include "transfer/chinese_text.h"

#include <ctime>
#include <filesystem>
#include <system_error>

namespace ovktool {
namespace {

// The verb's name, passed to every usage() call in runPdf so that argument errors print the pdf
// verb's usage.
constexpr std::string_view kVerb = "pdf";

// Walks the bytes one code point at a time with ovk::nextCodePoint, which moves i forward. A
// 0xFFFD result counts as a bad sequence unless the bytes it used are exactly EF BF BD, the
// encoding of U+FFFD itself, so a file that really holds that character still counts as UTF-8.
// Empty input returns true.
bool isUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const size_t at = i;
        if (ovk::nextCodePoint(bytes, i) == 0xFFFD && bytes.substr(at, i - at) != "\xEF\xBF\xBD")
            return false;
    }
    return true;
}

// The article of the title at `titlePath` ("Top/Child/...") as plain text (UTF-8), and
// the title (library text). Returns false after printing the reason.
bool readArticle(const Args& a, std::string& article, std::string& title) {
    auto lib = openChecked(a.positional[0], false, a);
    if (!lib) return false;
    const ovk::TitleNode* node = titleByPath(*lib, a.positional[1]);
    if (!node) return false;
    article.clear();
    // A title that was never stored has no record to read, so its article stays empty while its
    // title is still returned.
    if (!node->neverStored()) {
        if (!readUnlocked(*lib, *node, a)) return false;
        lib->ReadArticleText(article);
        // The record kind picks the decoding: both RTF kinds become their plain text, and any
        // other kind is taken as code page 936 and converted to UTF-8.
        const int kind = lib->Current.RecordKind;
        article = kind == ovk::KindRtf || kind == ovk::KindRtfOld
                      ? ovk::rtf::rtfToPlainText(article)
                      : ovk::gbkToUtf8(article);
    }
    // The title stays in library text; runPdf converts it with gbkToUtf8 when it becomes the PDF's
    // title.
    title = node->text.str();
    return true;
}

// The whole library, or the branch at --branch, as a book.
int runBook(const Args& a) {
    return guarded([&] {
        auto lib = openChecked(a.positional[0], false, a);
        if (!lib) return int(kFailure);
        const ovk::TitleNode* branch = nullptr;
        // Without --branch, branch stays null and the whole library is printed; a --branch path
        // that names no title ends the verb with kFailure.
        if (a.has("branch") && !(branch = titleByPath(*lib, a.get("branch")))) return int(kFailure);
        ovk::PdfProperties properties;
        // The PDF title comes first from --title, then from the branch's own text converted from
        // code page 936, then from the library's file name without its extension ("notes.ovk"
        // gives "notes").
        properties.title = a.has("title") ? a.get("title")
                           : branch ? ovk::gbkToUtf8(branch->text.view())
                                    : std::filesystem::path(a.positional[0]).stem().string();
        properties.created = std::time(nullptr);
        // "UseOutlines" is the PDF page mode that opens the viewer with its bookmark panel
        // showing.
        properties.pageMode = "UseOutlines";
        const std::string& out = a.positional.back();
        int pages = 0, titles = 0;
        ovk::PdfBookOptions options;
        // printBook reports each thing it leaves out through this callback, and each one becomes a
        // warning line on standard error.
        options.warning = [](const std::string& what) {
            std::fprintf(stderr, "ovktool: warning: %s left out\n", what.c_str());
        };
        try {
            // The counts are taken inside the callback, where the document is at hand; they are
            // printed only if writePdfFile raises neither error below.
            ovk::writePdfFile(out, properties, [&](ovk::TPdfDoc& doc) {
                titles = ovk::printBook(doc, *lib, branch, options);
                pages = doc.pageCount();
            });
        } catch (const ovk::PdfError& e) {
            return fail(e.what());
        } catch (const std::system_error& e) {
            return fail(e.what());
        }
        // Singular and plural follow the counts, e.g. 1 title and 3 pages print "out.pdf: 1 title,
        // 3 pages".
        std::printf("%s: %d title%s, %d page%s\n", out.c_str(), titles, titles == 1 ? "" : "s",
                    pages, pages == 1 ? "" : "s");
        return int(kOk);
    });
}

int runPdf(const std::vector<std::string>& raw) {
    Args a;
    std::string error;
    if (!parse(raw, {"title", "password", "title-password", "branch"}, {"text"}, a, error))
        return usage(kVerb, error);
    const bool text = a.flags.count("text") > 0;
    // Without --text, two positionals or any --branch select the book form. "LIB out.pdf" makes a
    // book; "LIB Top/Child out.pdf" is an article; "LIB Top out.pdf --branch X" gets a usage
    // error.
    if (!text && (a.positional.size() == 2 || a.has("branch"))) {
        if (a.positional.size() != 2) return usage(kVerb, "give a library and the PDF file");
        return runBook(a);
    }
    // The text form needs FILE and OUT; the article form needs LIBRARY, TITLE-PATH and OUT.
    if (a.positional.size() != (text ? 2u : 3u))
        return usage(kVerb, text ? "give a text file and the PDF file"
                                 : "give a library, a title path and the PDF file");
    std::string article, title;
    if (text) {
        if (!readFile(a.positional[0], article, error)) return fail(error);
        // A text file that does not pass isUtf8 is taken as code page 936 and converted. Its title
        // stays empty, because readArticle is not called.
        if (!isUtf8(article)) article = ovk::gbkToUtf8(article);
    } else if (const int status = guarded([&] { return readArticle(a, article, title) ? int(kOk) : int(kFailure); });
               status != kOk) {
        return status;
    }

    ovk::PdfProperties properties;
    properties.title = a.has("title") ? a.get("title") : ovk::gbkToUtf8(title);
    properties.created = std::time(nullptr);
    const std::string& out = a.positional.back();
    int pages = 0;
    try {
        ovk::writePdfFile(out, properties, [&](ovk::TPdfDoc& doc) {
            // printArticle gets the article as UTF-8 text, from either source.
            ovk::printArticle(doc, article);
            pages = doc.pageCount();
        });
    } catch (const ovk::PdfError& e) {
        return fail(e.what());
    } catch (const std::system_error& e) {
        return fail(e.what());
    }
    std::printf("%s: %d page%s\n", out.c_str(), pages, pages == 1 ? "" : "s");
    return kOk;
}

// Registers the verb under "pdf" with its one-line summary, its usage text and runPdf as its
// handler.
const VerbRegistrar kPdf({
    "pdf", "an article, a text file, a branch or a whole library as a PDF file",
    "usage: ovktool pdf LIBRARY TITLE-PATH OUT.pdf [--title T] [--password P]\n"
    "                   [--title-password P]\n"
    "       ovktool pdf --text FILE OUT.pdf [--title T]\n"
    "       ovktool pdf LIBRARY OUT.pdf [--branch TITLE-PATH] [--title T] [--password P]\n"
    "Writes the article of the title at TITLE-PATH (titles from the top level joined by\n"
    "\"/\"), or the text file FILE (UTF-8, or code page 936), as the editor's PDF builder\n"
    "does: A4 pages of 55 lines at 12 points, lines wrapped at the page's text width, the\n"
    "fonts embedded. RTF articles give their plain text. The third form makes a book of\n"
    "the branch at --branch, or of the whole library: a contents page, each title on a\n"
    "new page under its heading with its article's formatting and its pictures, bookmarks\n"
    "nested as the tree and page numbers; titles with a title password are left out with\n"
    "their branches. The PDF's title is T, else the title's own text (the library's file\n"
    "name for a whole library). OUT.pdf is replaced only once it is completely written.\n",
    runPdf});

}  // namespace
}  // namespace ovktool

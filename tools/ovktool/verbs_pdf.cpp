// PDF verb: an article, or a text file, as the PDF the editor's builder makes.
#include "library_args.h"
#include "verbs.h"

#include "base/codec.h"
#include "base/utf8.h"
#include "publish/pdf_article.h"
#include "rtf/rtf_text.h"
#include "transfer/chinese_text.h"

#include <ctime>
#include <system_error>

namespace ovktool {
namespace {

constexpr std::string_view kVerb = "pdf";

bool isUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const size_t at = i;
        if (ovk::nextCodePoint(bytes, i) == 0xFFFD && bytes.substr(at, i - at) != "\xEF\xBF\xBD")
            return false;
    }
    return true;
}

// Library text (code page 936) cut into its lines, without their line breaks.
std::vector<std::string> paragraphsOf(std::string_view text) {
    std::vector<std::string> paragraphs;
    for (std::string_view line : ovk::splitLines(text)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        paragraphs.emplace_back(line);
    }
    return paragraphs;
}

// The article of the title at `titlePath` ("Top/Child/...") as plain library text, and
// the title. Returns false after printing the reason.
bool readArticle(const Args& a, std::string& article, std::string& title) {
    auto lib = openChecked(a.positional[0], false, a);
    if (!lib) return false;
    const ovk::TitleNode* node = titleByPath(*lib, a.positional[1]);
    if (!node) return false;
    article.clear();
    if (!node->neverStored()) {
        if (!readUnlocked(*lib, *node, a)) return false;
        lib->ReadArticleText(article);
        const int kind = lib->Current.RecordKind;
        if (kind == ovk::KindRtf || kind == ovk::KindRtfOld)
            article = ovk::rtf::rtfToPlainTextGbk(article);
    }
    title = node->text.str();
    return true;
}

int runPdf(const std::vector<std::string>& raw) {
    Args a;
    std::string error;
    if (!parse(raw, {"title", "password", "title-password"}, {"text"}, a, error))
        return usage(kVerb, error);
    const bool text = a.flags.count("text") > 0;
    if (a.positional.size() != (text ? 2u : 3u))
        return usage(kVerb, text ? "give a text file and the PDF file"
                                 : "give a library, a title path and the PDF file");
    std::string article, title;
    if (text) {
        if (!readFile(a.positional[0], article, error)) return fail(error);
        if (isUtf8(article)) article = libraryText(article);
    } else if (const int status = guarded([&] { return readArticle(a, article, title) ? int(kOk) : int(kFailure); });
               status != kOk) {
        return status;
    }

    ovk::TPReport report;
    report.FileName = a.positional.back();
    report.Title = a.has("title") ? libraryText(a.get("title")) : title;
    report.CreationDate = std::time(nullptr);
    ovk::printArticle(report, ovk::wrapArticleLines(paragraphsOf(article)));
    const int pages = report.pageCount();
    try {
        report.EndDoc();
    } catch (const std::system_error& e) {
        return fail(e.what());
    }
    std::printf("%s: %d page%s\n", report.FileName.c_str(), pages, pages == 1 ? "" : "s");
    return kOk;
}

const VerbRegistrar kPdf({
    "pdf", "an article or a text file as a PDF file",
    "usage: ovktool pdf LIBRARY TITLE-PATH OUT.pdf [--title T] [--password P]\n"
    "                   [--title-password P]\n"
    "       ovktool pdf --text FILE OUT.pdf [--title T]\n"
    "Writes the article of the title at TITLE-PATH (titles from the top level joined by\n"
    "\"/\"), or the text file FILE (UTF-8, or code page 936), as the editor's PDF builder\n"
    "does: A4 pages of 55 lines in the Chinese font Heiti at 12 points, lines wrapped at\n"
    "the page's text width. RTF articles give their plain text. The PDF's title is T, else\n"
    "the title's own text. OUT.pdf is replaced only once it is completely written.\n",
    runPdf});

}  // namespace
}  // namespace ovktool

// PDF verb: an article, or a text file, as the PDF the editor's builder makes.
#include "verbs.h"

#include "base/codec.h"
#include "base/utf8.h"
#include "frame/catalogue.h"
#include "publish/pdf_article.h"
#include "rtf/rtf_text.h"
#include "store/ovk_object.h"
#include "transfer/chinese_text.h"

#include <ctime>
#include <sys/stat.h>
#include <system_error>

namespace ovktool {
namespace {

constexpr std::string_view kVerb = "pdf";

struct PdfArgs {
    std::vector<std::string> positional;
    std::string title, password, titlePassword;
    bool hasPassword = false, hasTitlePassword = false, text = false;
};

bool parsePdfArgs(const std::vector<std::string>& raw, PdfArgs& out, std::string& error) {
    for (size_t i = 0; i < raw.size(); ++i) {
        const std::string& a = raw[i];
        if (a == "--text") {
            out.text = true;
        } else if (a == "--title" || a == "--password" || a == "--title-password") {
            if (i + 1 >= raw.size()) {
                error = "option " + a + " needs a value";
                return false;
            }
            const std::string& value = raw[++i];
            if (a == "--title") out.title = value;
            if (a == "--password") out.password = value, out.hasPassword = true;
            if (a == "--title-password") out.titlePassword = value, out.hasTitlePassword = true;
        } else if (a.size() > 1 && a[0] == '-') {
            error = "unknown option " + a;
            return false;
        } else {
            out.positional.push_back(a);
        }
    }
    return true;
}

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

// The article of the title at `path` ("Top/Child/..."), as plain library text. Returns
// false after printing the reason.
bool readArticle(const std::string& libraryPath, const std::string& titlePath, const PdfArgs& a,
                 std::string& article, std::string& title) {
    struct stat st{};
    if (::stat(libraryPath.c_str(), &st) != 0) {
        fail(libraryPath + ": no such library");
        return false;
    }
    auto lib = ovk::TOvkObject::OpenLibrary(libraryPath, false);
    if (!lib->valid()) {
        fail(libraryPath + ": cannot open");
        return false;
    }
    const std::string stored = ovk::fieldText(lib->Header.Password);
    if (!stored.empty() && libraryText(a.password) != stored) {
        fail(a.hasPassword ? "wrong library password" : "the library has a password: give --password");
        return false;
    }
    lib->LoadTitleTree(ovk::msg(ovk::MsgRecycleBin));

    const ovk::TitleNode* node = nullptr;
    const std::string wanted = libraryText(titlePath);
    size_t start = 0;
    while (start <= wanted.size()) {
        size_t slash = wanted.find('/', start);
        if (slash == std::string::npos) slash = wanted.size();
        const std::string_view part(wanted.data() + start, slash - start);
        const ovk::TitleNode* found = nullptr;
        for (const auto& child : lib->Tree.childrenOf(node))
            if (child->text == part) {
                found = child.get();
                break;
            }
        if (!found) {
            fail("no title \"" + terminalText(part) + "\" in " + libraryPath);
            return false;
        }
        node = found;
        start = slash + 1;
    }
    if (node->neverStored()) {
        article.clear();
    } else {
        lib->ReadRecord(node->recordOffset());
        const std::string password = ovk::fieldText(lib->Current.Password);
        if (!password.empty() && libraryText(a.titlePassword) != password) {
            fail(a.hasTitlePassword ? "wrong title password" : "the title has a password: give --title-password");
            return false;
        }
        lib->ReadArticleText(article);
        const int kind = lib->Current.RecordKind;
        if (kind == ovk::KindRtf || kind == ovk::KindRtfOld) article = ovk::rtf::rtfToPlainTextGbk(article);
    }
    title = node->text.str();
    return true;
}

int runPdf(const std::vector<std::string>& raw) {
    PdfArgs a;
    std::string error;
    if (!parsePdfArgs(raw, a, error)) return usage(kVerb, error);
    if (a.positional.size() != (a.text ? 2u : 3u))
        return usage(kVerb, a.text ? "give a text file and the PDF file"
                                   : "give a library, a title path and the PDF file");
    std::string article, title;
    if (a.text) {
        if (!readFile(a.positional[0], article, error)) return fail(error);
        if (isUtf8(article)) article = libraryText(article);
    } else if (!readArticle(a.positional[0], a.positional[1], a, article, title)) {
        return kFailure;
    }

    ovk::TPReport report;
    report.FileName = a.positional.back();
    report.Title = a.title.empty() ? title : libraryText(a.title);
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

#include "publish/pdf_article.h"

#include "transfer/byte_text.h"

#include <algorithm>
#include <cmath>

namespace ovk {

namespace {

constexpr double kPageWidth = 596, kPageHeight = 842, kMargin = 32;
constexpr double kFontSize = 12, kLeading = 14;
constexpr const char* kFontName = "Heiti";

// GBK closing punctuation that an edit control does not put at the start of a line:
// ， 。 、 ； ： ？ ！ ） ” ’ 》 〉 」 』 】 …
constexpr std::string_view kClosingMarks[] = {
    "\xA3\xAC", "\xA1\xA3", "\xA1\xA2", "\xA3\xBB", "\xA3\xBA", "\xA3\xBF",
    "\xA3\xA1", "\xA3\xA9", "\xA1\xB1", "\xA1\xAF", "\xA1\xB7", "\xA1\xB5",
    "\xA1\xBB", "\xA1\xBD", "\xA1\xBF", "\xA1\xAD"};

bool isClosingMark(std::string_view character) {
    return std::find(std::begin(kClosingMarks), std::end(kClosingMarks), character) !=
           std::end(kClosingMarks);
}

// Pieces a line may break after: a run of single-byte characters up to and including
// its spaces, or one wider character with the spaces after it; closing marks join the
// piece before them.
std::vector<std::string_view> breakPieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t length = gbCharLength(text, i);
        const bool wide = length > 1;
        if (wide && isClosingMark(text.substr(i, length)) && i > start) {
            i += length;
            continue;
        }
        if (wide) {
            if (i > start) pieces.push_back(text.substr(start, i - start));
            start = i;
            i += length;
        } else {
            while (i < text.size() && text[i] != ' ' && gbCharLength(text, i) == 1) ++i;
        }
        // A piece takes the closing marks and spaces that follow it.
        for (;;) {
            if (i < text.size() && text[i] == ' ') {
                ++i;
            } else if (i < text.size() && gbCharLength(text, i) > 1 &&
                       isClosingMark(text.substr(i, gbCharLength(text, i)))) {
                i += gbCharLength(text, i);
            } else {
                break;
            }
        }
        pieces.push_back(text.substr(start, i - start));
        start = i;
    }
    return pieces;
}

std::string_view withoutTrailingSpaces(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

}  // namespace

TPRPage articlePage() {
    TPRPage page(kPageWidth, kPageHeight, kMargin);
    TPRLayoutPanel& panel = page.panel();
    TPRText& text = panel.Items.emplace_back();
    text.Width = panel.Width;
    text.Height = panel.Height;
    text.FontName = kFontName;
    text.FontSize = kFontSize;
    text.Leading = kLeading;
    return page;
}

int articleLinesPerPage() {
    const TPRPage page = articlePage();
    const TPRText& text = page.Panels.front().Items.front();
    return int(std::lround(text.Height / text.Leading));
}

std::vector<std::string> wrapArticleLines(const std::vector<std::string>& paragraphs) {
    const TPRPage page = articlePage();
    const TPRText& item = page.Panels.front().Items.front();
    TPdfDoc metrics;
    metrics.NewDoc();
    const TPdfFont& font = metrics.GetFont(item.pdfFontName());
    auto width = [&](std::string_view s) {
        return font.measure(s, item.FontSize, item.CharSpace, item.WordSpace);
    };

    // Widths add up: a text followed by another is as wide as both plus the character
    // spacing between them and the word spacing after a space.
    auto joined = [&](double first, std::string_view firstText, double second) {
        return first + second + item.CharSpace + (firstText.back() == ' ' ? item.WordSpace : 0);
    };

    std::vector<std::string> lines;
    for (const std::string& paragraph : paragraphs) {
        const std::string text = font.showable(paragraph);
        std::string line;
        double lineWidth = 0;  // of `line`, its trailing spaces included
        for (std::string_view piece : breakPieces(text)) {
            const std::string_view visible = withoutTrailingSpaces(piece);
            if (!line.empty() && !visible.empty() &&
                joined(lineWidth, line, width(visible)) > item.Width) {
                lines.push_back(std::move(line));
                line.clear();
            }
            // A piece wider than a line alone is broken between characters.
            while (width(withoutTrailingSpaces(piece)) > item.Width) {
                size_t fits = font.fit(piece, item.Width, item.FontSize, item.CharSpace,
                                       item.WordSpace);
                fits = std::max(fits, gbCharLength(piece, 0));
                lines.emplace_back(piece.substr(0, fits));
                piece.remove_prefix(fits);
            }
            lineWidth = line.empty() ? width(piece) : joined(lineWidth, line, width(piece));
            line += piece;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

void printArticle(TPReport& report, const std::vector<std::string>& lines,
                  const std::function<void(int page, int pages)>& pageDone) {
    const int perPage = articleLinesPerPage();
    // The last line's number over the lines per page: the number of the last page.
    const int lastPage = lines.empty() ? 0 : int((lines.size() - 1) / size_t(perPage));
    TPRPage page = articlePage();
    TPRText& text = page.panel().Items.front();
    report.BeginDoc();
    for (int k = 0; k <= lastPage; ++k) {
        text.Lines.assign(size_t(perPage), std::string());
        for (int i = 0; i < perPage; ++i) {
            const size_t n = size_t(k) * size_t(perPage) + size_t(i);
            if (n < lines.size()) text.Lines[size_t(i)] = lines[n];
        }
        report.Print(page);
        if (pageDone) pageDone(k, lastPage + 1);
    }
}

std::string articlePdfFileName(std::string_view typed, const std::string& defaultFolder) {
    std::string name(trimControls(typed));
    if (name.empty()) return {};
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    if (!hasExtension || !equalsFolded(std::string_view(name).substr(dot), ".pdf")) name += ".pdf";
    if (slash == std::string::npos) name = defaultFolder + name;
    return name;
}

}  // namespace ovk

/*
 * Lays out a plain-text article as paragraphs on a PdfFlow and completes the output file name.
 * printArticle splits the text at line ends into paragraphs and reports progress in bytes.
 * articlePdfFileName turns what was typed into the path the dialog writes.
 */
#include "publish/pdf_article.h"

#include "transfer/byte_text.h"

#include <algorithm>

namespace ovk {

int articleLinesPerPage() {
    const PdfPageSetup setup;
    // The quotient is truncated, so a part line left at the bottom of the text area does not
    // count.
    return int(setup.textHeight / setup.leading);
}

void printArticle(TPdfDoc& doc, std::string_view text,
                  const std::function<void(size_t done, size_t total)>& progress) {
    PdfFlow flow(doc);
    size_t start = 0, reported = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        // Consecutive breaks yield empty paragraphs, so "a\n\nb" gives "a", "", "b". A final "a\n"
        // adds no empty paragraph, because start then equals the size.
        flow.plainParagraph(text.substr(start, end - start));
        // CR LF is consumed as one break, while a lone CR or LF is one break each.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        start = end + 1;
        // Progress is reported about once per 64 KiB of text, to limit the event pumping in the
        // caller.
        if (progress && start - reported >= (1u << 16)) {
            reported = start;
            // start can be size+1 after a last line with no line end, hence the clamp.
            progress(std::min(start, text.size()), text.size());
        }
    }
    // Empty text still gives a one-page document.
    flow.ensurePage();
    if (progress) progress(text.size(), text.size());
}

std::string articlePdfFileName(std::string_view typed, const std::string& defaultFolder) {
    std::string name(trimControls(typed));
    if (name.empty()) return {};
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    // A dot counts only after the last '/', so "v1.2/notes" has no extension.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    // The suffix is compared without case, so "a.PDF" is kept while "a.txt" becomes "a.txt.pdf".
    if (!hasExtension || !equalsFolded(std::string_view(name).substr(dot), ".pdf")) name += ".pdf";
    // Only '/' marks a folder part; a bare "report" becomes defaultFolder + "report.pdf".
    if (slash == std::string::npos) name = defaultFolder + name;
    return name;
}

}  // namespace ovk

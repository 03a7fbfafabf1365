// Flowing text onto PDF pages: paragraphs (plain lines, or paragraphs of the rich-text
// model with their formatting) broken into lines at the text area's width, lines onto A4
// pages. Lines are laid out as they come and each page goes out when full, so the text of
// any length needs no more memory than a page.
#pragma once

#include "publish/pdf_doc.h"
#include "publish/pdf_image.h"
#include "rtf/rtf_document.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ovk {

// The page and its text area, in points from the page's top left corner.
struct PdfPageSetup {
    double width = 596, height = 842;
    double left = 33, top = 33, textWidth = 530, textHeight = 776;
    double fontSize = 12;   // of plain text
    double leading = 14;    // line height of plain text: 55 lines fill the text area
    bool pageNumbers = false;  // a page number centred below the text area
};

// Width in points of `text` (UTF-8) at `size` in the document's fonts.
double pdfTextWidth(std::string_view text, double size);
// Draws `text` (UTF-8) in black on one line of the open page, its baseline at `baseline`,
// cut after the last character that ends within `maxWidth` points; returns its width.
double pdfShowText(TPdfDoc& doc, double x, double baseline, double size, std::string_view text,
                   double maxWidth = 1e9);

class PdfFlow {
public:
    PdfFlow(TPdfDoc& doc, PdfPageSetup setup = {});

    // A paragraph of plain text (UTF-8) in the page's font; tabs move to the next stop.
    void plainParagraph(std::string_view text);
    // A paragraph of the rich-text model; its pictures that do not decode are left out
    // and named through `warning`.
    void paragraph(const rtf::Paragraph& paragraph);
    // A heading: larger bold text with room after it.
    void heading(std::string_view text);
    // A picture on a line of its own, scaled down to fit the text area.
    void picture(const PdfImage& image, double width, double height);
    // The next line begins a new page.
    void breakPage();
    // Begins a page when none is open (a document has at least one page).
    void ensurePage();

    // The 1-based number of the page the next line goes on, and its page object.
    int pageNumber() const { return pages_ + (open_ ? 0 : 1); }
    int pageObject();

    // Added to page numbers in the footer (pages placed before the flow's first).
    int pageNumberOffset = 0;
    // The named destination of a link target inside the document, or "" (links with a
    // scheme then open as addresses; others are not links).
    std::function<std::string(std::string_view target)> destinationOf;
    // A picture that does not decode, named.
    std::function<void(const std::string& what)> warning;
    // After each page is begun.
    std::function<void(int page)> pageBegun;

private:
    struct Style {
        double size = 12;
        bool bold = false, italic = false, underline = false;
        rtf::Rgb color;
        std::string link;
    };
    struct Atom {
        char32_t c = 0;     // 0: a picture
        bool tab = false;   // a tab: room up to its stop, nothing drawn
        int style = 0;      // in styles_
        PdfGlyph glyph;
        double width = 0;   // points
        PdfImage image;     // pictures
        double height = 0;  // pictures
    };
    struct Para {
        rtf::Alignment alignment = rtf::Alignment::Left;
        double left = 0, first = 0, right = 0, before = 0, after = 0;
        bool bullet = false;
        std::vector<double> tabs;
    };

    const PdfGlyph& glyphOf(char32_t c);
    void beginParagraph(const Para& para);
    void addChar(char32_t c, int style);
    void addPicture(const PdfImage& image, double width, double height);
    void push(Atom atom);
    void endParagraph();
    double available() const;
    void emitLine(size_t count);
    void beginPage();

    TPdfDoc& doc_;
    PdfPageSetup setup_;
    bool open_ = false;
    int pages_ = 0;
    double y_ = 0;  // top of the next line, from the page's bottom
    std::unordered_map<char32_t, PdfGlyph> glyphs_;
    std::vector<Style> styles_;
    Para para_;
    bool firstLine_ = true;
    std::vector<Atom> line_;
    double lineWidth_ = 0;   // of line_, trailing spaces included
    size_t breakAt_ = 0;     // line_ may break before this atom (0: nowhere)
};

}  // namespace ovk

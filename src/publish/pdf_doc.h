// TPdfDoc: a PDF 1.2 document of numbered objects, written with a cross-reference table;
// TPdfCanvas: the text operators of a page's content stream.
#pragma once

#include "publish/pdf_fonts.h"
#include "publish/pdf_types.h"

#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ovk {

class TPdfDoc;

class TPdfCanvas {
public:
    explicit TPdfCanvas(TPdfDoc& doc) : doc_(doc) {}
    // Forgets the page and its state (a new document begins).
    void reset();

    // Makes `page` the page drawn on. The state of the page left (font, size, spacing,
    // scaling, leading) stays with it in hidden entries; a page without such state starts
    // with "Arial" at 10 points, set in its content, and zero spacing, scaling 100 and
    // leading 0, not written.
    void setPage(const std::shared_ptr<TPdfDictionary>& page);

    void SetFont(std::string_view registeredName, double size);
    void SetRGBFillColor(unsigned char red, unsigned char green, unsigned char blue);
    void SetCharSpace(double space);
    void SetWordSpace(double space);
    void SetHorizontalScaling(double percent);
    void SetLeading(double leading);

    // Writes `text` (lines separated by CR LF) inside the rectangle, the first baseline
    // 0.85 × font size below `top`; lines are wrapped at `right` when `wordWrap`, else cut
    // there; writing stops at the line that would go below `bottom`.
    void TextRect(double left, double top, double right, double bottom, std::string_view text,
                  bool wordWrap);
    // Width of `text` in the current font, size and spacing.
    double TextWidth(std::string_view text) const;

private:
    struct State {
        std::string font;
        double fontSize = 0;
        double charSpace = 0;
        double wordSpace = 0;
        double scaling = 100;
        double leading = 0;
    };
    void op(std::string_view text);
    // Writes "value op" and keeps `value` in `current` when it differs from it.
    void setState(double& current, double value, std::string_view op);
    void showLine(std::string_view line, double width);
    void storeState();

    TPdfDoc& doc_;
    std::shared_ptr<TPdfDictionary> page_;
    TPdfStream* content_ = nullptr;
    TPdfDictionary* pageFonts_ = nullptr;
    TPdfFont* font_ = nullptr;
    State state_;
};

class TPdfDoc {
public:
    TPdfDoc();
    ~TPdfDoc();
    TPdfDoc(const TPdfDoc&) = delete;
    TPdfDoc& operator=(const TPdfDoc&) = delete;

    // Starts an empty document: Catalog 1, Info 2, Pages 3.
    void NewDoc();
    bool hasDoc() const { return !objects_.empty(); }

    // Gives `object` the next number.
    void addObject(const PdfValue& object);
    // A new page of `width` × `height` points with its content stream, appended to the
    // page tree and made the canvas's page.
    std::shared_ptr<TPdfDictionary> AddPage(double width, double height);
    // The font registered as `name`, made on first use in this document.
    TPdfFont& GetFont(std::string_view name);
    TPdfCanvas& Canvas();

    TPdfDictionary& Catalog();
    TPdfDictionary& Info();
    int pageCount() const;

    // The whole file; Info's ModDate becomes `now`.
    void SaveToStream(std::string& out, std::time_t now);

private:
    std::vector<PdfValue> objects_;
    std::shared_ptr<TPdfDictionary> catalog_, info_, pages_;
    std::vector<std::unique_ptr<TPdfFont>> fonts_;
    TPdfCanvas canvas_;
};

// A date as the documents write it: "D:yyyymmddhhnnss", local time.
std::string pdfDate(std::time_t time);

}  // namespace ovk

// TPdfDoc: a PDF file written as it is built. Each object goes out as soon as it is
// complete (a page when the next one begins), so a document of any length holds no more
// than its open page, its fonts' used characters and a few numbers per page.
#pragma once

#include "publish/pdf_fonts.h"
#include "publish/pdf_types.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ovk {

// Where a document's bytes go, in order; it raises to stop the document.
using PdfSink = std::function<void(std::string_view bytes)>;

class TPdfDoc {
public:
    // Writes the file's header to `sink`.
    explicit TPdfDoc(PdfSink sink);
    ~TPdfDoc();
    TPdfDoc(const TPdfDoc&) = delete;
    TPdfDoc& operator=(const TPdfDoc&) = delete;

    // A new object number; the object must be written before finish().
    int newObject();
    void writeObject(int number, const TPdfObject& object);
    void writeObject(int number, std::string_view writtenForm);

    // Entries of the document information and the catalog, written by finish().
    TPdfDictionary& Info() { return info_; }
    TPdfDictionary& Catalog() { return catalog_; }

    // Begins a page of `width` × `height` points (ending the open one), placed at
    // `position` among the pages (by default after the last).
    void beginPage(double width, double height, size_t position = size_t(-1));
    // The open page's content stream, its object number and its annotations.
    std::string& content();
    int pageObject() const { return page_ ? page_->number : 0; }
    void addAnnotation(PdfValue annotation);
    // The resource name under which the open page shows the image object `number`.
    std::string useImage(int number);
    // Ends the open page: its content and page object are written.
    void endPage();
    int pageCount() const { return int(kids_.size()); }

    // The CID showing `c` in the document's font `font` (see PdfGlyph), and the resource
    // name of that font on the open page.
    unsigned cid(const PdfGlyph& glyph, char32_t c);
    const std::string& useFont(int font);

    // Ends the open page and writes the fonts, the page tree, the information (ModDate
    // `now`), the catalog, the cross-reference table and the trailer.
    void finish(std::time_t now);

private:
    struct Page {
        int number = 0;
        double width = 0, height = 0;
        std::string content;
        std::vector<PdfValue> annotations;
        std::vector<std::pair<std::string, int>> resources[2];  // fonts, images
    };
    void put(std::string_view bytes);

    PdfSink sink_;
    long long written_ = 0;
    std::vector<long long> offsets_;  // by object number - 1; -1 while unwritten
    int catalogNumber_, infoNumber_, pagesNumber_;
    TPdfDictionary catalog_, info_;
    std::vector<int> kids_;
    std::unique_ptr<Page> page_;
    const PdfFaces& faces_;
    std::unique_ptr<TPdfFont> fonts_[2];
    int fontNumbers_[2] = {0, 0};
};

// A date as the documents write it: "D:yyyymmddhhnnss", local time.
std::string pdfDate(std::time_t time);

}  // namespace ovk

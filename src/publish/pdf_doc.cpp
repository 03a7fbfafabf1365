/*
 * Writes a PDF file front to back through a sink, keeping the byte offset of every object for the
 * closing cross-reference table. Object numbers come from newObject and may be written in any
 * order, but each exactly once. A page is opened with beginPage, filled through content, useImage,
 * useFont and addAnnotation, and written out when the next page begins or at endPage. Fonts are
 * created on first use by cid but written only in finish, once every character they show is known;
 * the page tree, the information and the catalog follow them.
 */
#include "publish/pdf_doc.h"

#include <cstdio>

namespace ovk {

// Every field is zero-padded to a fixed width, so the result has fourteen digits after "D:"; a
// month of 3, for example, writes "03".
std::string pdfDate(std::time_t time) {
    std::tm local{};
    localtime_r(&time, &local);
    char text[64];
    std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

TPdfDoc::TPdfDoc(PdfSink sink) : sink_(std::move(sink)), faces_(pdfFaces()) {
    // A binary comment tells transfer programs the file is not plain text.
    put("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n");
    // The first three numbers go to the catalog, the information and the page tree (1, 2 and 3).
    // The trailer and every page's Parent can then refer to them long before finish writes them.
    catalogNumber_ = newObject();
    infoNumber_ = newObject();
    pagesNumber_ = newObject();
    catalog_.set("Type", pdfName("Catalog"));
    catalog_.set("Pages", pdfRef(pagesNumber_));
    info_.set("Producer", pdfText("Ovkbase PDF maker Ver1.1"));
}

TPdfDoc::~TPdfDoc() = default;

// written_ counts every byte ever sent, which is exactly the offset writeObject records for the
// next object.
void TPdfDoc::put(std::string_view bytes) {
    sink_(bytes);
    written_ += static_cast<long long>(bytes.size());
}

// Numbers start at 1 and follow the vector's size: the first call pushes one slot and returns 1,
// the tenth returns 10.
int TPdfDoc::newObject() {
    offsets_.push_back(-1);
    return int(offsets_.size());
}

void TPdfDoc::writeObject(int number, std::string_view writtenForm) {
    // Rejects 0, any number newObject never gave, and a second write of the same number, since the
    // offset table has one slot per object.
    if (number < 1 || size_t(number) > offsets_.size() || offsets_[size_t(number) - 1] >= 0)
        throw PdfError("PDF object " + std::to_string(number) + " written twice or never made");
    // The offset is taken before the "N 0 obj" header, because the cross-reference table must
    // point at that header.
    offsets_[size_t(number) - 1] = written_;
    std::string head = std::to_string(number) + " 0 obj\n";
    put(head);
    put(writtenForm);
    put("\nendobj\n");
}

void TPdfDoc::writeObject(int number, const TPdfObject& object) {
    std::string out;
    object.write(out);
    writeObject(number, out);
}

void TPdfDoc::beginPage(double width, double height, size_t position) {
    // Only one page is open at a time, so the previous one is written out here.
    endPage();
    page_ = std::make_unique<Page>();
    // The page's number is reserved now so that links and annotations can refer to the open page;
    // its dictionary is written only by endPage.
    page_->number = newObject();
    page_->width = width;
    page_->height = height;
    // position is clamped to the page count, so the default size_t(-1) appends and 0 puts the page
    // first.
    kids_.insert(kids_.begin() + std::ptrdiff_t(std::min(position, kids_.size())), page_->number);
}

std::string& TPdfDoc::content() {
    if (!page_) throw PdfError("PDF: no page to draw on");
    return page_->content;
}

void TPdfDoc::addAnnotation(PdfValue annotation) {
    if (!page_) throw PdfError("PDF: no page to draw on");
    page_->annotations.push_back(std::move(annotation));
}

std::string TPdfDoc::useImage(int number) {
    if (!page_) throw PdfError("PDF: no page to draw on");
    // resources[1] holds images. One image used twice on a page gets one name, and names run Im0,
    // Im1 and so on in order of first use on that page.
    auto& images = page_->resources[1];
    for (const auto& [name, n] : images)
        if (n == number) return name;
    images.emplace_back("Im" + std::to_string(images.size()), number);
    return images.back().first;
}

unsigned TPdfDoc::cid(const PdfGlyph& glyph, char32_t c) {
    // Index 0 is the Latin face and any other the Chinese one. kObjects numbers are reserved here
    // in one unbroken run so that fontNumbers_ + i in finish finds each of them.
    std::unique_ptr<TPdfFont>& font = fonts_[glyph.font];
    if (!font) {
        font = std::make_unique<TPdfFont>(glyph.font == 0 ? *faces_.latin : *faces_.chinese,
                                          "F" + std::to_string(glyph.font));
        fontNumbers_[glyph.font] = newObject();
        for (int i = 1; i < TPdfFont::kObjects; ++i) newObject();
    }
    return font->cid(c, glyph.glyph);
}

const std::string& TPdfDoc::useFont(int font) {
    // A font can be named on a page only after cid has created it.
    if (!page_ || !fonts_[font]) throw PdfError("PDF: no page or font to draw with");
    auto& fonts = page_->resources[0];
    for (const auto& entry : fonts)
        if (entry.second == fontNumbers_[font]) return fonts_[font]->name();
    fonts.emplace_back(fonts_[font]->name(), fontNumbers_[font]);
    return fonts_[font]->name();
}

void TPdfDoc::endPage() {
    if (!page_) return;
    // page_ is moved out first, so no page is open while its objects are written.
    const std::unique_ptr<Page> page = std::move(page_);
    // The content stream is numbered after the page, so a page's object number is always lower
    // than its content's.
    const int contentNumber = newObject();
    writeObject(contentNumber, TPdfStream(std::move(page->content), true));

    TPdfDictionary dict;
    dict.set("Type", pdfName("Page"));
    dict.set("Parent", pdfRef(pagesNumber_));
    auto mediaBox = std::make_shared<TPdfArray>();
    for (double v : {0.0, 0.0, page->width, page->height}) mediaBox->add(pdfReal(v));
    dict.set("MediaBox", mediaBox);
    auto resources = std::make_shared<TPdfDictionary>();
    const char* kinds[2] = {"Font", "XObject"};
    for (int k = 0; k < 2; ++k) {
        auto entries = std::make_shared<TPdfDictionary>();
        for (const auto& [name, number] : page->resources[k]) entries->set(name, pdfRef(number));
        resources->set(kinds[k], entries);
    }
    auto procSet = std::make_shared<TPdfArray>();
    for (const char* p : {"PDF", "Text", "ImageB", "ImageC", "ImageI"}) procSet->add(pdfName(p));
    resources->set("ProcSet", procSet);
    dict.set("Resources", resources);
    dict.set("Contents", pdfRef(contentNumber));
    if (!page->annotations.empty()) {
        auto annots = std::make_shared<TPdfArray>();
        annots->items = std::move(page->annotations);
        dict.set("Annots", annots);
    }
    writeObject(page->number, dict);
}

void TPdfDoc::finish(std::time_t now) {
    endPage();
    // Fonts are written after the last page, so their subsets hold every character used on any
    // page.
    for (int f = 0; f < 2; ++f) {
        if (!fonts_[f]) continue;
        const std::vector<std::string> objects = fonts_[f]->objects(fontNumbers_[f]);
        for (size_t i = 0; i < objects.size(); ++i)
            writeObject(fontNumbers_[f] + int(i), objects[i]);
    }

    TPdfDictionary pages;
    pages.set("Type", pdfName("Pages"));
    auto kids = std::make_shared<TPdfArray>();
    for (int number : kids_) kids->add(pdfRef(number));
    pages.set("Kids", kids);
    pages.set("Count", pdfNumber(static_cast<long long>(kids_.size())));
    writeObject(pagesNumber_, pages);
    info_.set("ModDate", pdfText(pdfDate(now)));
    writeObject(infoNumber_, info_);
    writeObject(catalogNumber_, catalog_);

    // Every number handed out must have been written; a single reserved but unwritten object fails
    // the whole file.
    for (size_t i = 0; i < offsets_.size(); ++i)
        if (offsets_[i] < 0) throw PdfError("PDF object " + std::to_string(i + 1) + " never written");
    const long long xref = written_;
    // For example, with 12 objects the table declares entries 0 to 12 ("0 13"); entry 0 is the
    // head of the free list.
    std::string table = "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n";
    table += "0000000000 65535 f\r\n";
    char entry[32];
    for (long long offset : offsets_) {
        // Each entry is exactly 20 bytes (ten offset digits, a space, five generation digits, a
        // space, "n", CR LF), as the table format requires.
        std::snprintf(entry, sizeof entry, "%010lld 00000 n\r\n", offset);
        table += entry;
    }
    // startxref gives the byte offset of the "xref" keyword, which was taken before the table was
    // put.
    table += "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root " +
             std::to_string(catalogNumber_) + " 0 R /Info " + std::to_string(infoNumber_) +
             " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    put(table);
}

}  // namespace ovk

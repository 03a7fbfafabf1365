/*
 * Prints designed report pages into a PDF document and saves it to a file. BeginDoc creates the
 * document and fills its catalog and info dictionaries from the report's properties. Print then
 * adds one page per TPRPage and draws every text item of every panel through the document's
 * canvas. SaveToString or EndDoc serialise it. Every step after BeginDoc goes through document(),
 * which throws PdfError when no document exists, so BeginDoc must come first. After EndDoc,
 * BeginDoc is needed again.
 */
#include "publish/pdf_report.h"

#include "base/file_replace.h"
#include "transfer/byte_text.h"

namespace ovk {

std::string TPRText::pdfFontName() const {
    // Songti and Heiti take comma-joined style suffixes; every other font takes a hyphen.
    const bool chinese = FontName == "Songti" || FontName == "Heiti";
    std::string name = FontName;
    if (FontBold || FontItalic) {
        name += chinese ? ',' : '-';
        if (FontBold) name += "Bold";
        if (FontItalic) name += "Italic";
    }
    return name;
}

void TPRText::Print(TPdfCanvas& canvas, double panelLeft, double panelTop,
                    double pageHeight) const {
    canvas.SetFont(pdfFontName(), FontSize);
    canvas.SetRGBFillColor(FontColor[0], FontColor[1], FontColor[2]);
    canvas.SetCharSpace(CharSpace);
    canvas.SetWordSpace(WordSpace);
    canvas.SetLeading(Leading);
    std::string text;
    for (const std::string& line : Lines) {
        // Lines are compared by address, so CR LF separates lines and never comes before the
        // first.
        if (&line != &Lines.front()) text += "\r\n";
        text += line;
    }
    // Report coordinates run down from the page top, while PDF runs up from the bottom. For
    // example, with a page height of 842, a panel top of 34 and an item top of 10, the text
    // rectangle's top is at 798.
    const double left = panelLeft + Left, top = panelTop + Top;
    canvas.TextRect(left, pageHeight - top, left + Width, pageHeight - (top + Height),
                    trimControls(text), WordWrap);
}

TPRPage::TPRPage(double width, double height, double margin)
    : PageWidth(width), PageHeight(height), MarginLeft(margin), MarginTop(margin),
      MarginRight(margin), MarginBottom(margin) {
    // The single panel sits 1 point inside each margin: a 596-wide page with 33-point margins
    // gives a 528-wide panel.
    TPRLayoutPanel& p = Panels.emplace_back();
    p.Left = MarginLeft + 1;
    p.Top = MarginTop + 1;
    p.Width = PageWidth - MarginLeft - MarginRight - 2;
    p.Height = PageHeight - MarginTop - MarginBottom - 2;
}

TPReport::TPReport() = default;
TPReport::~TPReport() = default;

TPdfDoc& TPReport::document(const char* missing) {
    if (!doc_) throw PdfError(missing);
    return *doc_;
}

void TPReport::BeginDoc() {
    doc_ = std::make_unique<TPdfDoc>();
    doc_->NewDoc();
    TPdfDictionary& catalog = doc_->Catalog();
    catalog.set("PageMode", pdfName(PageMode));
    catalog.set("PageLayout", pdfName(PageLayout));
    TPdfDictionary& info = doc_->Info();
    info.set("Author", pdfText(Author));
    info.set("CreationDate", pdfText(pdfDate(CreationDate)));
    info.set("Creator", pdfText(Creator));
    info.set("Keywords", pdfText(Keywords));
    // ModDate is filled from CreationDate here as well.
    info.set("ModDate", pdfText(pdfDate(CreationDate)));
    info.set("Subject", pdfText(Subject));
    info.set("Title", pdfText(Title));
}

void TPReport::Print(const TPRPage& page) {
    TPdfDoc& doc = document("GetCanvas --Document is null");
    doc.AddPage(page.PageWidth, page.PageHeight);
    for (const TPRLayoutPanel& panel : page.Panels)
        for (const TPRText& item : panel.Items)
            item.Print(doc.Canvas(), panel.Left, panel.Top, page.PageHeight);
}

std::string TPReport::SaveToString() {
    std::string bytes;
    document("SaveToStream --there is no document to save.").SaveToStream(bytes, Now());
    return bytes;
}

void TPReport::EndDoc() {
    // The check comes first so that a missing document throws before anything else. The document
    // is freed before the file is written, so a failed write still leaves no document.
    document("document is null..");
    const std::string bytes = SaveToString();
    doc_.reset();
    replaceFileContents(FileName, bytes);
}

}  // namespace ovk

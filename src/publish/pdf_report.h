// The report layer over the PDF writer: a designed page (TPRPage) of layout panels
// (TPRLayoutPanel) holding text items (TPRText), printed page by page into a document
// (TPReport) that is then saved to its file.
#pragma once

#include "publish/pdf_doc.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ovk {

class TPRText {
public:
    // The name of the font: FixedWidth, Arial, Times-Roman, Songti or Heiti; bold and
    // italic add "-Bold", "-Italic", "-BoldItalic" (",Bold", ... for the Chinese two).
    std::string pdfFontName() const;
    // Writes the item's lines, joined with CR LF and trimmed at both ends, into its
    // rectangle; `panelLeft`/`panelTop` place it on the page.
    void Print(TPdfCanvas& canvas, double panelLeft, double panelTop, double pageHeight) const;

    double Left = 0, Top = 0, Width = 0, Height = 0;  // inside its panel
    std::string FontName = "Arial";
    bool FontBold = false, FontItalic = false;
    double FontSize = 10.5;
    double Leading = 14;
    double CharSpace = 0, WordSpace = 0;
    unsigned char FontColor[3] = {0, 0, 0};
    bool WordWrap = false;
    std::vector<std::string> Lines;  // byte text of the library's code page
};

class TPRLayoutPanel {
public:
    double Left = 0, Top = 0, Width = 0, Height = 0;  // on the page
    std::vector<TPRText> Items;
};

class TPRPage {
public:
    // A page with one panel filling the area inside the margins and a 1-point border.
    TPRPage(double width, double height, double margin);
    TPRLayoutPanel& panel() { return Panels.front(); }

    double PageWidth, PageHeight;
    double MarginLeft, MarginTop, MarginRight, MarginBottom;
    std::vector<TPRLayoutPanel> Panels;
};

class TPReport {
public:
    TPReport();
    ~TPReport();

    // Starts a new document with this report's properties.
    void BeginDoc();
    // Adds a page and prints every panel of `page` into it.
    void Print(const TPRPage& page);
    // Saves the document to FileName and frees it. The file is written under a temporary
    // name in its folder and renamed over FileName only when complete, so a failed write
    // leaves no partial file; a failure raises std::system_error.
    void EndDoc();
    // The document as it would be saved, for checks.
    std::string SaveToString();
    int pageCount() const { return doc_ ? doc_->pageCount() : 0; }

    std::string FileName = "default.pdf";  // a file-system path
    std::string Title, Author, Subject, Keywords, Creator;  // library text
    std::time_t CreationDate = 0;
    std::string PageMode = "UseNone", PageLayout = "SinglePage";
    // The time of saving (ModDate); the clock by default.
    std::function<std::time_t()> Now = [] { return std::time(nullptr); };

private:
    TPdfDoc& document(const char* missing);
    std::unique_ptr<TPdfDoc> doc_;
};

}  // namespace ovk

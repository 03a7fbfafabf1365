#include "publish/pdf_doc.h"

#include <cstdio>

namespace ovk {

namespace {

constexpr double kMaxFontSize = 300;

std::shared_ptr<TPdfDictionary> dictionary(const PdfValue& value) {
    return std::dynamic_pointer_cast<TPdfDictionary>(value);
}

double realOf(const PdfValue& value, double fallback) {
    if (auto r = std::dynamic_pointer_cast<TPdfReal>(value)) return r->value;
    return fallback;
}

}  // namespace

std::string pdfDate(std::time_t time) {
    std::tm local{};
    localtime_r(&time, &local);
    char text[64];
    std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// ---- Canvas ----

void TPdfCanvas::op(std::string_view text) {
    if (!content_) throw PdfError("GetCanvas --Document is null");
    content_->data += text;
    content_->data += '\n';
}

void TPdfCanvas::reset() {
    page_.reset();
    content_ = nullptr;
    pageFonts_ = nullptr;
    font_ = nullptr;
    state_ = State{};
}

void TPdfCanvas::storeState() {
    if (!page_) return;
    page_->set("Font", pdfName(state_.font), true);
    page_->set("FontSize", pdfReal(state_.fontSize), true);
    page_->set("CharSpace", pdfReal(state_.charSpace), true);
    page_->set("WordSpace", pdfReal(state_.wordSpace), true);
    page_->set("HorizontalScaling", pdfReal(state_.scaling), true);
    page_->set("Leading", pdfReal(state_.leading), true);
}

void TPdfCanvas::setPage(const std::shared_ptr<TPdfDictionary>& page) {
    storeState();
    page_ = page;
    content_ = dynamic_cast<TPdfStream*>(page->get("Contents").get());
    pageFonts_ = dictionary(dictionary(page->get("Resources"))->get("Font")).get();
    if (auto font = std::dynamic_pointer_cast<TPdfName>(page->get("Font"))) {
        state_ = {font->value,
                  realOf(page->get("FontSize"), 10),
                  realOf(page->get("CharSpace"), 0),
                  realOf(page->get("WordSpace"), 0),
                  realOf(page->get("HorizontalScaling"), 100),
                  realOf(page->get("Leading"), 0)};
        font_ = &doc_.GetFont(state_.font);
        return;
    }
    state_ = State{};
    font_ = nullptr;
    SetFont("Arial", 10);
}

void TPdfCanvas::SetFont(std::string_view registeredName, double size) {
    if (size < 0 || size > kMaxFontSize) throw PdfError("SetCharSpace --invalid font size");
    TPdfFont& font = doc_.GetFont(registeredName);
    if (&font == font_ && size == state_.fontSize) return;
    if (!pageFonts_->get(font.name())) pageFonts_->set(font.name(), font.object());
    std::string text = "/" + font.name() + " ";
    appendReal(text, size);
    op(text + " Tf");
    font_ = &font;
    state_.font = font.registeredName();
    state_.fontSize = size;
}

void TPdfCanvas::SetRGBFillColor(unsigned char red, unsigned char green, unsigned char blue) {
    std::string text;
    for (unsigned char c : {red, green, blue}) {
        appendReal(text, c / 255.0);
        text += ' ';
    }
    op(text + "rg");
}

void TPdfCanvas::setState(double& current, double value, std::string_view op) {
    if (value == current) return;
    std::string text;
    appendReal(text, value);
    text += ' ';
    text += op;
    this->op(text);
    current = value;
}

void TPdfCanvas::SetCharSpace(double space) {
    if (space < -30 || space > 300) throw PdfError("SetCharSpace --invalid char space");
    setState(state_.charSpace, space, "Tc");
}

void TPdfCanvas::SetWordSpace(double space) {
    if (space < 0) throw PdfError("SetWordSpace --invalid word space");
    setState(state_.wordSpace, space, "Tw");
}

void TPdfCanvas::SetHorizontalScaling(double percent) {
    if (percent < 10 || percent > 300) throw PdfError("SetHorizontalScaling --invalid font size");
    setState(state_.scaling, percent, "Tz");
}

void TPdfCanvas::SetLeading(double leading) {
    if (leading < 0 || leading > kMaxFontSize) throw PdfError("SetLeading --invalid font size");
    setState(state_.leading, leading, "TL");
}

double TPdfCanvas::TextWidth(std::string_view text) const {
    if (!font_) return 0;
    return font_->measure(text, state_.fontSize, state_.charSpace, state_.wordSpace);
}

void TPdfCanvas::showLine(std::string_view line, double width) {
    line = line.substr(0, font_->fit(line, width, state_.fontSize, state_.charSpace,
                                     state_.wordSpace));
    std::string text;
    if (hasWideBytes(line)) {
        text += '<';
        appendHex(text, line);
        text += '>';
    } else {
        text += '(';
        appendEscaped(text, line);
        text += ')';
    }
    op(text + " Tj");
}

void TPdfCanvas::TextRect(double left, double top, double right, double bottom,
                          std::string_view rawText, bool wordWrap) {
    const std::string text = font_->showable(rawText);
    const double width = right - left;
    std::string start;
    appendReal(start, left);
    start += ' ';
    appendReal(start, top - 0.85 * state_.fontSize);
    op("BT");
    op(start + " Td");

    // Ends the current line; false when the next one would go below the bottom.
    double runningTop = top;
    auto endLine = [&](std::string_view line) {
        if (!line.empty()) showLine(line, width);
        op("T*");
        runningTop -= state_.leading;
        return !(bottom + state_.fontSize > runningTop);
    };

    std::string line;
    bool room = true;
    for (size_t pos = 0; pos < text.size() && room;) {
        // A word runs up to and including the next space or the LF of the next CR LF.
        size_t end = pos;
        while (end < text.size() && text[end] != ' ' &&
               !(text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n'))
            ++end;
        end = end < text.size() ? end + (text[end] == ' ' ? 1 : 2) : end;
        const std::string_view word(text.data() + pos, end - pos);
        pos = end;

        if (wordWrap && !line.empty() && TextWidth(line + std::string(word)) > width) {
            room = endLine(line);
            line.clear();
            if (!room) break;
        }
        line += word;
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) {
            room = endLine(std::string_view(line).substr(0, line.size() - 2));
            line.clear();
        }
    }
    if (room && !line.empty()) showLine(line, width);
    op("ET");
}

// ---- Document ----

TPdfDoc::TPdfDoc() : canvas_(*this) {}
TPdfDoc::~TPdfDoc() = default;

void TPdfDoc::NewDoc() {
    objects_.clear();
    fonts_.clear();
    canvas_.reset();
    catalog_ = std::make_shared<TPdfDictionary>();
    info_ = std::make_shared<TPdfDictionary>();
    pages_ = std::make_shared<TPdfDictionary>();
    addObject(catalog_);
    addObject(info_);
    addObject(pages_);
    catalog_->set("Type", pdfName("Catalog"));
    catalog_->set("Pages", pages_);
    info_->set("Producer", pdfText("Ovkbase PDF maker Ver1.1"));
    pages_->set("Type", pdfName("Pages"));
    pages_->set("Kids", std::make_shared<TPdfArray>());
    pages_->set("Count", pdfNumber(0));
}

void TPdfDoc::addObject(const PdfValue& object) {
    objects_.push_back(object);
    object->objectNumber = int(objects_.size());
}

std::shared_ptr<TPdfDictionary> TPdfDoc::AddPage(double width, double height) {
    if (!pages_) throw PdfError("AddPage --current pages null.");
    auto page = std::make_shared<TPdfDictionary>();
    auto content = std::make_shared<TPdfStream>();
    addObject(page);
    addObject(content);

    auto mediaBox = std::make_shared<TPdfArray>();
    for (double v : {0.0, 0.0, width, height}) mediaBox->add(pdfReal(v));
    auto resources = std::make_shared<TPdfDictionary>();
    resources->set("Font", std::make_shared<TPdfDictionary>());
    resources->set("XObject", std::make_shared<TPdfDictionary>());
    auto procSet = std::make_shared<TPdfArray>();
    for (const char* p : {"PDF", "Text", "ImageC"}) procSet->add(pdfName(p));
    resources->set("ProcSet", procSet);
    page->set("Type", pdfName("Page"));
    page->set("Parent", pages_);
    page->set("MediaBox", mediaBox);
    page->set("Resources", resources);
    page->set("Contents", content);

    auto kids = std::static_pointer_cast<TPdfArray>(pages_->get("Kids"));
    kids->add(page);
    pages_->set("Count", pdfNumber(static_cast<long long>(kids->items.size())));
    canvas_.setPage(page);
    return page;
}

TPdfFont& TPdfDoc::GetFont(std::string_view name) {
    if (!hasDoc()) throw PdfError("GetFont --document is null.");
    for (const auto& font : fonts_)
        if (font->registeredName() == name) return *font;
    const std::string resourceName = "F" + std::to_string(fonts_.size());
    if (name == "Arial")
        fonts_.push_back(std::make_unique<TPdfType1Font>(*this, std::string(name), resourceName));
    else if (TPdfGBFont::isGBFontName(name))
        fonts_.push_back(std::make_unique<TPdfGBFont>(*this, std::string(name), resourceName));
    else
        throw PdfError("CreateFont --InvalidFontName:" + std::string(name));
    return *fonts_.back();
}

TPdfCanvas& TPdfDoc::Canvas() {
    if (!hasDoc()) throw PdfError("GetCanvas --Document is null");
    return canvas_;
}

TPdfDictionary& TPdfDoc::Catalog() { return *catalog_; }
TPdfDictionary& TPdfDoc::Info() { return *info_; }

int TPdfDoc::pageCount() const {
    return pages_ ? int(std::static_pointer_cast<TPdfArray>(pages_->get("Kids"))->items.size()) : 0;
}

void TPdfDoc::SaveToStream(std::string& out, std::time_t now) {
    if (!hasDoc()) throw PdfError("SaveToStream --there is no document to save.");
    info_->set("ModDate", pdfText(pdfDate(now)));
    catalog_->remove("OpenAction");

    const size_t base = out.size();
    out += "%PDF-1.2 \r\n";
    std::vector<size_t> offsets;
    offsets.reserve(objects_.size());
    for (const PdfValue& object : objects_) {
        offsets.push_back(out.size() - base);
        out += std::to_string(object->objectNumber);
        out += " 0 obj\r\n";
        object->write(out);
        out += "\r\nendobj\r\n";
    }

    const size_t xref = out.size() - base;
    out += "xref\r\n0 " + std::to_string(objects_.size() + 1) + "\r\n";
    out += "0000000000 65535 f\r\n";
    char entry[32];
    for (size_t offset : offsets) {
        std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", offset);
        out += entry;
    }

    TPdfDictionary trailer;
    trailer.set("Size", pdfNumber(static_cast<long long>(objects_.size() + 1)));
    trailer.set("Root", catalog_);
    trailer.set("Info", info_);
    out += "trailer\r\n";
    trailer.write(out);
    out += "\r\nstartxref\r\n" + std::to_string(xref) + "\r\n%%EOF\r\n";
}

}  // namespace ovk

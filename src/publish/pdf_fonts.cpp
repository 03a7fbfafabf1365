#include "publish/pdf_fonts.h"

#include "publish/pdf_doc.h"
#include "publish/pdf_font_tables.h"

#include <algorithm>
#include <iterator>

namespace ovk {

namespace {

// Widths of the GB fonts: the W array covers the proportional ASCII CIDs and CID 7716.
constexpr int kGbProportionalFirst = 814, kGbProportionalLast = 907, kGbSpaceCid = 7716;
constexpr int kGbProportionalWidth = 500, kGbDefaultWidth = 1000, kGbMissingWidth = 500;
constexpr std::string_view kGbReplacement = "\xA1\xF5";  // □

struct GBFontDesign {
    std::string_view registeredName;
    std::string_view baseFont;  // GBK bytes
    long long flags;
    long long italicAngle;
    long long stemV;
};

constexpr GBFontDesign kGBFonts[] = {
    {"Songti", "\xCB\xCE\xCC\xE5", 5, 0, 78},
    {"Songti,Bold", "\xCB\xCE\xCC\xE5,Bold", 0x40005, 0, 156},
    {"Songti,Italic", "\xCB\xCE\xCC\xE5,Italic", 5, -11, 78},
    {"Songti,BoldItalic", "Songti,BoldItalic", 0x40005, -11, 156},
    {"Heiti", "\xBA\xDA\xCC\xE5", 7, 0, 78},
    {"Heiti,Bold", "\xBA\xDA\xCC\xE5,Bold", 0x40007, 0, 156},
    {"Heiti,Italic", "\xBA\xDA\xCC\xE5,Italic", 7, -11, 78},
    {"Heiti,BoldItalic", "\xBA\xDA\xCC\xE5,BoldItalic", 0x40007, -11, 156},
};

const GBFontDesign* gbDesign(std::string_view registeredName) {
    for (const GBFontDesign& d : kGBFonts)
        if (d.registeredName == registeredName) return &d;
    return nullptr;
}

bool isLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

int cidIn(const CidRange* begin, const CidRange* end, unsigned code) {
    const CidRange* r = std::upper_bound(begin, end, code, [](unsigned c, const CidRange& range) {
        return c < range.first;
    });
    if (r == begin) return -1;
    --r;
    return code <= r->last ? int(r->cid + (code - r->first)) : -1;
}

}  // namespace

size_t gbCharLength(std::string_view text, size_t i) {
    const unsigned char c = text[i];
    if (!isLead(c) || i + 1 >= text.size()) return 1;
    const unsigned char next = text[i + 1];
    if (next >= 0x30 && next <= 0x39) return i + 3 < text.size() ? 4 : 1;
    return 2;
}

int gbkEucHCid(unsigned code) {
    const int cid = cidIn(std::begin(kGbkEucHRanges), std::end(kGbkEucHRanges), code);
    if (cid >= 0) return cid;
    for (const CidRange& r : kGbkEucHNotdef)
        if (code >= r.first && code <= r.last) return r.cid;
    return 0;
}

double TPdfFont::measure(std::string_view text, double size, double charSpace,
                         double wordSpace) const {
    double width = 0;
    for (size_t i = 0, length = 1; i < text.size(); i += length) {
        const int w = charWidth(text, i, length);
        if (w > 0) width += w * size / 1000 + charSpace;
        if (text[i] == ' ' && i + 1 < text.size()) width += wordSpace;
    }
    return width - charSpace;
}

size_t TPdfFont::fit(std::string_view text, double width, double size, double charSpace,
                     double wordSpace) const {
    double used = 0;  // width of text[0, i), without the final spacing adjustments
    size_t i = 0;
    for (size_t length = 1; i < text.size(); i += length) {
        const int w = charWidth(text, i, length);
        const double wordGap = i > 0 && text[i - 1] == ' ' ? wordSpace : 0;
        const double next = used + wordGap + (w > 0 ? w * size / 1000 + charSpace : 0);
        if (next - charSpace > width) break;
        used = next;
    }
    return i;
}

TPdfType1Font::TPdfType1Font(TPdfDoc& doc, std::string registeredName, std::string name)
    : TPdfFont(std::move(registeredName), std::move(name)) {
    auto font = std::make_shared<TPdfDictionary>();
    font->set("Type", pdfName("Font"));
    font->set("Subtype", pdfName("Type1"));
    font->set("Encoding", pdfName("WinAnsiEncoding"));
    font->set("FirstChar", pdfNumber(32));
    font->set("LastChar", pdfNumber(255));
    font->set("BaseFont", pdfName("Helvetica"));
    font->set("Name", pdfName(name_));
    doc.addObject(font);
    object_ = font;
}

int TPdfType1Font::charWidth(std::string_view text, size_t i, size_t& length) const {
    length = 1;
    const unsigned char c = text[i];
    return c >= 32 ? kHelveticaWidths[c - 32] : 0;
}

bool TPdfGBFont::isGBFontName(std::string_view registeredName) {
    return gbDesign(registeredName) != nullptr;
}

TPdfGBFont::TPdfGBFont(TPdfDoc& doc, std::string registeredName, std::string name)
    : TPdfFont(std::move(registeredName), std::move(name)) {
    const GBFontDesign& design = *gbDesign(registeredName_);
    const std::string baseFont(design.baseFont);

    auto type0 = std::make_shared<TPdfDictionary>();
    auto cidFont = std::make_shared<TPdfDictionary>();
    auto descriptor = std::make_shared<TPdfDictionary>();
    doc.addObject(type0);
    doc.addObject(cidFont);
    doc.addObject(descriptor);

    auto descendants = std::make_shared<TPdfArray>();
    descendants->add(cidFont);
    type0->set("BaseFont", pdfName(baseFont));
    type0->set("DescendantFonts", descendants);
    type0->set("Type", pdfName("Font"));
    type0->set("Subtype", pdfName("Type0"));
    type0->set("Encoding", pdfName("GBK-EUC-H"));
    type0->set("Name", pdfName(name_));

    auto systemInfo = std::make_shared<TPdfDictionary>();
    systemInfo->set("Registry", pdfText("Adobe"));
    systemInfo->set("Ordering", pdfText("GB1"));
    systemInfo->set("Supplement", pdfNumber(2));
    cidFont->set("Type", pdfName("Font"));
    cidFont->set("Subtype", pdfName("CIDFontType2"));
    cidFont->set("WinCharSet", pdfName("128"));
    cidFont->set("BaseFont", pdfName(baseFont));
    cidFont->set("CIDSystemInfo", systemInfo);
    cidFont->set("DW", pdfNumber(kGbDefaultWidth));
    cidFont->set("W", pdfNumbers({kGbProportionalFirst, kGbProportionalLast, kGbProportionalWidth,
                                  kGbSpaceCid, kGbSpaceCid, kGbProportionalWidth}));
    cidFont->set("FontDescriptor", descriptor);

    descriptor->set("Type", pdfName("FontDescriptor"));
    descriptor->set("BaseFont", pdfName(baseFont));
    descriptor->set("Ascent", pdfNumber(859));
    descriptor->set("CapHeight", pdfNumber(859));
    descriptor->set("Descent", pdfNumber(-141));
    descriptor->set("MissingWidth", pdfNumber(kGbMissingWidth));
    descriptor->set("Flags", pdfNumber(design.flags));
    descriptor->set("ItalicAngle", pdfNumber(design.italicAngle));
    descriptor->set("StemV", pdfNumber(design.stemV));
    descriptor->set("FontBBox", pdfNumbers({-150, -154, 1100, 846}));
    object_ = type0;
}

std::string TPdfGBFont::showable(std::string_view text) const {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0, length = 1; i < text.size(); i += length) {
        length = gbCharLength(text, i);
        if (length == 4)
            out += kGbReplacement;
        else
            out.append(text, i, length);
    }
    return out;
}

int TPdfGBFont::charWidth(std::string_view text, size_t i, size_t& length) const {
    const unsigned char c = text[i];
    const bool pair = isLead(c) && i + 1 < text.size();
    length = pair ? 2 : 1;
    const unsigned code = pair ? c * 256u + static_cast<unsigned char>(text[i + 1]) : c;
    const int cid = gbkEucHCid(code);
    if ((cid >= kGbProportionalFirst && cid <= kGbProportionalLast) || cid == kGbSpaceCid)
        return kGbProportionalWidth;
    return pair ? kGbDefaultWidth : kGbMissingWidth;
}

}  // namespace ovk

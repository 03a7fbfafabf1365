// The fonts of the PDF writer: Helvetica (registered as "Arial") and the Chinese CID-keyed
// fonts of the Adobe-GB1 collection with the GBK-EUC-H encoding (TPdfGBFont), with the
// widths the writer measures text by.
#pragma once

#include "publish/pdf_types.h"

#include <string>
#include <string_view>

namespace ovk {

class TPdfDoc;

class TPdfFont {
public:
    virtual ~TPdfFont() = default;

    // Registered name ("Arial", "Heiti,Bold") and resource name ("F0", "F1", ...).
    const std::string& registeredName() const { return registeredName_; }
    const std::string& name() const { return name_; }
    // The font dictionary, numbered in its document.
    const PdfValue& object() const { return object_; }

    // Width in points of `text` at `size`: every byte adds its character's width (a
    // trail byte adds nothing) plus `charSpace` when that width is positive, plus
    // `wordSpace` after a space that is not the last byte; less one `charSpace`.
    double measure(std::string_view text, double size, double charSpace, double wordSpace) const;
    // How many bytes from the start of `text` fit into `width` points, whole characters only.
    size_t fit(std::string_view text, double width, double size, double charSpace,
               double wordSpace) const;
    // `text` with what the font cannot show replaced by what it can.
    virtual std::string showable(std::string_view text) const { return std::string(text); }

protected:
    TPdfFont(std::string registeredName, std::string name)
        : registeredName_(std::move(registeredName)), name_(std::move(name)) {}
    // Width (1/1000 em) of the character at text[i]; `length` gets its byte count.
    virtual int charWidth(std::string_view text, size_t i, size_t& length) const = 0;

    std::string registeredName_;
    std::string name_;
    PdfValue object_;
};

// Helvetica with WinAnsiEncoding; its widths are used for measuring only.
class TPdfType1Font final : public TPdfFont {
public:
    TPdfType1Font(TPdfDoc& doc, std::string registeredName, std::string name);

protected:
    int charWidth(std::string_view text, size_t i, size_t& length) const override;
};

// A Chinese font of the Adobe-GB1 collection, shown through the GBK-EUC-H CMap: three
// objects (Type0 font, CID font, font descriptor).
class TPdfGBFont final : public TPdfFont {
public:
    TPdfGBFont(TPdfDoc& doc, std::string registeredName, std::string name);
    // True for the eight registered names (Songti, Heiti and their Bold, Italic and
    // BoldItalic variants).
    static bool isGBFontName(std::string_view registeredName);
    // GB18030 four-byte characters lie outside GBK-EUC-H: each becomes "□" (A1 F5).
    std::string showable(std::string_view text) const override;

protected:
    int charWidth(std::string_view text, size_t i, size_t& length) const override;
};

// The CID of a GBK-EUC-H code (a byte, or lead byte × 256 + trail byte); 0 when unmapped.
int gbkEucHCid(unsigned code);

// Bytes of the GB18030 character at text[i]: 1, 2 or 4 (a lead byte at the end: 1).
size_t gbCharLength(std::string_view text, size_t i);

}  // namespace ovk

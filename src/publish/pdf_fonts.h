// The fonts of the PDF writer: TrueType faces installed with the program's packages (a
// Latin face and a Chinese one), embedded into each document as subsets holding only the
// glyphs it shows, with their own widths and a map back to the text.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

struct hb_face_t;
struct hb_font_t;

namespace ovk {

// One face of a TrueType or TrueType-collection file, read only.
class PdfFontFace {
public:
    // The face `index` of the file at `path`; null when it cannot be read as a font.
    static std::unique_ptr<PdfFontFace> load(const std::string& path, unsigned index = 0);
    ~PdfFontFace();
    PdfFontFace(const PdfFontFace&) = delete;
    PdfFontFace& operator=(const PdfFontFace&) = delete;

    // The glyph of `c`, 0 when the face has none.
    unsigned glyph(char32_t c) const;
    // Advance width of `glyph` in 1/1000 em.
    int advance(unsigned glyph) const;
    // PostScript name, e.g. "DejaVuSans".
    const std::string& postScriptName() const { return psName_; }
    int ascent() const { return ascent_; }    // 1/1000 em
    int descent() const { return descent_; }  // 1/1000 em, negative
    const int* bbox() const { return bbox_; } // 1/1000 em
    // A TrueType font file holding the glyphs `oldGlyphs` (glyph 0 always kept); `newGlyph`
    // gets the glyph number each old glyph has in it.
    std::string subset(const std::vector<unsigned>& oldGlyphs,
                       std::map<unsigned, unsigned>& newGlyph) const;

private:
    PdfFontFace() = default;
    hb_face_t* face_ = nullptr;
    hb_font_t* font_ = nullptr;
    unsigned unitsPerEm_ = 1000;
    std::string psName_;
    int ascent_ = 800, descent_ = -200;
    int bbox_[4] = {0, -200, 1000, 800};
};

// The two faces every document uses, loaded once from their installed paths.
struct PdfFaces {
    const PdfFontFace* latin = nullptr;
    const PdfFontFace* chinese = nullptr;
};
// The installed faces; raises PdfError naming the packages when one is missing.
const PdfFaces& pdfFaces();

// A face as one document uses it: a Type0 font whose CIDs are numbered in order of first
// use, each standing for one character, so that the map back to text is exact even when
// several characters share the fallback glyph.
class TPdfFont {
public:
    TPdfFont(const PdfFontFace& face, std::string resourceName)
        : face_(face), name_(std::move(resourceName)) {}

    const PdfFontFace& face() const { return face_; }
    const std::string& name() const { return name_; }  // resource name: "F0", "F1"
    // The CID showing `c` with `glyph` of the face.
    unsigned cid(char32_t c, unsigned glyph);
    bool used() const { return !chars_.empty(); }

    // How many objects the font writes.
    static constexpr int kObjects = 6;
    // The written forms of the font's objects, numbered `number` (the Type0 font) to
    // `number + kObjects - 1`: CIDFontType2, descriptor, font file, CID-to-glyph map and
    // ToUnicode map.
    std::vector<std::string> objects(int number) const;

private:
    struct Used {
        char32_t c;
        unsigned glyph;
    };
    const PdfFontFace& face_;
    std::string name_;
    std::vector<Used> chars_;  // CID - 1
    std::map<char32_t, unsigned> cids_;
};

// How a character is shown: which of the document's fonts (0 Latin, 1 Chinese), its glyph
// and its advance in 1/1000 em.
struct PdfGlyph {
    int font = 0;
    unsigned glyph = 0;
    int width = 0;
};
// Latin text in the Latin face, the rest in the Chinese one, else whichever has it; a
// character neither has is shown as the Chinese face's white square.
PdfGlyph pdfGlyph(const PdfFaces& faces, char32_t c);

}  // namespace ovk

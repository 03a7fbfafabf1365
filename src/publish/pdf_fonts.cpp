/*
 * Loads the two TrueType faces with HarfBuzz, measures characters in them and builds the
 * per-document font objects. pdfFaces loads a Latin and a Chinese face once each, from the first
 * of their installed paths that reads as a font, and pdfGlyph picks the face and glyph for each
 * character. TPdfFont gives each new character the next CID as pages use it. Its objects method
 * later subsets the face to those glyphs and writes the Type0 font, its CIDFontType2, descriptor,
 * font file, CID-to-glyph map and ToUnicode CMap, all of which follow that CID order.
 */
#include "publish/pdf_fonts.h"

#include "publish/pdf_types.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <cmath>

namespace ovk {

namespace {

// Where the packages put the faces (fonts-dejavu-core, fonts-wqy-zenhei).
constexpr const char* kLatinFontPaths[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
};
constexpr const char* kChineseFontPaths[] = {
    "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
    "/usr/share/fonts/wqy-zenhei/wqy-zenhei.ttc",
    "/usr/share/fonts/TTF/wqy-zenhei.ttc",
};
constexpr char32_t kWhiteSquare = 0x25A1;
// From here on characters are East Asian: shown in the Chinese face when it has them.
constexpr char32_t kFirstEastAsian = 0x2E80;

// Converts font units to 1/1000 em, rounded: with 2048 units per em, 1229 units give 600.
int toThousandths(long units, unsigned unitsPerEm) {
    return int(std::lround(double(units) * 1000.0 / double(unitsPerEm)));
}

// Tries each path in order and keeps the first that loads; only face 0 of a collection file is
// tried.
std::unique_ptr<PdfFontFace> loadFirst(const char* const* paths, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (auto face = PdfFontFace::load(paths[i])) return face;
    return nullptr;
}

std::string written(const TPdfObject& object) {
    std::string out;
    object.write(out);
    return out;
}

}  // namespace

std::unique_ptr<PdfFontFace> PdfFontFace::load(const std::string& path, unsigned index) {
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str());
    if (!blob) return nullptr;
    hb_face_t* face = hb_face_create(blob, index);
    // The face holds its own reference to the blob, so this reference can be dropped.
    hb_blob_destroy(blob);
    // A face with no glyphs is how a file that is not a font shows up here.
    if (hb_face_get_glyph_count(face) == 0) {
        hb_face_destroy(face);
        return nullptr;
    }
    std::unique_ptr<PdfFontFace> f(new PdfFontFace);
    f->face_ = face;
    f->font_ = hb_font_create(face);
    // Clamped to at least 1 so that toThousandths never divides by zero.
    f->unitsPerEm_ = std::max(1u, hb_face_get_upem(face));

    char name[128];
    unsigned length = sizeof name;
    // length goes in as the buffer size and comes back as the bytes written. Only letters, digits
    // and hyphens are kept, so the result is usable as a PDF name, and "Font" is used when nothing
    // remains.
    hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &length, name);
    for (unsigned i = 0; i < length; ++i)
        if (std::isalnum(static_cast<unsigned char>(name[i])) || name[i] == '-') f->psName_ += name[i];
    if (f->psName_.empty()) f->psName_ = "Font";

    hb_font_extents_t extents{};
    // When the font reports no horizontal extents, the defaults of 800 and -200 stay.
    if (hb_font_get_h_extents(f->font_, &extents)) {
        f->ascent_ = toThousandths(extents.ascender, f->unitsPerEm_);
        f->descent_ = toThousandths(extents.descender, f->unitsPerEm_);
    }
    hb_blob_t* head = hb_face_reference_table(face, HB_TAG('h', 'e', 'a', 'd'));
    unsigned headLength = 0;
    const char* h = hb_blob_get_data(head, &headLength);
    // The head table's glyph bounding box (xMin, yMin, xMax, yMax) is four big-endian signed
    // 16-bit values starting at byte 36; a shorter table leaves the default box.
    if (headLength >= 44) {
        for (int i = 0; i < 4; ++i) {
            const auto v = int16_t((static_cast<unsigned char>(h[36 + 2 * i]) << 8) |
                                   static_cast<unsigned char>(h[37 + 2 * i]));
            f->bbox_[i] = toThousandths(v, f->unitsPerEm_);
        }
    }
    hb_blob_destroy(head);
    return f;
}

PdfFontFace::~PdfFontFace() {
    hb_font_destroy(font_);
    hb_face_destroy(face_);
}

unsigned PdfFontFace::glyph(char32_t c) const {
    hb_codepoint_t g = 0;
    // Returns 0 when the face has no glyph for c, which pdfGlyph reads as "not in this face".
    return hb_font_get_nominal_glyph(font_, c, &g) ? g : 0;
}

int PdfFontFace::advance(unsigned glyph) const {
    return toThousandths(hb_font_get_glyph_h_advance(font_, glyph), unitsPerEm_);
}

std::string PdfFontFace::subset(const std::vector<unsigned>& oldGlyphs,
                                std::map<unsigned, unsigned>& newGlyph) const {
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (!input) throw PdfError("font subset: out of memory");
    hb_set_t* glyphs = hb_subset_input_glyph_set(input);
    // Glyph 0 is kept so the subset still has its notdef glyph, whose advance becomes the font's
    // DW.
    hb_set_add(glyphs, 0);
    for (unsigned g : oldGlyphs) hb_set_add(glyphs, g);
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_NO_HINTING);
    hb_subset_plan_t* plan = hb_subset_plan_create_or_fail(face_, input);
    hb_subset_input_destroy(input);
    if (!plan) throw PdfError("font subset failed: " + psName_);
    // The plan renumbers the glyphs, so newGlyph records each kept glyph's new number for the
    // CID-to-glyph map.
    const hb_map_t* map = hb_subset_plan_old_to_new_glyph_mapping(plan);
    newGlyph.clear();
    for (unsigned g : oldGlyphs) newGlyph[g] = hb_map_get(map, g);
    hb_face_t* result = hb_subset_plan_execute_or_fail(plan);
    hb_subset_plan_destroy(plan);
    if (!result) throw PdfError("font subset failed: " + psName_);
    hb_blob_t* blob = hb_face_reference_blob(result);
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    std::string bytes(data ? data : "", length);
    hb_blob_destroy(blob);
    hb_face_destroy(result);
    // An empty result is treated like a failed subset.
    if (bytes.empty()) throw PdfError("font subset failed: " + psName_);
    return bytes;
}

const PdfFaces& pdfFaces() {
    // Static locals load each face once per process. A missing face leaves a null pointer, which
    // makes every call raise an error naming its package.
    static const std::unique_ptr<PdfFontFace> latin =
        loadFirst(kLatinFontPaths, std::size(kLatinFontPaths));
    static const std::unique_ptr<PdfFontFace> chinese =
        loadFirst(kChineseFontPaths, std::size(kChineseFontPaths));
    static const PdfFaces faces{latin.get(), chinese.get()};
    if (!latin) throw PdfError("PDF: the font DejaVu Sans is not installed (package fonts-dejavu-core)");
    if (!chinese) throw PdfError("PDF: the font WenQuanYi Zen Hei is not installed (package fonts-wqy-zenhei)");
    return faces;
}

PdfGlyph pdfGlyph(const PdfFaces& faces, char32_t c) {
    const PdfFontFace* order[2] = {faces.latin, faces.chinese};
    // For example, 'A' (below 0x2E80) tries the Latin face first, while a Chinese ideograph tries
    // the Chinese face first and the Latin one second.
    if (c >= kFirstEastAsian) std::swap(order[0], order[1]);
    for (const PdfFontFace* face : order) {
        if (const unsigned g = face->glyph(c))
            return {face == faces.chinese ? 1 : 0, g, face->advance(g)};
    }
    // When neither face has c, it is drawn as the Chinese face's white square (U+25A1) in font 1.
    const unsigned square = faces.chinese->glyph(kWhiteSquare);
    return {1, square, faces.chinese->advance(square)};
}

unsigned TPdfFont::cid(char32_t c, unsigned glyph) {
    // CIDs are two bytes: past that many characters in one font the rest share CID 1.
    constexpr size_t kMaxCids = 0xFFFE;
    // A new character gets the number of characters used so far plus one: the first gets CID 1,
    // the second CID 2. A repeated character returns its earlier CID, and CID 0 is left to notdef.
    auto [it, added] = cids_.try_emplace(c, unsigned(chars_.size() + 1));
    if (added) {
        if (chars_.size() >= kMaxCids) {
            // The overflowing character stays in cids_ with CID 1, so later calls for it also
            // return 1 without growing chars_.
            it->second = 1;
            return 1;
        }
        chars_.push_back({c, glyph});
    }
    return it->second;
}

std::vector<std::string> TPdfFont::objects(int number) const {
    std::vector<unsigned> glyphs;
    glyphs.reserve(chars_.size());
    // chars_ is in CID order, so glyphs[i] belongs to CID i + 1.
    for (const Used& u : chars_) glyphs.push_back(u.glyph);
    std::map<unsigned, unsigned> newGlyph;
    const std::string fontFile = face_.subset(glyphs, newGlyph);

    // A subset's name starts with six capitals of its own.
    unsigned long hash = 5381;
    // The same characters in the same order always give the same six-letter tag, so a document
    // rebuilt from the same text names its subsets alike.
    for (const Used& u : chars_) hash = hash * 33 + u.c;
    std::string baseFont;
    for (int i = 0; i < 6; ++i, hash /= 26) baseFont += char('A' + hash % 26);
    baseFont += '+' + face_.postScriptName();

    std::vector<std::string> out;
    TPdfDictionary type0;
    type0.set("Type", pdfName("Font"));
    type0.set("Subtype", pdfName("Type0"));
    type0.set("BaseFont", pdfName(baseFont));
    type0.set("Encoding", pdfName("Identity-H"));
    auto descendants = std::make_shared<TPdfArray>();
    // These references are offsets from number, in the order objects pushes its outputs: +1
    // CIDFontType2, +2 descriptor, +3 font file, +4 CID-to-glyph map, +5 ToUnicode. Changing the
    // push order breaks every one of them.
    descendants->add(pdfRef(number + 1));
    type0.set("DescendantFonts", descendants);
    type0.set("ToUnicode", pdfRef(number + 5));
    out.push_back(written(type0));

    TPdfDictionary cidFont;
    auto systemInfo = std::make_shared<TPdfDictionary>();
    systemInfo->set("Registry", pdfText("Adobe"));
    systemInfo->set("Ordering", pdfText("Identity"));
    systemInfo->set("Supplement", pdfNumber(0));
    cidFont.set("Type", pdfName("Font"));
    cidFont.set("Subtype", pdfName("CIDFontType2"));
    cidFont.set("BaseFont", pdfName(baseFont));
    cidFont.set("CIDSystemInfo", systemInfo);
    cidFont.set("FontDescriptor", pdfRef(number + 2));
    // CIDs not listed in W, which in practice means CID 0, take glyph 0's advance.
    cidFont.set("DW", pdfNumber(face_.advance(0)));
    auto widths = std::make_shared<TPdfArray>();
    auto run = std::make_shared<TPdfArray>();
    for (const Used& u : chars_) run->add(pdfNumber(face_.advance(u.glyph)));
    // A single W run starts at CID 1 and lists each CID's width in order, in the form [1 [w1 w2
    // ...]].
    widths->add(pdfNumber(1));
    widths->add(run);
    cidFont.set("W", widths);
    cidFont.set("CIDToGIDMap", pdfRef(number + 4));
    out.push_back(written(cidFont));

    TPdfDictionary descriptor;
    descriptor.set("Type", pdfName("FontDescriptor"));
    descriptor.set("FontName", pdfName(baseFont));
    descriptor.set("Flags", pdfNumber(4));
    auto bbox = std::make_shared<TPdfArray>();
    for (int i = 0; i < 4; ++i) bbox->add(pdfNumber(face_.bbox()[i]));
    descriptor.set("FontBBox", bbox);
    descriptor.set("ItalicAngle", pdfNumber(0));
    descriptor.set("Ascent", pdfNumber(face_.ascent()));
    descriptor.set("Descent", pdfNumber(face_.descent()));
    descriptor.set("CapHeight", pdfNumber(face_.ascent()));
    descriptor.set("StemV", pdfNumber(80));
    descriptor.set("FontFile2", pdfRef(number + 3));
    out.push_back(written(descriptor));

    TPdfStream file(fontFile, true);
    // Length1 is the size of the TrueType file before the stream is encoded.
    file.set("Length1", pdfNumber(static_cast<long long>(fontFile.size())));
    out.push_back(written(file));

    // The map holds two bytes per CID starting from CID 0, high byte first. CID 0 stays glyph 0
    // and CID i + 1 holds the new glyph of chars_[i]; two characters, for example, make six bytes.
    std::string map(2 * (chars_.size() + 1), '\0');
    for (size_t i = 0; i < chars_.size(); ++i) {
        const unsigned g = newGlyph[chars_[i].glyph];
        map[2 * (i + 1)] = char(g >> 8);
        map[2 * (i + 1) + 1] = char(g & 0xFF);
    }
    out.push_back(written(TPdfStream(map, true)));

    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // Entries go out in beginbfchar blocks of at most 100, the CMap limit; 250 characters give
    // blocks of 100, 100 and 50.
    for (size_t start = 0; start < chars_.size(); start += 100) {
        const size_t end = std::min(chars_.size(), start + 100);
        cmap += std::to_string(end - start) + " beginbfchar\n";
        for (size_t i = start; i < end; ++i) {
            cmap += '<';
            appendHex16(cmap, unsigned(i + 1));
            cmap += "> <";
            appendUtf16Hex(cmap, chars_[i].c);
            cmap += ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    out.push_back(written(TPdfStream(cmap, true)));
    return out;
}

}  // namespace ovk

/*
 * Turns a JPEG or PNG picture into an image XObject of the document and reports its object number
 * and pixel size, or a reason when it cannot. A JPEG is scanned only as far as its frame header
 * and then embedded unchanged for the viewer to decode. A PNG is parsed chunk by chunk, inflated
 * with zlib, unfiltered row by row and converted to eight-bit grey or RGB samples, with any alpha
 * written as a separate soft-mask image. Both kinds write their objects straight into the
 * document.
 */
#include "publish/pdf_image.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>

namespace ovk {

namespace {

// Larger pictures are refused rather than decoded into memory.
constexpr uint64_t kMaxPixels = 25'000'000;

// These big-endian readers do no bounds checks of their own; their callers check first.
unsigned be16(std::string_view b, size_t i) {
    return (unsigned(static_cast<unsigned char>(b[i])) << 8) | static_cast<unsigned char>(b[i + 1]);
}
uint32_t be32(std::string_view b, size_t i) { return (uint32_t(be16(b, i)) << 16) | be16(b, i + 2); }

void imageDictionary(TPdfStream& s, int width, int height, const char* space) {
    s.set("Type", pdfName("XObject"));
    s.set("Subtype", pdfName("Image"));
    s.set("Width", pdfNumber(width));
    s.set("Height", pdfNumber(height));
    s.set("ColorSpace", pdfName(space));
    s.set("BitsPerComponent", pdfNumber(8));
}

bool jpeg(TPdfDoc& doc, std::string_view b, PdfImage& image, std::string& why) {
    bool adobe = false;
    // Segments are walked from byte 2, just after the start marker. The loop stops at a byte other
    // than 0xFF where a marker should be, at a length that runs past the end, or at the first
    // frame header.
    for (size_t i = 2; i + 4 <= b.size();) {
        if (static_cast<unsigned char>(b[i]) != 0xFF) break;
        const unsigned marker = static_cast<unsigned char>(b[i + 1]);
        // A repeated 0xFF is fill before a marker and is skipped one byte at a time.
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        // These markers have no length field, so only their two bytes are skipped.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            i += 2;
            continue;
        }
        // The length counts its own two bytes but not the marker, so the next segment starts at i
        // + 2 + length.
        const size_t length = be16(b, i + 2);
        if (length < 2 || i + 2 + length > b.size()) break;
        if (marker == 0xEE && length >= 7 && b.substr(i + 4, 5) == "Adobe") adobe = true;
        // Frame header codes run from 0xC0 to 0xCF, except for three codes in that range that
        // belong to other segments.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                           marker != 0xCC;
        if (frame && length >= 8) {
            // After the length come the precision byte at i + 4, then the height, width and
            // component count. Only 8-bit precision with 1, 3 or 4 components is accepted.
            const int height = int(be16(b, i + 5)), width = int(be16(b, i + 7));
            const int components = static_cast<unsigned char>(b[i + 9]);
            const char* space = components == 1 ? "DeviceGray" : components == 3 ? "DeviceRGB"
                                : components == 4 ? "DeviceCMYK" : nullptr;
            if (width == 0 || height == 0 || !space || static_cast<unsigned char>(b[i + 4]) != 8) {
                why = "unsupported JPEG";
                return false;
            }
            // The whole file goes in unchanged as a DCTDecode stream.
            TPdfStream s{std::string(b)};
            imageDictionary(s, width, height, space);
            s.set("Filter", pdfName("DCTDecode"));
            // Adobe's four-colour JPEGs store the colours inverted.
            if (components == 4 && adobe) s.set("Decode", pdfNumbers({1, 0, 1, 0, 1, 0, 1, 0}));
            image = {doc.newObject(), width, height};
            doc.writeObject(image.number, s);
            return true;
        }
        i += 2 + length;
    }
    // This is reached when the segments end or break before any frame header turns up.
    why = "damaged JPEG";
    return false;
}

int paeth(int a, int b, int c) {
    // The Paeth predictor picks whichever of left, up and up-left is closest to left + up -
    // up-left, with ties going to left and then to up.
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

bool png(TPdfDoc& doc, std::string_view b, PdfImage& image, std::string& why) {
    // Set first so that every early failure below reports a damaged PNG, unless a later line names
    // another reason.
    why = "damaged PNG";
    uint32_t width = 0, height = 0;
    int depth = 0, type = -1, interlace = 0;
    std::string palette, transparency, compressed;
    // Chunks start after the 8-byte signature. Each is a length, a type, its data and a 4-byte CRC
    // that is not checked, so it takes 12 bytes plus its data.
    for (size_t i = 8; i + 12 <= b.size();) {
        const uint32_t length = be32(b, i);
        // Written as a subtraction so that a huge length cannot overflow a sum; the loop's i + 12
        // <= b.size() keeps the right side from going below zero.
        if (length > b.size() - i - 12) return false;
        const std::string_view kind = b.substr(i + 4, 4), data = b.substr(i + 8, length);
        if (kind == "IHDR" && length >= 13) {
            width = be32(data, 0);
            height = be32(data, 4);
            depth = static_cast<unsigned char>(data[8]);
            type = static_cast<unsigned char>(data[9]);
            interlace = static_cast<unsigned char>(data[12]);
        } else if (kind == "PLTE") {
            palette = data;
        } else if (kind == "tRNS") {
            transparency = data;
        } else if (kind == "IDAT") {
            // Image data may span several IDAT chunks, which are joined before inflating.
            compressed += data;
        } else if (kind == "IEND") {
            break;
        }
        i += 12 + size_t(length);
    }
    // Channels by colour type are grey 1, RGB 3, palette 1 (an index), grey with alpha 2 and RGBA
    // 4; any other type gives 0 and is refused.
    const int channels = type == 0 ? 1 : type == 2 ? 3 : type == 3 ? 1 : type == 4 ? 2 : type == 6 ? 4 : 0;
    if (channels == 0 || width == 0 || height == 0 || compressed.empty() ||
        !(depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16) ||
        (type == 3 && (palette.size() < 3 || depth == 16)) || ((type == 2 || type == 4 || type == 6) && depth < 8))
        return false;
    if (interlace) {
        why = "interlaced PNG not supported";
        return false;
    }
    // Checked before the raw buffer is allocated, since its size grows with width × height.
    if (uint64_t(width) * height > kMaxPixels) {
        why = "picture too large";
        return false;
    }
    const size_t bitsPerPixel = size_t(channels) * size_t(depth);
    // Each row is a filter byte followed by rowBytes of data. Ten pixels of 8-bit RGB give 24 bits
    // per pixel and 30 bytes; ten pixels of 1-bit grey give 2 bytes.
    const size_t rowBytes = (size_t(width) * bitsPerPixel + 7) / 8;
    // pixelBytes is how far back the filters look for the left neighbour; it is at least 1 for
    // depths below a byte.
    const size_t pixelBytes = std::max<size_t>(1, bitsPerPixel / 8);
    std::string raw(size_t(height) * (rowBytes + 1), '\0');
    uLongf rawLength = uLongf(raw.size());
    const int z = uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawLength,
                             reinterpret_cast<const Bytef*>(compressed.data()), uLong(compressed.size()));
    // Z_BUF_ERROR is accepted, but the inflated size must equal the expected size exactly.
    if ((z != Z_OK && z != Z_BUF_ERROR) || rawLength != raw.size()) return false;
    compressed.clear();

    // Undo each row's filter in place.
    auto* p = reinterpret_cast<unsigned char*>(raw.data());
    // Rows are unfiltered from top to bottom because filters 2 to 4 read the already restored row
    // above; the first row uses 0 in its place.
    for (size_t y = 0; y < height; ++y) {
        unsigned char* row = p + y * (rowBytes + 1);
        const unsigned char* up = y ? row - (rowBytes + 1) : nullptr;
        const int filter = row[0];
        if (filter > 4) return false;
        for (size_t x = 1; x <= rowBytes; ++x) {
            const int a = x > pixelBytes ? row[x - pixelBytes] : 0;
            const int u = up ? up[x] : 0;
            const int c = up && x > pixelBytes ? up[x - pixelBytes] : 0;
            // Filters 0 to 4 add nothing, left, up, the average of left and up, or the Paeth
            // choice; the byte sum wraps modulo 256.
            const int add = filter == 1 ? a : filter == 2 ? u : filter == 3 ? (a + u) / 2
                            : filter == 4 ? paeth(a, u, c) : 0;
            row[x] = static_cast<unsigned char>(row[x] + add);
        }
    }

    // Eight-bit colour (grey or RGB) and alpha.
    const bool rgb = type == 2 || type == 3 || type == 6;
    const bool hasAlpha = type == 4 || type == 6 || (type == 3 && !transparency.empty());
    std::string colour, alpha;
    colour.reserve(size_t(width) * height * (rgb ? 3 : 1));
    if (hasAlpha) alpha.reserve(size_t(width) * height);
    for (size_t y = 0; y < height; ++y) {
        const unsigned char* row = p + y * (rowBytes + 1) + 1;
        for (size_t x = 0; x < width; ++x) {
            auto sample = [&](int channel) -> unsigned {
                // A 16-bit sample keeps only its high byte.
                if (depth == 16) return row[(x * size_t(channels) + size_t(channel)) * 2];
                if (depth == 8) return row[x * size_t(channels) + size_t(channel)];
                const size_t bit = x * size_t(depth);
                // Samples smaller than a byte are read from the high bits first. Grey values are
                // stretched to 0–255 (at depth 4, 5 becomes 85 and 15 becomes 255), while palette
                // indices stay raw.
                const unsigned v = (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
                return type == 3 ? v : v * 255 / ((1u << depth) - 1);
            };
            if (type == 3) {
                const unsigned index = sample(0);
                // An index past the end of the palette makes the picture count as damaged.
                if (index * 3 + 2 >= palette.size()) return false;
                colour.append(palette, index * 3, 3);
                if (hasAlpha)
                    alpha += index < transparency.size() ? transparency[index] : char(0xFF);
                continue;
            }
            for (int ch = 0; ch < (rgb ? 3 : 1); ++ch) colour += char(sample(ch));
            // Alpha is the last channel for both colour types that carry it, 4 and 6.
            if (hasAlpha) alpha += char(sample(channels - 1));
        }
    }
    // The raw buffer is freed before the streams are written, to lower peak memory.
    raw.clear();
    raw.shrink_to_fit();

    // The image takes its number before the mask does, but the mask is written first, which
    // writeObject allows.
    image = {doc.newObject(), int(width), int(height)};
    TPdfStream s(std::move(colour), true);
    imageDictionary(s, int(width), int(height), rgb ? "DeviceRGB" : "DeviceGray");
    // A mask that is all 0xFF, meaning fully opaque, is dropped and the image gets no SMask.
    if (hasAlpha && alpha.find_first_not_of('\xFF') != std::string::npos) {
        const int mask = doc.newObject();
        TPdfStream m(std::move(alpha), true);
        imageDictionary(m, int(width), int(height), "DeviceGray");
        doc.writeObject(mask, m);
        s.set("SMask", pdfRef(mask));
    }
    doc.writeObject(image.number, s);
    return true;
}

}  // namespace

bool writePdfImage(TPdfDoc& doc, std::string_view bytes, PdfImage& image, std::string& why) {
    // The format is chosen by the file's signature; anything else is refused without writing an
    // object.
    if (bytes.size() > 3 && bytes.substr(0, 3) == "\xFF\xD8\xFF") return jpeg(doc, bytes, image, why);
    if (bytes.size() > 8 && bytes.substr(0, 8) == "\x89PNG\r\n\x1A\n") return png(doc, bytes, image, why);
    why = "not a JPEG or PNG picture";
    return false;
}

}  // namespace ovk

// Pictures as PDF image objects: JPEG as it is (DCTDecode), PNG decoded and deflated
// again, its transparency as a soft mask.
#pragma once

#include "publish/pdf_doc.h"

#include <string>
#include <string_view>

namespace ovk {

// An image object of a document and its size in pixels.
struct PdfImage {
    int number = 0;
    int width = 0, height = 0;
};

// Writes the JPEG or PNG picture `bytes` into `doc` as an image object. False, with the
// reason in `why`, when the picture is of another kind or does not decode; nothing is
// written then.
bool writePdfImage(TPdfDoc& doc, std::string_view bytes, PdfImage& image, std::string& why);

}  // namespace ovk

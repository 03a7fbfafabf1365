// Writing a PDF document to its file: whole or not at all, streamed as it is built.
#pragma once

#include "publish/pdf_doc.h"

#include <ctime>
#include <functional>
#include <string>

namespace ovk {

// The document information, UTF-8.
struct PdfProperties {
    std::string title, author, subject, keywords, creator;
    std::time_t created = 0;
    std::string pageMode = "UseNone";  // "UseOutlines" opens with the bookmarks shown
};

using PdfBuild = std::function<void(TPdfDoc& doc)>;

// The PDF `build` makes, written under a temporary name beside `path` and renamed over it
// only when complete; a failure (raised by the system as std::system_error, or by
// `build`) leaves `path` as it was and no temporary file. ModDate is `now`.
void writePdfFile(const std::string& path, const PdfProperties& properties, const PdfBuild& build,
                  std::time_t now = std::time(nullptr));
// The same document's bytes.
std::string pdfBytes(const PdfProperties& properties, const PdfBuild& build, std::time_t now);

}  // namespace ovk

/*
 * Fills the document information and the catalog from PdfProperties, runs the caller's build on
 * the document and finishes it. The result goes either into a file through replaceFile with
 * buffered writes, or into a string in memory.
 */
#include "publish/pdf_file.h"

#include "base/file_replace.h"

#include <cerrno>
#include <system_error>

namespace ovk {

namespace {

// These entries are set before make runs, so make can still change them; finish writes them out
// after make returns.
void build(TPdfDoc& doc, const PdfProperties& p, const PdfBuild& make, std::time_t now) {
    doc.Catalog().set("PageMode", pdfName(p.pageMode));
    doc.Catalog().set("PageLayout", pdfName("SinglePage"));
    TPdfDictionary& info = doc.Info();
    info.set("Author", pdfText(p.author));
    info.set("CreationDate", pdfText(pdfDate(p.created)));
    info.set("Creator", pdfText(p.creator));
    info.set("Keywords", pdfText(p.keywords));
    info.set("Subject", pdfText(p.subject));
    info.set("Title", pdfText(p.title));
    make(doc);
    doc.finish(now);
}

}  // namespace

void writePdfFile(const std::string& path, const PdfProperties& properties, const PdfBuild& make,
                  std::time_t now) {
    removeStaleTemporaries(parentFolder(path));  // what killed runs left beside it
    replaceFile(path, [&](int fd) {
        std::string buffer;
        auto flush = [&] {
            if (!writeFully(fd, buffer))
                throw std::system_error(errno, std::generic_category(), path);
            buffer.clear();
        };
        TPdfDoc doc([&](std::string_view bytes) {
            buffer += bytes;
            // Bytes collect in memory and reach the file in writes of at least 262144 bytes (1 <<
            // 18). A failed write raises std::system_error carrying errno and the path.
            if (buffer.size() >= (1u << 18)) flush();
        });
        build(doc, properties, make, now);
        // The last, partial buffer is written only after finish has put the trailer.
        flush();
        return true;
    });
}

std::string pdfBytes(const PdfProperties& properties, const PdfBuild& make, std::time_t now) {
    std::string out;
    TPdfDoc doc([&](std::string_view bytes) { out += bytes; });
    build(doc, properties, make, now);
    return out;
}

}  // namespace ovk

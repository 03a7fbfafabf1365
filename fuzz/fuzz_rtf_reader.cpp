// Reads any bytes as RTF. Besides crashes, hangs and leaks it checks that the text read
// straight from the RTF (as UTF-8, and as code page 936 bytes) equals the text of the model,
// and that what the writer makes of the model reads back to the same text and, once
// written, stays the same.
#include "base/codec.h"
#include "rtf/rtf_reader.h"
#include "rtf/rtf_text.h"
#include "rtf/rtf_writer.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ovk::rtf;
    std::string_view rtf(reinterpret_cast<const char*>(data), size);
    Document doc = readRtf(rtf);
    std::string text = plainText(doc);
    if (rtfToPlainText(rtf) != text) std::abort();
    // Read as code page 936 bytes where that code page holds every character, else as
    // UTF-8: the same text.
    std::string bytes;
    if (rtfToPlainText(rtf, "\r\n", 936, bytes) ? ovk::toUtf8(bytes, 936) != text : bytes != text)
        std::abort();
    Document again = readRtf(writeRtf(doc));
    if (plainText(again) != text) std::abort();
    if (readRtf(writeRtf(again)) != again) std::abort();
    return 0;
}

// Reads any bytes as RTF. Besides crashes, hangs and leaks it checks that the text read
// straight from the RTF equals the text of the model, and that what the writer makes
// of the model reads back to the same text and, once written, stays the same.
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
    Document again = readRtf(writeRtf(doc));
    if (plainText(again) != text) std::abort();
    if (readRtf(writeRtf(again)) != again) std::abort();
    return 0;
}

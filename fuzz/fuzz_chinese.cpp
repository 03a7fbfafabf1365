// The Chinese text tools and the title helpers on any bytes: no crash, and the
// properties callers rely on hold.
#include "transfer/chinese_text.h"
#include "transfer/title_text.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Aborting makes the fuzzer keep the input as a crash.
void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);

    // Pairs are replaced in place; nothing below 0xA1 starts a pair.
    for (const std::string& out : {ovk::gbToBig5(in), ovk::big5ToGb(in)}) {
        // The converters keep the byte count, so each pair is replaced in place.
        check(out.size() == in.size());
        for (size_t i = 0; i < in.size(); ++i) {
            // A byte after one of 0xA1 or above may be the second half of a pair and may change;
            // any other ASCII byte must come through as is.
            const bool mayBeTrail = i > 0 && uint8_t(in[i - 1]) >= 0xA1;
            if (uint8_t(in[i]) < 0x80 && !mayBeTrail) check(out[i] == in[i]);
        }
    }
    const std::string gb = ovk::hzToGb(in);
    check(gb.size() <= in.size());
    // An unfinished "~{" at the end passes through untouched and does not change the output for
    // the bytes before it.
    check(ovk::hzToGb(std::string(in) + "~{") == gb + "~{");

    const std::string compressed = ovk::compressWordSpaces(in);
    check(compressed.size() <= in.size());
    check(ovk::joinParagraph(in).find_first_of("\r\n") == std::string::npos);

    std::string rejoined;
    // The pieces splitLines returns keep their line breaks, so joining them gives back the input
    // exactly.
    for (std::string_view line : ovk::splitLines(in)) rejoined += line;
    check(rejoined == in);
    for (std::string_view line : ovk::dropBlankLines(ovk::splitLines(in)))
        check(!ovk::CleanTitleText(line).empty());

    const std::string title = ovk::CleanTitleText(in);
    // CleanTitleText is idempotent, and its result starts and ends with a byte above 0x20.
    check(ovk::CleanTitleText(title) == title);
    check(title.empty() || (uint8_t(title.front()) > 0x20 && uint8_t(title.back()) > 0x20));

    const std::string name = ovk::SafeFileName(in);
    check(!name.empty() && name[0] != '.');
    // The explicit length 3 puts the NUL byte in the set.
    check(name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos);
    return 0;
}

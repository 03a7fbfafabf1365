/*
 * Takes the title for a new title from captured text: skips leading bytes up to 32, keeps the
 * first line or `limit` bytes, then cleans it.
 */
#include "capture/capture_rules.h"

#include "transfer/title_text.h"

#include <algorithm>

namespace ovk {

std::string clipTitle(std::string_view text, bool limitChecked, int limit) {
    std::size_t lead = 0;
    while (lead < text.size() && static_cast<unsigned char>(text[lead]) <= 32)
        ++lead;
    const std::string_view source = text.substr(lead);
    const std::size_t crlf = source.find("\r\n");
    // 1-based position of the CR, 0 without one.
    std::size_t p = crlf == std::string_view::npos ? 0 : crlf + 1;
    const std::size_t cut = std::size_t(std::max(limit, 0));
    // "ab\r\ncd" gives p = 3, so "ab\r" goes to CleanTitleText unless limitChecked with a limit
    // below 3. A negative limit cuts to nothing.
    if ((limitChecked && p > cut) || p == 0)
        p = cut;
    return CleanTitleText(source.substr(0, std::min(p, source.size())));
}

}  // namespace ovk

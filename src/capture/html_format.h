// The "HTML Format" clipboard data: a description header of eight lines (version, the
// byte offsets of the page and of the fragment, the source address on line 8) followed
// by the page that holds the fragment. The platform layer lays out a web fragment from
// the clipboard or a drop this way; storing a capture reads it back.
#pragma once

#include <string>
#include <string_view>

namespace ovk {

// `fragment` (UTF-8 HTML) laid out as "HTML Format" data with `sourceUrl` on its source
// line. Line breaks in the address are dropped; a charset declaration in the fragment is
// dropped too, since the stored page is converted to the library's code page.
std::string makeHtmlFormat(std::string_view fragment, std::string_view sourceUrl);

struct CapturedPage {
    std::string sourceAddress;  // "/" as separator; empty when the header has none
    std::string page;           // library code page, lines joined by CR LF
};

// The page of "HTML Format" `data` (UTF-8): every no-break space becomes "&nbsp;", the
// text is converted to the library's code page, the source address is taken from line 8
// and the eight header lines are removed.
CapturedPage readHtmlFormat(std::string_view data);

}  // namespace ovk

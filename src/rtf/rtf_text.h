// The plain text of a rich-text article as the editor shows it: what search, the
// CHM pages and the PDF pages work on.
#pragma once

#include "rtf/rtf_document.h"

#include <string>
#include <string_view>

namespace ovk::rtf {

// The document's text as UTF-8: one line per paragraph, `lineEnd` after every line but
// the last (a line break inside a paragraph ends a line too), tabs as tab characters;
// pictures and embedded objects add nothing.
std::string plainText(const Document& doc, std::string_view lineEnd = "\r\n");

// The same text as bytes of code page 936 with CR LF line ends, as the byte algorithms
// of the library want it. Characters the code page cannot hold become '?'.
std::string plainTextGbk(const Document& doc);

// The text of RTF bytes in code page 936 with CR LF line ends (fast path, no model).
std::string rtfToPlainTextGbk(std::string_view rtf);

}  // namespace ovk::rtf

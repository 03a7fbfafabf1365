// Articles as HTML for the published books (EPUB pages and the one-file web book): a
// rich-text document with its formatting, plain text as paragraphs, and the checks the
// pictures pass on their way in. The markup is well-formed XML and valid HTML alike, so
// both books use it unchanged. Everything taken from a library is escaped.
#pragma once

#include "rtf/rtf_document.h"

#include <functional>
#include <string>
#include <string_view>

namespace ovk::book {

// The character reference markup needs in place of `c` when `c` is one of & < > " ';
// empty for any other byte. Every escaper of text we write as HTML or XML uses it.
std::string_view markupEntity(char c);

// UTF-8 text escaped for element content and attribute values: & < > " ' as character
// references; control characters other than tab, LF and CR, and non-characters, dropped
// (XML cannot hold them); malformed sequences as U+FFFD.
void appendEscaped(std::string& out, std::string_view utf8);
std::string escaped(std::string_view utf8);

// The media type of a picture whose bytes hold a sound PNG, JPEG or GIF header (the
// formats every reader shows); empty for anything else.
std::string_view pictureMediaType(std::string_view bytes);

// Where a picture's bytes go: returns the value of the <img> element's src attribute
// (escaped by the caller's own means: it is written as it stands), or empty to leave the
// picture out.
using PictureSource = std::function<std::string(std::string_view bytes, std::string_view mediaType)>;

// The document's paragraphs as <p> elements with their alignment, indents and spacing;
// bulleted paragraphs as lists, table rows as tables; runs of text in <span> elements
// with their weight, slant, lines, colours and size (relative to 12 points). Pictures in
// PNG or JPEG are handed to `pictures`; other picture formats are left out.
void appendDocument(std::string& out, const rtf::Document& doc, const PictureSource& pictures);

// Plain UTF-8 text as one <p> per line (CR LF, LF or CR); an empty line keeps its height.
void appendTextParagraphs(std::string& out, std::string_view utf8);

}  // namespace ovk::book

// One article as Markdown and back: CommonMark with the strike-through and tables of
// GitHub's dialect, read through md4c. What an article can hold and Markdown can too
// goes both ways unchanged: paragraphs (empty ones as "&nbsp;"), bold, italic,
// strike-through, underline (as <u>), links, line breaks, tabs, bulleted paragraphs with
// their depth, headings (bold text of a heading's size), code (text in a monospaced
// font). Colours, fonts, sizes and alignment have no Markdown form and are left out.
#pragma once

#include "rtf/rtf_document.h"

#include <functional>
#include <string>
#include <string_view>

namespace ovk::markdown {

// The sizes (half points) of headings of level 1 to 3 in an article; deeper headings are
// bold text of the normal size.
inline constexpr int kHeadingSizes[] = {36, 32, 28};
// The font of code read from Markdown.
inline constexpr std::string_view kCodeFont = "Courier New";
// The indent of each level of a bulleted list, and of a quotation (twips).
inline constexpr int kListIndent = 360;
inline constexpr int kQuoteIndent = 720;

// Where a picture of the article goes: its link relative to the Markdown file, or empty
// to leave it out.
using PictureWriter = std::function<std::string(const rtf::Picture&)>;

// The article as Markdown, each paragraph a block of its own, ending in one line feed.
std::string fromDocument(const rtf::Document& doc, const PictureWriter& pictures);

// Plain text (UTF-8, any line ends) as Markdown that shows it as it is: each line a
// paragraph, Markdown's marks escaped.
std::string fromPlainText(std::string_view utf8);

// Text inside a line with Markdown's marks escaped.
std::string escapeText(std::string_view utf8);

// A link destination as Markdown writes it: in angle brackets when it holds blanks,
// brackets or parentheses.
std::string linkDestination(std::string_view target);

// Markdown text (UTF-8) as an article. Each picture the text shows, and each link after
// the line kAttachmentsMarker, is handed to
// `reference` with its target as written ("images/a.png") and whether it names the file
// the wiki way ("![[a.png]]": by name alone); none of them adds to the article's text.
rtf::Document toDocument(std::string_view markdown,
                         const std::function<void(const std::string& target, bool byName)>& reference);

// The line that begins a note's list of attachments.
inline constexpr std::string_view kAttachmentsMarker = "<!-- attachments -->";

}  // namespace ovk::markdown

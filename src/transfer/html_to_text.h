// Plain text from an HTML page, and the replace-all helper it is built on. Both work
// on byte text in the library's code page, scan once and accept any input.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace ovk {

// Lets the user interface's message loop run during a long scan. An empty function
// costs nothing; a set one is called at the first search step and then once every
// kMessagePumpInterval steps, so the window stays responsive without slowing the scan.
using MessagePump = std::function<void()>;
inline constexpr unsigned kMessagePumpInterval = 4096;

// `text` with every occurrence of `search` replaced by `replacement`, left to right and
// without overlaps. Matching folds ASCII letters only; unmatched parts keep their case.
// An empty `search` replaces nothing.
std::string ReplaceAllText(std::string_view text, std::string_view search,
                           std::string_view replacement, const MessagePump& pump = {});

// The plain text of an HTML page: style sheets, scripts and comments dropped; character
// references (numeric and named) written as their characters in library text; block
// elements on lines of their own, table cells separated by tabs, list items marked with
// "·" or numbered in ordered lists; the page's own line breaks outside <pre> read as word
// breaks (a space, or nothing between two East Asian characters). With `keepLinks`, each
// link's target follows its text as "[text target ]". Line breaks in the result are CR LF.
std::string HtmlToText(std::string_view html, bool keepLinks, const MessagePump& pump = {});

// Reads the character reference at the start of `s` ("&amp;", "&#x4E2D;", "&copy" as
// browsers read it) and appends its characters to `utf8`. Returns the bytes it took,
// 0 when `s` starts with no reference.
size_t readCharacterReference(std::string_view s, std::string& utf8);

}  // namespace ovk

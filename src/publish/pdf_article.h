// The PDF of one article: its text on A4 pages, 55 lines of 12 points a page, lines wrapped
// at the text area's width.
#pragma once

#include "publish/pdf_layout.h"

#include <functional>
#include <string>
#include <string_view>

namespace ovk {

// Lines on one page of an article (55).
int articleLinesPerPage();

// Prints `text` (UTF-8; lines end in CR LF, LF or CR) into `doc`, each line a paragraph;
// a document has at least one page. `progress(done, total)` is told the bytes laid out.
void printArticle(TPdfDoc& doc, std::string_view text,
                  const std::function<void(size_t done, size_t total)>& progress = {});

// The file name the builder writes, from what the user typed (UTF-8): trimmed; ".pdf"
// appended unless the name ends in it (any case); a name without a folder part put into
// `defaultFolder` (ending in '/'). Empty when nothing but blanks was typed.
std::string articlePdfFileName(std::string_view typed, const std::string& defaultFolder);

}  // namespace ovk

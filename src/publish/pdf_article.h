// The PDF builder's document: an article as plain text on A4 pages, 55 lines a page in
// the Chinese font Heiti at 12 points on 14-point lines.
#pragma once

#include "publish/pdf_report.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ovk {

// The designed page: 596 × 842 points, margins 32, one text item filling the panel
// (left 33, top 33, 530 × 776) in Heiti 12 with a leading of 14, no word wrap.
TPRPage articlePage();
// Lines on one page: the text item's height over its leading, rounded (55).
int articleLinesPerPage();

// `paragraphs` (library text) broken into the lines the page shows, as an edit control
// wraps them: at the text item's width, measured with its font, after spaces and between
// Chinese characters, a closing punctuation mark kept with the character before it, a
// word wider than the line broken between characters. An empty paragraph is one empty line.
std::vector<std::string> wrapArticleLines(const std::vector<std::string>& paragraphs);

// Begins `report`'s document and prints `lines` into it, articleLinesPerPage() to a page,
// each page's lines trimmed at both ends as one text; a document has at least one page.
// `pageDone(page, pages)` runs after each page.
void printArticle(TPReport& report, const std::vector<std::string>& lines,
                  const std::function<void(int page, int pages)>& pageDone = {});

// The file name the builder writes, from what the user typed (UTF-8): trimmed; ".pdf"
// appended unless the name ends in it (any case); a name without a folder part put into
// `defaultFolder` (ending in '/'). Empty when nothing but blanks was typed.
std::string articlePdfFileName(std::string_view typed, const std::string& defaultFolder);

}  // namespace ovk

// A branch of the title tree, or the whole library, as one PDF book: a contents page with
// page numbers, then every title in tree order starting a page under its title as a
// heading, its article (rich text with its formatting) and its picture attachments; an
// outline nested as the tree, page numbers in the footer, links between the articles.
#pragma once

#include "publish/pdf_doc.h"

#include <functional>
#include <string>

namespace ovk {

class TOvkObject;
struct TitleNode;

struct PdfBookOptions {
    std::string contentsHeading = "目录";  // UTF-8
    // (titles done, titles) after each title.
    std::function<void(int done, int total)> progress;
    // What was left out: a picture that does not decode, named with its title.
    std::function<void(const std::string& what)> warning;
};

// Prints the branch of `branch` (its title first), or with null every top-level title but
// the recycle bin, into `doc`. A title with a title password is left out with its branch.
// The library's current record is kept. Returns the number of titles printed.
int printBook(TPdfDoc& doc, TOvkObject& library, const TitleNode* branch,
              const PdfBookOptions& options = {});

}  // namespace ovk

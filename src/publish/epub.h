// EPUB 3 books: one XHTML page per title in tree order, the navigation document and an
// NCX nested as the tree, pictures as files of their own, metadata from the library.
#pragma once

#include "publish/book.h"

#include <functional>
#include <string>

namespace ovk::book {

// Writes the book of `branch` (null: the whole library) to `path`, whole or not at all:
// the zip is made under a temporary name beside `path` and renamed over it when complete.
// The pages are gathered in a temporary file, so memory holds one title at a time.
Result writeEpub(TOvkObject& lib, const TitleNode* branch, const Options& options,
                 const std::string& path, const std::function<void(int, int)>& progress = {},
                 const std::function<void()>& pump = {});

}  // namespace ovk::book

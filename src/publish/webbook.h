// The web book: a library or branch as one self-contained HTML file that any browser
// opens offline. The contents pane is the tree, a click shows the article, pictures are
// inside the file, and a search box over titles and text answers as one types. Its
// content security policy forbids every request and runs no script but its own; the
// articles travel as JSON strings in data blocks and are only ever our own markup.
#pragma once

#include "publish/book.h"

#include <functional>
#include <string>
#include <string_view>

namespace ovk::book {

// The script the book runs, and the value of the Content-Security-Policy it carries.
std::string_view webBookScript();
std::string webBookPolicy();

// `utf8` as the inside of a JSON string that is safe inside a <script> element: quotes,
// backslashes and controls escaped, and < > & U+2028 U+2029 as \u escapes.
void appendJsonString(std::string& out, std::string_view utf8);

// Writes the web book of `branch` (null: the whole library) to `path`, streamed (memory
// holds one title at a time) under a temporary name that is renamed over `path` when
// complete.
Result writeWebBook(TOvkObject& lib, const TitleNode* branch, const Options& options,
                    const std::string& path, const std::function<void(int, int)>& progress = {},
                    const std::function<void()>& pump = {});

}  // namespace ovk::book

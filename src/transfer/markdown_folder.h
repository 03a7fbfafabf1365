// A library or branch as a folder of Markdown notes, the way other note programs keep
// them, and such a folder back as titles.
//
// Each title is NAME.md; a title with children also has the folder NAME beside it with
// theirs. Pictures and other attachments of the notes of a folder go into its "assets"
// folder (assets/NAME/...), linked relatively: the article's pictures where they stand,
// attachments in a list after the line "<!-- attachments -->". A front matter keeps what
// a file name cannot: the exact title, the order among siblings, the icon, and whether
// the article is plain text.
#pragma once

#include "transfer/export.h"

#include <string>
#include <string_view>

namespace ovk {

// Writes `branch` with everything below it (null: every top-level title but the recycle
// bin) into the existing `folder`. Files are written whole under names of their own
// (never over a file already there, never through a link); a title with a title password
// is written as its title alone. What cannot be written, and pictures that do not decode,
// are listed in the report and the export goes on.
void exportMarkdown(TOvkObject& lib, const TitleNode* branch, const std::string& folder,
                    ExportReport& report, const MessagePump& pump = {});

// What the front matter of a note says (UTF-8); all optional.
struct NoteHeader {
    std::string title;
    long order = -1;  // -1: none
    int icon = 0;     // 0: none
    bool plainText = false;
    bool locked = false;
};

// Splits a leading front matter ("---" lines around "key: value" lines) off `text` and
// reads the keys it knows; the rest of `text` is left.
NoteHeader readFrontMatter(std::string_view& text);

// The front matter of a note.
std::string writeFrontMatter(const NoteHeader& header);

}  // namespace ovk

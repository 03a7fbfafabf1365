// The editor's pictures, drawn for Ovkbase as small SVG files (data/icons).
#pragma once

#include <QIcon>

namespace ovk {

// A command's picture by its file name in data/icons ("open", "save", ...).
QIcon actionIcon(const char* name);
// The tree picture of an icon index: 1 folder, 2 text, 3 HTML, 70/71 the recycle
// bin empty/full; any other index shows as text.
QIcon treeIcon(int iconIndex);
// The state picture of a title that holds a bookmark.
QIcon bookmarkIcon();
QIcon appIcon();

}  // namespace ovk

// Compaction, storage side: a new file that holds only what the title tree reaches, put
// in the place of the old one by a single atomic rename.
#pragma once

#include <functional>
#include <string>

namespace ovk {

class TOvkObject;

// Writes a compacted copy of `source` (open for writing, its Tree loaded) into a new
// temporary file "<library name>.tmpXXXXXX" beside the library (beside the file a
// symbolic link points to) and returns its path. Copies of that name that an earlier,
// interrupted compaction left behind are removed first. For each title in pre-order:
// its blobs (byte for byte), attachment table, record and article (recompressed at
// `contentLevel`), then one tree block and the header (password, author, dates,
// reserved fields, bookmarks kept). `progress(index)` is called before each title.
// A title that does not read soundly fails the whole copy: StoreError names every such
// title. On failure the temporary file is removed and StoreError is thrown.
std::string WriteCompactedCopy(TOvkObject& source, int contentLevel,
                               const std::function<void(int)>& progress = {});

// Puts the compacted copy in the place of the file `source` has open (still open and
// locked, so that no writer comes between), with the old file's mode and, where the
// system allows, its owner; a symbolic link keeps pointing to the new file. Refuses when
// the path no longer names the file `source` read. Then makes the rename durable. On
// failure the old library stays in place and StoreError is thrown.
void ReplaceWithCompacted(const std::string& copyPath, TOvkObject& source);

// Opens the library at `path` read-write, writes its compacted copy and replaces it.
// Returns the new size. For the command line and tests; the editor saves its library
// first.
int64_t CompactLibraryFile(const std::string& path, int contentLevel);

}  // namespace ovk

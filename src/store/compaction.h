// Compaction, storage side: a new file that holds only what the title tree reaches, put
// in the place of the old one by a single atomic rename.
#pragma once

#include <functional>
#include <string>

namespace ovk {

class TOvkObject;

// Writes a compacted copy of `source` (its Tree must be loaded) into a new temporary file
// "tmpXXXXXX" in the library's folder and returns its path. For each title in pre-order:
// its blobs (byte for byte), attachment table, record and article (recompressed at
// `contentLevel`), then one tree block and the header (password, author, dates,
// reserved fields, bookmarks kept). `progress(index)` is called before each title.
// On failure the temporary file is removed and StoreError is thrown.
std::string WriteCompactedCopy(TOvkObject& source, int contentLevel,
                               const std::function<void(int)>& progress = {});

// Puts the compacted copy at `libraryPath` with one rename over the old file, then makes
// the rename durable. On failure the old library stays in place and StoreError is thrown.
void ReplaceWithCompacted(const std::string& copyPath, const std::string& libraryPath);

// Opens the library at `path` read-write, writes its compacted copy and replaces it.
// Returns the new size. For the command line and tests; the editor saves and closes its
// library between the two steps above.
int64_t CompactLibraryFile(const std::string& path, int contentLevel);

}  // namespace ovk

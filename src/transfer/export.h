// Writing titles out of a library: a branch as a folder tree of .txt and .rtf files, one
// article as a file, or a branch as a new library.
#pragma once

#include "store/ovk_object.h"
#include "transfer/html_to_text.h"
#include "transfer/import.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ovk {

struct ExportReport {
    int files = 0;
    int folders = 0;
    int protectedTitles = 0;  // not written: a title password guards them
    std::vector<TransferFailure> failures;
};

// Writes the children of `title` (null: the top level) into the existing `folder`,
// recursively: a title with the folder icon as a folder of its children, any other title
// with an article and without title password as SafeFileName + ".rtf" (RTF) or ".txt"
// (plain text in UTF-8); children of other titles are not written. Each name is new in
// its folder ("name (2).txt" after "name.txt") and shortened on a character boundary to
// what the file system holds. Nothing is written outside `folder` or through a link: each
// file is written under a temporary name and named when complete, never over anything
// already there. What cannot be written is listed in the report and the export goes on;
// what a killed export left in `folder` is removed first.
void ExportBranch(TOvkObject& lib, const TitleNode* title, const std::string& folder,
                  ExportReport& report, const MessagePump& pump = {});

// `title` alone into the existing `folder`, as ExportBranch writes each child.
void exportTitle(TOvkObject& lib, const TitleNode& title, const std::string& folder,
                 ExportReport& report);

enum class ExportFolderResult { Done, FolderExists, CannotCreate };

// The folder export of `title`: makes `parent`/SafeFileName(title), which must not exist
// yet, and ExportBranch into it. `made` receives the folder's path.
ExportFolderResult exportBranchFolder(TOvkObject& lib, const TitleNode& title,
                                      const std::string& parent, ExportReport& report,
                                      std::string* made = nullptr, const MessagePump& pump = {});

// SafeFileName of a title (library text) as a file-system name (UTF-8) with `suffix`,
// shortened on a character boundary so that it fits into `limit` bytes.
std::string exportFileName(std::string_view title, std::string_view suffix, size_t limit = 255);

// One article as a file: plain text in UTF-8, RTF as its bytes are, replacing whole
// what is at `path` (a link there itself). False with the system's reason when the file
// cannot be written; `path` is left as it was then.
bool writeArticleFile(const std::string& path, std::string_view article, bool rtf,
                      std::string& reason);

// The titles `roots` with everything below them as a new library at `path` (replacing a
// file there only once the new one is complete): records, articles, attachments and
// properties copied, tree lines at the depth below their root, the header of `lib` with
// its bookmarks cleared and a new key. `progress(k, n)` before title k of n. Throws
// StoreError (MsgCannotCreateLibrary) when the file cannot be made, also when `path` is
// the library itself. A title that does not read soundly is left out (what lies below
// it takes its place) and returned with the reason; the rest is written.
std::vector<TransferFailure> exportToLibrary(TOvkObject& lib, const std::vector<const TitleNode*>& roots,
                                            const std::string& path, int contentLevel,
                                            const std::function<void(int, int)>& progress = {});

}  // namespace ovk

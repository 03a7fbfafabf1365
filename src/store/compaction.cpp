#include "store/compaction.h"

#include "frame/catalogue.h"
#include "store/ovk_object.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovk {

namespace {

std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string WriteCompactedCopy(TOvkObject& source, int contentLevel,
                               const std::function<void(int)>& progress) {
    zlibLevel(contentLevel);  // refuse a bad level before creating anything
    std::string copyPath = folderOf(source.FilePath) + "/tmpXXXXXX";
    int fd = ::mkstemp(copyPath.data());
    if (fd < 0)
        throw StoreError(MsgCannotCreateLibrary, copyPath + ": " + std::strerror(errno));
    ::close(fd);
    try {
        auto copy = TOvkObject::CreateLibrary(copyPath, {}, {});
        std::string text;
        std::vector<NodeEntry> sourceTable, table;
        source.Tree.serialize(text, sourceTable);
        table.reserve(sourceTable.size());
        int index = 0;
        source.Tree.forEachPreOrder([&](TitleNode* node, int) {
            if (progress) progress(index);
            ++index;
            copy->CopyTitleFrom(source, *node, table, contentLevel);
        });
        copy->Header = source.Header;
        copy->Header.TreeOffset = kHeaderSize;
        if (!table.empty()) {
            copy->WriteTitleTree(text, table);
            // The same titles keep the same absolute indices.
            copy->Tree.build(std::move(text), std::move(table));
            for (int i = 0; i < kBookmarkSlots; ++i)
                copy->BookmarkNodes[size_t(i)] =
                    copy->Tree.nodeAt(source.Tree.absoluteIndex(source.BookmarkNodes[size_t(i)]));
        }
        copy->WriteHeader();
    } catch (...) {
        ::unlink(copyPath.c_str());
        throw;
    }
    return copyPath;
}

void ReplaceWithCompacted(const std::string& copyPath, const std::string& libraryPath) {
    if (::rename(copyPath.c_str(), libraryPath.c_str()) != 0)
        throw StoreError(MsgCreateFailed,
                         "cannot replace " + libraryPath + ": " + std::strerror(errno), libraryPath);
    // Make the new directory entry durable.
    int dir = ::open(folderOf(libraryPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        int rc = ::fsync(dir);
        int err = errno;
        ::close(dir);
        if (rc != 0)
            throw StoreError(MsgCreateFailed, "cannot flush the folder of " + libraryPath + ": " +
                                                  std::strerror(err), libraryPath);
    }
}

int64_t CompactLibraryFile(const std::string& path, int contentLevel) {
    auto lib = TOvkObject::OpenLibrary(path, true);
    if (!lib->valid()) throw StoreError(MsgOpenFailed, "cannot open " + path + " for writing");
    lib->LoadTitleTree();
    std::string copyPath = WriteCompactedCopy(*lib, contentLevel);
    // Still holding the old file's lock, so that no other writer slips in before the rename.
    try {
        ReplaceWithCompacted(copyPath, path);
    } catch (...) {
        ::unlink(copyPath.c_str());
        throw;
    }
    struct stat st{};
    ::stat(path.c_str(), &st);
    return st.st_size;
}

}  // namespace ovk

#include "store/compaction.h"

#include "base/codec.h"
#include "frame/catalogue.h"
#include "store/ovk_object.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovk {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCopyMark = ".tmp";
constexpr size_t kCopyUnique = 6;  // the characters mkstemp fills in

// The file the library's path leads to, through symbolic links.
fs::path libraryFile(const std::string& path) {
    std::error_code ec;
    fs::path real = fs::canonical(path, ec);
    if (ec) throw StoreError::system(StoreError::kNoMessage, "cannot resolve " + path, path, ec.value());
    return real;
}

// A compacted copy that an interrupted compaction of `library` left behind: our name,
// a regular file nobody holds, empty or starting as a library does.
bool isStaleCopy(const fs::directory_entry& entry, const std::string& library) {
    const std::string name = entry.path().filename().string();
    const std::string prefix = library + std::string(kCopyMark);
    std::error_code ec;
    if (name.size() != prefix.size() + kCopyUnique || name.compare(0, prefix.size(), prefix) != 0 ||
        !entry.is_regular_file(ec) || entry.is_symlink(ec))
        return false;
    int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    char magic[sizeof kLibraryMagic];
    struct stat st{};
    const bool ours = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 &&
                      (st.st_size == 0 ||
                       (::pread(fd, magic, sizeof magic, 64) == ssize_t(sizeof magic) &&
                        std::memcmp(magic, kLibraryMagic, sizeof magic) == 0));
    ::close(fd);
    return ours;
}

void removeStaleCopies(const fs::path& library) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(library.parent_path(), ec))
        if (isStaleCopy(entry, library.filename().string())) fs::remove(entry.path(), ec);
}

}  // namespace

std::string WriteCompactedCopy(TOvkObject& source, int contentLevel,
                               const std::function<void(int)>& progress) {
    zlibLevel(contentLevel);  // refuse a bad level before creating anything
    if (source.ReadOnly) throw StoreError(MsgOpenFailed, source.FilePath + " is open read-only");
    const fs::path library = libraryFile(source.FilePath);
    // Holding the library's lock, no other compaction of it is under way.
    removeStaleCopies(library);
    std::string copyPath = library.string() + std::string(kCopyMark) + "XXXXXX";
    int fd = ::mkstemp(copyPath.data());
    if (fd < 0) {
        const int err = errno;
        throw StoreError::system(MsgCannotCreateLibrary, "cannot create " + copyPath, copyPath, err);
    }
    ::close(fd);
    try {
        auto copy = TOvkObject::CreateLibrary(copyPath, {}, {});
        std::string text;
        std::vector<NodeEntry> sourceTable, table;
        source.Tree.serialize(text, sourceTable);
        table.reserve(sourceTable.size());
        int index = 0;
        std::string unreadable, damage;
        source.Tree.forEachPreOrder([&](TitleNode* node, int) {
            if (progress) progress(index);
            if (!copy->CopyTitleFrom(source, *node, table, contentLevel, &damage))
                unreadable += "; title #" + std::to_string(index) + " \"" + gbkToUtf8(node->text.view()) +
                              "\": " + damage;
            ++index;
        });
        // The library is the only copy of what it holds: it is not replaced by one that
        // leaves titles out.
        if (!unreadable.empty())
            throwDamaged("titles that cannot be read" + unreadable);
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

void ReplaceWithCompacted(const std::string& copyPath, TOvkObject& source) {
    const std::string& path = source.FilePath;
    if (!source.PathNamesOpenFile())
        throw StoreError::locked(path);  // another program put a new file in its place
    const fs::path library = libraryFile(path);
    struct stat old{};
    if (::fstat(source.FileHandle, &old) != 0)
        throw StoreError::system(StoreError::kNoMessage, "cannot look at " + path, path, errno);
    // The owner first: changing it clears the set-id bits that the mode then restores.
    // Only the super-user may give a file away; the group goes where it is allowed.
    if (::chown(copyPath.c_str(), old.st_uid, old.st_gid) != 0)
        (void)::chown(copyPath.c_str(), uid_t(-1), old.st_gid);
    if (::chmod(copyPath.c_str(), old.st_mode & 07777) != 0)
        throw StoreError::system(StoreError::kNoMessage, "cannot set the mode of " + copyPath, copyPath, errno);
    if (::rename(copyPath.c_str(), library.c_str()) != 0) {
        const int err = errno;
        throw StoreError::system(StoreError::kNoMessage, "cannot replace " + library.string(),
                                 library.string(), err);
    }
    // Make the new directory entry durable.
    int dir = ::open(library.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        int rc = ::fsync(dir);
        int err = errno;
        ::close(dir);
        if (rc != 0)
            throw StoreError::system(StoreError::kNoMessage, "cannot flush the folder of " + library.string(),
                                     library.string(), err);
    }
}

int64_t CompactLibraryFile(const std::string& path, int contentLevel) {
    auto lib = TOvkObject::OpenLibrary(path, true);
    if (!lib->valid()) {
        if (lib->OpenError == EWOULDBLOCK) throw StoreError::locked(path);
        throw StoreError::system(StoreError::kNoMessage, "cannot open " + path + " for writing", path,
                                 lib->OpenError);
    }
    lib->LoadTitleTree();
    std::string copyPath = WriteCompactedCopy(*lib, contentLevel);
    try {
        ReplaceWithCompacted(copyPath, *lib);
    } catch (...) {
        ::unlink(copyPath.c_str());
        throw;
    }
    struct stat st{};
    ::stat(path.c_str(), &st);
    return st.st_size;
}

}  // namespace ovk

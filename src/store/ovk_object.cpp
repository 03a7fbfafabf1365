/*
 * Reads and writes one library file through a single descriptor: creating or opening it (writers
 * under an exclusive flock, readers without one), bounded reads, appends and in-place writes. It
 * handles the tree block, the header, title records with their articles, attachment blobs and
 * tables, and copying titles from another library. Shared state ties the steps together: size_ is
 * the known length, CommittedSize the commit point that TruncateToCommitted cuts back to, and
 * PendingRecords holds rewrites of committed records until CommitPendingRecords writes them. A
 * save appends records, articles, blobs and tables first, then the tree, then WriteHeader, whose
 * flushes make the new data durable before the header reaches it. ReadRecord keeps the record's
 * following bytes in ahead_ for the article readers.
 */
#include "store/ovk_object.h"

#include "base/codec.h"
#include "base/file_replace.h"
#include "frame/catalogue.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <type_traits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovk {

namespace {

// Suffix for damage details: at(140) gives " at offset 140".
std::string at(int64_t offset) { return " at offset " + std::to_string(offset); }

// kNoMessage: the user sees the path and the system's reason with no catalogue text; the detail is
// `what`, a space and the path.
[[noreturn]] void throwWriteError(const std::string& path, const char* what, int err) {
    throw StoreError::system(StoreError::kNoMessage, std::string(what) + " " + path, path, err);
}

// Two stats name the same file only when both device and inode match; a file put at the same path
// by a rename has a new inode.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// pwrite writes at `pos` without moving the descriptor's offset. Short writes advance and loop,
// and EINTR retries.
void writeWhole(int fd, const char* data, size_t n, int64_t pos, const std::string& path) {
    while (n > 0) {
        ssize_t w = ::pwrite(fd, data, n, pos);
        if (w < 0 && errno == EINTR) continue;
        // A write of 0 bytes sets no errno, so it is reported as ENOSPC.
        if (w <= 0) throwWriteError(path, "cannot write", w < 0 ? errno : ENOSPC);
        data += w;
        n -= size_t(w);
        pos += w;
    }
}

// The file-name part of a path (after the last '/' or '\'), cut to the longest name an
// attachment entry holds without splitting a double-byte character.
std::string attachmentName(std::string_view name) {
    // "C:\docs\a.txt" and "/home/a.txt" both leave "a.txt"; a name with no separator stays whole.
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    // Entry names hold no zero byte, so anything from the first zero on is dropped.
    if (size_t z = name.find('\0'); z != std::string_view::npos) name = name.substr(0, z);
    return std::string(cutOnCharacter(name, size_t(kMaxAttachmentName)));
}

}  // namespace

// ---- Creating and opening ----

std::unique_ptr<TOvkObject> TOvkObject::CreateLibrary(const std::string& path,
                                                      std::string_view password,
                                                      std::string_view author) {
    // Assigned before any system call can fail, so that destroying `lib` when a throw follows
    // still sees the path.
    std::unique_ptr<TOvkObject> lib(new TOvkObject);
    lib->FilePath = path;
    auto cannotCreate = [&](int err) {
        return StoreError::system(MsgCannotCreateLibrary, "cannot create " + path, path, err);
    };
    // Lock before truncating, so that a library another process has open stays whole.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // Failing to open or create reports the errno under MsgCannotCreateLibrary.
    if (fd < 0) throw cannotCreate(errno);
    // Stored before the lock and the truncation, so the destructor closes the descriptor when
    // either throws.
    lib->FileHandle = fd;
    // With the lock held elsewhere nothing has been truncated yet, and the caller gets a busy
    // error.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) throw StoreError::locked(path);
    if (::ftruncate(fd, 0) != 0) throw cannotCreate(errno);
    lib->ReadOnly = false;

    LibraryHeader& h = lib->Header;
    h.ModifiedAt = nowOleDate();
    h.CreatedAt = h.ModifiedAt;
    h.HeaderKey = newKey();
    // The field is 12 bytes: at most 11 bytes of text keep room for the terminating zero, cut
    // without splitting a double-byte character.
    setFieldText(h.Password.data(), 12, cutOnCharacter(password, 11));
    // Same for the 16-byte Author field: at most 15 bytes of text.
    setFieldText(h.Author.data(), 16, cutOnCharacter(author, 15));
    std::memcpy(h.Magic.data(), kLibraryMagic, 5);
    // -1 in every slot, the value WriteHeader also starts each slot from.
    h.Bookmarks.fill(-1);
    lib->TreeHead.TreeKey = newKey();

    // 140 bytes: the header, then a tree head whose TextSize of 0 means an empty tree with no text
    // or node table.
    char image[kEmptyLibrarySize];
    h.encode(image);
    lib->TreeHead.encode(image + kHeaderSize);
    try {
        lib->append(image, sizeof image);
        lib->flush();
    } catch (const StoreError& e) {
        // Any failure while writing becomes a creation error that keeps the system's errno, or 0
        // when the failure was not a system call.
        throw cannotCreate(e.osError());
    }
    // The empty library as written is the first commit point.
    lib->CommittedSize = kEmptyLibrarySize;
    return lib;
}

// Failures to open or lock do not throw: OpenError holds the errno and the caller checks it. Only
// damage found by validateHeader throws.
std::unique_ptr<TOvkObject> TOvkObject::OpenLibrary(const std::string& path, bool writable) {
    std::unique_ptr<TOvkObject> lib(new TOvkObject);
    lib->FilePath = path;
    lib->ReadOnly = !writable;
    // Only a reader, which takes no lock, can see a writer lengthen the file; a writer's own size_
    // follows its own writes.
    lib->mayGrow_ = !writable;
    // A writer that opened the path just before a compaction put a new file there would
    // lock the old one: it opens again until the file it locked is the one named.
    int fd = -1;
    for (int attempt = 0;; ++attempt) {
        fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
        if (fd < 0) {
            lib->OpenError = errno;
            return lib;
        }
        // OpenStepHook, when set, is called after each step it names.
        if (OpenStepHook) OpenStepHook(OpenStep::FileOpened);
        if (!writable) break;
        // Writers exclude each other; readers take no lock and may read alongside.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // The errno of the failed flock, EWOULDBLOCK when another program holds the lock.
            lib->OpenError = errno;
            ::close(fd);
            return lib;
        }
        // If either stat fails the file does not count as matched, and the loop opens the path
        // again.
        struct stat locked{}, named{};
        if (::fstat(fd, &locked) == 0 && ::stat(path.c_str(), &named) == 0 && sameFile(locked, named))
            break;
        ::close(fd);
        // After 101 opens that each found the path replaced, the open gives up with the same errno
        // as a held lock.
        if (attempt == 100) {  // replaced again and again: as busy as a held lock
            lib->OpenError = EWOULDBLOCK;
            return lib;
        }
    }
    struct stat st{};
    // st starts zeroed, so when fstat fails S_ISDIR is false and the error is EINVAL.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        lib->OpenError = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return lib;
    }
    lib->FileHandle = fd;
    // The library's length is what fstat reports now; a reader may later raise it through
    // measure().
    lib->size_ = st.st_size;
    if (OpenStepHook) OpenStepHook(OpenStep::SizeMeasured);
    lib->validateHeader();
    return lib;
}

// False when there is no descriptor, when the path is gone, or when a different file has been put
// at the path.
bool TOvkObject::PathNamesOpenFile() const {
    struct stat open{}, named{};
    return FileHandle >= 0 && ::fstat(FileHandle, &open) == 0 &&
           ::stat(FilePath.c_str(), &named) == 0 && sameFile(open, named);
}

// A library stored inside a larger file: offsets stay relative to the library and BaseOffset is
// added only at each read. A negative length means up to the end of the file; for example a
// 1000-byte file with baseOffset 200 gives length 800. No lock is taken.
std::unique_ptr<TOvkObject> TOvkObject::OpenLibraryAt(const std::string& path, int64_t baseOffset,
                                                      int64_t length) {
    std::unique_ptr<TOvkObject> lib(new TOvkObject);
    lib->FilePath = path;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        lib->OpenError = errno;
        return lib;
    }
    lib->FileHandle = fd;
    struct stat st{};
    // Unlike open, a failed fstat here throws as damage.
    if (::fstat(fd, &st) != 0) throwDamaged(path + ": " + std::strerror(errno));
    if (length < 0) length = st.st_size - baseOffset;
    // The range check keeps every later read of size_ bytes inside the file: baseOffset 900 with
    // length 200 in a 1000-byte file is refused.
    if (baseOffset < 0 || length < 0 || baseOffset + length > st.st_size)
        throwDamaged("the library does not lie inside " + path);
    lib->BaseOffset = baseOffset;
    lib->size_ = length;
    lib->validateHeader();
    return lib;
}

TOvkObject::~TOvkObject() {
    if (FileHandle >= 0) ::close(FileHandle);
}

// Checks in order: size within 140 bytes to 2 GB, magic, version, a tree offset past the header,
// and a readable tree head. For example a 139-byte file fails the first check.
void TOvkObject::validateHeader() {
    if (size_ > kMaxLibrarySize) throwDamaged("file larger than a library can be");
    if (size_ < kEmptyLibrarySize)
        throwDamaged("file of " + std::to_string(size_) + " bytes is shorter than a library");
    char image[kHeaderSize];
    readExact(0, image, kHeaderSize, "header");
    Header = LibraryHeader::decode(image);
    if (std::memcmp(Header.Magic.data(), kLibraryMagic, 5) != 0) throwDamaged("no library magic");
    if (Header.Version != kLibraryVersion)
        throwDamaged("unknown library version " + std::to_string(Header.Version));
    if (Header.TreeOffset < kHeaderSize) throwDamaged("tree offset inside the header");
    char head[kTreeHeadSize];
    readExact(Header.TreeOffset, head, kTreeHeadSize, "tree block head");
    TreeHead = TreeBlockHead::decode(head);
    // Everything present when the file was opened counts as committed.
    CommittedSize = size_;
}

// ---- File access ----

// Read without the lock, the library may have grown since its length was taken: a
// writer appends first and then writes the header that reaches the new data.
bool TOvkObject::measure() const {
    // Only lets size_ grow, never shrink. It reports success only when the file is now longer than
    // size_ and still within the 2 GB limit.
    struct stat st{};
    if (!mayGrow_ || ::fstat(FileHandle, &st) != 0 || st.st_size <= size_ ||
        st.st_size > kMaxLibrarySize)
        return false;
    size_ = st.st_size;
    return true;
}

void TOvkObject::requireInside(int64_t offset, int64_t n, const char* what) const {
    // Written as n > size_ - offset so that no sum can overflow. For example with size_ 1000,
    // offset 960 and n 104, 104 > 40 is outside. An outside range is checked once more after a
    // re-measure before it throws.
    auto outside = [&] { return offset < 0 || n < 0 || offset > size_ || n > size_ - offset; };
    if (outside() && (!measure() || outside()))
        throwDamaged(std::string(what) + at(offset) + " (" + std::to_string(n) +
                     " bytes) lies outside the library of " + std::to_string(size_) + " bytes");
}

void TOvkObject::readExact(int64_t offset, char* out, size_t n, const char* what) const {
    requireInside(offset, int64_t(n), what);
    if (FileHandle < 0) throwDamaged("library file is not open");
    // When the read fails without setting errno, the detail says the file ends early.
    if (!readFully(FileHandle, out, n, BaseOffset + offset))
        throwDamaged(std::string("cannot read ") + what + at(offset) + ": " +
                     (errno != 0 ? std::strerror(errno) : "file ends early"));
}

// Checked before the string is sized, so a huge n taken from damaged bytes throws before any
// memory is taken.
std::string TOvkObject::ReadStored(int64_t offset, size_t n, const char* what) const {
    requireInside(offset, int64_t(n), what);
    std::string bytes(n, '\0');
    readExact(offset, bytes.data(), n, what);
    return bytes;
}

void TOvkObject::requireWritable() const {
    if (ReadOnly || FileHandle < 0)
        throw StoreError(MsgOpenFailed, FilePath + " is open read-only");
}

// The 2 GB limit applies to the library-relative end of the write.
void TOvkObject::writeAt(int64_t offset, const char* data, size_t n) {
    requireWritable();
    if (offset < 0 || offset + int64_t(n) > kMaxLibrarySize)
        throwWriteError(FilePath, "cannot grow beyond 2 GB:", EFBIG);
    try {
        writeWhole(FileHandle, data, n, BaseOffset + offset, FilePath);
    } catch (const StoreError&) {
        // What a failed write put past the library's end must not stay there (a full
        // disk stays full otherwise).
        if (offset + int64_t(n) > size_) (void)::ftruncate(FileHandle, BaseOffset + size_);
        throw;
    }
    // size_ only grows here; writing inside the file leaves it unchanged.
    size_ = std::max(size_, offset + int64_t(n));
}

int64_t TOvkObject::append(const char* data, size_t n) {
    // Returns where the data starts, which becomes the stored offset of the record, block or
    // table.
    int64_t offset = size_;
    writeAt(offset, data, n);
    return offset;
}

void TOvkObject::flush() {
    if (::fdatasync(FileHandle) != 0) throwWriteError(FilePath, "cannot flush", errno);
}

// A block is a uint32 length followed by that many bytes. The whole content is checked to lie
// inside before any caller sizes a buffer from n.
uint32_t TOvkObject::readBlockSize(int64_t offset, const char* what) {
    char b[4];
    readExact(offset, b, 4, what);
    uint32_t n = getU32(b);
    requireInside(offset + 4, int64_t(n), what);
    return n;
}

std::string TOvkObject::readBlock(int64_t offset, const char* what) {
    uint32_t n = readBlockSize(offset, what);
    std::string content(n, '\0');
    readExact(offset + 4, content.data(), n, what);
    return content;
}

// ---- Tree and header ----

void TOvkObject::readTreeBlock(std::string& text, std::vector<NodeEntry>& table) {
    // Re-reads the tree head from disk, so TreeHead follows the file rather than what was last
    // written.
    text.clear();
    table.clear();
    char head[kTreeHeadSize];
    readExact(Header.TreeOffset, head, kTreeHeadSize, "tree block head");
    TreeHead = TreeBlockHead::decode(head);
    // A TextSize of 0 means an empty tree: neither text nor node table is read, whatever NodeCount
    // says.
    if (TreeHead.TextSize == 0) return;
    const int64_t textAt = int64_t(Header.TreeOffset) + kTreeHeadSize;
    const int64_t tableBytes = int64_t(TreeHead.NodeCount) * kNodeEntrySize;
    // Text and table are checked together before the text buffer is sized from TextSize.
    requireInside(textAt, int64_t(TreeHead.TextSize) + tableBytes, "tree block");
    text.resize(TreeHead.TextSize);
    readExact(textAt, text.data(), text.size(), "title text");
    // Only whole words are scrambled. With TextSize 10, two words are unscrambled and the last 2
    // bytes were stored in clear.
    WordScramble(TreeHead.TreeKey, text.data(), TreeHead.TextSize / 4);
    // The node table is read straight into the entries; they are its little-endian
    // layout already on a little-endian machine.
    static_assert(sizeof(NodeEntry) == kNodeEntrySize && std::is_trivially_copyable_v<NodeEntry>);
    table.resize(TreeHead.NodeCount);
    readExact(textAt + TreeHead.TextSize, reinterpret_cast<char*>(table.data()), size_t(tableBytes),
              "node table");
    // On a big-endian machine each entry read as raw bytes is decoded again from its little-endian
    // image.
    if constexpr (std::endian::native != std::endian::little) {
        for (NodeEntry& e : table) {
            char raw[kNodeEntrySize];
            std::memcpy(raw, &e, kNodeEntrySize);
            e.RecordOffset = getI32(raw);
            e.IconIndex = getI32(raw + 4);
        }
    }
}

// Each node has one title line, so a count that differs from the table means the block is damaged.
void TOvkObject::requireNodeCount(size_t lines) const {
    if (lines != TreeHead.NodeCount)
        throwDamaged("tree block: " + std::to_string(TreeHead.NodeCount) + " nodes but " +
                     std::to_string(lines) + " title lines");
}

// Gives the raw title text and node table without building Tree, checking the line count only for
// a non-empty tree.
void TOvkObject::ReadTitleTree(std::string& text, std::vector<NodeEntry>& table) {
    readTreeBlock(text, table);
    if (TreeHead.TextSize != 0) requireNodeCount(TitleTree::countLines(text));
}

// Builds Tree from the stored block. build returns the recycle-bin node, which may be null.
void TOvkObject::LoadTitleTree(std::string_view recycleBinName) {
    std::string text;
    std::vector<NodeEntry> table;
    readTreeBlock(text, table);
    RecycleBinNode = nullptr;
    BookmarkNodes.fill(nullptr);
    try {
        RecycleBinNode = Tree.build(std::move(text), std::move(table));
        if (TreeHead.TextSize != 0) requireNodeCount(size_t(Tree.size()));
    } catch (const StoreError&) {
        // A tree that failed to build or to match its node count is dropped whole, so no
        // half-built tree remains.
        Tree.clear();
        RecycleBinNode = nullptr;
        throw;
    }
    // The recycle bin shows the given name; an empty name keeps the stored text.
    if (RecycleBinNode && !recycleBinName.empty()) RecycleBinNode->text = recycleBinName;
    // Each stored bookmark index is turned into a node through nodeAt.
    for (int i = 0; i < kBookmarkSlots; ++i)
        BookmarkNodes[size_t(i)] = Tree.nodeAt(Header.Bookmarks[size_t(i)]);
}

void TOvkObject::WriteTitleTree(const std::string& text, const std::vector<NodeEntry>& table) {
    requireWritable();
    // Bounds that keep the uint32 casts of TextSize and NodeCount below from wrapping.
    if (text.size() > uint64_t(kMaxLibrarySize) || table.size() > uint64_t(kMaxLibrarySize) / 8)
        throwWriteError(FilePath, "tree too large for", EFBIG);
    TreeBlockHead head = TreeHead;
    // A new key on each write, so the same text is stored scrambled differently each time.
    head.TreeKey = newKey();
    head.NodeCount = uint32_t(table.size());
    head.TextSize = uint32_t(text.size());
    std::string block(kTreeHeadSize + text.size() + table.size() * kNodeEntrySize, '\0');
    head.encode(block.data());
    std::memcpy(block.data() + kTreeHeadSize, text.data(), text.size());
    // Whole words only, matching readTreeBlock: trailing bytes of text stay in clear.
    WordScramble(head.TreeKey, block.data() + kTreeHeadSize, text.size() / 4);
    char* p = block.data() + kTreeHeadSize + text.size();
    // Written field by field in little-endian order, whatever the machine's byte order.
    for (const NodeEntry& e : table) {
        putI32(p, e.RecordOffset);
        putI32(p + 4, e.IconIndex);
        p += kNodeEntrySize;
    }

    const int64_t oldAt = Header.TreeOffset;
    // The length the current block occupies, by the same rule readTreeBlock reads with: an empty
    // tree is its 20-byte head alone.
    const int64_t oldLen = kTreeHeadSize + (TreeHead.TextSize == 0 ? 0
                                            : int64_t(TreeHead.TextSize) + int64_t(TreeHead.NodeCount) * kNodeEntrySize);
    const bool oldEndsFile = oldAt + oldLen >= size_;
    // The block is written in place only when no record was appended and the new block fits the
    // old space or the old one ends the file. For example an old block of 20+40+16 = 76 bytes
    // takes a new one of 70 bytes.
    if (!RecordAppended && (int64_t(block.size()) <= oldLen || oldEndsFile)) {
        // The old block is what the header on disk reaches: make everything appended so
        // far durable first, and write the new block in one piece.
        flush();
        writeAt(oldAt, block.data(), block.size());
        flush();
        // A saved block that grew at the end of the file stays saved: cutting the file
        // back to the commit point must not cut it.
        if (oldAt < CommittedSize) CommittedSize = std::max<int64_t>(CommittedSize, oldAt + int64_t(block.size()));
    } else {
        // An appended block is reached only once WriteHeader writes a header holding this new
        // TreeOffset.
        Header.TreeOffset = int32_t(append(block.data(), block.size()));
    }
    // TreeHead now describes the block just written, so the next write measures the old space from
    // it.
    TreeHead = head;
}

void TOvkObject::WriteTitleTree() {
    std::string text;
    std::vector<NodeEntry> table;
    Tree.serialize(text, table);
    WriteTitleTree(text, table);
}

// Bookmark slots are recomputed from the bookmarked nodes; with an empty tree every slot stays -1.
void TOvkObject::WriteHeader() {
    requireWritable();
    Header.Bookmarks.fill(-1);
    if (!Tree.empty())
        for (int i = 0; i < kBookmarkSlots; ++i)
            Header.Bookmarks[size_t(i)] = Tree.absoluteIndex(BookmarkNodes[size_t(i)]);
    Header.ModifiedAt = nowOleDate();
    // Each header write uses a new key for scrambling Password and Author.
    Header.HeaderKey = newKey();
    char image[kHeaderSize];
    Header.encode(image);
    // Everything the header makes reachable reaches the disk before the header does.
    flush();
    writeAt(0, image, kHeaderSize);
    flush();
}

// ---- Records and articles ----

PendingRecord* TOvkObject::findPending(int32_t offset) {
    // Linear search that returns the first rewrite held for `offset`.
    for (PendingRecord& p : PendingRecords)
        if (p.Offset == offset) return &p;
    return nullptr;
}

void TOvkObject::ReadRecord(int32_t offset, bool withArticle) {
    // Any earlier read-ahead is dropped first, so a negative offset leaves no stale article
    // position.
    CurrentOffset = offset;
    articlePos_ = -1;
    ahead_.clear();
    if (offset < 0) {
        Current = TitleRecord{};
        return;
    }
    // One read brings the record (unless a pending rewrite holds it) and what follows it:
    // the article's size and, when asked for, its frame.
    PendingRecord* pending = InCommittedPart(offset) ? findPending(offset) : nullptr;
    requireInside(offset, kRecordSize, "title record");
    const int64_t recordEnd = int64_t(offset) + kRecordSize;
    aheadAt_ = pending ? recordEnd : offset;
    // Past the record, read kArticleReadAhead bytes when the article is wanted, otherwise only the
    // 4-byte article size, clipped at the end of the library. For example at offset 140 without an
    // article, 108 bytes are read from 140; with a pending rewrite, 4 bytes from 244.
    const int64_t follow = std::min(withArticle ? kArticleReadAhead : 4, size_ - recordEnd);
    ahead_.resize(size_t(recordEnd - aheadAt_ + follow));
    readExact(aheadAt_, ahead_.data(), ahead_.size(), "title record");
    Current = pending ? pending->Record : TitleRecord::decode(ahead_.data());
    // The article block follows its record directly, which is what articleBlock and
    // AppendArticleText rely on.
    articlePos_ = recordEnd;
}

// Negative offsets give default records. The rest are read in offset order, grouped into few large
// reads.
void TOvkObject::ReadRecords(const std::vector<int32_t>& offsets, std::vector<TitleRecord>& records) {
    // A block grows over the next record while the bytes between them are few (reading
    // them costs less than another read) and the block stays within its size.
    constexpr int64_t kBlock = 1 << 20;
    constexpr int64_t kGap = 4096;
    records.assign(offsets.size(), TitleRecord{});
    std::vector<uint32_t> order;
    order.reserve(offsets.size());
    for (size_t i = 0; i < offsets.size(); ++i) {
        if (offsets[i] < 0) continue;
        requireInside(offsets[i], kRecordSize, "title record");
        order.push_back(uint32_t(i));
    }
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return offsets[a] < offsets[b]; });
    // The pending rewrites by offset (the first of equal ones, as findPending finds it).
    std::vector<std::pair<int32_t, const TitleRecord*>> pending;
    for (const PendingRecord& p : PendingRecords) pending.emplace_back(p.Offset, &p.Record);
    std::stable_sort(pending.begin(), pending.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string block;
    for (size_t k = 0; k < order.size();) {
        const int64_t start = offsets[order[k]];
        int64_t blockEnd = start + kRecordSize;
        size_t last = k + 1;
        for (; last < order.size(); ++last) {
            const int64_t next = offsets[order[last]];
            // For example records at 140 and 300: the gap 300 - 244 = 56 is within kGap, so one
            // read covers 140 to 404, 264 bytes.
            if (next - blockEnd > kGap || next + kRecordSize - start > kBlock) break;
            blockEnd = std::max(blockEnd, next + kRecordSize);
        }
        block.resize(size_t(blockEnd - start));
        readExact(start, block.data(), block.size(), "title record");
        for (; k < last; ++k) {
            const int32_t at = offsets[order[k]];
            // Binary search over the pending rewrites, which are sorted like the offsets.
            const auto p = std::lower_bound(pending.begin(), pending.end(), at,
                                            [](const auto& e, int32_t o) { return e.first < o; });
            records[order[k]] = InCommittedPart(at) && p != pending.end() && p->first == at
                                    ? *p->second
                                    : TitleRecord::decode(block.data() + (at - start));
        }
    }
}

// The content of the article block at articlePos_: a view of the bytes ReadRecord read
// when they hold all of it, else of `spill`, filled with those bytes and the rest.
std::string_view TOvkObject::articleBlock(std::string& spill) {
    // Uses the read-ahead only when articlePos_ falls inside it. Fewer than 4 bytes there means
    // even the size must come from the file.
    std::string_view have;
    if (aheadAt_ >= 0 && aheadAt_ <= articlePos_ && articlePos_ - aheadAt_ <= int64_t(ahead_.size()))
        have = std::string_view(ahead_).substr(size_t(articlePos_ - aheadAt_));
    if (have.size() < 4) return spill = readBlock(articlePos_, "article");
    const uint32_t n = getU32(have.data());
    have.remove_prefix(4);
    requireInside(articlePos_ + 4, int64_t(n), "article");
    // A view into ahead_: it is valid only until the next ReadRecord or AppendRecord changes
    // ahead_.
    if (n <= have.size()) return have.substr(0, n);
    spill.resize(n);
    std::memcpy(spill.data(), have.data(), have.size());
    // Only the part the read-ahead lacked is read from the file, after the bytes already copied.
    readExact(articlePos_ + 4 + int64_t(have.size()), spill.data() + have.size(),
              n - have.size(), "article");
    return spill;
}

void TOvkObject::ReadArticleText(std::string& buffer) {
    buffer.clear();
    // Empty for a record without text, and after AppendArticleText, which sets articlePos_ to -1.
    if (Current.HasText == 0 || articlePos_ < 0) return;
    std::string spill;
    // articlePos_ - 104 is the record's offset, used only in the damage message.
    DecodeArticle(Current, articlePos_ - kRecordSize, articleBlock(spill), buffer);
}

void TOvkObject::ReadStoredArticle(std::string& stored) {
    stored.clear();
    if (Current.HasText == 0 || articlePos_ < 0) return;
    std::string spill;
    const std::string_view content = articleBlock(spill);
    // When the block was read into spill it is moved rather than copied; a view of ahead_ is
    // copied.
    if (content.data() == spill.data())
        stored = std::move(spill);
    else
        stored.assign(content);
}

void TOvkObject::DecodeArticle(const TitleRecord& record, int64_t recordAt, std::string_view stored,
                               std::string& buffer) {
    buffer.clear();
    if (record.HasText == 0) return;
    // None and the old kinds hold scrambled but uncompressed text, with any trailing bytes past
    // the last whole word in clear. Kinds 3 and 4 hold a frame. Any other kind is handed back as
    // stored.
    switch (record.RecordKind) {
    case KindNone:
    case KindPlainOld:
    case KindRtfOld:
        buffer.assign(stored);
        WordScramble(record.RecordKey, buffer.data(), buffer.size() / 4);
        break;
    case KindPlain:
    case KindRtf:
        try {
            buffer = inflateFrame(stored);
        } catch (const StoreError& e) {
            // The frame's own detail is kept and prefixed with where the record lies.
            throwDamaged("article of the title record" + at(recordAt) + ": " + e.detail());
        }
        break;
    default:
        buffer.assign(stored);
    }
}

int32_t TOvkObject::AppendRecord(int32_t supersededOffset) {
    requireWritable();
    // The new record takes the place of the superseded one, so a rewrite still pending for the old
    // offset would only overwrite a record nothing uses.
    if (InCommittedPart(supersededOffset))
        std::erase_if(PendingRecords, [&](const PendingRecord& p) { return p.Offset == supersededOffset; });
    // From here on WriteTitleTree appends the tree block instead of writing over the old one.
    RecordAppended = true;
    // Old kinds become the compressed ones, since AppendArticleText always writes a frame.
    if (Current.RecordKind == KindNone || Current.RecordKind == KindPlainOld)
        Current.RecordKind = KindPlain;
    else if (Current.RecordKind == KindRtfOld)
        Current.RecordKind = KindRtf;
    Current.RecordKey = newKey();
    char image[kRecordSize];
    Current.encode(image);
    const int64_t offset = append(image, kRecordSize);
    CurrentOffset = int32_t(offset);
    // articlePos_ equals size_ now, which is the condition AppendArticleText checks; clearing
    // ahead_ keeps articleBlock from using bytes read for another record.
    articlePos_ = offset + kRecordSize;
    ahead_.clear();
    return int32_t(offset);
}

void TOvkObject::AppendArticleText(std::string& buffer, int level) {
    requireWritable();
    // Refused unless nothing was appended since AppendRecord, so the article lies directly after
    // its record.
    if (articlePos_ != size_)
        throw StoreError(StoreError::kNoMessage, "an article must follow the record just appended");
    // The article frame is stored unscrambled, behind a uint32 block size.
    std::string frame = compressFrame(buffer, level);
    char size[4];
    putU32(size, uint32_t(frame.size()));
    append(size, sizeof size);
    append(frame.data(), frame.size());
    // A second article for the same record is refused.
    articlePos_ = -1;
    // The caller's buffer is left holding the compressed frame, not the text.
    buffer = std::move(frame);
}

void TOvkObject::writeRecordInPlace(int32_t offset, const TitleRecord& r) {
    char image[kRecordSize];
    r.encode(image);
    writeAt(offset, image, kRecordSize);
}

void TOvkObject::UpdateRecord(int32_t offset) {
    requireWritable();
    // A record inside the committed part is not written now: the rewrite is held until
    // CommitPendingRecords, and a later update of the same offset replaces it.
    if (InCommittedPart(offset)) {
        if (PendingRecord* p = findPending(offset))
            p->Record = Current;
        else
            PendingRecords.push_back({offset, Current});
        return;
    }
    requireInside(offset, kRecordSize, "title record");
    // A record the saved library already reaches (the one at offset 140) is rewritten
    // between flushes, like every other in-place write.
    const bool reachable = offset < CommittedSize;
    if (reachable) flush();
    writeRecordInPlace(offset, Current);
    if (reachable) flush();
}

// Reads just the password without touching Current or the read-ahead.
std::string TOvkObject::ReadRecordPassword(int32_t offset) {
    if (offset < 0) return {};
    if (PendingRecord* p = InCommittedPart(offset) ? findPending(offset) : nullptr)
        return fieldText(p->Record.Password);
    char image[kRecordSize];
    readExact(offset, image, kRecordSize, "title record");
    char pw[12];
    // The bytes at 88..99 and the key at 28 are the positions this code takes for Password and
    // RecordKey in the 104-byte image; the 3 words cover all 12 bytes.
    std::memcpy(pw, image + 88, 12);
    WordScramble(getU32(image + 28), pw, 3);
    return fieldText(pw, 12);
}

void TOvkObject::CommitPendingRecords() {
    if (!PendingRecords.empty()) {
        requireWritable();
        // Appended data becomes durable before any committed record is changed to reach it, and
        // the rewrites are durable before the commit point moves.
        flush();
        for (const PendingRecord& p : PendingRecords) writeRecordInPlace(p.Offset, p.Record);
        flush();
        PendingRecords.clear();
    }
    // The commit point moves to the end of the file even when nothing was pending.
    CommittedSize = size_;
}

// Drops everything written past the commit point, such as records and blobs from a save that did
// not finish.
void TOvkObject::TruncateToCommitted() {
    requireWritable();
    if (::ftruncate(FileHandle, BaseOffset + CommittedSize) != 0)
        throwWriteError(FilePath, "cannot truncate", errno);
    size_ = CommittedSize;
    flush();
}

// ---- Attachments ----

void TOvkObject::LoadAttachmentList(int32_t tableOffset) {
    std::vector<AttachmentEntry> entries;
    // An offset of 0 means the record has no attachment table, giving an empty list.
    if (tableOffset != 0) ReadAttachmentEntries(tableOffset, entries);
    std::vector<AttachmentItem> items;
    items.reserve(entries.size());
    for (AttachmentEntry& e : entries) {
        AttachmentItem it;
        it.Name = std::move(e.Name);
        it.SizeText = sizeTextRounded(e.ContentSize);
        it.SavedAt = truncateToSecond(e.SavedAt);
        it.Key = e.EntryKey;
        it.ContentSize = e.ContentSize;
        it.BlobOffset = e.BlobOffset;
        items.push_back(std::move(it));
    }
    Attachments.assign(std::move(items));
}

// Each call appends a complete new table and returns its offset; the old table stays in the file.
int32_t TOvkObject::WriteAttachmentTable() {
    std::vector<AttachmentEntry> entries;
    entries.reserve(size_t(Attachments.size()));
    for (const AttachmentItem& it : Attachments.items())
        entries.push_back({it.Name, truncateToSecond(it.SavedAt), it.Key, it.ContentSize,
                           it.BlobOffset, 0});
    return WriteAttachmentEntries(entries);
}

int32_t TOvkObject::appendBlobStreamed(uint32_t key, int level, const ContentSource& source,
                                       uint32_t& contentSize) {
    requireWritable();
    // Called only for its check: a setting outside 0..3 throws before anything is written.
    zlibLevel(level);
    // Written in pieces of about this size: memory stays the same for any content.
    constexpr size_t kPiece = 1 << 16;
    const int64_t start = size_;
    try {
        char head[8] = {};  // the block's size and the frame's RawSize, known at the end
        // An 8-byte placeholder: the block size and the frame's RawSize are filled in once the
        // stream ends.
        append(head, sizeof head);
        // The frame is scrambled word by word from its RawSize on; the compressed bytes
        // start on a word, so whole words go out as they come and the last few bytes,
        // which no word covers, stay as they are.
        std::string pending;
        // For example with 65539 bytes pending, 16384 words (65536 bytes) are scrambled and
        // written and 3 wait. On the last call the final 1 to 3 bytes go out in clear, as the
        // readers' frame.size() / 4 expects.
        auto writeWords = [&](bool last) {
            const size_t words = pending.size() / 4;
            WordScramble(key, pending.data(), words);
            const size_t n = last ? pending.size() : words * 4;
            append(pending.data(), n);
            pending.erase(0, n);
        };
        FrameDeflater deflater(level, [&](std::string_view piece) {
            pending.append(piece);
            if (pending.size() >= kPiece) writeWords(false);
        });
        uint64_t fed = 0;
        source([&](std::string_view raw) {
            fed += raw.size();
            // Counts the content as it comes, so a source of unknown length is stopped at 2 GB.
            if (fed > uint64_t(kMaxLibrarySize))
                throwWriteError(FilePath, "an attachment too large for", EFBIG);
            deflater.feed(raw);
        });
        const uint64_t raw = deflater.finish();
        writeWords(true);
        // The block size counts everything after its own 4 bytes: with start 1000 and size_ 1510
        // it is 506.
        putU32(head, uint32_t(size_ - start - 4));
        putU32(head + 4, uint32_t(raw));
        // Only the RawSize word is scrambled; the block size stays in clear, as readBlock reads
        // it.
        WordScramble(key, head + 4, 1);
        writeAt(start, head, sizeof head);
        contentSize = uint32_t(raw);
    } catch (...) {
        // Nothing of a blob that could not be made stays behind.
        if (::ftruncate(FileHandle, BaseOffset + start) == 0) size_ = start;
        throw;
    }
    return int32_t(start);
}

int32_t TOvkObject::appendBlobFromFile(const std::string& path, uint32_t key, int level,
                                       uint32_t& contentSize) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw StoreError(StoreError::kNoMessage, "cannot open " + path + ": " + std::strerror(errno));
    struct stat st{};
    // A file that is not regular, such as a pipe, has no size check up front and is limited only
    // by the count in appendBlobStreamed.
    const bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // A file the library cannot hold is refused before anything is read.
    if (plain && st.st_size > kMaxLibrarySize - size_) {
        ::close(fd);
        throw StoreError(StoreError::kNoMessage, path + " is too large for a library");
    }
    try {
        const int32_t offset = appendBlobStreamed(key, level, [&](const ContentSink& feed) {
            std::string buf(1 << 16, '\0');
            for (;;) {
                const ssize_t n = ::read(fd, buf.data(), buf.size());
                if (n < 0 && errno == EINTR) continue;
                if (n < 0)
                    throw StoreError(StoreError::kNoMessage, "cannot read " + path + ": " + std::strerror(errno));
                if (n == 0) break;
                feed(std::string_view(buf.data(), size_t(n)));
            }
        }, contentSize);
        ::close(fd);
        return offset;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

int32_t TOvkObject::AddAttachment(std::string& content, std::string_view name, int level) {
    requireWritable();
    AttachmentItem it;
    it.Key = newKey();
    it.BlobOffset = appendBlobStreamed(it.Key, level, [&](const ContentSink& feed) { feed(content); },
                                       it.ContentSize);
    // The content is already in the file, so the caller's buffer is emptied and its memory
    // released.
    content.clear();
    content.shrink_to_fit();
    // The item only joins the in-memory list; the table on disk changes with WriteAttachmentTable.
    addAttachmentItem(it, name);
    return it.BlobOffset;
}

int32_t TOvkObject::AddAttachmentFile(const std::string& path, std::string_view name, int level) {
    requireWritable();
    AttachmentItem it;
    it.Key = newKey();
    it.BlobOffset = appendBlobFromFile(path, it.Key, level, it.ContentSize);
    addAttachmentItem(it, name);
    return it.BlobOffset;
}

void TOvkObject::addAttachmentItem(AttachmentItem& it, std::string_view name) {
    it.Name = attachmentName(name);
    it.SizeText = sizeTextTruncated(it.ContentSize);
    it.SavedAt = truncateToSecond(nowOleDate());
    Attachments.append(it);
}

int32_t TOvkObject::ReplaceAttachment(const std::string& path, int index, int level) {
    requireWritable();
    // Name and key stay, and the new content is appended as a new blob; the old blob stays in the
    // file but the item no longer points to it.
    AttachmentItem it = Attachments.at(index);
    it.BlobOffset = appendBlobFromFile(path, it.Key, level, it.ContentSize);
    it.SizeText = sizeTextTruncated(it.ContentSize);
    it.SavedAt = truncateToSecond(nowOleDate());
    Attachments.replace(index, it);
    return it.BlobOffset;
}

std::string TOvkObject::ReadAttachmentContent(int32_t offset, uint32_t key) {
    std::string frame;
    ReadBlob(offset, frame);
    // The whole frame is unscrambled by words, the reverse of appendBlobStreamed.
    WordScramble(key, frame.data(), frame.size() / 4);
    try {
        return inflateFrame(frame);
    } catch (const StoreError& e) {
        throwDamaged("attachment blob" + at(offset) + ": " + e.detail());
    }
}

void TOvkObject::StreamAttachmentContent(int32_t offset, uint32_t key,
                                         const std::function<void(std::string_view)>& sink) {
    std::string frame;
    ReadBlob(offset, frame);
    WordScramble(key, frame.data(), frame.size() / 4);
    try {
        inflateFrameTo(frame, sink);
    } catch (const StoreError& e) {
        // Only damage (MsgNotALibrary) gets the blob's offset added; other failures pass through
        // unchanged.
        if (e.message() != MsgNotALibrary) throw;  // the sink's own failure
        throwDamaged("attachment blob" + at(offset) + ": " + e.detail());
    }
}

void TOvkObject::ExtractAttachment(int index, const std::string& path) {
    const AttachmentItem& it = Attachments.at(index);
    ExtractAttachmentAt(path, it.BlobOffset, it.Key);
}

void TOvkObject::ExtractAttachmentAt(const std::string& path, int32_t offset, uint32_t key) {
    // Whole or not at all, and a link at `path` is replaced rather than followed.
    try {
        replaceFile(
            path,
            [&](int fd) {
                // The write position within the new file, advanced by each piece.
                int64_t pos = 0;
                StreamAttachmentContent(offset, key, [&](std::string_view piece) {
                    writeWhole(fd, piece.data(), piece.size(), pos, path);
                    pos += int64_t(piece.size());
                });
                return true;
            },
            0644);
    } catch (const std::system_error& e) {
        // A failure raised as std::system_error is turned into a write error for `path` with the
        // same error code.
        throwWriteError(path, "cannot write", e.code().value());
    }
}

// ---- Copying between libraries ----

void TOvkObject::ReadAttachmentEntries(int32_t tableOffset, std::vector<AttachmentEntry>& list) {
    list.clear();
    char b[4];
    readExact(tableOffset, b, 4, "attachment table");
    const uint32_t count = getU32(b);
    const int64_t first = int64_t(tableOffset) + 4;
    const int64_t remaining = size_ - first;
    // Each entry takes at least 26 bytes, 25 fixed plus a name of at least 1. With 100 bytes left,
    // at most 3 entries fit.
    if (int64_t(count) > remaining / (kAttachmentEntryFixed + 1))
        throwDamaged("attachment table" + at(tableOffset) + ": " + std::to_string(count) +
                     " entries cannot fit in the library");
    // Read what the entries can occupy at most, then parse from memory.
    const int64_t span = std::min<int64_t>(remaining, int64_t(count) * (kAttachmentEntryFixed + 255));
    std::string buf(size_t(span), '\0');
    readExact(first, buf.data(), buf.size(), "attachment table");
    list.reserve(count);
    size_t pos = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (pos + 1 > buf.size()) throwDamaged("attachment table" + at(tableOffset) + " is cut short");
        // Entry layout: a name-length byte L, the L name bytes, then SavedAt (8), EntryKey,
        // ContentSize, BlobOffset and Reserved (4 each), 25 + L bytes in all.
        const size_t L = uint8_t(buf[pos]);
        if (L == 0) throwDamaged("attachment table" + at(tableOffset) + ": empty name length");
        if (pos + kAttachmentEntryFixed + L > buf.size())
            throwDamaged("attachment table" + at(tableOffset) + " is cut short");
        const char* p = buf.data() + pos;
        AttachmentEntry e;
        e.SavedAt = getF64(p + 1 + L);
        e.EntryKey = getU32(p + 9 + L);
        e.ContentSize = getU32(p + 13 + L);
        e.BlobOffset = getI32(p + 17 + L);
        e.Reserved = getI32(p + 21 + L);
        std::string name(p + 1, L);
        // Whole words of the name are unscrambled; with L = 10, the last 2 bytes were stored in
        // clear.
        WordScramble(e.EntryKey, name.data(), L / 4);
        e.Name = fieldText(name.data(), L);
        list.push_back(std::move(e));
        pos += kAttachmentEntryFixed + L;
    }
}

int32_t TOvkObject::WriteAttachmentEntries(const std::vector<AttachmentEntry>& list) {
    std::string table = encodeAttachmentTable(list);
    return int32_t(append(table.data(), table.size()));
}

void TOvkObject::ReadBlob(int32_t offset, std::string& buffer) {
    // The block size is checked to lie inside the library before the buffer is sized.
    buffer = readBlock(offset, "attachment blob");
}

// The bytes are stored as given; any scrambling is the caller's.
int32_t TOvkObject::AppendBlob(const std::string& buffer) {
    if (buffer.size() > uint64_t(kMaxLibrarySize)) throwWriteError(FilePath, "a block too large for", EFBIG);
    char size[4];
    putU32(size, uint32_t(buffer.size()));
    const int64_t offset = append(size, sizeof size);
    append(buffer.data(), buffer.size());
    return int32_t(offset);
}

bool TOvkObject::CopyTitleFrom(TOvkObject& source, const TitleNode& node,
                               std::vector<NodeEntry>& table, int contentLevel, std::string* damage) {
    // Damage found while reading leaves the title out; a failed write throws.
    auto unreadable = [&](const StoreError& e, const std::string& what) {
        // Only damage with no system error leaves the title out; a failed system read or another
        // failure is thrown on.
        if (e.message() != MsgNotALibrary || e.osError() != 0) throw e;
        if (damage) *damage = what + e.detail();
        return false;
    };
    TitleRecord record;
    std::string article;
    std::vector<AttachmentEntry> entries;
    try {
        source.ReadRecord(node.recordOffset(), true);
        record = source.Current;
        // Kinds beyond 0..4 would be copied with a content they may not decode to, so they count
        // as damage.
        if (record.RecordKind < KindNone || record.RecordKind > KindRtf)
            throwDamaged("record kind " + std::to_string(record.RecordKind) + " is outside 0 to 4");
        if (record.HasText != 0) source.ReadArticleText(article);
        if (record.AttachmentTableOffset < 0) throwDamaged("negative attachment table offset");
        if (record.AttachmentTableOffset != 0)
            source.ReadAttachmentEntries(record.AttachmentTableOffset, entries);
    } catch (const StoreError& e) {
        return unreadable(e, "");
    }
    std::string blob;
    for (AttachmentEntry& e : entries) {
        try {
            source.ReadBlob(e.BlobOffset, blob);
            // Copied byte for byte once it inflates to the size its entry gives.
            WordScramble(e.EntryKey, blob.data(), blob.size() / 4);
            uint64_t content = 0;
            inflateFrameTo(blob, [&](std::string_view piece) { content += piece.size(); });
            if (content != e.ContentSize)
                throwDamaged("holds " + std::to_string(content) + " bytes, its entry says " +
                             std::to_string(e.ContentSize));
            WordScramble(e.EntryKey, blob.data(), blob.size() / 4);
        } catch (const StoreError& err) {
            return unreadable(err, "attachment " + gbkToUtf8(e.Name) + ": ");
        }
        // Blobs are appended before the table that points to them.
        e.BlobOffset = AppendBlob(blob);
        // Names are cut to the 254 bytes encodeAttachmentTable accepts, so a long name cannot fail
        // the write.
        e.Name = std::string(cutOnCharacter(e.Name, size_t(kMaxAttachmentName)));
        e.Reserved = 0;
    }
    blob = {};
    Current = record;
    Current.HasText = record.HasText != 0 ? 1 : 0;
    // A record that had a table keeps one even when it holds no entries.
    if (!entries.empty() || record.AttachmentTableOffset != 0)
        Current.AttachmentTableOffset = WriteAttachmentEntries(entries);
    // -1 is never in the committed part, so no pending rewrite is dropped.
    const int32_t offset = AppendRecord(-1);
    const bool knownIcon = node.icon == IconFolder || node.icon == IconText || node.icon == IconHtml ||
                           isRecycleIcon(node.icon);
    // An icon not among the known ones becomes IconText.
    table.push_back({offset, knownIcon ? node.icon : int32_t(IconText)});
    // The decoded article is compressed again at contentLevel, directly after the record as
    // AppendArticleText requires.
    if (Current.HasText != 0) AppendArticleText(article, contentLevel);
    return true;
}

// ---- Change flags ----

void TOvkObject::SetLibraryDirty(bool v) { LibraryDirty = v; }

// Setting a flag also sets the flags above it; clearing one leaves the others alone.
void TOvkObject::SetTreeDirty(bool v) {
    TreeDirty = v;
    if (v) LibraryDirty = true;
}

void TOvkObject::SetRecordDirty(bool v) {
    RecordDirty = v;
    // A record change marks the tree and the library changed.
    if (v) TreeDirty = LibraryDirty = true;
}

void TOvkObject::SetStructureDirty(bool v) {
    StructureDirty = v;
    if (v) TreeDirty = LibraryDirty = true;
}

void TOvkObject::SetAttachmentsDirty(bool v) {
    AttachmentsDirty = v;
    // An attachment change marks the record and the library, but TreeDirty only through a later
    // SetRecordDirty(true).
    if (v) RecordDirty = LibraryDirty = true;
}

}  // namespace ovk

// TOvkObject: the one object through which a library file is read and written.
//
// Data is appended as soon as it exists; what was in the file at the last commit point
// (opening or saving) changes only at the next save: committed records are rewritten in
// memory (PendingRecords) until CommitPendingRecords, and the tree block and header that
// make appended data reachable are written by saving. TruncateToCommitted cuts away
// everything appended since.
//
// Durability: appends are not flushed one by one. Before anything that makes data
// reachable is written in place (a tree block over the old one, pending record
// rewrites, the header) the file is flushed, and flushed again afterwards; so whatever
// moment the process dies, the header on disk only reaches data that is on disk.
//
// Every read is checked against the library's length; a damaged structure throws
// StoreError (MsgNotALibrary) and leaves the object usable. Write failures throw too.
#pragma once

#include "store/attachment_list.h"
#include "store/format.h"
#include "store/title_tree.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ovk {

struct PendingRecord {
    int32_t Offset = 0;
    TitleRecord Record;  // in clear
};

class TOvkObject {
public:
    // How far past a record ReadRecord(offset, true) reads: the compressed frame of a
    // typical article fits.
    static constexpr int64_t kArticleReadAhead = 16 * 1024;

    // Creates (or replaces) a library file, locked for this process. Fails with
    // MsgCannotCreateLibrary. Password and author are cut to 11 and 15 bytes.
    static std::unique_ptr<TOvkObject> CreateLibrary(const std::string& path,
                                                     std::string_view password,
                                                     std::string_view author);
    // Opens a library, read-write (locked against other writers) or read-only. When the
    // file cannot be opened, the object has an invalid FileHandle (valid() false) and
    // OpenError says why (EWOULDBLOCK: another program holds the lock); the caller
    // reports it. A file that is not a library throws StoreError(MsgNotALibrary).
    // A writer holds the lock of the very file the path names when it returns: a file
    // put in the path's place meanwhile (a compaction) is opened instead.
    static std::unique_ptr<TOvkObject> OpenLibrary(const std::string& path, bool writable);
    // Opens read-only a library stored at `baseOffset` inside a larger file, `length`
    // bytes long (-1: to the end of the file).
    static std::unique_ptr<TOvkObject> OpenLibraryAt(const std::string& path, int64_t baseOffset,
                                                     int64_t length = -1);
    virtual ~TOvkObject();
    TOvkObject(const TOvkObject&) = delete;
    TOvkObject& operator=(const TOvkObject&) = delete;

    bool valid() const { return FileHandle >= 0; }
    // The path still names the file this object has open.
    bool PathNamesOpenFile() const;
    // Current length of the library in bytes.
    int64_t LibrarySize() const { return size_; }
    // `n` bytes at `offset` as they are stored; outside the library throws StoreError.
    std::string ReadStored(int64_t offset, size_t n, const char* what) const;

    // ---- Tree and header ----
    // Reads the current tree block: title text (unscrambled) and node table. Checks that
    // the block lies in the file and that NodeCount equals the number of lines.
    void ReadTitleTree(std::string& text, std::vector<NodeEntry>& table);
    // ReadTitleTree, then builds Tree, RecycleBinNode (renamed to `recycleBinName` when
    // not empty) and BookmarkNodes from the header.
    void LoadTitleTree(std::string_view recycleBinName = {});
    // Writes a tree block (at the end after a record was appended or when it would
    // overwrite data, else in place, in one write) and sets TreeOffset. `text` is left
    // in clear.
    void WriteTitleTree(const std::string& text, const std::vector<NodeEntry>& table);
    // Serialises Tree in pre-order and writes it.
    void WriteTitleTree();
    // Bookmarks from BookmarkNodes (absolute indices in Tree; all -1 while Tree is
    // empty), new ModifiedAt and HeaderKey; writes the header.
    void WriteHeader();

    // ---- Records and articles (offsets without UnlockedMark) ----
    // A negative offset (a title never stored) gives an empty record without text.
    // `withArticle` fetches the bytes that follow the record, up to kArticleReadAhead, in
    // the same read, so that ReadArticleText usually reads nothing more; without it only
    // the article's size comes along.
    void ReadRecord(int32_t offset, bool withArticle = false);
    // The records at `offsets` into `records` (one each, in the same order), as ReadRecord
    // reads them, but in file order and in large blocks instead of one read each: for
    // walks over many titles that need no article. Current is left as it is.
    void ReadRecords(const std::vector<int32_t>& offsets, std::vector<TitleRecord>& records);
    // The article of Current (only right after ReadRecord, with HasText set).
    void ReadArticleText(std::string& buffer);
    // ReadArticleText in two steps, so that the second may run on other threads: the
    // article's bytes as stored, then those bytes of the record `record` stored at
    // `recordAt` (for the message when they are damaged) made into its text.
    void ReadStoredArticle(std::string& stored);
    static void DecodeArticle(const TitleRecord& record, int64_t recordAt, std::string_view stored,
                              std::string& buffer);
    int32_t AppendRecord(int32_t supersededOffset);
    // Writes `buffer` as a compressed frame at `level` (0..3) behind the record just
    // appended. The buffer is replaced by the frame.
    void AppendArticleText(std::string& buffer, int level);
    void UpdateRecord(int32_t offset);
    std::string ReadRecordPassword(int32_t offset);
    void CommitPendingRecords();
    void TruncateToCommitted();
    bool InCommittedPart(int64_t offset) const { return offset > kEmptyLibrarySize && offset < CommittedSize; }

    // ---- Attachments of the title shown (AttachmentList) ----
    void LoadAttachmentList(int32_t tableOffset);
    int32_t WriteAttachmentTable();
    int32_t AddAttachment(std::string& content, std::string_view name, int level);
    int32_t AddAttachmentFile(const std::string& path, std::string_view name, int level);
    int32_t ReplaceAttachment(const std::string& path, int index, int level);
    void ExtractAttachment(int index, const std::string& path);
    // Writes the attachment into the file `path` as it is inflated, under a temporary name
    // renamed into place when complete: a damaged attachment or a failed write leaves
    // what was at `path` as it was, and a link there is replaced, never followed.
    void ExtractAttachmentAt(const std::string& path, int32_t offset, uint32_t key);
    // The attachment's bytes in memory (what ExtractAttachmentAt writes).
    std::string ReadAttachmentContent(int32_t offset, uint32_t key);
    // The attachment's bytes handed to `sink` piece by piece.
    void StreamAttachmentContent(int32_t offset, uint32_t key,
                                 const std::function<void(std::string_view)>& sink);

    // ---- Copying between libraries ----
    void ReadAttachmentEntries(int32_t tableOffset, std::vector<AttachmentEntry>& list);
    int32_t WriteAttachmentEntries(const std::vector<AttachmentEntry>& list);
    void ReadBlob(int32_t offset, std::string& buffer);
    int32_t AppendBlob(const std::string& buffer);
    // Copies the title of `node` (a node of source's tree) into this library: its blobs,
    // attachment table, record and article, and appends its NodeEntry to `table`.
    // A title never stored is copied as a record without text. Only sound records are
    // written (HasText 0 or 1, reserved fields 0, an icon the format has). A title that
    // does not read soundly (its record, article or an attachment damaged, a record
    // kind outside 0 to 4) is not copied: false, `damage` says why, `table` unchanged.
    // A write that fails throws StoreError.
    bool CopyTitleFrom(TOvkObject& source, const TitleNode& node, std::vector<NodeEntry>& table,
                       int contentLevel, std::string* damage = nullptr);

    // ---- Change flags ----
    void SetLibraryDirty(bool v);
    void SetTreeDirty(bool v);
    void SetRecordDirty(bool v);
    void SetStructureDirty(bool v);
    void SetAttachmentsDirty(bool v);

    // ---- Fields ----
    bool RecordAppended = false;
    bool LibraryDirty = false;
    bool TreeDirty = false;
    bool RecordDirty = false;
    bool StructureDirty = false;
    bool AttachmentsDirty = false;
    LibraryHeader Header;
    TreeBlockHead TreeHead;
    TitleRecord Current;
    int FileHandle = -1;
    int OpenError = 0;  // errno of a failed OpenLibrary
    std::string FilePath;
    int32_t CurrentOffset = -1;
    bool ReadOnly = true;
    TitleNode* RecycleBinNode = nullptr;
    int64_t CommittedSize = 0;
    std::vector<PendingRecord> PendingRecords;
    std::array<TitleNode*, kBookmarkSlots> BookmarkNodes{};
    int64_t BaseOffset = 0;  // where the library starts in its file
    TitleTree Tree;          // the title tree (LoadTitleTree)
    AttachmentList Attachments;

    // Test seam: called at each step of OpenLibrary, so that a test can let another
    // program act at exactly that moment.
    enum class OpenStep { FileOpened, SizeMeasured };
    static inline std::function<void(OpenStep)> OpenStepHook;

private:
    TOvkObject() = default;
    void readExact(int64_t offset, char* out, size_t n, const char* what) const;
    void writeAt(int64_t offset, const char* data, size_t n);
    int64_t append(const char* data, size_t n);
    void flush();
    void requireWritable() const;
    void requireInside(int64_t offset, int64_t n, const char* what) const;
    void validateHeader();
    void readTreeBlock(std::string& text, std::vector<NodeEntry>& table);
    void requireNodeCount(size_t lines) const;
    uint32_t readBlockSize(int64_t offset, const char* what);
    PendingRecord* findPending(int32_t offset);
    void writeRecordInPlace(int32_t offset, const TitleRecord& r);
    using ContentSink = std::function<void(std::string_view)>;
    using ContentSource = std::function<void(const ContentSink&)>;
    // Appends an attachment blob scrambled with `key`: what `source` hands to its sink,
    // compressed at `level` and written piece by piece, so that memory does not grow
    // with the content. `contentSize` receives its length. On failure nothing of it
    // stays in the file.
    int32_t appendBlobStreamed(uint32_t key, int level, const ContentSource& source,
                               uint32_t& contentSize);
    // The same from the file at `path`, refused before reading when the library
    // cannot hold it.
    int32_t appendBlobFromFile(const std::string& path, uint32_t key, int level,
                               uint32_t& contentSize);
    void addAttachmentItem(AttachmentItem& it, std::string_view name);
    std::string readBlock(int64_t offset, const char* what);
    std::string_view articleBlock(std::string& spill);

    bool measure() const;

    mutable int64_t size_ = 0;    // library length
    bool mayGrow_ = false;        // read without the lock: a writer may be appending
    int64_t articlePos_ = -1;     // where ReadArticleText / AppendArticleText work
    std::string ahead_;           // bytes ReadRecord read, from aheadAt_ on
    int64_t aheadAt_ = -1;
};

}  // namespace ovk

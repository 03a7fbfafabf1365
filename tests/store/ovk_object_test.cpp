/*
 * Tests the library store end to end through a fixture that gives each test one library path
 * inside the directory scratchDir returns. Most tests create or reopen a library, change it
 * through the test helpers, save, and reopen to check what came back from disk. Several edit saved
 * bytes directly, at header offsets or inside records, and then expect StoreError with the
 * not-a-library message while the other titles stay readable. Others check the write rules: record
 * rewrites that wait in memory until a commit or save, where the tree block goes, truncation back
 * to the saved length, exclusion between writers, and failed writes that leave the file unchanged.
 */
#include "store/ovk_object.h"
#include "store/validation.h"

#include "frame/catalogue.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ovk {
namespace {

using test::addTitle;
using test::articleOf;
using test::save;
using test::scratchDir;

// Each test starts from the library path set in SetUp; makeSample and reopen are the usual first
// steps.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = scratchDir();
        path = (dir / "lib.ovk").string();
    }
    // Opens the existing file, writable unless asked otherwise, and records a failure without
    // stopping if it is not valid. It then loads the title tree, so nodeAt and articleOf work
    // straight away.
    std::unique_ptr<TOvkObject> reopen(bool writable = true) {
        auto lib = TOvkObject::OpenLibrary(path, writable);
        EXPECT_TRUE(lib->valid());
        lib->LoadTitleTree();
        return lib;
    }
    // A library with A(B) C, each with an article, saved.
    void makeSample() {
        // Empty password and author. In tree order A is index 0, its child B is 1 and C is 2,
        // which later tests rely on through nodeAt.
        auto lib = TOvkObject::CreateLibrary(path, "", "");
        TitleNode* a = addTitle(*lib, nullptr, "A", "article A");
        addTitle(*lib, a, "B", "article B");
        addTitle(*lib, nullptr, "C", "article C");
        save(*lib);
    }
    std::filesystem::path dir;
    std::string path;
};

// A fresh library holds nothing but its header and an empty tree block, with the password kept out
// of the plain bytes.
TEST_F(LibraryTest, NewLibraryIsExactly140Bytes) {
    {
        auto lib = TOvkObject::CreateLibrary(path, "secret", "me");
        EXPECT_EQ(lib->CommittedSize, 140);
        EXPECT_FALSE(lib->ReadOnly);
    }
    std::string b = fileBytes(path);
    ASSERT_EQ(b.size(), 140u);
    // The word at byte 8 is the tree offset, here 120, so the empty tree block fills bytes 120 to
    // 139. Its node count is at 120+8 = 128 and its text size at 120+12 = 132, the same +8 and +12
    // the damage test edits relative to the tree.
    EXPECT_EQ(getI32(b.data() + 8), 120);
    // Magic at byte 64 and a version word of 3 at 72; the damage test refuses a file with either
    // one changed.
    EXPECT_EQ(std::string(b.data() + 64, 5), "Wexal");
    EXPECT_EQ(getU32(b.data() + 72), 3u);
    EXPECT_EQ(getF64(b.data() + 12), getF64(b.data() + 52));
    // All ten bookmark slots, bytes 76 to 115, start at -1, meaning empty.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(getI32(b.data() + 76 + 4 * i), -1);
    EXPECT_EQ(getU32(b.data() + 128), 0u);  // NodeCount
    EXPECT_EQ(getU32(b.data() + 132), 0u);  // TextSize
    // The password is absent from the raw bytes, yet reopening returns it through Header.Password.
    EXPECT_EQ(b.find("secret"), std::string::npos);

    // Opened without write access, the library reports ReadOnly.
    auto lib = reopen(false);
    EXPECT_TRUE(lib->Tree.empty());
    EXPECT_EQ(fieldText(lib->Header.Password), "secret");
    EXPECT_EQ(fieldText(lib->Header.Author), "me");
    EXPECT_TRUE(lib->ReadOnly);
}

TEST_F(LibraryTest, TreeRecordsArticlesAndBookmarksRoundTrip) {
    {
        auto lib = TOvkObject::CreateLibrary(path, "", "");
        TitleNode* a = addTitle(*lib, nullptr, "A", "first\r\narticle", "auth");
        TitleNode* b = addTitle(*lib, a, "B", "");
        // A third root node with kNeverStored in place of a record offset and the recycle-full
        // icon; after loading it is the node RecycleBinNode points at.
        lib->Tree.insert(nullptr, -1, "bin", kNeverStored, IconRecycleFull);
        // Bookmarks are stored as tree indices and resolved back to nodes on load, so slot 0 must
        // come back as B and slot 9 as A.
        lib->BookmarkNodes[0] = b;
        lib->BookmarkNodes[9] = a;
        save(*lib);
    }
    auto lib = reopen();
    // The name given to LoadTitleTree replaces the stored title "bin" of the recycle-bin node, as
    // the check further down shows.
    lib->LoadTitleTree("回收站");
    ASSERT_EQ(lib->Tree.size(), 3);
    TitleNode* a = lib->Tree.nodeAt(0);
    EXPECT_EQ(articleOf(*lib, a), "first\r\narticle");
    // After articleOf, Current holds the record of the title just read, so this is A's author.
    EXPECT_EQ(fieldText(lib->Current.Author), "auth");
    EXPECT_EQ(lib->Current.RecordKind, KindPlain);
    EXPECT_EQ(articleOf(*lib, lib->Tree.nodeAt(1)), "");
    EXPECT_EQ(lib->RecycleBinNode, lib->Tree.nodeAt(2));
    EXPECT_EQ(lib->RecycleBinNode->text, "回收站");
    EXPECT_EQ(lib->BookmarkNodes[0], lib->Tree.nodeAt(1));
    EXPECT_EQ(lib->BookmarkNodes[9], a);
    EXPECT_EQ(lib->BookmarkNodes[1], nullptr);
}

// Bookmark words are tree indices. For the three-node sample, 3, 1000, -5 and INT32_MIN are not
// indices and load as empty slots (index -1), while 0, 1, 2 and the repeated 2 load as stored.
TEST_F(LibraryTest, BookmarkOutsideTheTreeIsAnEmptySlot) {
    makeSample();
    std::string b = fileBytes(path);
    // Written over the ten slots from byte 76, one word each.
    const int32_t values[] = {0, 2, 3, -1, -5, 1000, INT32_MIN, 1, 2, 2};
    for (int i = 0; i < 10; ++i) putI32(b.data() + 76 + 4 * i, values[i]);
    test::writeBytes(path, b);
    auto lib = reopen(false);
    const int expect[] = {0, 2, -1, -1, -1, -1, -1, 1, 2, 2};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(lib->Tree.absoluteIndex(lib->BookmarkNodes[size_t(i)]), expect[i]) << i;
}

// A record that was in the file when it was opened is rewritten only in memory: PendingRecords
// holds one entry per offset however often it is updated, and the file stays byte for byte as
// saved until a commit.
TEST_F(LibraryTest, PropertyChangeOfCommittedRecordWaitsForTheSave) {
    makeSample();
    const std::string saved = fileBytes(path);
    {
        auto lib = reopen();
        TitleNode* b = lib->Tree.nodeAt(1);
        lib->ReadRecord(b->recordOffset());
        setFieldText(lib->Current.Author, "first");
        lib->UpdateRecord(b->recordOffset());
        setFieldText(lib->Current.Author, "second");
        lib->UpdateRecord(b->recordOffset());
        ASSERT_EQ(lib->PendingRecords.size(), 1u);
        EXPECT_EQ(fileBytes(path), saved);  // nothing written yet

        // Reading returns the pending version; the article still comes from the file.
        lib->ReadRecord(lib->Tree.nodeAt(0)->recordOffset());
        // ReadRecord of A followed by articleOf(B) returns B's pending record with author
        // "second", while the article is still read from the file.
        EXPECT_EQ(articleOf(*lib, b), "article B");
        EXPECT_EQ(fieldText(lib->Current.Author), "second");
        // Nothing was appended, so truncating and closing leaves the saved file untouched and the
        // pending rewrite is lost.
        lib->TruncateToCommitted();
    }
    EXPECT_EQ(fileBytes(path), saved);  // not saved: byte for byte as before
    {
        auto lib = reopen();
        TitleNode* b = lib->Tree.nodeAt(1);
        lib->ReadRecord(b->recordOffset());
        setFieldText(lib->Current.Password, "pw");
        lib->UpdateRecord(b->recordOffset());
        // ReadRecordPassword also sees the pending version before any commit.
        EXPECT_EQ(lib->ReadRecordPassword(b->recordOffset()), "pw");
        // The commit writes the pending record into the file and empties the list; the reopen
        // below finds the new password and the unchanged article.
        lib->CommitPendingRecords();
        EXPECT_TRUE(lib->PendingRecords.empty());
    }
    auto lib = reopen();
    EXPECT_EQ(lib->ReadRecordPassword(lib->Tree.nodeAt(1)->recordOffset()), "pw");
    EXPECT_EQ(articleOf(*lib, lib->Tree.nodeAt(1)), "article B");
}

// Many records read at once, in file order: the same records as one ReadRecord each, in
// the order asked for, pending rewrites included, never-stored titles empty; records far
// apart (big articles between them) and a block's size limit split the reads.
TEST_F(LibraryTest, ReadRecordsReadsWhatReadRecordReads) {
    {
        auto lib = TOvkObject::CreateLibrary(path, "", "");
        std::mt19937 rng(3);
        // 300 root titles, each with a one-byte article and its own author, except every 50th.
        for (int i = 0; i < 300; ++i) {
            std::string article = "x";
            if (i % 50 == 0) {  // beyond compression: a gap no block reads over
                article.resize(9000);
                for (char& c : article) c = char(rng());
            }
            addTitle(*lib, nullptr, "t" + std::to_string(i), article, "author " + std::to_string(i));
        }
        save(*lib);
    }
    auto lib = reopen();
    TitleNode* changed = lib->Tree.nodeAt(7);
    lib->ReadRecord(changed->recordOffset());
    setFieldText(lib->Current.Keywords, "pending");
    lib->UpdateRecord(changed->recordOffset());
    ASSERT_EQ(lib->PendingRecords.size(), 1u);

    std::vector<int32_t> offsets;
    // Every other node from the last one back, so the offsets are out of file order; ReadRecords
    // must return records in this order, not in the order it reads them from the file.
    for (int i = 299; i >= 0; i -= 2) offsets.push_back(lib->Tree.nodeAt(i)->recordOffset());
    // -1 is an offset with no record; it must give the same record that ReadRecord(-1) leaves in
    // Current.
    offsets.push_back(-1);
    offsets.push_back(changed->recordOffset());
    // Node 1 is already in the list from the odd indices, so its record is asked for twice.
    offsets.push_back(lib->Tree.nodeAt(1)->recordOffset());  // twice
    std::vector<TitleRecord> records;
    lib->ReadRecords(offsets, records);
    ASSERT_EQ(records.size(), offsets.size());
    for (size_t i = 0; i < offsets.size(); ++i) {
        lib->ReadRecord(offsets[i]);
        // Each result is compared with what a single ReadRecord leaves in Current, so the pending
        // rewrite and the empty record must match exactly.
        EXPECT_EQ(records[i], lib->Current) << i;
    }
    // The pending record is second to last in the list.
    EXPECT_EQ(fieldText(records[offsets.size() - 2].Keywords), "pending");

    // LibrarySize is one past the last byte, so a record starting there cannot be whole.
    offsets = {int32_t(lib->LibrarySize())};  // a record past the end: damaged
    EXPECT_THROW(lib->ReadRecords(offsets, records), StoreError);
}

// Once a title is stored anew through AppendRecord from its old offset, the rewrite pending for
// that offset is dropped, so the save leaves the old record's bytes as they were.
TEST_F(LibraryTest, StoringATitleAnewDropsItsPendingRewrite) {
    makeSample();
    auto lib = reopen();
    TitleNode* c = lib->Tree.nodeAt(2);
    const int32_t old = c->recordOffset();
    lib->ReadRecord(old);
    setFieldText(lib->Current.Keywords, "stale");
    lib->UpdateRecord(old);
    // HasText is set before appending, so the new record owns the article that AppendArticleText
    // then writes at level 3.
    lib->Current.HasText = 1;
    c->setRecordOffset(lib->AppendRecord(old));
    std::string text = "new text";
    lib->AppendArticleText(text, 3);
    EXPECT_TRUE(lib->PendingRecords.empty());
    const std::string oldRecord = fileBytes(path).substr(size_t(old), kRecordSize);
    save(*lib);
    // The stale keywords never reached the old record in the file.
    EXPECT_EQ(fileBytes(path).substr(size_t(old), kRecordSize), oldRecord);
    lib.reset();
    lib = reopen();
    EXPECT_EQ(articleOf(*lib, lib->Tree.nodeAt(2)), "new text");
}

// Rewrites of the record at 140 (the first position after the header) and of records appended
// during this open go to the file at once, so they survive closing without a save.
TEST_F(LibraryTest, RecordsAt140OrAppendedSinceOpeningAreRewrittenAtOnce) {
    makeSample();
    auto lib = reopen();
    TitleNode* a = lib->Tree.nodeAt(0);
    ASSERT_EQ(a->recordOffset(), 140);
    lib->ReadRecord(140);
    setFieldText(lib->Current.Author, "at140");
    lib->UpdateRecord(140);
    // Current is cleared so the appended record starts empty; -1 stands for a title with no
    // earlier record.
    lib->Current = TitleRecord{};
    const int32_t fresh = lib->AppendRecord(-1);
    setFieldText(lib->Current.Author, "fresh");
    lib->UpdateRecord(fresh);
    EXPECT_TRUE(lib->PendingRecords.empty());
    lib.reset();  // closed without saving

    // ReadRecord works from offsets alone, without loading the tree.
    auto again = TOvkObject::OpenLibrary(path, false);
    again->ReadRecord(140);
    EXPECT_EQ(fieldText(again->Current.Author), "at140");
    again->ReadRecord(fresh);
    EXPECT_EQ(fieldText(again->Current.Author), "fresh");
}

TEST_F(LibraryTest, TreeBlockPositionRules) {
    makeSample();  // records were appended: the tree went to the end
    int32_t treeAt;
    {
        auto lib = reopen();
        treeAt = lib->Header.TreeOffset;
        // The records of A, B and C come first, so the tree block starts past 140.
        EXPECT_GT(treeAt, 140);
        // No record appended, same size: rewritten in place.
        lib->Tree.nodeAt(0)->text = "Z";
        save(*lib);
        EXPECT_EQ(lib->Header.TreeOffset, treeAt);
        // Longer, but the old block ends the file: still in place.
        lib->Tree.nodeAt(0)->text = "a much longer title";
        save(*lib);
        EXPECT_EQ(lib->Header.TreeOffset, treeAt);
        // Longer while something follows the old block: to the end of the file.
        std::string blob = "x";
        // A blob now follows the tree block, so growing the block in place would overwrite it.
        lib->AppendBlob(blob);
        lib->Tree.nodeAt(0)->text = "longer still, and then some";
        // The file length before the save is where the moved block must begin.
        const int64_t end = lib->LibrarySize();
        save(*lib);
        EXPECT_EQ(lib->Header.TreeOffset, end);
        treeAt = lib->Header.TreeOffset;
        // After any appended record every tree write appends, even an unchanged tree.
        lib->Current = TitleRecord{};
        lib->AppendRecord(-1);
        lib->WriteTitleTree();
        EXPECT_GT(lib->Header.TreeOffset, treeAt);
        const int32_t first = lib->Header.TreeOffset;
        lib->WriteTitleTree();
        EXPECT_GT(lib->Header.TreeOffset, first);
        // After the header write, the reopen below finds the last tree block with the text set
        // before the appended record, and B's article is intact.
        lib->WriteHeader();
    }
    auto lib = reopen();
    EXPECT_EQ(lib->Tree.nodeAt(0)->text, "longer still, and then some");
    EXPECT_EQ(articleOf(*lib, lib->Tree.nodeAt(1)), "article B");
}

TEST_F(LibraryTest, TruncateToCommittedRestoresTheSavedFileByteForByte) {
    makeSample();
    const std::string saved = fileBytes(path);
    {
        auto lib = reopen();
        std::string content(5000, 'q');
        // A 5000-byte attachment, a new title and a tree write all grow the file past its saved
        // length.
        lib->AddAttachment(content, "dir/x.bin", 2);
        TitleNode* n = addTitle(*lib, nullptr, "new", "unsaved text");
        lib->WriteTitleTree();
        EXPECT_GT(lib->LibrarySize(), int64_t(saved.size()));
        EXPECT_NE(n, nullptr);
        // Cuts the file back to the saved length, dropping the blob, the record and the tree block
        // together.
        lib->TruncateToCommitted();
        EXPECT_EQ(lib->LibrarySize(), int64_t(saved.size()));
    }
    EXPECT_EQ(fileBytes(path), saved);
    {
        // A saved tree block rewritten in place and grown at the end of the file is not
        // cut away by truncating: the header on disk already reaches it.
        auto lib = reopen();
        lib->Tree.nodeAt(0)->text = "a title long enough to grow the block";
        lib->WriteTitleTree();
        lib->TruncateToCommitted();
    }
    auto lib = reopen(false);
    // Text written in place survives truncation, and C's article is still readable past the grown
    // block.
    EXPECT_EQ(lib->Tree.nodeAt(0)->text, "a title long enough to grow the block");
    EXPECT_EQ(articleOf(*lib, lib->Tree.nodeAt(2)), "article C");
}

TEST_F(LibraryTest, AttachmentsAddLoadReplaceExtract) {
    std::string big(1536, 'b');
    std::string bigCopy = big;
    {
        auto lib = TOvkObject::CreateLibrary(path, "", "");
        // From a backslash path, the item's Name is only the last part, report.txt.
        lib->AddAttachment(big, "C:\\docs\\report.txt", 3);
        EXPECT_TRUE(big.empty());  // consumed
        std::string small = "abc";
        lib->AddAttachment(small, "a/b/s", 0);
        ASSERT_EQ(lib->Attachments.size(), 2);
        EXPECT_EQ(lib->Attachments.at(0).Name, "report.txt");
        // 1536 bytes shows as 1 KB when added but as 2 KB once loaded from the file, so these two
        // paths produce SizeText differently.
        EXPECT_EQ(lib->Attachments.at(0).SizeText, "1 KB");  // truncated when added
        EXPECT_EQ(lib->Attachments.at(1).SizeText, "3 Bytes");
        lib->Attachments.viewItem(1).Key = 0x80000001u;  // a key above 2^31 as stored
        TitleNode* n = addTitle(*lib, nullptr, "with files", "");
        EXPECT_NE(n, nullptr);
        save(*lib);
    }
    auto lib = reopen();
    lib->ReadRecord(lib->Tree.nodeAt(0)->recordOffset());
    // The attachment table is found through the offset kept in the title's record.
    lib->LoadAttachmentList(lib->Current.AttachmentTableOffset);
    ASSERT_EQ(lib->Attachments.size(), 2);
    EXPECT_EQ(lib->Attachments.at(0).SizeText, "2 KB");  // rounded when loaded
    EXPECT_EQ(lib->Attachments.at(1).Key, 0x80000001u);
    // With the item's key, the content comes back descrambled and decompressed, equal to the
    // original 1536 bytes.
    EXPECT_EQ(lib->ReadAttachmentContent(lib->Attachments.at(0).BlobOffset, lib->Attachments.at(0).Key),
              bigCopy);
    // The unscrambled blob of a level-3 attachment: content size, then a zlib header.
    std::string blob;
    lib->ReadBlob(lib->Attachments.at(0).BlobOffset, blob);
    // Only blob.size()/4 whole words are passed, so any trailing bytes are left alone by this
    // call.
    WordScramble(lib->Attachments.at(0).Key, blob.data(), blob.size() / 4);
    EXPECT_EQ(getU32(blob.data()), 1536u);
    EXPECT_EQ(uint8_t(blob[4]), 0x78);

    const std::string out = (dir / "out.bin").string();
    test::writeBytes(dir / "replacement", std::string(2560, 'r'));
    const uint32_t key = lib->Attachments.at(0).Key;
    // Replaces item 0 with the 2560-byte file at level 1. The new blob offset is returned and
    // stored in the item, the key is kept, and 2560 bytes shows as 2 KB.
    int32_t blobAt = lib->ReplaceAttachment((dir / "replacement").string(), 0, 1);
    EXPECT_EQ(lib->Attachments.at(0).BlobOffset, blobAt);
    EXPECT_EQ(lib->Attachments.at(0).Key, key);
    EXPECT_EQ(lib->Attachments.at(0).SizeText, "2 KB");
    lib->ExtractAttachment(0, out);
    EXPECT_EQ(fileBytes(out), std::string(2560, 'r'));
    // A missing source file is reported as StoreError.
    EXPECT_THROW(lib->AddAttachmentFile((dir / "missing").string(), "m", 2), StoreError);
}

// Files go into the library piece by piece: contents that end inside a word and span
// many pieces, compressible or not, at every level, read back as they were.
TEST_F(LibraryTest, AttachmentFilesAreStoredPieceByPiece) {
    // 300003 and 70001 are not multiples of 4 (remainders 3 and 1), and neither are 3 and 0, so
    // each content ends inside a word.
    std::string noise(300003, '\0');
    uint32_t x = 7;
    // The top byte of a linear congruential sequence gives data that barely compresses.
    for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);
    const std::vector<std::string> contents = {"", "abc", std::string(70001, 'q'), noise};
    auto lib = TOvkObject::CreateLibrary(path, "", "");
    for (int level = 0; level <= 3; ++level) {
        for (const std::string& content : contents) {
            SCOPED_TRACE("level " + std::to_string(level) + ", " + std::to_string(content.size()) + " bytes");
            test::writeBytes(dir / "in.bin", content);
            // The returned value is the blob offset, the same one the new list item records.
            const int32_t at = lib->AddAttachmentFile((dir / "in.bin").string(), "in.bin", level);
            const AttachmentItem& it = lib->Attachments.at(lib->Attachments.size() - 1);
            EXPECT_EQ(it.BlobOffset, at);
            EXPECT_EQ(it.ContentSize, content.size());
            // EXPECT_TRUE on == keeps a failure from printing contents hundreds of kilobytes long.
            EXPECT_TRUE(lib->ReadAttachmentContent(at, it.Key) == content);
        }
    }
    addTitle(*lib, nullptr, "files", "");
    save(*lib);
    lib.reset();
    auto check = reopen(false);
    // An empty list from ValidateLibrary is the pass condition after sixteen stored files.
    EXPECT_TRUE(ValidateLibrary(*check).empty());
}

TEST_F(LibraryTest, OldScrambledArticleReadsAndBecomesCompressedWhenStoredAgain) {
    {
        auto lib = TOvkObject::CreateLibrary(path, "", "");
        addTitle(*lib, nullptr, "old", "");
        save(*lib);
    }
    const std::string article = "old text, 19 bytes";
    // The helper appends a record in the older format after the saved library and returns its
    // offset; the tree is then pointed at it and saved.
    const int32_t at = test::appendOldRecord(path, article);
    {
        auto lib = reopen();
        lib->Tree.nodeAt(0)->setRecordOffset(at);
        save(*lib);
    }
    auto lib = reopen();
    TitleNode* n = lib->Tree.nodeAt(0);
    EXPECT_EQ(articleOf(*lib, n), article);
    // Read through the old path, the record has kind KindPlainOld.
    EXPECT_EQ(lib->Current.RecordKind, KindPlainOld);
    std::string text;
    lib->ReadArticleText(text);
    // Storing the title again through AppendRecord and AppendArticleText at level 2 turns it into
    // KindPlain, which stays after a reopen.
    n->setRecordOffset(lib->AppendRecord(n->recordOffset()));
    lib->AppendArticleText(text = article, 2);
    EXPECT_EQ(lib->Current.RecordKind, KindPlain);
    save(*lib);
    lib.reset();
    lib = reopen();
    EXPECT_EQ(articleOf(*lib, lib->Tree.nodeAt(0)), article);
    EXPECT_EQ(lib->Current.RecordKind, KindPlain);
}

TEST_F(LibraryTest, CopyTitleFromRecompressesArticlesAndCopiesBlobsByteForByte) {
    makeSample();
    std::vector<std::string> sourceBlobs;
    {
        auto src = reopen();
        TitleNode* b = src->Tree.nodeAt(1);
        src->ReadRecord(b->recordOffset());
        std::string c1 = std::string(3000, 'z'), c2 = "two";
        src->AddAttachment(c1, "one", 1);
        src->AddAttachment(c2, "two", 2);
        // The new table's offset goes into Current before AppendRecord, so B's new record refers
        // to the two attachments.
        src->Current.AttachmentTableOffset = src->WriteAttachmentTable();
        b->setRecordOffset(src->AppendRecord(b->recordOffset()));
        std::string text = "article B";
        src->AppendArticleText(text, 0);
        save(*src);
    }
    auto src = reopen(false);
    const std::string dest = (dir / "dest.ovk").string();
    auto dst = TOvkObject::CreateLibrary(dest, "", "");
    std::vector<NodeEntry> table;
    // Each source title is copied in tree order at level 3, and one NodeEntry per title is added
    // to table.
    for (TitleNode* n : src->Tree.preOrder()) dst->CopyTitleFrom(*src, *n, table, 3);
    ASSERT_EQ(table.size(), 3u);
    std::string text;
    std::vector<NodeEntry> unused;
    // The source tree text is reused while its own entries are ignored; table carries the offsets
    // in the new file.
    src->Tree.serialize(text, unused);
    dst->WriteTitleTree(text, table);
    // The header write makes the copied tree the one the reopen finds.
    dst->WriteHeader();
    dst.reset();

    auto copy = TOvkObject::OpenLibrary(dest, false);
    copy->LoadTitleTree();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(articleOf(*copy, copy->Tree.nodeAt(i)), articleOf(*src, src->Tree.nodeAt(i)));
    copy->ReadRecord(copy->Tree.nodeAt(1)->recordOffset());
    src->ReadRecord(src->Tree.nodeAt(1)->recordOffset());
    std::vector<AttachmentEntry> a, b;
    copy->ReadAttachmentEntries(copy->Current.AttachmentTableOffset, a);
    src->ReadAttachmentEntries(src->Current.AttachmentTableOffset, b);
    ASSERT_EQ(a.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(a[i].Name, b[i].Name);
        // Equal names, entry keys and raw blob bytes show attachments are copied as stored,
        // without decoding.
        EXPECT_EQ(a[i].EntryKey, b[i].EntryKey);
        std::string x, y;
        copy->ReadBlob(a[i].BlobOffset, x);
        src->ReadBlob(b[i].BlobOffset, y);
        EXPECT_EQ(x, y);
    }
}

TEST_F(LibraryTest, ChangeFlagSettersSetTheirDependents) {
    auto lib = TOvkObject::CreateLibrary(path, "", "");
    auto flags = [&] {
        return std::string() + (lib->LibraryDirty ? "L" : "") + (lib->TreeDirty ? "T" : "") +
               (lib->RecordDirty ? "R" : "") + (lib->StructureDirty ? "S" : "") +
               (lib->AttachmentsDirty ? "A" : "");
    };
    auto reset = [&] {
        lib->LibraryDirty = lib->TreeDirty = lib->RecordDirty = lib->StructureDirty =
            lib->AttachmentsDirty = false;
    };
    // Setting a flag also sets those it depends on: tree sets library, record and structure set
    // tree and library, and attachments sets record and library but not tree.
    const std::pair<void (TOvkObject::*)(bool), const char*> cases[] = {
        {&TOvkObject::SetLibraryDirty, "L"},   {&TOvkObject::SetTreeDirty, "LT"},
        {&TOvkObject::SetRecordDirty, "LTR"},  {&TOvkObject::SetStructureDirty, "LTS"},
        {&TOvkObject::SetAttachmentsDirty, "LRA"},
    };
    for (auto [setter, expected] : cases) {
        reset();
        (lib.get()->*setter)(true);
        EXPECT_EQ(flags(), expected);
        (lib.get()->*setter)(false);  // clears only its own flag
        // Clearing removes only the setter's own flag, so one letter fewer remains.
        EXPECT_EQ(flags().size(), std::string(expected).size() - 1) << expected;
    }
}

TEST_F(LibraryTest, WritersExcludeEachOtherReadersDoNot) {
    makeSample();
    auto writer = reopen(true);
    // A second writable open gives an invalid object rather than throwing.
    auto second = TOvkObject::OpenLibrary(path, true);
    EXPECT_FALSE(second->valid());
    auto reader = TOvkObject::OpenLibrary(path, false);
    EXPECT_TRUE(reader->valid());
    // Creating over a library that is open for writing throws.
    EXPECT_THROW(TOvkObject::CreateLibrary(path, "", ""), StoreError);
    // A missing file also gives an invalid object, not an exception.
    EXPECT_FALSE(TOvkObject::OpenLibrary((dir / "missing.ovk").string(), false)->valid());
    reader->LoadTitleTree();
    reader->Current = TitleRecord{};
    // A read-only object refuses writes with StoreError.
    EXPECT_THROW(reader->AppendRecord(-1), StoreError);
    EXPECT_THROW(reader->WriteHeader(), StoreError);
}

TEST_F(LibraryTest, LibraryInsideALargerFileReadsAtItsBaseOffset) {
    makeSample();
    const std::string lib = fileBytes(path);
    // A prefix of 4103 bytes, so the library does not start on a round offset in the larger file.
    const std::string prefix(4096 + 7, '\x7f');
    const std::string exe = (dir / "book.bin").string();
    test::writeBytes(exe, prefix + lib);
    // Every offset inside the library is read relative to the base given here, and the library
    // opens read-only.
    auto book = TOvkObject::OpenLibraryAt(exe, int64_t(prefix.size()));
    book->LoadTitleTree();
    ASSERT_EQ(book->Tree.size(), 3);
    EXPECT_EQ(articleOf(*book, book->Tree.nodeAt(2)), "article C");
    EXPECT_TRUE(book->ReadOnly);
    // There is no library at byte 10 of the larger file.
    EXPECT_THROW(TOvkObject::OpenLibraryAt(exe, 10), StoreError);  // no library there
    // A third argument one byte larger than the library is refused as well.
    EXPECT_THROW(TOvkObject::OpenLibraryAt(exe, int64_t(prefix.size()), int64_t(lib.size()) + 1),
                 StoreError);
}

// Crafted damage: each case edits a sound library and names what must be refused.
TEST_F(LibraryTest, DamagedFilesAreRefusedWithTheCatalogueText) {
    makeSample();
    const std::string sound = fileBytes(path);
    // The tree offset word at byte 8 gives the base for the node count and text size cases.
    const int32_t tree = getI32(sound.data() + 8);
    auto set32 = [&](size_t at, uint32_t v) {
        std::string b = sound;
        putU32(b.data() + at, v);
        return b;
    };
    // Read as a signed offset, 0xfffffff0 is -16. Counts of 4 and 2 disagree with the sample's
    // three tree lines, and "cut short" drops the file's last byte.
    const std::pair<const char*, std::string> cases[] = {
        {"empty file", ""},
        {"shorter than a library", sound.substr(0, 139)},
        {"wrong magic", [&] { std::string b = sound; b[64] = 'w'; return b; }()},
        {"wrong version", set32(72, 4)},
        {"tree offset past the end", set32(8, uint32_t(sound.size()))},
        {"tree offset inside the header", set32(8, 100)},
        {"tree offset negative", set32(8, 0xfffffff0u)},
        {"node count larger than the lines", set32(size_t(tree) + 8, 4)},
        {"node count smaller than the lines", set32(size_t(tree) + 8, 2)},
        {"node count huge", set32(size_t(tree) + 8, 0x7fffffffu)},
        {"text size past the end", set32(size_t(tree) + 12, 0xffffff00u)},
        {"tree block cut short", sound.substr(0, sound.size() - 1)},
    };
    // Opening and loading are both inside the try, because a case may be refused at either step.
    for (const auto& [what, bytes] : cases) {
        test::writeBytes(path, bytes);
        try {
            auto lib = TOvkObject::OpenLibrary(path, false);
            lib->LoadTitleTree();
            ADD_FAILURE() << what;
        } catch (const StoreError& e) {
            // The message id, the text of what() and a non-empty detail are all checked for each
            // case.
            EXPECT_EQ(e.message(), MsgNotALibrary) << what;
            EXPECT_EQ(std::string(e.what()), msg(MsgNotALibrary)) << what;
            EXPECT_FALSE(e.detail().empty());
        }
    }
}

TEST_F(LibraryTest, DamagedArticleOrAttachmentLeavesTheRestUsable) {
    {
        auto lib = TOvkObject::CreateLibrary(path, "", "");
        addTitle(*lib, nullptr, "A", std::string(2000, 'a'));
        std::string c = std::string(3000, 'c');
        lib->AddAttachment(c, "c", 2);
        addTitle(*lib, nullptr, "B", "article B");
        save(*lib);
    }
    std::string b = fileBytes(path);
    // A's article starts right after its record with a 4-byte size word, so +12 flips a bit 8
    // bytes into the compressed frame.
    b[140 + kRecordSize + 12] ^= 0x40;  // inside A's compressed article
    test::writeBytes(path, b);
    auto lib = reopen(false);
    EXPECT_THROW(articleOf(*lib, lib->Tree.nodeAt(0)), StoreError);
    lib->ReadRecord(lib->Tree.nodeAt(1)->recordOffset());
    lib->LoadAttachmentList(lib->Current.AttachmentTableOffset);
    const AttachmentItem item = lib->Attachments.at(0);
    EXPECT_EQ(lib->ReadAttachmentContent(item.BlobOffset, item.Key), std::string(3000, 'c'));
    // The wrong key (key + 1) makes reading that attachment fail.
    EXPECT_THROW(lib->ReadAttachmentContent(item.BlobOffset, item.Key + 1), StoreError);
    // A blob starting 2 bytes before the end cannot be whole.
    EXPECT_THROW(lib->ReadAttachmentContent(int32_t(lib->LibrarySize()) - 2, item.Key), StoreError);
    EXPECT_THROW(lib->ReadRecord(int32_t(lib->LibrarySize()) - 50), StoreError);
    EXPECT_THROW(lib->LoadAttachmentList(int32_t(lib->LibrarySize()) - 3), StoreError);
    // B's article still reads after every refusal above.
    EXPECT_EQ(articleOf(*lib, lib->Tree.nodeAt(1)), "article B");
}

// Articles whose frames end well inside, exactly at and beyond the bytes read together
// with the record read the same with and without that read-ahead; so does an old
// scrambled article and the article of a record whose rewrite is still pending.
TEST_F(LibraryTest, ArticleReadsAloneOrWithTheRecordAlike) {
    constexpr int64_t ahead = TOvkObject::kArticleReadAhead;
    std::mt19937 rng(7);
    auto noise = [&](size_t n) {
        std::string s(n, '\0');
        for (char& c : s) c = char(rng());
        return s;
    };
    // Random bytes barely compress: find the length whose size word and frame fill the
    // read-ahead to the byte.
    std::string exact;
    // Searching downward for at most 511 lengths from the read-ahead size, it picks random bytes
    // whose frame plus 4-byte size word is exactly the read-ahead.
    for (size_t n = size_t(ahead); exact.empty() && n > size_t(ahead) - 512; --n) {
        std::string a = noise(n);
        if (int64_t(compressFrame(a, 2).size()) + 4 == ahead) exact = a;
    }
    ASSERT_FALSE(exact.empty());
    const std::vector<std::string> articles = {
        "short", exact, noise(size_t(ahead) + 1), noise(3 * size_t(ahead)), ""};
    std::vector<int32_t> offsets;
    {
        auto lib = TOvkObject::CreateLibrary(path, "", "");
        for (const std::string& a : articles) addTitle(*lib, nullptr, "t", a);
        save(*lib);
    }
    const int32_t old = test::appendOldRecord(path, "old scrambled article");
    auto lib = reopen();
    for (int i = 0; i < lib->Tree.size(); ++i) offsets.push_back(lib->Tree.nodeAt(i)->recordOffset());
    offsets.push_back(old);
    std::vector<std::string> expected = articles;
    expected.push_back("old scrambled article");

    // The first title's rewrite waits in memory; its article stays in the file.
    lib->ReadRecord(offsets[0]);
    setFieldText(lib->Current.Author, "pending");
    lib->UpdateRecord(offsets[0]);

    // With withArticle false the article is read on its own; with true it comes from the bytes
    // read together with the record.
    for (bool withArticle : {false, true}) {
        for (size_t i = 0; i < offsets.size(); ++i) {
            lib->ReadRecord(offsets[i], withArticle);
            // Starting from "left over" shows that ReadArticleText replaces the text, so the empty
            // article yields "".
            std::string text = "left over";
            lib->ReadArticleText(text);
            EXPECT_EQ(text, expected[i]) << i << " with article " << withArticle;
        }
        // The pending record is still what ReadRecord returns in both modes.
        lib->ReadRecord(offsets[0], withArticle);
        EXPECT_EQ(fieldText(lib->Current.Author), "pending");
    }
}

// An article size word that reaches past the library fails that article alone, however
// much was read with the record, and the title next to it still reads.
TEST_F(LibraryTest, ArticleSizePastTheLibraryFailsAlone) {
    makeSample();
    std::string b = fileBytes(path);
    // A size word equal to the whole file length cannot fit after the record.
    putU32(b.data() + 140 + kRecordSize, uint32_t(b.size()));  // first title's size word
    test::writeBytes(path, b);
    auto lib = reopen(false);
    for (bool withArticle : {false, true}) {
        lib->ReadRecord(lib->Tree.nodeAt(0)->recordOffset(), withArticle);
        std::string text;
        try {
            lib->ReadArticleText(text);
            ADD_FAILURE() << "with article " << withArticle;
        } catch (const StoreError& e) {
            EXPECT_EQ(e.message(), MsgNotALibrary);
            // The detail names the article as what failed.
            EXPECT_NE(e.detail().find("article"), std::string::npos) << e.detail();
        }
        // The next title reads normally afterwards.
        lib->ReadRecord(lib->Tree.nodeAt(1)->recordOffset(), withArticle);
        lib->ReadArticleText(text);
        EXPECT_EQ(text, "article B");
    }
}

// A write that fails midway (here at a file-size limit, as on a full disk) is reported
// with the system's reason and leaves nothing of itself at the end of the file.
TEST_F(LibraryTest, FailedWriteIsReportedAndLeavesNothingBehind) {
    makeSample();
    const std::string saved = fileBytes(path);
    // The file-size limit is set in a child process, so it never touches the test runner.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // With SIGXFSZ ignored, going over the limit makes the write fail with EFBIG instead of
        // ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        auto lib = TOvkObject::OpenLibrary(path, true);
        // The limit is 5000 bytes above the current size, too small for 100000 bytes stored at
        // level 0.
        rlimit rl{rlim_t(lib->LibrarySize() + 5000), rlim_t(lib->LibrarySize() + 5000)};
        setrlimit(RLIMIT_FSIZE, &rl);
        std::string content(100000, 'z');
        try {
            lib->AddAttachment(content, "big.bin", 0);
        } catch (const StoreError& e) {
            const bool named = std::string(e.what()).find(std::strerror(EFBIG)) != std::string::npos &&
                               std::string(e.what()).find(path) != std::string::npos;
            // Exit 0 only if the error is EFBIG, names the reason and the path, and the library
            // length is back to the saved size; 3 means a wrong report and 1 that nothing was
            // thrown.
            _exit(e.osError() == EFBIG && named && lib->LibrarySize() == int64_t(saved.size()) ? 0 : 3);
        }
        _exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The child must exit normally, not die on a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string after = fileBytes(path);
    EXPECT_EQ(after.size(), saved.size());
    EXPECT_TRUE(after == saved);
}

// What the user sees of a failure the system reports names the system's reason.
TEST_F(LibraryTest, FailuresNameTheSystemsReason) {
    std::filesystem::create_directory(dir / "folder");
    test::writeBytes(dir / "plain", "x");
    // A directory gives EISDIR, a plain file used as a directory gives ENOTDIR, and a missing
    // directory gives ENOENT.
    const std::pair<std::string, int> creates[] = {
        {(dir / "folder").string(), EISDIR},
        {(dir / "plain" / "lib.ovk").string(), ENOTDIR},
        {(dir / "missing" / "lib.ovk").string(), ENOENT},
    };
    for (const auto& [at, err] : creates) {
        try {
            TOvkObject::CreateLibrary(at, "", "");
            ADD_FAILURE() << at;
        } catch (const StoreError& e) {
            EXPECT_EQ(e.osError(), err) << at;
            EXPECT_NE(std::string(e.what()).find(std::strerror(err)), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(msg(MsgCannotCreateLibrary)), std::string::npos);
        }
    }
    // A library another program has open for writing: busy, not damaged or missing.
    makeSample();
    auto holder = TOvkObject::OpenLibrary(path, true);
    auto second = TOvkObject::OpenLibrary(path, true);
    EXPECT_FALSE(second->valid());
    // A library another writer holds reports EWOULDBLOCK, not damage or a missing file.
    EXPECT_EQ(second->OpenError, EWOULDBLOCK);
    try {
        TOvkObject::CreateLibrary(path, "", "");
        ADD_FAILURE() << "replaced a library in use";
    } catch (const StoreError& e) {
        // busy() is set and what() is the open-failed text alone.
        EXPECT_TRUE(e.busy());
        EXPECT_EQ(std::string(e.what()), msg(MsgOpenFailed));
    }
    // Readers can still open beside the writer.
    EXPECT_TRUE(TOvkObject::OpenLibrary(path, false)->valid());
}

// A reader takes the library's length, then a writer appends a tree block and writes the
// header that reaches it, then the reader reads that header: it looks again at the
// length before calling the library damaged.
TEST_F(LibraryTest, ReaderBesideAWriterLooksAgainBeforeCallingItDamaged) {
    makeSample();
    bool written = false;
    // Runs at each open step, but acts once, at SizeMeasured: a writer adds title D with a
    // 5000-byte article and saves between the reader's size check and its header read.
    TOvkObject::OpenStepHook = [&](TOvkObject::OpenStep step) {
        if (step != TOvkObject::OpenStep::SizeMeasured || written) return;
        written = true;
        auto writer = reopen(true);
        addTitle(*writer, nullptr, "D", std::string(5000, 'd'));
        save(*writer);
    };
    std::unique_ptr<TOvkObject> reader;
    try {
        reader = TOvkObject::OpenLibrary(path, false);
    } catch (const StoreError& e) {
        ADD_FAILURE() << e.detail();
    }
    // Cleared at once, so the hook cannot run in later tests.
    TOvkObject::OpenStepHook = nullptr;
    ASSERT_TRUE(written);
    ASSERT_TRUE(reader);
    reader->LoadTitleTree();
    // The reader sees four titles, including D written during its open.
    ASSERT_EQ(reader->Tree.size(), 4);
    EXPECT_EQ(articleOf(*reader, reader->Tree.nodeAt(3)), std::string(5000, 'd'));
    // Damage stays damage: an offset past what the file holds now.
    EXPECT_THROW(reader->ReadRecord(int32_t(reader->LibrarySize())), StoreError);
}

// An attachment whose frame ends before its size is damaged, named, and extracting it
// leaves no partial file.
TEST_F(LibraryTest, AttachmentEndingEarlyIsDamageAndLeavesNoFile) {
    int32_t blob = 0;
    uint32_t key = 0;
    {
        auto lib = TOvkObject::CreateLibrary(path, "", "");
        std::string content(200000, 'q');
        blob = lib->AddAttachment(content, "q.bin", 2);
        key = lib->Attachments.at(0).Key;
        addTitle(*lib, nullptr, "Q", "");
        save(*lib);
    }
    // RawSize (the frame's first word, scrambled) claims a byte more than there is.
    std::string bytes = fileBytes(path);
    // The blob's first word is the content size, so byte 4 is the frame's RawSize word.
    char* rawSize = bytes.data() + blob + 4;
    // Because + binds tighter than ^, this unscrambles with the key's mask, adds one (200000
    // becomes 200001) and scrambles again.
    putU32(rawSize, (getU32(rawSize) ^ scrambleMask(key)) + 1 ^ scrambleMask(key));
    test::writeBytes(path, bytes);
    auto lib = reopen(false);
    const std::string out = (dir / "q.bin").string();
    try {
        lib->ExtractAttachmentAt(out, blob, key);
        ADD_FAILURE() << "extracted a damaged attachment";
    } catch (const StoreError& e) {
        EXPECT_EQ(e.message(), MsgNotALibrary);
        // The detail gives both the byte count reached and the count claimed.
        EXPECT_NE(e.detail().find("ends early: 200000 of its 200001 bytes"), std::string::npos) << e.detail();
    }
    // The failed extraction leaves no partial output file.
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace ovk

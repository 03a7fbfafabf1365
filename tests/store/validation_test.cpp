// The strict check of a library file against its format, over a table of damaged copies
// of one sound library. Each damage is one that a reader can read past.
#include "store/validation.h"

#include "store/ovk_object.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace ovk {
namespace {

using test::addTitle;
using test::save;

// Where the parts of the sample library lie.
struct Layout {
    // The tree block starts at the header's TreeOffset; the node table follows the tree head and
    // the title text, so title i's node entry lies at nodeTableAt + i * kNodeEntrySize.
    int32_t treeAt = 0, nodeTableAt = 0;
    int32_t recordA = 0, recordB = 0, recordC = 0;
    // The first attachment entry lies 4 bytes past the start of A's table. blobA is where that
    // entry says A's attachment bytes are.
    int32_t tableA = 0, entryA = 0, blobA = 0;
    // This counts the name's terminating zero, so "a.txt" gives 6.
    uint32_t nameLength = 0;
};

// Each test builds the sound library in its own scratch folder, keeps its bytes, and notes where
// its parts lie. Each case then damages a copy of those bytes.
class ValidationTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test::scratchDir();
        path = (dir / "sound.ovk").string();
        // A (article, attachment) with child B (article), C (no text), an old-kind
        // title, and a pasted copy of A that shares A's record, table and blob.
        {
            auto lib = TOvkObject::CreateLibrary(path, "", "");
            std::string content(3000, 'c');
            // The attachment is added before A is stored. addTitle writes a table only while
            // Attachments is not empty and then clears it, so only A gets the table; B and C get
            // offset 0.
            lib->AddAttachment(content, "a.txt", 2);
            TitleNode* a = addTitle(*lib, nullptr, "A", "article A");
            addTitle(*lib, a, "B", "article B");
            addTitle(*lib, nullptr, "C", "");
            save(*lib);
        }
        // The old-kind record is appended after the saved file. Nothing reaches it until the tree
        // insert below gives it a title.
        const int32_t old = test::appendOldRecord(path, "old article");
        {
            auto lib = TOvkObject::OpenLibrary(path, true);
            lib->LoadTitleTree();
            lib->Tree.insert(nullptr, -1, "old", uint32_t(old));
            // The copy takes A's data, so two titles share one record, table and blob. The sound
            // library must still have no findings, so sharing must not count as overlap.
            lib->Tree.insert(nullptr, -1, "copy of A", lib->Tree.nodeAt(0)->data, IconFolder);
            save(*lib);
        }
        // Every case starts from these bytes.
        sound = fileBytes(path);

        auto reader = TOvkObject::OpenLibrary(path, false);
        reader->LoadTitleTree();
        at.treeAt = reader->Header.TreeOffset;
        at.nodeTableAt = at.treeAt + kTreeHeadSize + int32_t(reader->TreeHead.TextSize);
        // nodeAt counts in pre-order: 0 is A, 1 is B, 2 is C, 3 is the old title and 4 is the
        // copy. These are the five titles the tree-block case expects.
        at.recordA = reader->Tree.nodeAt(0)->recordOffset();
        at.recordB = reader->Tree.nodeAt(1)->recordOffset();
        at.recordC = reader->Tree.nodeAt(2)->recordOffset();
        reader->ReadRecord(at.recordA);
        at.tableA = reader->Current.AttachmentTableOffset;
        std::vector<AttachmentEntry> entries;
        reader->ReadAttachmentEntries(at.tableA, entries);
        at.blobA = entries.at(0).BlobOffset;
        at.entryA = at.tableA + 4;
        // This matches the name length noted in Layout, with its zero.
        at.nameLength = uint32_t(entries.at(0).Name.size() + 1);
    }

    // Each call overwrites the same damaged.ovk, opens it with false and returns every finding for
    // it.
    std::vector<Finding> validate(const std::string& bytes) {
        const std::string damaged = (dir / "damaged.ovk").string();
        test::writeBytes(damaged, bytes);
        auto lib = TOvkObject::OpenLibrary(damaged, false);
        return ValidateLibrary(*lib);
    }

    std::filesystem::path dir;
    std::string path, sound;
    Layout at;
};

TEST_F(ValidationTest, SoundLibraryHasNoFindings) {
    for (const Finding& f : validate(sound)) ADD_FAILURE() << f.title << ": " << f.detail;
}

TEST_F(ValidationTest, EveryInconsistencyTheFormatRulesOutIsFound) {
    // The node lambda ignores its string and only computes the offset of a title's node entry.
    auto i32 = [](std::string& b, int64_t pos, int32_t v) { putI32(b.data() + pos, v); };
    auto node = [&](std::string& b, int title) { return at.nodeTableAt + title * kNodeEntrySize; };
    // The entry's fields after its name of L bytes.
    auto entryField = [&](int offset) { return at.entryA + 1 + int64_t(at.nameLength) + offset; };
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        int title;             // the title the finding names (-1: the library)
        const char* expected;  // part of its detail
    };
    // The damage offsets come from this record layout: HasText lies 32 bytes into a record and the
    // attachment table offset 100. An entry's content size, blob offset and reserved field lie 12,
    // 16 and 20 bytes past its name.
    const Case cases[] = {
        {"record kind above 4", [&](std::string& b) { i32(b, at.recordA, 5); }, 0,
         "record kind 5 is outside 0 to 4"},
        {"negative record kind", [&](std::string& b) { i32(b, at.recordB, -1); }, 1,
         "record kind -1 is outside 0 to 4"},
        {"HasText neither 0 nor 1", [&](std::string& b) { i32(b, at.recordB + 32, 2); }, 1,
         "HasText is 2, not 0 or 1"},
        {"record overlapping the header", [&](std::string& b) { i32(b, node(b, 2), 12); }, 2,
         "overlaps the header at 0..120"},
        {"record inside another title's record", [&](std::string& b) { i32(b, node(b, 2), at.recordA + 8); },
         2, "overlaps the title record with its article"},
        {"attachment table over the tree block", [&](std::string& b) { i32(b, at.recordB + 100, at.treeAt); },
         1, "overlaps the tree block"},
        {"blob over the header", [&](std::string& b) { i32(b, entryField(16), 60); }, 0,
         "attachment blob at 60..64 overlaps the header"},
        {"name without its zero", [&](std::string& b) { b[size_t(at.entryA + at.nameLength)] = 'x'; }, 0,
         "a name without its terminating zero"},
        {"negative record offset", [&](std::string& b) { i32(b, node(b, 2), -5); }, 2,
         "negative record offset -5"},
        {"negative table offset", [&](std::string& b) { i32(b, at.recordB + 100, -7); }, 1,
         "negative attachment table offset -7"},
        {"negative blob offset", [&](std::string& b) { i32(b, entryField(16), -9); }, 0,
         "negative blob offset -9"},
        {"unknown icon", [&](std::string& b) { i32(b, node(b, 1) + 4, 9); }, 1,
         "icon index 9 is none of 1, 2, 3, 70, 71"},
        {"content size the blob does not hold", [&](std::string& b) { i32(b, entryField(12), 3001); }, 0,
         "holds 3000 bytes, its entry says 3001"},
        {"entry reserved field", [&](std::string& b) { i32(b, entryField(20), 1); }, 0,
         "reserved field is not 0"},
        {"nodes without title text", [&](std::string& b) { i32(b, at.treeAt + 12, 0); }, -1,
         "5 nodes without title text"},
        {"tree block reserved field", [&](std::string& b) { i32(b, at.treeAt + 16, 3); }, -1,
         "reserved fields are not 0"},
        {"article frame ending early",
         [&](std::string& b) { i32(b, at.recordB + kRecordSize + 4, int32_t(sizeof "article B")); }, 1,
         "compressed frame ends early"},
    };
    // Each case damages a fresh copy, so no damage carries over into the next case.
    for (const Case& c : cases) {
        std::string bytes = sound;
        c.damage(bytes);
        const std::vector<Finding> findings = validate(bytes);
        bool found = false;
        // A case passes if any finding names the expected title and holds the expected text. Other
        // findings caused by the same damage are allowed.
        for (const Finding& f : findings)
            found = found || (f.title == c.title && f.detail.find(c.expected) != std::string::npos);
        // All findings are listed in the failure message, so a wrong title or wording can be seen.
        std::string all;
        for (const Finding& f : findings) all += "\n  " + std::to_string(f.title) + ": " + f.detail;
        EXPECT_TRUE(found) << c.name << ": expected \"" << c.expected << "\" for title " << c.title
                           << ", found:" << all;
    }
}

// The reader itself reads past these: each damaged file still opens and shows its tree.
TEST_F(ValidationTest, TheReaderReadsPastWhatTheCheckFinds) {
    // Three damages are applied together: A's record kind, B's HasText and B's icon. Each yields
    // one finding, hence the count of 3 below.
    std::string bytes = sound;
    putI32(bytes.data() + at.recordA, 5);
    putI32(bytes.data() + at.recordB + 32, 2);
    putI32(bytes.data() + at.nodeTableAt + kNodeEntrySize + 4, 9);
    test::writeBytes(dir / "damaged.ovk", bytes);
    auto lib = TOvkObject::OpenLibrary((dir / "damaged.ovk").string(), false);
    lib->LoadTitleTree();
    // All five titles still load despite the damage.
    EXPECT_EQ(lib->Tree.size(), 5);
    // B's article still decodes although its HasText is 2.
    EXPECT_EQ(test::articleOf(*lib, lib->Tree.nodeAt(1)), "article B");
    EXPECT_EQ(ValidateLibrary(*lib).size(), 3u);
}

}  // namespace
}  // namespace ovk

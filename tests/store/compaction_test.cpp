#include "store/compaction.h"

#include "store/ovk_object.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

namespace ovk {
namespace {

using test::addTitle;
using test::articleOf;
using test::save;

// Everything a reader sees of a library, as one comparable text.
std::string describe(const std::string& path) {
    auto lib = TOvkObject::OpenLibrary(path, false);
    lib->LoadTitleTree();
    std::string d = "password=" + fieldText(lib->Header.Password) + " author=" +
                    fieldText(lib->Header.Author) + " created=" + std::to_string(lib->Header.CreatedAt) + "\n";
    for (int i = 0; i < kBookmarkSlots; ++i)
        d += std::to_string(lib->Tree.absoluteIndex(lib->BookmarkNodes[size_t(i)])) + " ";
    d += "\n";
    for (TitleNode* n : lib->Tree.preOrder()) {
        std::string article = articleOf(*lib, n);
        const TitleRecord r = lib->Current;
        d += std::to_string(n->depth()) + " " + n->text.str() + " icon=" + std::to_string(n->icon) +
             " author=" + fieldText(r.Author) + " kw=" + fieldText(r.Keywords) + " pw=" +
             fieldText(r.Password) + " stored=" + std::to_string(r.StoredAt) + " text=" + article + "\n";
        lib->LoadAttachmentList(r.AttachmentTableOffset);
        for (const AttachmentItem& it : lib->Attachments.items())
            d += "  " + it.Name + " " + it.SizeText + " " + std::to_string(it.SavedAt) + " " +
                 std::to_string(it.Key) + " = " + lib->ReadAttachmentContent(it.BlobOffset, it.Key) + "\n";
    }
    return d;
}

class CompactionTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test::scratchDir();
        path = (dir / "lib.ovk").string();
    }
    std::vector<std::string> leftovers() {
        std::vector<std::string> v;
        for (auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename().string().rfind("tmp", 0) == 0) v.push_back(e.path().string());
        return v;
    }
    std::filesystem::path dir;
    std::string path;
};

TEST_F(CompactionTest, EditedLibraryShrinksAndReadsBackTheSame) {
    {
        auto lib = TOvkObject::CreateLibrary(path, "pw", "owner");
        std::string c = std::string(4000, 'x');
        lib->AddAttachment(c, "x.txt", 2);
        TitleNode* a = addTitle(*lib, nullptr, "A", "a", "auth");
        TitleNode* b = addTitle(*lib, a, "B", "b");
        addTitle(*lib, nullptr, "gone", "deleted later");
        lib->Tree.insert(nullptr, -1, "bin", kNeverStored, IconRecycleEmpty);
        TitleNode* shared = lib->Tree.insert(b, -1, "pasted copy", a->data, IconText);
        lib->BookmarkNodes[2] = shared;
        lib->BookmarkNodes[5] = b;
        save(*lib);
        // Store every article again several times, change properties, delete a title.
        for (int round = 0; round < 3; ++round) {
            for (TitleNode* n : {a, b}) {
                std::string text = articleOf(*lib, n) + std::to_string(round);
                setFieldText(lib->Current.Keywords, "kw" + std::to_string(round));
                n->setRecordOffset(lib->AppendRecord(n->recordOffset()));
                lib->AppendArticleText(text, 1);
            }
            save(*lib);
        }
        lib->Tree.remove(lib->Tree.nodeAt(4));  // "gone"
        save(*lib);
    }
    const std::string before = describe(path);
    const auto oldSize = std::filesystem::file_size(path);
    const int64_t newSize = CompactLibraryFile(path, 3);
    EXPECT_LT(newSize, int64_t(oldSize));
    EXPECT_EQ(describe(path), before);
    EXPECT_TRUE(leftovers().empty());

    // Compacting again changes nothing a reader sees, and the size only by recompression.
    EXPECT_EQ(CompactLibraryFile(path, 3), newSize);
    auto lib = TOvkObject::OpenLibrary(path, false);
    lib->LoadTitleTree();
    // The pasted copy got a record of its own.
    EXPECT_NE(lib->Tree.nodeAt(0)->recordOffset(), lib->Tree.nodeAt(2)->recordOffset());
    EXPECT_EQ(describe(path), before);
}

TEST_F(CompactionTest, OldKindBecomesCompressedAndEmptyLibraryKeepsItsPassword) {
    {
        auto lib = TOvkObject::CreateLibrary(path, "secret", "me");
    }
    const std::string before = describe(path);
    CompactLibraryFile(path, 2);
    EXPECT_EQ(std::filesystem::file_size(path), 140u);
    EXPECT_EQ(describe(path), before);

    const int32_t at = test::appendOldRecord(path, "old article");
    {
        auto lib = TOvkObject::OpenLibrary(path, true);
        lib->LoadTitleTree();
        lib->Tree.insert(nullptr, -1, "old", uint32_t(at));
        save(*lib);
    }
    auto lib = TOvkObject::OpenLibrary(path, false);
    lib->LoadTitleTree();
    EXPECT_EQ(articleOf(*lib, lib->Tree.nodeAt(0)), "old article");
    EXPECT_EQ(lib->Current.RecordKind, KindPlainOld);
    lib.reset();
    CompactLibraryFile(path, 2);
    lib = TOvkObject::OpenLibrary(path, false);
    lib->LoadTitleTree();
    EXPECT_EQ(articleOf(*lib, lib->Tree.nodeAt(0)), "old article");
    EXPECT_EQ(lib->Current.RecordKind, KindPlain);
    EXPECT_EQ(fieldText(lib->Header.Password), "secret");
}

TEST_F(CompactionTest, FailureLeavesTheOldLibraryInPlace) {
    {
        auto lib = TOvkObject::CreateLibrary(path, "", "");
        addTitle(*lib, nullptr, "A", std::string(3000, 'a'));
        addTitle(*lib, nullptr, "B", "b");
        save(*lib);
    }
    std::string bytes = fileBytes(path);
    bytes[140 + kRecordSize + 12] ^= 0x33;  // damage A's article
    test::writeBytes(path, bytes);
    EXPECT_THROW(CompactLibraryFile(path, 2), StoreError);
    EXPECT_EQ(fileBytes(path), bytes);
    EXPECT_TRUE(leftovers().empty());
    EXPECT_THROW(CompactLibraryFile(path, 7), StoreError);  // a bad level creates nothing
    EXPECT_TRUE(leftovers().empty());
    EXPECT_THROW(ReplaceWithCompacted((dir / "tmpmissing").string(), path), StoreError);
    EXPECT_EQ(fileBytes(path), bytes);
}

}  // namespace
}  // namespace ovk

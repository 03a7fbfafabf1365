/*
 * Tests that compacting a library rewrites it smaller, while a reader still sees the same header,
 * bookmarks, titles, articles and attachments. When compaction fails, the old file must stay in
 * place with nothing left beside it. Most tests build a library with the store fixture helpers,
 * take describe() as a before-image, call CompactLibraryFile and compare the two. Others check the
 * file's mode, owner and symbolic links, the removal of copies an interrupted compaction left, and
 * races with writers. The race tests use TOvkObject::OpenStepHook to run code at the moment a file
 * has been opened.
 */
#include "store/compaction.h"

#include "store/ovk_object.h"
#include "store/validation.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace ovk {
namespace {

using test::addTitle;
using test::makeDamagedLibrary;
using test::articleOf;
using test::save;

// Everything a reader sees of a library, as one comparable text.
std::string describe(const std::string& path) {
    auto lib = TOvkObject::OpenLibrary(path, false);
    lib->LoadTitleTree();
    // The header line comes first, so a lost password, author or creation time shows as a
    // difference even in a library with no titles.
    std::string d = "password=" + fieldText(lib->Header.Password) + " author=" +
                    fieldText(lib->Header.Author) + " created=" + std::to_string(lib->Header.CreatedAt) + "\n";
    // Bookmarks are compared as positions in the tree, not as record offsets, because compaction
    // may give a title a new record (the pasted copy below does).
    for (int i = 0; i < kBookmarkSlots; ++i)
        d += std::to_string(lib->Tree.absoluteIndex(lib->BookmarkNodes[size_t(i)])) + " ";
    d += "\n";
    for (TitleNode* n : lib->Tree.preOrder()) {
        // articleOf leaves the node's record loaded in lib->Current, so the copy r must be taken
        // after it.
        std::string article = articleOf(*lib, n);
        const TitleRecord r = lib->Current;
        // StoredAt, and each attachment's SavedAt and Key below, are part of the text, so
        // compaction must carry timestamps and keys over unchanged.
        d += std::to_string(n->depth()) + " " + n->text.str() + " icon=" + std::to_string(n->icon) +
             " author=" + fieldText(r.Author) + " kw=" + fieldText(r.Keywords) + " pw=" +
             fieldText(r.Password) + " stored=" + std::to_string(r.StoredAt) + " text=" + article + "\n";
        // The attachment table is found through the offset in the record just read, and each
        // blob's content is read back, so the contents are compared and not only the list.
        lib->LoadAttachmentList(r.AttachmentTableOffset);
        for (const AttachmentItem& it : lib->Attachments.items())
            d += "  " + it.Name + " " + it.SizeText + " " + std::to_string(it.SavedAt) + " " +
                 std::to_string(it.Key) + " = " + lib->ReadAttachmentContent(it.BlobOffset, it.Key) + "\n";
    }
    return d;
}

// Each test gets a scratch folder in dir and a library path lib.ovk inside it, which the test
// creates itself.
class CompactionTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test::scratchDir();
        path = (dir / "lib.ovk").string();
    }
    // Files beside a library (the test's own by default) other than the library itself.
    std::vector<std::string> leftovers(std::filesystem::path library = {}) {
        // An empty argument means the test's own library; the link test passes the link's target
        // to check the folder the target lives in.
        if (library.empty()) library = path;
        std::vector<std::string> v;
        // Only plain files count, so the real/ folder and the link.ovk symlink made by the link
        // test are not taken for leftovers.
        for (auto& e : std::filesystem::directory_iterator(library.parent_path()))
            if (e.path() != library && !e.is_directory() && !e.is_symlink())
                v.push_back(e.path().string());
        return v;
    }
    // A saved library with a few titles that were stored several times.
    void makeGrownLibrary(const std::string& at) {
        auto lib = TOvkObject::CreateLibrary(at, "", "");
        for (int i = 0; i < 3; ++i) addTitle(*lib, nullptr, "t" + std::to_string(i), std::string(500, 'a' + i));
        for (TitleNode* n : lib->Tree.preOrder()) {
            // Reading the article first also loads the record into Current; the appended record
            // then carries those fields, as the keywords set in Current show in the next test.
            std::string text = articleOf(*lib, n) + "!";
            // AppendRecord gets the node's current offset and returns a new one, which the node
            // now names; the older record and article stay in the file as space compaction should
            // reclaim.
            n->setRecordOffset(lib->AppendRecord(n->recordOffset()));
            lib->AppendArticleText(text, 0);
        }
        save(*lib);
    }
    std::filesystem::path dir;
    std::string path;
};

TEST_F(CompactionTest, EditedLibraryShrinksAndReadsBackTheSame) {
    {
        // A password, an author and an attachment bring the header and attachment paths into the
        // comparison.
        auto lib = TOvkObject::CreateLibrary(path, "pw", "owner");
        std::string c = std::string(4000, 'x');
        lib->AddAttachment(c, "x.txt", 2);
        TitleNode* a = addTitle(*lib, nullptr, "A", "a", "auth");
        TitleNode* b = addTitle(*lib, a, "B", "b");
        addTitle(*lib, nullptr, "gone", "deleted later");
        // A recycle-bin title inserted with kNeverStored instead of a record offset must come
        // through compaction as it is.
        lib->Tree.insert(nullptr, -1, "bin", kNeverStored, IconRecycleEmpty);
        // Inserted with A's data, so before compaction the copy names the same record as A; the
        // check at the end expects separate records afterwards.
        TitleNode* shared = lib->Tree.insert(b, -1, "pasted copy", a->data, IconText);
        // Bookmarks in slots 2 and 5 point at the copy and at B, so they must follow their titles
        // through the rewrite.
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
    // The second argument is the compression level; the result is the new size, which is compared
    // with the size before.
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
    // An empty library compacts to exactly 140 bytes, the same offset the next test counts its
    // first record from.
    EXPECT_EQ(std::filesystem::file_size(path), 140u);
    EXPECT_EQ(describe(path), before);

    // appendOldRecord returns the offset of a record in the older plain format, which the new
    // title below takes as its record.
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
    // The record is still the old kind before compaction; afterwards it is KindPlain with the same
    // text.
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
    // XOR changes the byte whatever it held, so the damage does not depend on the stored value.
    bytes[140 + kRecordSize + 12] ^= 0x33;  // damage A's article
    test::writeBytes(path, bytes);
    EXPECT_THROW(CompactLibraryFile(path, 2), StoreError);
    // The failed compaction must leave the file byte for byte as it was, with no copy beside it.
    EXPECT_EQ(fileBytes(path), bytes);
    EXPECT_TRUE(leftovers().empty());
    EXPECT_THROW(CompactLibraryFile(path, 7), StoreError);  // a bad level creates nothing
    EXPECT_TRUE(leftovers().empty());
    {
        auto lib = TOvkObject::OpenLibrary(path, true);
        // A copy path that does not exist must also fail without touching the library.
        EXPECT_THROW(ReplaceWithCompacted((dir / "lib.ovk.tmpmissin").string(), *lib), StoreError);
    }
    EXPECT_EQ(fileBytes(path), bytes);
}

TEST_F(CompactionTest, WritesSoundRecordsAndKeepsALibraryWithUnreadableTitles) {
    // With false, the damage is of a kind compaction repairs: the result must validate clean, and
    // A keeps its icon, article and HasText.
    makeDamagedLibrary(path, false);
    CompactLibraryFile(path, 2);
    {
        auto lib = TOvkObject::OpenLibrary(path, false);
        EXPECT_TRUE(ValidateLibrary(*lib).empty());
        ASSERT_EQ(lib->Tree.size(), 2);
        TitleNode* a = lib->Tree.nodeAt(0);
        EXPECT_EQ(a->icon, IconText);
        EXPECT_EQ(articleOf(*lib, a), "a");
        EXPECT_EQ(lib->Current.HasText, 1u);
    }

    // With true, some titles cannot be read, so compaction refuses; its error detail must name
    // exactly the unreadable titles B, D and E, in quotes, and none of the sound ones.
    makeDamagedLibrary(path, true);
    const std::string bytes = fileBytes(path);
    try {
        CompactLibraryFile(path, 2);
        ADD_FAILURE() << "a library with unreadable titles was replaced";
    } catch (const StoreError& e) {
        for (const char* named : {"\"B\"", "\"D\"", "\"E\""})
            EXPECT_NE(e.detail().find(named), std::string::npos) << named << " in " << e.detail();
        for (const char* sound : {"\"A\"", "\"C\"", "\"F\""})
            EXPECT_EQ(e.detail().find(sound), std::string::npos) << sound << " in " << e.detail();
    }
    EXPECT_EQ(fileBytes(path), bytes);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(CompactionTest, KeepsModeAndOwnerAndALinkKeepsPointingToTheLibrary) {
    namespace fs = std::filesystem;
    makeGrownLibrary(path);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // Changing the owner needs root, so the owner is checked only then; the mode is checked on
    // every run.
    const bool superUser = ::geteuid() == 0;
    if (superUser) ASSERT_EQ(::chown(path.c_str(), 1234, 2345), 0);
    const std::string before = describe(path);
    CompactLibraryFile(path, 2);
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The compacted file must keep the old file's permission bits, 0640, and not take those a
    // newly created file would get.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (superUser) {
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 2345u);
    }
    EXPECT_EQ(describe(path), before);

    // Compacted through a symbolic link (relative, into another folder): the file it
    // points to is replaced, the link stays a link.
    fs::create_directory(dir / "real");
    const fs::path target = dir / "real" / "books.ovk";
    makeGrownLibrary(target.string());
    const fs::path link = dir / "link.ovk";
    // A relative link resolves from the link's folder, so the copy must be made beside the target;
    // the leftovers checks on both folders confirm that neither folder holds a stray copy.
    fs::create_symlink("real/books.ovk", link);
    const auto grown = fs::file_size(target);
    const std::string linked = describe(link.string());
    CompactLibraryFile(link.string(), 2);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "real/books.ovk");
    EXPECT_LT(fs::file_size(target), grown);
    EXPECT_EQ(describe(link.string()), linked);
    EXPECT_EQ(leftovers(target), std::vector<std::string>{});
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(CompactionTest, CopiesAnInterruptedCompactionLeftAreRemovedByTheNext) {
    makeGrownLibrary(path);
    auto beside = [&](const std::string& name) { return (dir / name).string(); };
    // What a compaction killed midway leaves: a copy begun, or only its empty name.
    TOvkObject::CreateLibrary(beside("lib.ovk.tmpAb3dE9"), "", "");
    test::writeBytes(beside("lib.ovk.tmp000000"), "");
    // Not ours: other names, another library's copy, a file that is no library, a copy
    // a running compaction still holds.
    test::writeBytes(beside("lib.ovk.tmpnotours"), "");
    test::writeBytes(beside("other.ovk.tmpAAAAAA"), "");
    test::writeBytes(beside("lib.ovk.tmpZZZZZZ"), std::string(200, 'x'));
    // held stays open until the test ends, standing for a copy that another compaction is still
    // writing.
    auto held = TOvkObject::CreateLibrary(beside("lib.ovk.tmpHELD00"), "", "");
    // Only the two copies that carry this library's name with a six-character suffix, are empty or
    // a library, and are not held open must go; the sorted list is what must remain.
    CompactLibraryFile(path, 2);
    std::vector<std::string> left = leftovers();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{beside("lib.ovk.tmpHELD00"), beside("lib.ovk.tmpZZZZZZ"),
                                              beside("lib.ovk.tmpnotours"), beside("other.ovk.tmpAAAAAA")}));
}

// A writer opens the library just before a compaction puts its copy in place, and takes
// the lock just after: it must write into the new file, not the orphaned old one.
TEST_F(CompactionTest, WriterThatOpenedTheOldFileWritesIntoTheNewOne) {
    makeGrownLibrary(path);
    bool compacted = false;
    // The hook fires inside OpenLibrary once the file is open and before the lock is taken; the
    // compacted flag limits the swap to one compaction, and keeps the hook from compacting again
    // when it is called anew.
    TOvkObject::OpenStepHook = [&](TOvkObject::OpenStep step) {
        if (step != TOvkObject::OpenStep::FileOpened || compacted) return;
        compacted = true;
        CompactLibraryFile(path, 2);
    };
    auto lib = TOvkObject::OpenLibrary(path, true);
    TOvkObject::OpenStepHook = nullptr;
    ASSERT_TRUE(compacted);
    ASSERT_TRUE(lib->valid());
    // The path must now name the file the writer holds, that is the new one, so the save below
    // reaches what readers open.
    EXPECT_TRUE(lib->PathNamesOpenFile());
    lib->LoadTitleTree();
    addTitle(*lib, nullptr, "written while compacting", "kept");
    save(*lib);
    lib.reset();
    auto reader = TOvkObject::OpenLibrary(path, false);
    reader->LoadTitleTree();
    // Three titles from makeGrownLibrary plus the added one, which comes last.
    ASSERT_EQ(reader->Tree.size(), 4);
    EXPECT_EQ(articleOf(*reader, reader->Tree.nodeAt(3)), "kept");
}

// A compaction whose library was put aside by another program meanwhile (one that does
// not honour the lock) does not put its copy of the old file over the new one.
TEST_F(CompactionTest, CompactionOfAFileNoLongerNamedReplacesNothing) {
    makeGrownLibrary(path);
    auto lib = TOvkObject::OpenLibrary(path, true);
    lib->LoadTitleTree();
    // Writing the copy and replacing the library are called separately, so that another file can
    // be renamed over the path between the two steps.
    const std::string copy = WriteCompactedCopy(*lib, 2);
    const std::string newer = (dir / "newer.ovk").string();
    makeGrownLibrary(newer);
    const std::string newerBytes = fileBytes(newer);
    // rename takes no library lock, standing for a program that ignores it.
    std::filesystem::rename(newer, path);
    try {
        ReplaceWithCompacted(copy, *lib);
        ADD_FAILURE() << "replaced a file it never read";
    } catch (const StoreError& e) {
        // The refusal is reported as busy, the kind of error the looping test below retries.
        EXPECT_TRUE(e.busy()) << e.detail();
    }
    EXPECT_EQ(fileBytes(path), newerBytes);
}

// Writers adding titles while a compactor loops: every add that reports success is in
// the library at the end. Every open pauses a moment before taking the lock, so that
// compactions often come in between.
TEST_F(CompactionTest, NoAddIsLostBesideALoopingCompaction) {
    { TOvkObject::CreateLibrary(path, "", ""); }
    // A 300 µs pause between opening the file and locking it widens the window in which a
    // compaction can replace the file.
    TOvkObject::OpenStepHook = [](TOvkObject::OpenStep step) {
        if (step == TOvkObject::OpenStep::FileOpened)
            std::this_thread::sleep_for(std::chrono::microseconds(300));
    };
    constexpr int kWriters = 3, kAdds = 25;
    std::atomic<int> writing{kWriters};
    std::atomic<bool> failed{false};
    // Only busy errors are retried, after 200 µs; any other error propagates and marks the run
    // failed.
    auto retryWhileBusy = [](const std::function<void()>& attempt) {
        for (;;) {
            try {
                return attempt();
            } catch (const StoreError& e) {
                if (!e.busy()) throw;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < kAdds; ++i) {
                try {
                    retryWhileBusy([&] {
                        auto lib = TOvkObject::OpenLibrary(path, true);
                        // An open that did not succeed is thrown as a locked error for
                        // retryWhileBusy to judge.
                        if (!lib->valid()) throw StoreError::locked(path);
                        lib->LoadTitleTree();
                        addTitle(*lib, nullptr, "w" + std::to_string(w) + "-" + std::to_string(i), "x");
                        save(*lib);
                    });
                } catch (...) {
                    failed = true;
                }
            }
            --writing;
        });
    // The compactor runs at level 1, again and again, until every writer has finished its adds.
    threads.emplace_back([&] {
        while (writing > 0) {
            try {
                retryWhileBusy([&] { CompactLibraryFile(path, 1); });
            } catch (...) {
                failed = true;
            }
        }
    });
    for (std::thread& t : threads) t.join();
    TOvkObject::OpenStepHook = nullptr;
    ASSERT_FALSE(failed);
    auto lib = TOvkObject::OpenLibrary(path, false);
    lib->LoadTitleTree();
    std::set<std::string> titles;
    for (TitleNode* n : lib->Tree.preOrder()) titles.insert(n->text.str());
    // Names are unique per writer and add, so 3 × 25 = 75 distinct names and 75 nodes mean no add
    // was lost or doubled.
    EXPECT_EQ(titles.size(), size_t(kWriters * kAdds));
    EXPECT_EQ(lib->Tree.size(), kWriters * kAdds);
}

}  // namespace
}  // namespace ovk

// A writing process killed at random moments never costs the last saved library.
#include "store/ovk_object.h"

#include "store_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace ovk {
namespace {

std::string articleFor(int n) {
    std::string a;
    for (int i = 0; i <= n % 40; ++i) a += "article " + std::to_string(n) + " line " + std::to_string(i) + "\r\n";
    return a;
}

std::string attachmentFor(int n) { return std::string(size_t(100 + n * 37 % 3000), char('a' + n % 26)); }

// The child: sessions of a few saves each; every session starts by renaming the first
// title (a tree block rewritten in place), then adds titles (some with an attachment)
// and changes a committed title's author (a pending rewrite), saving after each step.
// After each save it writes a byte to `saved`.
[[noreturn]] void writeForever(const std::string& path, int saved) {
    auto save = [saved](TOvkObject& lib) {
        test::save(lib);
        if (::write(saved, "s", 1) != 1) _exit(3);
    };
    for (;;) {
        auto lib = TOvkObject::OpenLibrary(path, true);
        if (!lib->valid()) _exit(2);
        lib->LoadTitleTree();
        if (!lib->Tree.empty()) {
            TitleNode* first = lib->Tree.nodeAt(0);
            std::string t = first->text.str();
            first->text = t.back() == '~' ? t.substr(0, t.size() - 1) : t + "~";
            save(*lib);
            TitleNode* some = lib->Tree.nodeAt(lib->Tree.size() / 2);
            lib->ReadRecord(some->recordOffset());
            setFieldText(lib->Current.Author, "author " + std::to_string(lib->Tree.size()));
            lib->UpdateRecord(some->recordOffset());
        }
        for (int step = 0; step < 4; ++step) {
            const int n = lib->Tree.size();
            if (n % 3 == 0) {
                std::string content = attachmentFor(n);
                lib->AddAttachment(content, "file" + std::to_string(n), 1);
            }
            TitleNode* parent = n > 0 && n % 4 ? lib->Tree.nodeAt(n / 2) : nullptr;
            test::addTitle(*lib, parent, "t" + std::to_string(n), articleFor(n));
            save(*lib);
        }
    }
}

// Opens the library and checks every title; returns the number of titles.
int verify(const std::string& path) {
    auto lib = TOvkObject::OpenLibrary(path, false);
    EXPECT_TRUE(lib->valid());
    lib->LoadTitleTree();
    std::vector<bool> seen(size_t(lib->Tree.size()), false);
    for (TitleNode* node : lib->Tree.preOrder()) {
        std::string t = node->text.str();
        if (!t.empty() && t.back() == '~') t.pop_back();
        EXPECT_EQ(t[0], 't');
        const int n = std::stoi(t.substr(1));
        EXPECT_LT(n, lib->Tree.size());
        seen[size_t(n)] = true;
        lib->ReadRecord(node->recordOffset());
        const int32_t table = lib->Current.AttachmentTableOffset;
        std::string text;
        lib->ReadArticleText(text);
        EXPECT_EQ(text, articleFor(n)) << "title " << n;
        lib->LoadAttachmentList(table);
        EXPECT_EQ(lib->Attachments.size(), n % 3 == 0 ? 1 : 0) << "title " << n;
        if (lib->Attachments.size() == 1) {
            const AttachmentItem& it = lib->Attachments.at(0);
            EXPECT_EQ(lib->ReadAttachmentContent(it.BlobOffset, it.Key), attachmentFor(n));
        }
    }
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i]) << "title " << i << " missing";
    return lib->Tree.size();
}

TEST(Crash, KilledWriterLeavesTheLastSavedLibraryWhole) {
    const std::string path = (test::scratchDir() / "crash.ovk").string();
    TOvkObject::CreateLibrary(path, "pw", "crash");
    std::mt19937 rng(20261215);
    int titles = 0;
    for (int round = 0; round < 25; ++round) {
        int saved[2];
        ASSERT_EQ(::pipe(saved), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(saved[0]);
            writeForever(path, saved[1]);
        }
        ::close(saved[1]);
        // The writer is killed after some saves, at a random point of the work that
        // follows; however long the saves take, each round has saved something.
        for (int n = std::uniform_int_distribution<int>(1, 8)(rng); n > 0; --n) {
            char c;
            ASSERT_EQ(::read(saved[0], &c, 1), 1) << "the writer ended";
        }
        ::usleep(useconds_t(std::uniform_int_distribution<int>(0, 3000)(rng)));
        ::kill(pid, SIGKILL);
        ::close(saved[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
        const int now = verify(path);
        EXPECT_GE(now, titles) << "saved titles were lost in round " << round;
        titles = now;
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(titles, 0);
    auto lib = TOvkObject::OpenLibrary(path, false);
    EXPECT_EQ(fieldText(lib->Header.Password), "pw");
}

}  // namespace
}  // namespace ovk

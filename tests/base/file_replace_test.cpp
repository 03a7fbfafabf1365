// Files written into a folder: whole or not at all, never through a link, never under
// another name than asked, and what killed runs leave is removed by the next.
#include "base/file_replace.h"

#include "tests/scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace ovk {
namespace {

namespace fs = std::filesystem;

// The names in `folder`, sorted.
std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> out;
    // Sorted so that comparisons do not depend on directory iteration order.
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

void writeText(const fs::path& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the file is complete when this
    // returns; binary mode keeps the bytes unchanged.
    std::ofstream(path, std::ios::binary) << text;
}

// What a folder holds at `name` before the write.
enum class Before { Nothing, File, LinkOutside, DanglingLink };

struct Case {
    // Names each instance of the parameterized suite through the generator in
    // INSTANTIATE_TEST_SUITE_P.
    const char* what;
    Before before;
};

class FolderWriteTest : public ::testing::TestWithParam<Case> {
protected:
    // Each parameter gets its own scratch root. Writes aim at "in/name", and links point into
    // "outside". In the dangling case outside/target does not exist, so a write that followed the
    // link would create it.
    void SetUp() override {
        root_ = caseScratch("base/folder_write_");
        fs::create_directories(root_ / "in");
        fs::create_directories(root_ / "outside");
        switch (GetParam().before) {
        case Before::Nothing: break;
        case Before::File: writeText(root_ / "in/name", "old"); break;
        case Before::LinkOutside:
            writeText(root_ / "outside/target", "theirs");
            fs::create_symlink(root_ / "outside/target", root_ / "in/name");
            break;
        case Before::DanglingLink: fs::create_symlink(root_ / "outside/target", root_ / "in/name"); break;
        }
    }
    // The folder outside is as it was: a link never leads the write there.
    void expectOutsideUntouched() {
        // For a live link the target keeps "theirs"; in every other case "outside" must still be
        // empty.
        if (GetParam().before == Before::LinkOutside) {
            EXPECT_EQ(fileBytes(root_ / "outside/target"), "theirs");
        } else {
            EXPECT_TRUE(fs::is_empty(root_ / "outside"));
        }
    }
    fs::path root_;
};

TEST_P(FolderWriteTest, ReplacingPutsAFileOfItsOwnInPlace) {
    // Whatever stood at the name, a regular file with the new bytes must take its place, with no
    // temporary left beside it.
    replaceFileContents((root_ / "in/name").string(), "new");
    EXPECT_FALSE(fs::is_symlink(root_ / "in/name"));
    EXPECT_EQ(fileBytes(root_ / "in/name"), "new");
    EXPECT_EQ(names(root_ / "in"), std::vector<std::string>{"name"});
    expectOutsideUntouched();
}

TEST_P(FolderWriteTest, ANewFileNeverTakesANameInUse) {
    const int dir = ::open((root_ / "in").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    // errno is cleared so that a stale EEXIST cannot satisfy the check; it is read before close,
    // which may change it.
    errno = 0;
    const bool written =
        writeFileAt(dir, "name", [](int fd) { return writeFully(fd, "new"); }, false);
    const int error = errno;
    ::close(dir);
    // With the last argument false, a write succeeds only when nothing is at the name. A dangling
    // link counts as in use, and the link is left as it was.
    EXPECT_EQ(written, GetParam().before == Before::Nothing);
    if (!written) {
        EXPECT_EQ(error, EEXIST);
    }
    EXPECT_EQ(fs::is_symlink(root_ / "in/name"), GetParam().before == Before::LinkOutside ||
                                                     GetParam().before == Before::DanglingLink);
    // For links the content is not read here, since reading would follow the link; the link's
    // target is covered by expectOutsideUntouched.
    if (GetParam().before == Before::File || written) {
        EXPECT_EQ(fileBytes(root_ / "in/name"), written ? "new" : "old");
    }
    EXPECT_EQ(names(root_ / "in"), std::vector<std::string>{"name"});
    expectOutsideUntouched();
}

// A failed write, by the writer's word, by an exception or by the file-size limit that
// stands in for a full disk: what was there stays, nothing else is left.
TEST_P(FolderWriteTest, AFailedWriteLeavesTheFolderAsItWas) {
    const std::string path = (root_ / "in/name").string();
    const auto before = names(root_ / "in");
    // A writer that returns false with errno set makes replaceFile throw std::system_error. An
    // exception from the writer comes out as the same type.
    EXPECT_THROW(replaceFile(path, [](int fd) {
        (void)writeFully(fd, "part");
        errno = ENOSPC;
        return false;
    }), std::system_error);
    EXPECT_THROW(replaceFile(path, [](int fd) -> bool {
        (void)writeFully(fd, "part");
        throw std::runtime_error("the source failed");
    }), std::runtime_error);

    // The lambda returns 0 only for a std::system_error carrying EFBIG, 2 for any other error, and
    // 1 if 100000 bytes were written under the 4096-byte limit.
    EXPECT_EQ(withFileSizeLimit(4096, [&] {
                  try {
                      replaceFileContents(path, std::string(100000, 'x'));
                  } catch (const std::system_error& e) {
                      return e.code().value() == EFBIG ? 0 : 2;
                  }
                  return 1;
              }),
              0);

    // After all three failures the folder holds the same names as before, so no temporary
    // survives.
    EXPECT_EQ(names(root_ / "in"), before);
    if (GetParam().before == Before::File) {
        EXPECT_EQ(fileBytes(path), "old");
    }
    expectOutsideUntouched();
}

INSTANTIATE_TEST_SUITE_P(What, FolderWriteTest,
                         ::testing::Values(Case{"Nothing", Before::Nothing}, Case{"File", Before::File},
                                           Case{"LinkOutside", Before::LinkOutside},
                                           Case{"DanglingLink", Before::DanglingLink}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(FolderFile, NamesWithAFolderPartAreRefused) {
    const fs::path root = freshScratch("base/folder_file_names");
    fs::create_directories(root / "sub");
    const int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    // Each name is empty, a dot entry or contains a slash. Every one must give EINVAL and create
    // nothing in the root or in "sub".
    for (const char* name : {"", ".", "..", "sub/x", "../x", "/tmp/x"}) {
        errno = 0;
        EXPECT_FALSE(writeFileAt(dir, name, [](int fd) { return writeFully(fd, "x"); })) << name;
        EXPECT_EQ(errno, EINVAL) << name;
    }
    ::close(dir);
    EXPECT_EQ(names(root), std::vector<std::string>{"sub"});
    EXPECT_TRUE(fs::is_empty(root / "sub"));
}

// Temporary files and folders of a run that ended without cleaning up go; those of a run
// still going, and names that are not ours, stay.
TEST(StaleTemporaries, OnlyThoseOfEndedRunsAreRemoved) {
    const fs::path root = freshScratch("base/stale_temporaries");
    const int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    // Each child leaves a file and a folder in work behind; the second goes on running
    // until `hold` is closed.
    int hold[2];
    // The staying child blocks reading hold[0] until the parent closes hold[1]. Each child closes
    // its own copy first, so end-of-file arrives when the parent closes its end.
    ASSERT_EQ(::pipe(hold), 0);
    auto leave = [&](bool stayAlive) {
        // The parent waits for one byte, so the child's temporaries exist before the parent goes
        // on.
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            // Both objects are allocated and never deleted, and the child leaves through _exit. No
            // destructor runs, so the temporaries stay behind as a killed run's would.
            auto* file = new FolderFile(dir);
            (void)writeFully(file->fd(), "partial");
            auto* folder = new TemporaryFolder(root.string());
            writeText(fs::path(folder->path()) / "page.htm", "page");
            (void)!::write(ready[1], "r", 1);
            ::close(hold[1]);
            char c;
            if (stayAlive) (void)!::read(hold[0], &c, 1);
            _exit(0);  // killed, as far as its temporaries know
        }
        ::close(ready[1]);
        char c;
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        return child;
    };
    // The first child is reaped before the second starts, so only its process id belongs to an
    // ended run.
    const pid_t ended = leave(false);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const pid_t running = leave(true);
    writeText(root / ".ovkbase-tmp-notours", "kept");
    writeText(root / "mine.txt", "kept");
    // Six names: a file and a folder from each child, plus the two planted names.
    ASSERT_EQ(names(root).size(), 6u);

    removeStaleTemporaries(root.string());
    // Temporaries carry ".ovkbase-tmp-<pid>-" as a prefix. The running child's two entries are
    // replaced by a placeholder because the rest of each name varies.
    const std::string own = ".ovkbase-tmp-" + std::to_string(running) + "-";
    std::vector<std::string> left = names(root);
    for (std::string& name : left)
        if (name.rfind(own, 0) == 0) name = "the running one's";
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".ovkbase-tmp-notours", "mine.txt", "the running one's",
                                              "the running one's"}));

    ::close(hold[1]);  // the second run ends too
    ASSERT_EQ(::waitpid(running, nullptr, 0), running);
    ::close(hold[0]);
    // Once the second child has been reaped, its two temporaries go as well, while both planted
    // names stay.
    removeStaleTemporaries(root.string());
    EXPECT_EQ(names(root), (std::vector<std::string>{".ovkbase-tmp-notours", "mine.txt"}));
    ::close(dir);
}

TEST(TemporaryFolder, IsPrivateAndGoesWithEverythingInIt) {
    const fs::path root = freshScratch("base/temporary_folder");
    std::string path;
    {
        TemporaryFolder folder(root.string());
        path = folder.path();
        ASSERT_FALSE(path.empty());
        // Only the owner may read, write and enter the folder (0700).
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);
        fs::create_directories(fs::path(path) / "sub");
        writeText(fs::path(path) / "sub/file", "x");
    }
    // Leaving the scope removes the folder together with its nested "sub/file".
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::is_empty(root));
}

}  // namespace
}  // namespace ovk

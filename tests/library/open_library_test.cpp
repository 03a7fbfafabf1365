// The open library driven without a window: commit rules, saving, closing with and
// without cutting the file back, passwords, the save command's rule, compaction.
#include "tests/library/buffer_editor.h"
#include "library/open_library.h"
#include "library/tree_operations.h"

#include "frame/catalogue.h"
#include "tests/publish/reader_image.h"
#include "tests/scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace ovk {
namespace {

namespace fs = std::filesystem;
using testing::BufferEditor;

// Answers the prompts from a script and counts them.
class ScriptedPrompts : public LibraryPrompts {
public:
    // Answers handed out in order; nullopt stands for a cancelled prompt.
    std::deque<std::optional<std::string>> passwords;
    SaveAnswer saveAnswer = SaveAnswer::Yes;
    // Counts let the tests prove how many times each prompt ran.
    int passwordPrompts = 0, wrongPasswords = 0, saveQuestions = 0;

    std::optional<std::string> askPassword() override {
        ++passwordPrompts;
        if (passwords.empty())
            ADD_FAILURE() << "unexpected password prompt";
        // An unscripted prompt is flagged as a failure and answered as cancelled, so the queue is
        // never read past its end.
        auto p = passwords.empty() ? std::nullopt : passwords.front();
        if (!passwords.empty())
            passwords.pop_front();
        return p;
    }
    void wrongPassword() override { ++wrongPasswords; }
    SaveAnswer askSaveChanges() override {
        ++saveQuestions;
        return saveAnswer;
    }
};

// Each case gets its own scratch folder with lib.ovk inside, and model_ works on the buffer editor
// and the scripted prompts.
class OpenLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = caseScratch("open_library_");
        path_ = (dir_ / "lib.ovk").string();
    }
    void TearDown() override {
        // Closes the model first so it lets go of the file, then restores owner rights on the
        // folder before removing it.
        model_.close();
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }

    // A new title at the top of the tree, selected, with `text` typed into it.
    TitleNode* addTitle(const std::string& title, const std::string& text,
                        int32_t kind = KindPlain) {
        // Leaving with no target commits whatever title is current before the new node is inserted
        // at the top and shown.
        EXPECT_TRUE(model_.leaveTitle(nullptr));
        TitleNode* node = model_.tree()->insert(nullptr, 0, title);
        model_.showTitle(node);
        model_.setRecordKind(kind);
        // Marks the tree as changed, since it gained a node.
        model_.library()->SetStructureDirty(true);
        editor_.type(text);
        return node;
    }
    // Selects `node` the way the tree does: leave, then show when allowed.
    bool select(TitleNode* node) {
        // leaveTitle commits the current title and may refuse the target, as a password prompt
        // can; showTitle runs only when it agrees.
        if (!model_.leaveTitle(node))
            return false;
        model_.showTitle(node);
        return true;
    }
    // A saved library with titles "A" (plain) and "B" (RTF), then reopened.
    void makeTwoTitleLibrary(const std::string& titlePasswordOfA = "") {
        // The empty second argument gives the library no password; "me" becomes its author, as the
        // first test checks.
        model_.create(path_, "", "me");
        TitleNode* a = addTitle("A", "alpha");
        // Set while A is still shown, so the password is committed with A when adding B leaves it.
        model_.titleFields.password = titlePasswordOfA;
        addTitle("B", "{\\rtf1 beta}", KindRtf);
        (void)a;
        model_.save();
        model_.close();
        // Reopening drops the in-memory state, so tests see only what the file holds.
        ASSERT_EQ(model_.open(path_, true), OpenResult::Opened);
    }
    TitleNode* titleNamed(const std::string& name) {
        // Returns the first node in pre-order with that caption; a miss is recorded as a failure
        // and yields null.
        for (TitleNode* n : model_.tree()->preOrder())
            if (n->text == name)
                return n;
        ADD_FAILURE() << "no title " << name;
        return nullptr;
    }

    fs::path dir_;
    std::string path_;
    BufferEditor editor_;
    ScriptedPrompts prompts_;
    // Declared after editor_ and prompts_, so both are built before the model that takes
    // references to them.
    OpenLibrary model_{editor_, prompts_};
};

// Kinds and texts survive a save and reopen, and B's RTF text sets the editor's rtf flag.
TEST_F(OpenLibraryTest, SavedTitlesReadBackWithTheirKindsAndTexts) {
    makeTwoTitleLibrary();
    ASSERT_EQ(model_.tree()->size(), 2);
    ASSERT_TRUE(select(titleNamed("A")));
    EXPECT_EQ(editor_.text, "alpha");
    EXPECT_FALSE(editor_.rtf);
    EXPECT_EQ(model_.library()->Current.RecordKind, KindPlain);
    ASSERT_TRUE(select(titleNamed("B")));
    EXPECT_EQ(editor_.text, "{\\rtf1 beta}");
    EXPECT_TRUE(editor_.rtf);
    EXPECT_EQ(model_.library()->Current.RecordKind, KindRtf);
    EXPECT_EQ(model_.libraryFields.author, "me");
}

// Moving between titles without typing writes nothing, so the file size and the save command stay
// as they were.
TEST_F(OpenLibraryTest, UntouchedTitlesAreNotWritten) {
    makeTwoTitleLibrary();
    const auto size = fs::file_size(path_);
    ASSERT_TRUE(select(titleNamed("A")));
    ASSERT_TRUE(select(titleNamed("B")));
    ASSERT_TRUE(select(titleNamed("A")));
    EXPECT_EQ(fs::file_size(path_), size);
    EXPECT_FALSE(model_.canSave());
}

// Leaving an edited title appends its record at once, and committing C grows the file further.
// Answering No to the save question then cuts the file back to exactly its bytes from before the
// session.
TEST_F(OpenLibraryTest, AnsweringNoCutsTheFileBackByteForByte) {
    makeTwoTitleLibrary();
    const std::string before = fileBytes(path_);
    ASSERT_TRUE(select(titleNamed("A")));
    editor_.type("changed");
    ASSERT_TRUE(select(titleNamed("B")));  // appends a record for A
    addTitle("C", "new");
    model_.commitCurrentTitle();
    ASSERT_GT(fs::file_size(path_), before.size());
    prompts_.saveAnswer = LibraryPrompts::SaveAnswer::No;
    ASSERT_TRUE(model_.querySave());
    model_.close();
    EXPECT_EQ(fileBytes(path_), before);
}

TEST_F(OpenLibraryTest, CancelKeepsTheLibraryOpenAndChanged) {
    makeTwoTitleLibrary();
    ASSERT_TRUE(select(titleNamed("A")));
    editor_.type("changed");
    prompts_.saveAnswer = LibraryPrompts::SaveAnswer::Cancel;
    // Cancel at the save question makes switchTo return no result, so the same library stays open
    // with the edit still pending.
    EXPECT_FALSE(model_.switchTo(path_).has_value());
    EXPECT_TRUE(model_.isOpen());
    EXPECT_TRUE(editor_.modified());
}

// With the save query off, no question is asked. The record appended for A stays in the file, but
// the saved tree still points at the old one, so A reads alpha again after the reopen.
TEST_F(OpenLibraryTest, WithoutSaveQueryNothingIsAskedAndTheLastSaveStays) {
    makeTwoTitleLibrary();
    model_.settings.saveDbQuery = false;
    ASSERT_TRUE(select(titleNamed("A")));
    editor_.type("changed");
    ASSERT_TRUE(select(titleNamed("B")));
    const auto grown = fs::file_size(path_);
    ASSERT_TRUE(model_.querySave());
    EXPECT_EQ(prompts_.saveQuestions, 0);
    model_.close();
    EXPECT_EQ(fs::file_size(path_), grown);  // appended bytes stay, unreferenced
    ASSERT_EQ(model_.open(path_, true), OpenResult::Opened);
    ASSERT_TRUE(select(titleNamed("A")));
    EXPECT_EQ(editor_.text, "alpha");
}

// StoredAt is stamped only when text is committed. An author change alone must leave it equal,
// while the 20 ms pause lets a new stamp compare greater.
TEST_F(OpenLibraryTest, StoredAtChangesOnlyWithTheText) {
    makeTwoTitleLibrary();
    ASSERT_TRUE(select(titleNamed("A")));
    const double first = model_.library()->Current.StoredAt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    model_.titleFields.author = "someone";
    model_.titlePropertiesEdited();
    ASSERT_TRUE(select(titleNamed("B")));
    ASSERT_TRUE(select(titleNamed("A")));
    EXPECT_EQ(model_.titleFields.author, "someone");
    EXPECT_EQ(model_.library()->Current.StoredAt, first);

    editor_.type("alpha 2");
    ASSERT_TRUE(select(titleNamed("B")));
    ASSERT_TRUE(select(titleNamed("A")));
    EXPECT_GT(model_.library()->Current.StoredAt, first);
    EXPECT_EQ(editor_.text, "alpha 2");
}

TEST_F(OpenLibraryTest, PropertyChangeOfACommittedTitleWaitsForTheSave) {
    makeTwoTitleLibrary();
    // B's record lies behind A's, inside the committed part (A's, at offset 140, is
    // always written in place).
    const std::string before = fileBytes(path_);
    ASSERT_TRUE(select(titleNamed("B")));
    // The keyword edit of B is not written on leaving; it lands only at save and survives the
    // reopen.
    model_.titleFields.keywords = "k1&k2";
    model_.titlePropertiesEdited();
    ASSERT_TRUE(select(titleNamed("A")));
    EXPECT_EQ(fileBytes(path_), before);  // a pending rewrite only
    model_.save();
    model_.close();
    ASSERT_EQ(model_.open(path_, true), OpenResult::Opened);
    ASSERT_TRUE(select(titleNamed("B")));
    EXPECT_EQ(model_.titleFields.keywords, "k1&k2");
}

// The unlock mark after a commit, for a title with a password.
TEST_F(OpenLibraryTest, UnlockedMarkFollowsTheCommitRules) {
    model_.create(path_, "", "");
    // Stored for the first time without typing: locked again.
    TitleNode* plain = model_.tree()->insert(nullptr, 0, "P");
    model_.library()->SetStructureDirty(true);
    model_.showTitle(plain);
    model_.titleFields.password = "pw";
    model_.commitCurrentTitle();
    EXPECT_FALSE(plain->unlocked());

    // Stored because its text was edited: keeps the mark.
    TitleNode* typed = addTitle("T", "text");
    model_.titleFields.password = "pw";
    model_.commitCurrentTitle();
    EXPECT_TRUE(typed->unlocked());

    // Its properties edited: must be unlocked again.
    model_.showTitle(typed);
    model_.titlePropertiesEdited();
    EXPECT_FALSE(typed->unlocked());
}

// Prompt count trace: the cancelled leave is prompt 1. SECRET and wrong are prompts 2 and 3, each
// with a message. The cancelled expand is 4, and secret is 5. Going back to A asks nothing, and a
// reopen asks once more, making 6.
TEST_F(OpenLibraryTest, TitlePasswordPrompts) {
    makeTwoTitleLibrary("secret");
    TitleNode* a = titleNamed("A");
    TitleNode* b = titleNamed("B");
    ASSERT_TRUE(select(b));
    EXPECT_TRUE(model_.mayExpand(a));  // nothing to expand: no question
    model_.tree()->insert(a, 0, "child of A");

    prompts_.passwords = {std::nullopt};  // cancelled: refused, no message
    EXPECT_FALSE(model_.leaveTitle(a));
    EXPECT_EQ(prompts_.wrongPasswords, 0);

    prompts_.passwords = {"SECRET", "wrong"};  // case matters
    EXPECT_FALSE(model_.leaveTitle(a));
    EXPECT_FALSE(model_.mayExpand(a));  // expanding asks the same way
    EXPECT_EQ(prompts_.wrongPasswords, 2);
    EXPECT_EQ(prompts_.passwordPrompts, 3);

    prompts_.passwords = {"secret"};
    // Pushed in front so the expand below takes the cancel and the leave gets the right password.
    prompts_.passwords.push_front(std::nullopt);
    EXPECT_FALSE(model_.mayExpand(a));
    EXPECT_TRUE(model_.leaveTitle(a));
    EXPECT_TRUE(a->unlocked());
    model_.showTitle(a);
    EXPECT_EQ(editor_.text, "alpha");

    // Unlocked until the library is closed.
    ASSERT_TRUE(select(b));
    EXPECT_TRUE(select(a));
    EXPECT_EQ(prompts_.passwordPrompts, 5);
    model_.close();
    ASSERT_EQ(model_.open(path_, true), OpenResult::Opened);
    prompts_.passwords = {"secret"};
    EXPECT_TRUE(select(titleNamed("A")));
    EXPECT_EQ(prompts_.passwordPrompts, 6);
}

// Leaving commits B's edit even though A's cancelled password keeps the selection on B. So the
// editor is no longer modified, and the edit reaches the file at save.
TEST_F(OpenLibraryTest, LeavingCommitsEvenWhenTheNextTitleRefuses) {
    makeTwoTitleLibrary("secret");
    ASSERT_TRUE(select(titleNamed("B")));
    editor_.type("{\\rtf1 beta 2}");
    prompts_.passwords = {std::nullopt};
    EXPECT_FALSE(model_.leaveTitle(titleNamed("A")));
    EXPECT_FALSE(editor_.modified());
    model_.save();
    model_.close();
    ASSERT_EQ(model_.open(path_, true), OpenResult::Opened);
    ASSERT_TRUE(select(titleNamed("B")));
    EXPECT_EQ(editor_.text, "{\\rtf1 beta 2}");
}

// One answer to the library password prompt, the result open must give, and how many
// wrong-password messages it must show.
struct LibraryPasswordCase {
    const char* name;
    std::optional<std::string> typed;
    OpenResult expected;
    int wrongMessages;
};

class LibraryPasswordTest : public OpenLibraryTest,
                            public ::testing::WithParamInterface<LibraryPasswordCase> {};

// The library password is case-sensitive: open1 fails with one message, and a cancelled prompt
// fails without any.
TEST_P(LibraryPasswordTest, OpeningAsksForTheLibraryPassword) {
    model_.create(path_, "Open1", "");
    model_.close();
    prompts_.passwords = {GetParam().typed};
    EXPECT_EQ(model_.open(path_, true), GetParam().expected);
    EXPECT_EQ(model_.isOpen(), GetParam().expected == OpenResult::Opened);
    EXPECT_EQ(prompts_.wrongPasswords, GetParam().wrongMessages);
}

// Each instance is named after its row's name field.
INSTANTIATE_TEST_SUITE_P(
    Answers, LibraryPasswordTest,
    ::testing::Values(LibraryPasswordCase{"Accepted", "Open1", OpenResult::Opened, 0},
                      LibraryPasswordCase{"OtherCase", "open1", OpenResult::WrongPassword, 1},
                      LibraryPasswordCase{"Cancelled", std::nullopt,
                                          OpenResult::PasswordCancelled, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing file and a plain text file fail with different results. The second leaves a message in
// lastError, with no library open.
TEST_F(OpenLibraryTest, OpenFailures) {
    EXPECT_EQ(model_.open((dir_ / "missing.ovk").string(), true), OpenResult::Missing);
    std::ofstream((dir_ / "junk.ovk").string()) << "this is not a library at all";
    EXPECT_EQ(model_.open((dir_ / "junk.ovk").string(), true), OpenResult::NotALibrary);
    EXPECT_FALSE(model_.lastError().empty());
    EXPECT_FALSE(model_.isOpen());
}

// An e-book's library opens where libraries open read-only; asked to open one for
// writing, the model refuses before it lets go of the library it has.
TEST_F(OpenLibraryTest, AnEbookOpensOnlyForReading) {
    makeTwoTitleLibrary();
    model_.close();
    const std::string ebook = (dir_ / "book").string();
    // MakeEbook builds an e-book from the reader image and the saved library; opened with false,
    // it is read-only yet shows both titles.
    MakeEbook(test::readerImage(), path_, ebook);
    ASSERT_EQ(model_.open(ebook, false), OpenResult::Opened);
    EXPECT_TRUE(model_.readOnly());
    EXPECT_EQ(model_.tree()->size(), 2);
    model_.close();

    ASSERT_EQ(model_.open(path_, true), OpenResult::Opened);
    // Asked for writing, switchTo refuses with NotALibrary, and the current library stays open at
    // its path.
    EXPECT_EQ(model_.switchTo(ebook, true), OpenResult::NotALibrary);
    EXPECT_EQ(model_.path(), path_);
    EXPECT_EQ(model_.switchTo(ebook, false), OpenResult::Opened);
    EXPECT_EQ(model_.path(), ebook);
}

// With no write right on the file, open still succeeds but read-only; edits, save and answering No
// change no byte. Write permission is given back at the end for the cleanup.
TEST_F(OpenLibraryTest, AFileWithoutWritePermissionOpensReadOnly) {
    makeTwoTitleLibrary();
    model_.close();
    fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read);
    ASSERT_EQ(model_.open(path_, true), OpenResult::Opened);
    EXPECT_TRUE(model_.readOnly());
    const std::string before = fileBytes(path_);
    ASSERT_TRUE(select(titleNamed("A")));
    editor_.type("cannot stay");
    ASSERT_TRUE(select(titleNamed("B")));
    model_.save();
    prompts_.saveAnswer = LibraryPrompts::SaveAnswer::No;
    EXPECT_TRUE(model_.querySave());
    model_.close();
    EXPECT_EQ(fileBytes(path_), before);
    fs::permissions(path_, fs::perms::owner_write, fs::perm_options::add);
}

// A bookmark set in a read-only library, then closing with Yes and automatic compaction
// on: nothing is asked, nothing written, the file keeps its bytes and its mode.
TEST_F(OpenLibraryTest, ReadOnlyLibraryIsNeverWritten) {
    makeTwoTitleLibrary();
    model_.close();
    fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string before = fileBytes(path_);
    model_.settings.autoCompress = true;
    prompts_.saveAnswer = LibraryPrompts::SaveAnswer::Yes;
    // With or without the read-only box, the library opens read-only, because the file itself
    // grants no write right.
    for (bool readOnlyBox : {false, true}) {
        ASSERT_EQ(model_.open(path_, !readOnlyBox), OpenResult::Opened);
        ASSERT_TRUE(model_.readOnly());
        TreeOperations ops(model_);
        // The bookmark is held in memory only. The save command stays off, querySave agrees
        // without asking, and compaction refuses.
        ops.toggleBookmark(3, titleNamed("B"));
        EXPECT_EQ(ops.bookmark(3), titleNamed("B"));  // held in memory
        EXPECT_FALSE(model_.canSave());
        EXPECT_TRUE(model_.querySave());
        EXPECT_EQ(prompts_.saveQuestions, 0);
        EXPECT_FALSE(model_.compact());
        model_.close();
        EXPECT_EQ(fileBytes(path_), before);
        // Masking with perms::all compares only the permission bits, which must be unchanged.
        EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    fs::permissions(path_, fs::perms::owner_write, fs::perm_options::add);
}

// A library this user may not write (another user's file) opens read-only instead of
// being refused. The super-user may write anything, so the open runs as another user
// in a child process; anyone else meets a file whose owner lacks the write right that
// its group has.
TEST_F(OpenLibraryTest, AFileThisUserMayNotWriteOpensReadOnly) {
    makeTwoTitleLibrary();
    model_.close();
    // As root, the file is copied into a fresh folder under /tmp that the user nobody can reach,
    // and the child drops to uid and gid 65534. Otherwise, the file's owner gets no write right
    // while its group keeps one.
    const bool superUser = ::geteuid() == 0;
    fs::path reachable;
    if (superUser) {
        // The child runs as nobody, who must reach the file: the scratch folder may lie
        // below a folder only its owner enters (a checkout in a private temporary folder).
        reachable = fs::path("/tmp") / ("ovk_open_as_nobody_" + std::to_string(::getpid()));
        fs::remove_all(reachable);
        fs::create_directory(reachable);
        fs::copy_file(path_, reachable / "lib.ovk");
        path_ = (reachable / "lib.ovk").string();
    }
    fs::permissions(dir_, fs::perms::all);
    fs::permissions(path_, superUser ? fs::perms::owner_read | fs::perms::owner_write |
                                           fs::perms::group_read | fs::perms::others_read
                                     : fs::perms::owner_read | fs::perms::group_read |
                                           fs::perms::group_write | fs::perms::others_read);
    const std::string before = fileBytes(path_);
    // The open runs in a forked child so the identity change stays out of this process. Exit code
    // 0 means read-only with both titles; 1 means refused; 2 means opened otherwise; 4 means the
    // identity change failed.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (superUser && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            _exit(4);
        BufferEditor editor;
        testing::NoPrompts prompts;
        OpenLibrary model(editor, prompts);
        if (model.open(path_, true) != OpenResult::Opened)
            _exit(1);
        _exit(model.readOnly() && model.tree()->size() == 2 ? 0 : 2);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Back in the parent, the file must still hold its original bytes.
    EXPECT_EQ(fileBytes(path_), before);
    fs::permissions(path_, fs::perms::owner_write, fs::perm_options::add);
    if (superUser) fs::remove_all(reachable);
}

// canSave turns true after typing or after any dirty flag is set. It is also true with every flag
// cleared while the selected title has never been stored, and false again once the library closes.
TEST_F(OpenLibraryTest, SaveCommandRule) {
    makeTwoTitleLibrary();
    EXPECT_FALSE(model_.canSave());
    ASSERT_TRUE(select(titleNamed("A")));
    EXPECT_FALSE(model_.canSave());
    editor_.type("x");
    EXPECT_TRUE(model_.canSave());
    model_.save();
    EXPECT_FALSE(model_.canSave());
    model_.library()->SetLibraryDirty(true);  // e.g. a bookmark
    EXPECT_TRUE(model_.canSave());
    model_.save();
    TitleNode* fresh = model_.tree()->insert(nullptr, 0, "new");
    ASSERT_TRUE(model_.leaveTitle(fresh));
    model_.showTitle(fresh);
    model_.library()->SetStructureDirty(false);
    model_.library()->SetRecordDirty(false);
    model_.library()->SetTreeDirty(false);
    model_.library()->SetLibraryDirty(false);
    EXPECT_TRUE(model_.canSave());  // a selected title never stored
    model_.close();
    EXPECT_FALSE(model_.canSave());
}

// Titles inserted without being shown still get a record at save: none stays neverStored, and each
// recordOffset plus 104 stays within the file size. After the reopen all four can be selected, and
// only the shown one has text.
TEST_F(OpenLibraryTest, TitlesNeverStoredGetARecordBeforeTheTreeIsWritten) {
    model_.create(path_, "", "");
    addTitle("shown", "text");
    // Titles that were added but never shown (as import and capture add them).
    model_.tree()->insert(nullptr, -1, "quiet");
    TitleNode* parent = model_.tree()->insert(nullptr, -1, "parent", kNeverStored, IconFolder);
    model_.tree()->insert(parent, 0, "child");
    model_.save();
    const auto size = fs::file_size(path_);
    for (TitleNode* n : model_.tree()->preOrder()) {
        EXPECT_FALSE(n->neverStored()) << n->text;
        EXPECT_LT(uint64_t(n->recordOffset()) + 104, size + 1) << n->text;
    }
    model_.close();
    ASSERT_EQ(model_.open(path_, true), OpenResult::Opened);
    ASSERT_EQ(model_.tree()->size(), 4);
    for (TitleNode* n : model_.tree()->preOrder()) {
        ASSERT_TRUE(select(n)) << n->text;
        EXPECT_EQ(editor_.text, n->text == "shown" ? "text" : "") << n->text;
    }
}

// A node saved with the full recycle-bin icon is found again on reopening as RecycleBinNode. It is
// renamed to the MsgRecycleBin text, whatever caption it was saved with.
TEST_F(OpenLibraryTest, RecycleBinIsRecognisedAndNamed) {
    model_.create(path_, "", "");
    TitleNode* bin = model_.tree()->insert(nullptr, -1, "whatever", kNeverStored, IconRecycleFull);
    model_.tree()->insert(bin, 0, "gone");
    model_.library()->SetStructureDirty(true);
    model_.save();
    model_.close();
    ASSERT_EQ(model_.open(path_, true), OpenResult::Opened);
    ASSERT_NE(model_.library()->RecycleBinNode, nullptr);
    EXPECT_EQ(model_.library()->RecycleBinNode->text, msg(MsgRecycleBin));
    EXPECT_TRUE(model_.isRecycleBin(model_.library()->RecycleBinNode));
}

// Five edits of A append five records. Compaction rewrites the file smaller and closes the
// library, keeping the latest text of each title.
TEST_F(OpenLibraryTest, CompactionShrinksAndKeepsEveryTitle) {
    makeTwoTitleLibrary();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(select(titleNamed("A")));
        editor_.type("alpha " + std::to_string(i));
        ASSERT_TRUE(select(titleNamed("B")));
    }
    model_.save();
    const auto grown = fs::file_size(path_);
    EXPECT_TRUE(model_.compact());
    EXPECT_FALSE(model_.isOpen());
    EXPECT_LT(fs::file_size(path_), grown);
    ASSERT_EQ(model_.open(path_, true), OpenResult::Opened);
    ASSERT_TRUE(select(titleNamed("A")));
    EXPECT_EQ(editor_.text, "alpha 4");
    ASSERT_TRUE(select(titleNamed("B")));
    EXPECT_EQ(editor_.text, "{\\rtf1 beta}");
}

// With autoCompress on, answering Yes saves the edit, compacts the file and leaves the library
// closed.
TEST_F(OpenLibraryTest, YesWithAutoCompressSavesCompactsAndCloses) {
    makeTwoTitleLibrary();
    model_.settings.autoCompress = true;
    ASSERT_TRUE(select(titleNamed("A")));
    editor_.type("kept");
    ASSERT_TRUE(model_.querySave());
    EXPECT_FALSE(model_.isOpen());
    ASSERT_EQ(model_.open(path_, true), OpenResult::Opened);
    ASSERT_TRUE(select(titleNamed("A")));
    EXPECT_EQ(editor_.text, "kept");
}

}  // namespace
}  // namespace ovk

// The editor's e-book command, driven as a user would.
#include "publish/publish_commands.h"

#include "editor/gbk_text.h"
#include "editor/ovk_form.h"
#include "editor/rich_edit.h"
#include "editor/title_tree_model.h"
#include "frame/catalogue.h"
#include "publish/ebook.h"
#include "store/ovk_object.h"
#include "tests/editor/dialog_answers.h"
#include "tests/editor/main_window_fixture.h"
#include "tests/publish/reader_image.h"

#include <QAction>
#include <QFileDialog>

#include <gtest/gtest.h>

#include <fstream>

namespace ovk {
namespace {

namespace fs = std::filesystem;

// Each test gets a copy of the reader program in dir_ under kReaderProgram. The window finds that
// copy through the locations given to makeForm, and the e-book command is offered only when it is
// there.
class MakeExeTest : public MainWindowTest {
protected:
    MakeExeTest() : MainWindowTest("make_exe/") {}
    void SetUp() override {
        MainWindowTest::SetUp();
        reader_ = (dir_ / kReaderProgram).string();
        // The copy comes before remake, because the window looks for the reader only when it is
        // made.
        fs::copy_file(test::readerImage(), reader_);
        remake();
    }
    // A new window, which looks for the reader program again, on a library with one
    // stored title.
    void remake() {
        makeForm(std::make_unique<TAppIni>(TAppIni::Program::Editor, locations_));
        library_ = (dir_ / "notes.ovk").string();
        // Saving and then showing the open-library state leaves one stored title, nothing unsaved,
        // and the commands enabled as for a library the user just opened.
        form_->library().create(library_, "", "");
        addTitle("first", QStringLiteral("saved text"));
        form_->SaveLibrary();
        form_->ShowOpenLibraryState();
        commands_ = form_->findChild<PublishCommands*>();
        ASSERT_NE(commands_, nullptr);
        // Programs the command would start are only recorded in started_, so a test can check what
        // would have run without running it.
        commands_->startProgram = [this](const QString& program) { started_ << program; };
    }
    QAction* exeAction() const { return form_->action(QStringLiteral("MakeExeAction")); }
    // The file dialog, answered with `path`.
    static DialogAnswers::Answer choose(const std::string& path) {
        // The answer selects path and accepts, just as typing a name and pressing OK would.
        // Failing the qobject_cast means some other window came up in the dialog's place.
        return [path](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dialog, nullptr) << "expected the file dialog";
            dialog->selectFile(QString::fromStdString(path));
            static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, as OK does
        };
    }

    std::string reader_, library_;
    PublishCommands* commands_ = nullptr;
    QStringList started_;
};

TEST_F(MakeExeTest, CommandNeedsTheReaderBesideTheEditorAndAWritableLibrary) {
    EXPECT_EQ(commands_->readerProgram(), QString::fromStdString(reader_));
    EXPECT_TRUE(exeAction()->isEnabled());
    form_->CloseLibrary();
    EXPECT_FALSE(exeAction()->isEnabled());

    // Removing the reader and making a new window shows that the window looks again. With no
    // program found, readerProgram is empty and the command stays disabled even though a library
    // is open.
    fs::remove(reader_);
    remake();
    EXPECT_TRUE(commands_->readerProgram().isEmpty());
    EXPECT_FALSE(exeAction()->isEnabled());
}

TEST_F(MakeExeTest, SavesFirstThenWritesTheLibraryBehindTheReaderAndOffersToRunIt) {
    // The unsaved change is what makes the command ask to save first, and the e-book below must
    // contain it.
    form_->richEdit()->setText(QStringLiteral("changed text"));
    const std::string book = (dir_ / "my book").string();  // any name, no extension
    {
        DialogAnswers answers;
        answers.button(QMessageBox::Ok);  // save first
        answers.push(choose(book));
        answers.button(QMessageBox::Ok);  // run it
        commands_->MakeExeActionExecute();
        // Only the two message boxes add to texts; the file dialog does not.
        ASSERT_EQ(answers.texts.size(), 2);
        EXPECT_EQ(answers.texts[0], msgText(MsgSaveBeforeMakeExe));
        EXPECT_EQ(answers.texts[1], msgText(MsgExeDone));
    }
    EXPECT_EQ(started_, QStringList{QString::fromStdString(book)});
    EXPECT_FALSE(form_->library().canSave());
    const std::string program = fileBytes(reader_), lib = fileBytes(library_);
    // The e-book is the reader's bytes followed by the library's bytes. The library is read after
    // the command saved it, so it holds the changed text.
    EXPECT_EQ(fileBytes(book), program + lib);
    EXPECT_NE(fs::status(book).permissions() & fs::perms::owner_exec, fs::perms::none);
    // Opening the e-book through OpenLibraryOrEbook finds the library behind the program, and its
    // one title carries the saved change.
    auto opened = OpenLibraryOrEbook(book);
    opened->LoadTitleTree();
    ASSERT_EQ(opened->Tree.size(), 1);
    opened->ReadRecord(opened->Tree.nodeAt(0)->recordOffset());
    std::string article;
    opened->ReadArticleText(article);
    EXPECT_NE(article.find("changed text"), std::string::npos);
}

TEST_F(MakeExeTest, CancelsAndFailuresLeaveNoFile) {
    form_->richEdit()->setText(QStringLiteral("changed text"));
    const std::string book = (dir_ / "book").string();
    {
        DialogAnswers answers;
        answers.button(QMessageBox::Cancel);  // no saving, no e-book
        commands_->MakeExeActionExecute();
    }
    // Cancelling the save question ends the command, with the change still unsaved and no file
    // dialog shown.
    EXPECT_TRUE(form_->library().canSave());
    // With the library saved, the next run asks no save question, so its only message is the
    // error.
    form_->SaveLibrary();

    // A reader program that is no program: the error, and nothing written.
    std::ofstream(reader_, std::ios::trunc) << "#!/bin/sh\n";
    {
        DialogAnswers answers;
        answers.push(choose(book));
        answers.button(QMessageBox::Ok);
        commands_->MakeExeActionExecute();
        ASSERT_EQ(answers.texts.size(), 1);
        // The message only has to start with the error text, so whatever detail follows it may
        // vary.
        EXPECT_TRUE(answers.texts[0].startsWith(msgText(MsgExeError))) << answers.texts[0].toStdString();
    }
    // A failed build leaves no partial e-book behind, and nothing is offered to run.
    EXPECT_FALSE(fs::exists(book));
    EXPECT_TRUE(started_.isEmpty());
}

}  // namespace
}  // namespace ovk

// The EPUB and web book dialogs driven as a user would.
#include "publish/make_book_form.h"

#include "base/codec.h"
#include "editor/gbk_text.h"
#include "editor/ovk_form.h"
#include "editor/tree_commands.h"
#include "frame/catalogue.h"
#include "tests/editor/main_window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace ovk {
namespace {

namespace fs = std::filesystem;

// Fixture for the EPUB and web book dialogs. Each test starts from a new library file notes.ovk in
// the case folder. It holds two titles and is saved before the test body runs: first_, whose text
// mixes Chinese and Latin, and empty_, which has no text.
class MakeBookFormTest : public MainWindowTest {
protected:
    MakeBookFormTest() : MainWindowTest("make_book_form/") {}
    void SetUp() override {
        MainWindowTest::SetUp();
        form_->library().create((dir_ / "notes.ovk").string(), "", "");
        // The title name is passed as GBK bytes while the text is a QString; the dialog later
        // shows the name back as "第一篇", as the test below checks.
        first_ = addTitle(utf8ToGbk("第一篇"), QStringLiteral("中文正文 one"));
        // empty_ is the branch with nothing in it, used to show that publishing it makes no file.
        empty_ = addTitle(utf8ToGbk("空"), QString());
        form_->SaveLibrary();
    }

    TitleNode* first_ = nullptr;
    TitleNode* empty_ = nullptr;
};

// Both commands must appear in the File menu and in the tree's export menu, and their enabled
// state follows the library.
TEST_F(MakeBookFormTest, CommandsSitInTheFileAndExportMenusAndFollowTheLibrary) {
    QAction* epub = form_->action(QStringLiteral("MakeEpubAction"));
    QAction* web = form_->action(QStringLiteral("MakeWebBookAction"));
    ASSERT_TRUE(epub && web);
    for (QAction* a : {epub, web}) {
        EXPECT_TRUE(form_->findChild<QMenu*>(QStringLiteral("FileMenuItem"))->actions().contains(a));
        EXPECT_TRUE(form_->treeCommands()->exportMenu()->actions().contains(a));
    }
    form_->ShowOpenLibraryState();
    EXPECT_TRUE(epub->isEnabled() && web->isEnabled());
    form_->CloseLibrary();
    // The check uses ||, so the test fails if either command is still enabled once the library is
    // closed.
    EXPECT_FALSE(epub->isEnabled() || web->isEnabled());
}

// Given a suggested title, the dialog starts with branch scope and that title's name; choosing
// WholeButton switches the title to the library's file name without its extension.
TEST_F(MakeBookFormTest, ScopeChoosesTheSuggestedTitleAndTheFileIsCompleted) {
    TMakeBookForm dialog(*form_, BookFormat::Epub, first_);
    EXPECT_TRUE(dialog.branchButton()->isChecked());
    EXPECT_EQ(dialog.titleEdit()->text(), QStringLiteral("第一篇"));
    dialog.findChild<QRadioButton*>(QStringLiteral("WholeButton"))->setChecked(true);
    EXPECT_EQ(dialog.titleEdit()->text(), QStringLiteral("notes"));
    const struct {
        const char* typed;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"/x/book", "/x/book.epub"},
        {"/x/book.EPUB", "/x/book.EPUB"},
        {"/x/book.html", "/x/book.html.epub"},
    };
    // completedFileName appends ".epub" unless the name already ends in it, in any letter case,
    // and leaves an empty name empty. Traced: "/x/book.html" keeps its own extension and becomes
    // "/x/book.html.epub".
    for (const auto& c : cases) {
        dialog.fileEdit()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(dialog.completedFileName().toStdString(), c.expected) << c.typed;
    }
    // With no suggested title, branch scope cannot be chosen. For a web book ".htm" counts as
    // complete, so "/x/page.htm" comes back unchanged.
    TMakeBookForm none(*form_, BookFormat::WebBook, nullptr);
    EXPECT_FALSE(none.branchButton()->isEnabled());
    none.fileEdit()->setText(QStringLiteral("/x/page.htm"));
    EXPECT_EQ(none.completedFileName(), QStringLiteral("/x/page.htm"));
}

TEST_F(MakeBookFormTest, OkMakesEachFormatAndReportsWhatGoesWrong) {
    for (BookFormat format : {BookFormat::Epub, BookFormat::WebBook}) {
        TMakeBookForm dialog(*form_, format, nullptr);
        dialog.openCheck()->setChecked(false);
        // Choosing language index 2 is what makes the web book carry lang="en", checked at the end
        // of the loop.
        dialog.languageBox()->setCurrentIndex(2);
        dialog.fileEdit()->setText(QStringLiteral("  "));
        // Each click that is expected to warn is preceded by answerNextMessage, and said_ is then
        // compared with the expected message text.
        answerNextMessage();
        dialog.OkButtonClick();
        EXPECT_EQ(said_, msgText(MsgEmptyFileName));

        const QString missing = QString::fromStdString((dir_ / "missing" / "book").string());
        dialog.fileEdit()->setText(missing);
        answerNextMessage();
        dialog.OkButtonClick();
        // The failure message is MsgCreateFailed with %s filled from the file edit's text as
        // typed, which has no extension yet.
        EXPECT_TRUE(said_.startsWith(msgText(MsgCreateFailed).replace(QStringLiteral("%s"), dialog.fileEdit()->text())))
            << said_.toStdString();
        EXPECT_NE(dialog.result(), QDialog::Accepted);

        const fs::path out = dir_ / "book";
        dialog.fileEdit()->setText(QString::fromStdString(out.string()));
        dialog.OkButtonClick();
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.lastReport().toStdString();
        // The file made is the typed name plus the format's extension, the same completion that
        // completedFileName applies.
        const fs::path made = out.string() + (format == BookFormat::Epub ? ".epub" : ".html");
        const std::string bytes = fileBytes(made);
        // An EPUB's mimetype entry is stored uncompressed, so the media type string can be found
        // in the raw bytes. The web book is searched for the title's body text instead.
        EXPECT_NE(bytes.find(format == BookFormat::Epub ? "application/epub+zip" : "中文正文 one"), std::string::npos);
        if (format == BookFormat::WebBook) EXPECT_NE(bytes.find("<html lang=\"en\">"), std::string::npos);
    }
}

// A branch whose only title has no text warns MsgNothingToPublish and leaves no file, even though
// the name is valid.
TEST_F(MakeBookFormTest, AnEmptyBranchSaysThereIsNothingToPublish) {
    TMakeBookForm dialog(*form_, BookFormat::Epub, empty_);
    dialog.openCheck()->setChecked(false);
    const fs::path out = dir_ / "empty.epub";
    dialog.fileEdit()->setText(QString::fromStdString(out.string()));
    answerNextMessage();
    dialog.OkButtonClick();
    EXPECT_EQ(said_, msgText(MsgNothingToPublish));
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace ovk

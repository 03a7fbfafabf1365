// The CHM dialog driven as a user would, against the real compiler.
#include "publish/make_chm_form.h"

#include "base/codec.h"
#include "editor/gbk_text.h"
#include "editor/ovk_form.h"
#include "editor/rich_edit.h"
#include "editor/title_tree_model.h"
#include "editor/tree_commands.h"
#include "frame/catalogue.h"
#include "publish/chm_compiler.h"
#include "publish/publish_commands.h"
#include "tests/editor/main_window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <gtest/gtest.h>

namespace ovk {
namespace {

namespace fs = std::filesystem;

// Fixture for the CHM dialog. Each test gets a new, saved notes.ovk holding the titles "first" and
// "second".
class MakeChmFormTest : public MainWindowTest {
protected:
    MakeChmFormTest() : MainWindowTest("make_chm_form/") {}
    void SetUp() override {
        MainWindowTest::SetUp();
        const std::string path = (dir_ / "notes.ovk").string();
        form_->library().create(path, "", "");
        // Each text is a Chinese prefix, converted to GBK and decoded back, followed by the
        // title's own name.
        for (const char* t : {"first", "second"})
            addTitle(t, fromGbk(utf8ToGbk("中文正文 ")) + QLatin1String(t));
        form_->SaveLibrary();
    }

};

// The whole-library command is on only with a library open and a compiler found. The branch
// command sits in the tree's export menu.
TEST_F(MakeChmFormTest, CommandsFollowTheCompilerAndTheirMenus) {
    auto* commands = form_->findChild<PublishCommands*>();
    ASSERT_NE(commands, nullptr);
    QAction* whole = form_->action(QStringLiteral("MakeChmAction"));
    QAction* branch = form_->action(QStringLiteral("MakeSelectCHMAction"));
    ASSERT_TRUE(whole && branch);
    EXPECT_TRUE(form_->treeCommands()->exportMenu()->actions().contains(branch));
    form_->ShowOpenLibraryState();
    // This compares against chmCompiler() instead of expecting true, so the test holds on a
    // machine with no compiler installed.
    EXPECT_EQ(whole->isEnabled(), !commands->chmCompiler().isEmpty());
    form_->CloseLibrary();
    EXPECT_FALSE(whole->isEnabled());
}

// With no branch, the suggested title is the library name without ".ovk" and the file name starts
// empty.
TEST_F(MakeChmFormTest, DialogSuggestsTheLibraryNameAndTogglesItsAdvancedPart) {
    TMakeChmForm dialog(*form_, nullptr, QStringLiteral("/usr/bin/chmcmd"));
    EXPECT_EQ(dialog.titleEdit()->text(), QStringLiteral("notes"));
    EXPECT_TRUE(dialog.fileEdit()->text().isEmpty());
    auto* advance = dialog.findChild<QPushButton*>(QStringLiteral("AdvanceSpeenButton"));
    const QString closed = advance->text();
    // Opening the advanced part puts "<<" in front of the closed label and drops its last two
    // characters. A second click restores the label exactly. For a closed label "More>>" the open
    // label would be "<<More".
    dialog.AdvanceSpeenButtonClick();
    EXPECT_TRUE(dialog.advancedShown());
    EXPECT_EQ(advance->text(), QStringLiteral("<<") + closed.chopped(2));
    dialog.AdvanceSpeenButtonClick();
    EXPECT_FALSE(dialog.advancedShown());
    EXPECT_EQ(advance->text(), closed);
    // DefaultSpeedButtonClick puts the font size slider back to 1 from any value.
    dialog.fontSizeTrackBar()->setValue(5);
    dialog.DefaultSpeedButtonClick();
    EXPECT_EQ(dialog.fontSizeTrackBar()->value(), 1);

    // nodeAt(1) is the second title, so its name is suggested. An empty compiler path is accepted
    // when only the dialog is built.
    TMakeChmForm branch(*form_, form_->library().tree()->nodeAt(1), QString());
    EXPECT_EQ(branch.titleEdit()->text(), QStringLiteral("second"));
}

// Skipped where FindCompiler finds no chmcmd, since this test runs the real compiler.
TEST_F(MakeChmFormTest, EmptyNameWarnsAndOkBuildsAndStoresTheSettings) {
    const auto compiler = chm::FindCompiler("");
    if (!compiler) GTEST_SKIP() << "no chmcmd";
    TMakeChmForm dialog(*form_, nullptr, QString::fromStdString(*compiler));
    dialog.openCheck()->setChecked(false);
    dialog.fullTextCheck()->setChecked(true);
    // A blank name warns with MsgEmptyFileName and leaves the dialog Rejected.
    dialog.fileEdit()->setText(QStringLiteral("   "));
    answerNextMessage();
    dialog.OkSpeedButtonClick();
    EXPECT_EQ(said_, msgText(MsgEmptyFileName));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    // The upper-case ".CHM" extension is kept as it stands. A successful build stores the
    // full-text choice in the form's settings and leaves the tmp folder empty.
    const fs::path out = dir_ / "Book.CHM";
    dialog.fileEdit()->setText(QString::fromStdString(out.string()));
    dialog.OkSpeedButtonClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.lastError().toStdString();
    EXPECT_GT(fs::file_size(out), 0u);
    EXPECT_TRUE(form_->settings().CHMFullText);
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));  // the project folder went
}

TEST_F(MakeChmFormTest, AFailingCompilerIsReportedWithTheFileName) {
    // /bin/false stands in for the compiler and exits non-zero. The message names the output file,
    // and no output file is left behind.
    TMakeChmForm dialog(*form_, nullptr, QStringLiteral("/bin/false"));
    dialog.openCheck()->setChecked(false);
    const QString out = QString::fromStdString((dir_ / "book.chm").string());
    dialog.fileEdit()->setText(out);
    answerNextMessage();
    dialog.OkSpeedButtonClick();
    EXPECT_TRUE(said_.startsWith(msgText(MsgCreateFailed).replace(QStringLiteral("%s"), out)))
        << said_.toStdString();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(fs::exists(out.toStdString()));
}

}  // namespace
}  // namespace ovk

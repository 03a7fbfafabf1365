// The PDF dialog: the article's lines become the file's lines whatever the window's width,
// a branch becomes a book, a bare name goes into the default folder, an empty name and a
// failed write are reported.
#include "publish/make_pdf_form.h"

#include "base/codec.h"
#include "editor/gbk_text.h"
#include "editor/rich_edit.h"
#include "frame/catalogue.h"
#include "tests/editor/main_window_fixture.h"
#include "tests/editor/message_boxes.h"
#include "tests/publish/pdf_peers.h"
#include "tests/scratch.h"
#include "tests/store/store_fixture.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ovk {
namespace {

using ::testing::HasSubstr;

// Fixture: a 1600-pixel-wide editor holding 100 numbered lines and a scratch folder for each case;
// run() drives one TMakePDFForm against them and records what the form leaves behind.
class MakePdfFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder goes to the form as its default folder with a trailing "/", so a bare name
        // such as "report" resolves to dir_/report.pdf.
        dir_ = caseScratch("make_pdf_form_");
        editor_.resize(1600, 600);
        editor_.show();
        QStringList lines;
        // Each line mixes CJK and ASCII text and carries its number twice, so the expected
        // pdftotext output can be rebuilt line by line.
        for (int i = 1; i <= 100; ++i)
            lines << QStringLiteral("第%1行 line %1").arg(i);
        editor_.setText(lines.join(u'\n'));
    }

    // Fills the dialog, presses OK and returns whether the dialog closed.
    bool run(const QString& fileName, const QString& title = {}, TOvkObject* library = nullptr,
             const TitleNode* node = nullptr) {
        // The form is built fresh on each call, so nothing carries over between runs except the
        // editor's text and size.
        TMakePDFForm form(editor_, QString::fromStdString(dir_.string() + "/"), nullptr, library, node);
        // The branch choice needs both a library and a node, while the library choice needs only
        // the library; both are checked on every run.
        EXPECT_EQ(form.BranchRadio->isEnabled(), library && node);
        EXPECT_EQ(form.LibraryRadio->isEnabled(), library != nullptr);
        // With a library, a node selects the branch and no node selects the whole library; without
        // a library no radio is touched and the editor's article is printed.
        if (library) (node ? form.BranchRadio : form.LibraryRadio)->setChecked(true);
        form.PDFSubjectEdit->setText(title);
        form.MyLoveEdit->setText(fileName);
        form.OkSpeedButton->click();
        // The name edit is read back after OK because the form rewrites it, for example " report "
        // becomes the full trimmed path ending in ".pdf".
        typedName_ = form.MyLoveEdit->text();
        // Value and maximum are kept as a pair; a complete write is expected to leave (1000,
        // 1000).
        progress_ = {form.ProgressBar->value(), form.ProgressBar->maximum()};
        // Accepted means the dialog closed: an empty name keeps it open, while a failed write
        // still closes it.
        return form.result() == QDialog::Accepted;
    }

    std::filesystem::path dir_;
    TRichEdit editor_;
    QString typedName_;
    std::pair<int, int> progress_;
};

TEST_F(MakePdfFormTest, TheArticlesLinesBecomeTheFilesLinesWhateverTheWindowsWidth) {
    MessageBoxes boxes;
    // The surrounding spaces are trimmed, ".pdf" is appended and the default folder is prefixed.
    ASSERT_TRUE(run(QStringLiteral(" report "), QStringLiteral("报告")));
    EXPECT_TRUE(boxes.shown.empty());
    const auto pdf = dir_ / "report.pdf";
    EXPECT_EQ(typedName_.toStdString(), pdf.string());
    EXPECT_EQ(progress_, std::make_pair(1000, 1000));
    // qpdf --check exits with 0 only for a structurally valid PDF; its output is discarded, and
    // only the status is compared.
    EXPECT_EQ(runCommand("qpdf --check " + quoted(pdf) + " >/dev/null 2>&1").status, 0);
    std::string expected;
    for (int i = 1; i <= 100; ++i) expected += "第" + std::to_string(i) + "行 line " + std::to_string(i) + "\n";
    expected.insert(expected.find("第56行"), "\n\f");
    const std::string text = runCommand("pdftotext -enc UTF-8 " + quoted(pdf) + " -").out;
    EXPECT_EQ(text, expected + "\n\f");

    // A narrow window wraps the editor's lines on screen, never in the file.
    editor_.resize(120, 600);
    ASSERT_TRUE(run(QStringLiteral("narrow")));
    // After narrowing to 120 pixels, the text must be identical to the wide run's, so on-screen
    // wrapping never adds line breaks to the file.
    EXPECT_EQ(runCommand("pdftotext -enc UTF-8 " + quoted(dir_ / "narrow.pdf") + " -").out, text);
    // pdfinfo is read from the first file: two pages, and the title typed into PDFSubjectEdit
    // stored as the document title.
    const std::string info = runCommand("pdfinfo " + quoted(pdf)).out;
    EXPECT_THAT(info, ::testing::ContainsRegex("Pages: +2\n"));
    EXPECT_THAT(info, HasSubstr("报告\n"));
}

TEST_F(MakePdfFormTest, ABranchBecomesABookAndAPictureThatDoesNotDecodeIsNamed) {
    auto lib = TOvkObject::CreateLibrary((dir_ / "lib.ovk").string(), "", "");
    // Titles and texts are converted with utf8ToGbk before they are stored, because the library
    // keeps them in GBK.
    TitleNode* top = test::addTitle(*lib, nullptr, utf8ToGbk("上"), utf8ToGbk("上面的文章"));
    // The bytes start like a JPEG but cannot be decoded, so publishing reports the picture as
    // damaged instead of failing.
    std::string broken = "\xFF\xD8\xFF not really", name = "broken.jpg";
    lib->AddAttachment(broken, name, 2);
    test::addTitle(*lib, top, utf8ToGbk("下"), utf8ToGbk("下面的文章"));
    test::addTitle(*lib, nullptr, utf8ToGbk("别处"), utf8ToGbk("不在分支里"));

    MessageBoxes boxes;
    // The branch rooted at "上" covers that title and its child; the root-level "别处" lies outside
    // it.
    ASSERT_TRUE(run(QStringLiteral("branch"), {}, lib.get(), top));
    ASSERT_EQ(boxes.shown.size(), 1u);
    // One box appears: MsgPublishedWithOmissions with %s replaced by the output path, followed by
    // one line per omitted picture in the form "title: file: reason".
    EXPECT_EQ(boxes.shown[0].text,
              msgText(MsgPublishedWithOmissions)
                      .replace(QStringLiteral("%s"), QString::fromStdString((dir_ / "branch.pdf").string())) +
                  QStringLiteral("\n下: broken.jpg: damaged JPEG"));
    const std::string text = runCommand("pdftotext -enc UTF-8 " + quoted(dir_ / "branch.pdf") + " -").out;
    EXPECT_THAT(text, HasSubstr("上\n上面的文章\n"));
    EXPECT_THAT(text, HasSubstr("下\n下面的文章\n"));
    EXPECT_THAT(text, ::testing::Not(HasSubstr("别处")));

    // Without a node the library radio is chosen, so the whole library is published, including the
    // title outside the branch.
    ASSERT_TRUE(run(QStringLiteral("whole"), {}, lib.get()));
    EXPECT_THAT(runCommand("pdftotext -enc UTF-8 " + quoted(dir_ / "whole.pdf") + " -").out,
                HasSubstr("别处\n不在分支里\n"));
}

TEST_F(MakePdfFormTest, AnEmptyNameIsReportedAndTheDialogStays) {
    MessageBoxes boxes;
    // A name of spaces only is trimmed to empty, so a warning is shown and the dialog is not
    // accepted.
    EXPECT_FALSE(run(QStringLiteral("   ")));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes.shown[0].caption, msgText(MsgWarning));
    EXPECT_EQ(boxes.shown[0].text, msgText(MsgEmptyFileName));
    // An empty scratch folder shows that nothing was written.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 0);
}

TEST_F(MakePdfFormTest, AFailedWriteIsReportedAndTheDialogCloses) {
    MessageBoxes boxes;
    // The parent folder does not exist and the form does not create it, so the write fails.
    const QString name = QString::fromStdString((dir_ / "missing" / "out.pdf").string());
    // The dialog still closes after the failed write; the failure reaches the user only through
    // the warning.
    EXPECT_TRUE(run(name));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes.shown[0].text, msgText(MsgCreateFailed).replace(QStringLiteral("%s"), name));
    // The missing folder is still absent afterwards, so a failed write leaves nothing behind.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

// Runs against a whole main window from MainWindowTest, created with its own scratch prefix.
class MakePdfCommandTest : public MainWindowTest {
protected:
    MakePdfCommandTest() : MainWindowTest("make_pdf_command_") {}
};

TEST_F(MakePdfCommandTest, TheCommandSitsInTheTreesExportSubmenu) {
    QAction* action = form_->action(QStringLiteral("MakeSelectPDFAction"));
    ASSERT_NE(action, nullptr);
    auto* popup = form_->findChild<QMenu*>(QStringLiteral("TreeViewPopupMenu"));
    auto* exportMenu = form_->findChild<QMenu*>(QStringLiteral("ExportPopMenuItem"));
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(exportMenu, nullptr);
    EXPECT_TRUE(exportMenu->actions().contains(action));
    // The export submenu is reached from the tree's popup through its menuAction, so the command
    // is two levels down.
    EXPECT_TRUE(popup->actions().contains(exportMenu->menuAction()));
    EXPECT_EQ(action->text(), QStringLiteral("当前节点导出为PDF文件"));
}

}  // namespace
}  // namespace ovk

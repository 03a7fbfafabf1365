// The PDF dialog: the editor's lines become the file's lines, a bare name goes into the
// default folder, an empty name and a failed write are reported.
#include "publish/make_pdf_form.h"

#include "editor/gbk_text.h"
#include "editor/rich_edit.h"
#include "frame/catalogue.h"
#include "tests/editor/main_window_fixture.h"
#include "tests/editor/message_boxes.h"
#include "tests/publish/pdf_peers.h"
#include "tests/scratch.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ovk {
namespace {

using ::testing::HasSubstr;

class MakePdfFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = caseScratch("make_pdf_form_");
        editor_.resize(1600, 600);
        editor_.show();  // lines are as the editor wraps them on screen
        QStringList lines;
        for (int i = 1; i <= 100; ++i)
            lines << QStringLiteral("第%1行 line %1").arg(i);
        editor_.setText(lines.join(u'\n'));
    }

    // Fills the dialog, presses OK and returns whether the dialog closed.
    bool run(const QString& fileName, const QString& title = {}) {
        TMakePDFForm form(editor_, QString::fromStdString(dir_.string() + "/"));
        form.PDFSubjectEdit->setText(title);
        form.MyLoveEdit->setText(fileName);
        form.OkSpeedButton->click();
        typedName_ = form.MyLoveEdit->text();
        progress_ = {form.ProgressBar->value(), form.ProgressBar->maximum()};
        return form.result() == QDialog::Accepted;
    }

    std::filesystem::path dir_;
    TRichEdit editor_;
    QString typedName_;
    std::pair<int, int> progress_;
};

TEST_F(MakePdfFormTest, TheEditorsLinesBecomeTheFilesLines) {
    MessageBoxes boxes;
    ASSERT_TRUE(run(QStringLiteral(" report "), QStringLiteral("报告")));
    EXPECT_TRUE(boxes.shown.empty());
    const auto pdf = dir_ / "report.pdf";
    EXPECT_EQ(typedName_.toStdString(), pdf.string());
    EXPECT_EQ(progress_, std::make_pair(2, 2));
    EXPECT_EQ(runCommand("qpdf --check " + quoted(pdf) + " >/dev/null 2>&1").status, 0);
    std::string expected;
    for (int i = 1; i <= 100; ++i) expected += "第" + std::to_string(i) + "行 line " + std::to_string(i) + "\n";
    expected.insert(expected.find("第56行"), "\n");
    std::string text = popplerText(pdf);
    std::erase(text, '\f');
    EXPECT_EQ(text, expected + "\n");
    const std::string info = runCommand("pdfinfo " + quoted(pdf)).out;
    EXPECT_THAT(info, ::testing::ContainsRegex("Pages: +2\n"));
    EXPECT_THAT(info, HasSubstr("报告\n"));
}

TEST_F(MakePdfFormTest, AnEmptyNameIsReportedAndTheDialogStays) {
    MessageBoxes boxes;
    EXPECT_FALSE(run(QStringLiteral("   ")));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes.shown[0].caption, msgText(MsgWarning));
    EXPECT_EQ(boxes.shown[0].text, msgText(MsgEmptyFileName));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 0);
}

TEST_F(MakePdfFormTest, AFailedWriteIsReportedAndTheDialogCloses) {
    MessageBoxes boxes;
    const QString name = QString::fromStdString((dir_ / "missing" / "out.pdf").string());
    EXPECT_TRUE(run(name));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes.shown[0].text, msgText(MsgCreateFailed).replace(QStringLiteral("%s"), name));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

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
    EXPECT_TRUE(popup->actions().contains(exportMenu->menuAction()));
    EXPECT_EQ(action->text(), QStringLiteral("当前节点导出为PDF文件"));
}

}  // namespace
}  // namespace ovk

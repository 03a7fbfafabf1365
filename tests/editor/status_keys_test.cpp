// The fourth panel of the status bar: the Insert key switches the article editor between
// inserting and overwriting, and the panel says which.
#include "editor/ovk_form.h"
#include "editor/rich_edit.h"
#include "editor/status_bar.h"
#include "editor/title_tree_model.h"
#include "tests/scratch.h"

#include <QTest>

#include <gtest/gtest.h>

namespace ovk {
namespace {

TEST(StatusKeys, InsertKeyTogglesOverwriteAndThePanelFollows) {
    const std::filesystem::path dir = frameScratch("status_keys");
    TOvkForm form(std::make_unique<TAppIni>(
        TAppIni::Program::Editor, TAppIniLocations{dir.string() + "/", dir.string() + "/",
                                                   dir.string() + "/"}));
    form.library().create((dir / "lib.ovk").string(), "", "");
    form.selectTitle(form.treeModel()->insertTitle(nullptr, -1, "T", kNeverStored, IconText));
    form.ActionListUpdate();
    TRichEdit* edit = form.richEdit();
    edit->setText(QStringLiteral("abc"));
    edit->moveCaretToLine(0);
    auto panel = [&form] { return form.statusBarPanels()->panelText(3).left(4); };

    form.refreshStatusBar();
    EXPECT_EQ(panel(), QStringLiteral("INS "));
    QTest::keyClick(edit, Qt::Key_Insert);
    EXPECT_EQ(panel(), QStringLiteral("OVR "));
    QTest::keyClicks(edit, QStringLiteral("XY"));  // overwrites "ab"
    EXPECT_EQ(edit->text(), QStringLiteral("XYc"));
    QTest::keyClick(edit, Qt::Key_Insert);
    EXPECT_EQ(panel(), QStringLiteral("INS "));
    QTest::keyClicks(edit, QStringLiteral("Z"));
    EXPECT_EQ(edit->text(), QStringLiteral("XYZc"));
    // With a modifier the key belongs to other commands.
    QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_FALSE(edit->overwriteMode());
}

// Under X11 the panel also names the locked lock keys. The script test lock_keys_xvfb locks
// Num Lock and Caps Lock on its own X server and says what the panel must show.
TEST(StatusKeys, LockKeysUnderX11) {
    const QString expected = qEnvironmentVariable("OVK_EXPECT_PANEL");
    if (expected.isEmpty())
        GTEST_SKIP() << "run by the lock_keys_xvfb script test";
    const std::filesystem::path dir = frameScratch("status_keys_x11");
    TOvkForm form(std::make_unique<TAppIni>(
        TAppIni::Program::Editor, TAppIniLocations{dir.string() + "/", dir.string() + "/",
                                                   dir.string() + "/"}));
    form.refreshStatusBar();
    EXPECT_EQ(form.statusBarPanels()->panelText(3), expected);
}

}  // namespace
}  // namespace ovk

// The status bar's panels: the third shows a command's hint or the caret's place, the
// fourth whether the Insert key has the article editor inserting or overwriting.
#include "editor/gbk_text.h"
#include "editor/ovk_form.h"
#include "editor/rich_edit.h"
#include "editor/status_bar.h"
#include "editor/title_tree_model.h"
#include "frame/catalogue.h"
#include "tests/scratch.h"

#include <QAction>
#include <QApplication>
#include <QStatusTipEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace ovk {
namespace {

// An editor window in the scratch folder `name` with a new library and one title, its
// article "abc" in the editor.
std::unique_ptr<TOvkForm> formWithArticle(const char* name) {
    const std::filesystem::path dir = frameScratch(name);
    auto form = std::make_unique<TOvkForm>(std::make_unique<TAppIni>(
        TAppIni::Program::Editor, TAppIniLocations{dir.string() + "/", dir.string() + "/",
                                                   dir.string() + "/"}));
    form->library().create((dir / "lib.ovk").string(), "", "");
    form->selectTitle(form->treeModel()->insertTitle(nullptr, -1, "T", kNeverStored, IconText));
    form->ActionListUpdate();
    form->richEdit()->setText(QStringLiteral("abc"));
    return form;
}

TEST(StatusKeys, InsertKeyTogglesOverwriteAndThePanelFollows) {
    const std::unique_ptr<TOvkForm> window = formWithArticle("status_keys");
    TOvkForm& form = *window;
    TRichEdit* edit = form.richEdit();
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

// The third panel: a command's hint while the command is chosen and runs, the caret's row
// and column again once it has ended.
TEST(StatusKeys, ACommandsHintGoesWhenTheCommandEnds) {
    const std::unique_ptr<TOvkForm> window = formWithArticle("status_hint");
    TOvkForm& form = *window;
    auto panel = [&form] { return form.statusBarPanels()->panelText(2); };
    const QString place = panel();
    EXPECT_TRUE(place.startsWith(msgText(MsgLine))) << place.toStdString();

    QAction* wrap = form.action(QStringLiteral("WordWrapAction"));
    ASSERT_TRUE(wrap->isEnabled());
    QStatusTipEvent hover(wrap->statusTip());
    QApplication::sendEvent(&form, &hover);
    EXPECT_EQ(panel(), wrap->statusTip());
    wrap->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(panel().startsWith(msgText(MsgLine))) << panel().toStdString();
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

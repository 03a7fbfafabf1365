// Plug-ins as the editor loads them, and postlet, the e-mail plug-in, run from the menu.
#include "capture/capture_commands.h"
#include "editor/ovk_form.h"
#include "editor/rich_edit.h"
#include "editor/title_tree_model.h"
#include "plugins/plugin_host.h"
#include "tests/editor/main_window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrlQuery>

#include <fstream>

#include <gtest/gtest.h>

namespace ovk {
namespace {

namespace fs = std::filesystem;

// Receives the addresses the program hands to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Setting a handler for the mailto scheme makes QDesktopServices hand mailto addresses to this
    // object's open slot, so the test sees them and no mail program starts. The slot is named by a
    // string, so open must stay a slot with this exact name. The destructor removes the handler so
    // that no later test calls into a destroyed object.
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("mailto"), this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("mailto")); }
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

class PlugInHostTest : public MainWindowTest {
protected:
    PlugInHostTest() : MainWindowTest("plugins/") {}

    // The editor started again from a program folder whose plug-ins folder holds `files`.
    void start(const std::vector<fs::path>& files, bool makeFolder = true) {
        // create_directories does nothing when the folder already exists; passing false lets a
        // test cover a missing plug-ins folder, or fill the folder itself beforehand.
        if (makeFolder) fs::create_directories(dir_ / "plug-ins");
        // copy_file with default options fails when the target already exists, so each library may
        // be copied only once per test.
        for (const fs::path& f : files) fs::copy_file(f, dir_ / "plug-ins" / f.filename());
        // Each call builds a new form, so the plug-ins folder is read again as it stands at that
        // moment.
        makeForm(std::make_unique<TAppIni>(TAppIni::Program::Editor, locations_));
    }
    PlugInHost* host() { return form_->findChild<PlugInHost*>(); }
    QMenu* menu() { return form_->findChild<QMenu*>(QStringLiteral("PlugInMenuitem")); }
    // The menu counts as shown only when its menu action is visible and the plug-in tool button
    // exists too.
    bool menuShown() {
        return menu()->menuAction()->isVisible() &&
               form_->findChild<QToolButton*>(QStringLiteral("PlugInToolButton")) != nullptr;
    }
};

TEST_F(PlugInHostTest, NoPlugInsNoMenu) {
    // The first start runs without a plug-ins folder, the second with an empty one; neither may
    // show the menu.
    start({}, false);
    EXPECT_FALSE(menuShown());
    start({});
    EXPECT_FALSE(menuShown());
    EXPECT_EQ(host()->count(), 0);
}

TEST_F(PlugInHostTest, LibrariesThatAreNoPlugInsArePassedOverAndTheFirstRealOneIsIndexZero) {
    // The folder is made here because the start call below passes false, and the broken files must
    // already be in place when the form reads the folder.
    fs::create_directories(dir_ / "plug-ins");
    std::ofstream(dir_ / "plug-ins" / "broken.so") << "not a library";
    // A plug-in cut short, its headers whole: loading it would end the program.
    {
        // The first 3000 bytes of the real plug-in are kept; the ASSERT fails the test if the file
        // is shorter than that.
        std::ifstream whole(POSTLET_PATH, std::ios::binary);
        std::string head(3000, '\0');
        ASSERT_TRUE(whole.read(head.data(), std::streamsize(head.size())));
        std::ofstream(dir_ / "plug-ins" / "a-cut.so", std::ios::binary) << head;
    }
    // One library's InitProc returns null and the other has no InitProc. The ASSERT below checks
    // that only the real plug-in is counted, and that it gets index 0 despite the files rejected
    // alongside it.
    start({fs::path(TEST_PLUGIN_DIR) / "test_plugin_declines.so",
           fs::path(TEST_PLUGIN_DIR) / "test_plugin_no_init.so", POSTLET_PATH},
          false);
    ASSERT_EQ(host()->count(), 1);
    EXPECT_TRUE(menuShown());
    QAction* command = host()->action(0);
    EXPECT_EQ(command->objectName(), QStringLiteral("PlugIn0"));
    EXPECT_TRUE(menu()->actions().contains(command));
    EXPECT_EQ(command->text(), QStringLiteral("内容转发为邮件(&E)"));
    EXPECT_EQ(command->statusTip(), QStringLiteral("将当前的文章内容作为邮件发送"));

    // Relabelling from a language ini swaps both the text and the tips. Switching back to the
    // first ini restores the default labels.
    host()->relabel("ovkeng.ini");
    EXPECT_EQ(command->text(), QStringLiteral("Send content to &Email"));
    EXPECT_EQ(command->toolTip(), QStringLiteral("Send current content as Email"));
    host()->relabel("ovkchs.ini");
    EXPECT_EQ(command->text(), QStringLiteral("内容转发为邮件(&E)"));
}

TEST_F(PlugInHostTest, PostletIsEnabledForExactlyOneSelectedTitle) {
    start({POSTLET_PATH});
    form_->library().create((dir_ / "lib.ovk").string(), "", "");
    QAction* command = host()->action(0);
    auto* tree = form_->findChild<QTreeView*>(QStringLiteral("TreeView"));
    // The enabled state is only recomputed by ActionListUpdate, so it is called after every change
    // before checking.
    form_->ActionListUpdate();
    EXPECT_FALSE(command->isEnabled());
    addTitle("one", QStringLiteral("x"));
    addTitle("two", QStringLiteral("y"));
    form_->ActionListUpdate();
    // Enabled here means the tree holds exactly one selected title after the two additions.
    EXPECT_TRUE(command->isEnabled());
    // Selecting both titles makes the selection two, which must disable the command.
    tree->selectAll();
    form_->ActionListUpdate();
    EXPECT_FALSE(command->isEnabled());
}

TEST_F(PlugInHostTest, PostletPutsTheArticleOnTheClipboardAndMailsTheTitleIntact) {
    start({POSTLET_PATH});
    form_->library().create((dir_ / "lib.ovk").string(), "", "");
    // This title holds &, :, ?, % and spaces, which all have meaning in a URL query, so the mailto
    // subject must encode them.
    addTitle("Q&A: what? 50% off", QStringLiteral("正文 line one\nline two"));

    // A pointer is kept so the lambda reads the flag's value at the moment of each clipboard
    // change.
    const bool* flag = &form_->captureCommands()->IgnoreClipboardChange;
    std::vector<bool> flagAtChange;
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged,
                     [&] { flagAtChange.push_back(*flag); });
    QString said;
    QTimer poll;
    // The command shows a modal message box that runs its own event loop. The timer fires inside
    // that loop, records the text and presses Ok; without it, trigger would never return.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            said = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    poll.start(10);
    // The catcher must exist before trigger so that the mailto address reaches it.
    UrlCatcher mail;
    form_->ActionListUpdate();
    host()->action(0)->trigger();

    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("正文 line one\nline two"));
    ASSERT_FALSE(flagAtChange.empty());
    EXPECT_TRUE(flagAtChange.front());  // the editor's own write is not captured
    EXPECT_FALSE(*flag);                // and the next outside change is
    EXPECT_EQ(said, QStringLiteral("内容已经被放入剪贴板中，请到邮件软件中将内容粘贴出来！"));
    ASSERT_EQ(mail.urls.size(), 1);
    // Each special character is percent-encoded: & to %26, : to %3A, space to %20, ? to %3F, and %
    // to %25.
    EXPECT_EQ(mail.urls[0].toEncoded(), QByteArray("mailto:?subject=Q%26A%3A%20what%3F%2050%25%20off"));
    EXPECT_EQ(QUrlQuery(mail.urls[0]).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("Q&A: what? 50% off"));
}

}  // namespace
}  // namespace ovk

#include "plugin_host_test.moc"

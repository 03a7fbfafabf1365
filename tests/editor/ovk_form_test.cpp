// The main window driven as a user would: opening, editing, saving, closing, the save
// question, read-only libraries, recent files, title passwords, the tray, the status bar
// and the tool bars.
#include "capture/capture_commands.h"
#include "capture/little_box.h"
#include "editor/attachment_pane.h"
#include "editor/html_view.h"
#include "editor/new_wizard_form.h"
#include "editor/ovk_form.h"
#include "editor/rich_edit.h"
#include "editor/status_bar.h"
#include "editor/title_tree_model.h"
#include "frame/catalogue.h"
#include "editor/gbk_text.h"
#include "tests/editor/dialog_answers.h"
#include "tests/scratch.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QElapsedTimer>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>

namespace ovk {
namespace {

namespace fs = std::filesystem;

// Fixture: a scratch folder with config and tmp subfolders, passed to TAppIni as three paths
// ending in "/", and a fresh editor window built on them for each case.
class OvkFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = caseScratch("ovk_form_");
        fs::create_directories(dir_ / "config");
        fs::create_directories(dir_ / "tmp");
        locations_ = {dir_.string() + "/", (dir_ / "config").string() + "/",
                      (dir_ / "tmp").string() + "/"};
        makeForm();
    }
    void TearDown() override {
        // The window is destroyed before the folder it used is removed.
        form_.reset();
        fs::remove_all(dir_);
    }
    void makeForm() {
        // The settings are moved into the window, which owns them from then on.
        auto ini = std::make_unique<TAppIni>(TAppIni::Program::Editor, locations_);
        form_ = std::make_unique<TOvkForm>(std::move(ini));
    }

    QAction* action(const char* name) { return form_->action(QLatin1String(name)); }
    // Walks the whole tree in pre-order and returns the first title with that text; a missing name
    // fails the test and yields nullptr.
    TitleNode* titleNamed(const std::string& name) {
        for (TitleNode* n : form_->library().tree()->preOrder())
            if (n->text == name)
                return n;
        ADD_FAILURE() << "no title " << name;
        return nullptr;
    }
    void select(const std::string& name) { form_->selectTitle(titleNamed(name)); }
    // Makes a saved library of plain titles {name, text, password} and closes it.
    std::string makeLibrary(const std::string& file,
                            std::vector<std::array<std::string, 3>> titles) {
        const std::string path = (dir_ / file).string();
        form_->library().create(path, "", "");
        for (const auto& [name, text, password] : titles) {
            // Inserted at the end of the root level (-1), never stored yet, as a plain text title.
            TitleNode* n =
                form_->treeModel()->insertTitle(nullptr, -1, name, kNeverStored, IconText);
            // Selecting the title first matters: the editor and titleFields refer to the selected
            // title, so text and password land on it.
            form_->selectTitle(n);
            form_->richEdit()->setText(QString::fromStdString(text));
            form_->library().titleFields.password = password;
        }
        // Saved and closed so each test opens the library from disk as a user would.
        form_->SaveLibrary();
        form_->CloseLibrary();
        return path;
    }
    bool saveEnabled() {
        // ActionListUpdate refreshes every action's enabled state, which otherwise happens only
        // when idle.
        form_->ActionListUpdate();
        return action("SaveAction")->isEnabled();
    }

    fs::path dir_;
    TAppIniLocations locations_;
    std::unique_ptr<TOvkForm> form_;
};

TEST_F(OvkFormTest, OpenEditSaveAndReopen) {
    const std::string path = makeLibrary("a.ovk", {{"A", "alpha", ""}, {"B", "beta", ""}});
    // With no library open, the title is the bare application title and Close is disabled.
    EXPECT_EQ(form_->windowTitle(), msgText(MsgAppTitle));
    EXPECT_FALSE(action("CloseAction")->isEnabled());

    ASSERT_TRUE(form_->OpenLibraryFile(QString::fromStdString(path), true));
    // An open library adds " - " and its path to the title.
    EXPECT_EQ(form_->windowTitle(), msgText(MsgAppTitle) + " - " + QString::fromStdString(path));
    EXPECT_TRUE(action("CloseAction")->isEnabled());
    EXPECT_EQ(form_->treeView()->model()->rowCount(), 2);
    select("A");
    EXPECT_EQ(form_->richEdit()->toPlainText(), "alpha");
    // A freshly opened title has nothing to save.
    EXPECT_FALSE(saveEnabled());

    form_->richEdit()->setText("alpha 2");
    EXPECT_TRUE(saveEnabled());
    const auto before = fs::file_size(path);
    select("B");
    EXPECT_GT(fs::file_size(path), before);  // the article is appended at once
    EXPECT_EQ(form_->richEdit()->toPlainText(), "beta");
    EXPECT_TRUE(saveEnabled());  // but the tree block is not written yet
    action("SaveAction")->trigger();
    EXPECT_FALSE(saveEnabled());

    // Close, then reopen, shows the edit was kept on disk.
    form_->CloseMenuItemClick();
    EXPECT_FALSE(form_->library().isOpen());
    EXPECT_EQ(form_->windowTitle(), msgText(MsgAppTitle));
    ASSERT_TRUE(form_->OpenLibraryFile(QString::fromStdString(path), true));
    select("A");
    EXPECT_EQ(form_->richEdit()->toPlainText(), "alpha 2");
}

TEST_F(OvkFormTest, AnsweringNoWhenClosingLeavesTheFileAsSaved) {
    const std::string path = makeLibrary("a.ovk", {{"A", "alpha", ""}, {"B", "beta", ""}});
    // The exact bytes after makeLibrary, compared at the end.
    const std::string saved = fileBytes(path);
    ASSERT_TRUE(form_->OpenLibraryFile(QString::fromStdString(path), true));
    select("A");
    form_->richEdit()->setText("lost");
    select("B");
    // Switching titles has already written the edited article, so the file differs before the
    // question is asked.
    ASSERT_NE(fileBytes(path), saved);
    DialogAnswers answers;
    // DialogAnswers answers the next message box with No; texts collects the text of every box
    // shown.
    answers.button(QMessageBox::No);
    form_->CloseMenuItemClick();
    EXPECT_EQ(answers.texts, QStringList{msgText(MsgSaveChanges)});
    EXPECT_FALSE(form_->library().isOpen());
    // Answering No brings the file back to exactly the saved bytes, dropping the article written
    // on switching.
    EXPECT_EQ(fileBytes(path), saved);
}

TEST_F(OvkFormTest, ReadOnlyLibrary) {
    const std::string path = makeLibrary("ro.ovk", {{"A", "alpha", ""}});
    // Owner-read only, so the library opens read-only; write permission is given back at the end.
    fs::permissions(path, fs::perms::owner_read);
    ASSERT_TRUE(form_->OpenLibraryFile(QString::fromStdString(path), true));
    EXPECT_TRUE(form_->windowTitle().endsWith(msgText(MsgReadOnlySuffix)));
    EXPECT_TRUE(form_->richEdit()->isReadOnly());
    EXPECT_TRUE(action("CloseAction")->isEnabled());  // class 2
    EXPECT_FALSE(action("CompressAction")->isEnabled());  // class 0
    EXPECT_FALSE(saveEnabled());
    // Property fields become read-only too, not just the editor.
    EXPECT_TRUE(form_->findChild<QLineEdit*>("ContextAuthorEdit")->isReadOnly());
    select("A");
    auto* rtf = form_->findChild<QToolButton*>("RtfSpeedBtn");
    rtf->click();  // snaps back, nothing changes
    EXPECT_FALSE(rtf->isChecked());
    EXPECT_TRUE(form_->findChild<QToolButton*>("PlainTxtSpeedBtn")->isChecked());
    EXPECT_FALSE(saveEnabled());
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(OvkFormTest, RecentFilesFollowTheLibrariesOpened) {
    const std::string one = makeLibrary("one.ovk", {{"A", "a", ""}});
    const std::string two = makeLibrary("two.ovk", {{"B", "b", ""}});
    // Each switch puts the library at the front of the recent list, most recent first.
    form_->SwitchToLibrary(QString::fromStdString(one));
    form_->SwitchToLibrary(QString::fromStdString(two));
    EXPECT_EQ(form_->recentFiles().get(0), two);
    EXPECT_EQ(form_->recentFiles().get(1), one);

    // The entry of the library already open does nothing, not even ask.
    select("B");
    form_->richEdit()->setText("changed");
    // Entry 1 is the library already open; the unsaved edit stays as it is and no question is
    // asked.
    form_->ListMenuItemClick(1);
    EXPECT_TRUE(form_->richEdit()->isModified());

    DialogAnswers answers;
    // Switching to another library asks to save the change; Yes is given.
    answers.button(QMessageBox::Yes);
    // Entry 2 is "one", which then moves to the front of the list.
    form_->ListMenuItemClick(2);
    EXPECT_EQ(form_->library().path(), one);
    EXPECT_EQ(form_->recentFiles().get(0), one);
    EXPECT_EQ(form_->recentFiles().get(1), two);
}

TEST_F(OvkFormTest, ProtectedTitleAsksAndKeepsTheSelectionWhenRefused) {
    const std::string path =
        makeLibrary("pw.ovk", {{"A", "alpha", "secret"}, {"B", "beta", ""}});
    ASSERT_TRUE(form_->OpenLibraryFile(QString::fromStdString(path), true));
    select("B");
    {
        // Answers are consumed in order: a wrong password, OK on the wrong-password message, then
        // a cancelled prompt on the second try.
        DialogAnswers answers;
        answers.password(QStringLiteral("wrong"));
        answers.button(QMessageBox::Ok);
        answers.password(std::nullopt);
        select("A");
        select("A");
        // "password" is the text shown by the password prompt in DialogAnswers' record.
        EXPECT_EQ(answers.texts,
                  (QStringList{"password", msgText(MsgWrongPassword), "password"}));
    }
    // Both refusals leave B selected with its text in the editor.
    EXPECT_EQ(form_->library().selected(), titleNamed("B"));
    EXPECT_EQ(form_->richEdit()->toPlainText(), "beta");
    {
        DialogAnswers answers;
        answers.password(QStringLiteral("secret"));
        select("A");
    }
    EXPECT_EQ(form_->richEdit()->toPlainText(), "alpha");
}

TEST_F(OvkFormTest, LibraryPasswordIsAskedWhenOpening) {
    // A library created with the password "key", then closed so opening has to ask for it.
    form_->library().create((dir_ / "locked.ovk").string(), "key", "");
    form_->CloseLibrary();
    const QString path = QString::fromStdString((dir_ / "locked.ovk").string());
    {
        DialogAnswers answers;
        // nullopt cancels the prompt, so opening fails and nothing is left open.
        answers.password(std::nullopt);
        EXPECT_FALSE(form_->OpenLibraryFile(path, true));
        EXPECT_FALSE(form_->library().isOpen());
    }
    DialogAnswers answers;
    answers.password(QStringLiteral("key"));
    EXPECT_TRUE(form_->OpenLibraryFile(path, true));
    EXPECT_TRUE(form_->library().isOpen());
}

TEST_F(OvkFormTest, MissingLibraryIsReportedByName) {
    DialogAnswers answers;
    answers.button(QMessageBox::Ok);
    const QString gone = QString::fromStdString((dir_ / "gone.ovk").string());
    EXPECT_FALSE(form_->OpenLibraryFile(gone, true));
    // The report gives the path, a newline, then the missing-library message.
    EXPECT_EQ(answers.texts, QStringList{gone + u'\n' + msgText(MsgLibraryMissing)});
}

TEST_F(OvkFormTest, PropertiesMarkTheTitleOnlyWhenTheirPageIsActive) {
    const std::string path = makeLibrary("p.ovk", {{"A", "alpha", ""}, {"B", "beta", ""}});
    ASSERT_TRUE(form_->OpenLibraryFile(QString::fromStdString(path), true));
    select("A");
    auto* author = form_->findChild<QLineEdit*>("ContextAuthorEdit");
    // A change made while another page is showing is not the user's, so it does not mark the title
    // modified.
    author->setText("by program");  // another page is active
    EXPECT_FALSE(saveEnabled());
    auto* pages = form_->findChild<QTabWidget*>("RightPageControl");
    // Once the properties page is current, the same kind of change enables Save.
    pages->setCurrentWidget(form_->findChild<QWidget*>("ProTabSheet"));
    author->setText("by user");
    EXPECT_TRUE(saveEnabled());
    select("B");
    select("A");
    // Switching away and back shows the change was kept for title A.
    EXPECT_EQ(author->text(), "by user");
}

TEST_F(OvkFormTest, ClosingHidesOnlyExitEndsAndWritesTheSettings) {
    const std::string path = makeLibrary("t.ovk", {{"A", "alpha", ""}});
    const fs::path ini = dir_ / "config" / "ovk.ini";
    // The tray is reported as present, so closing the window only hides it.
    form_->trayAvailable = [] { return true; };
    form_->SwitchToLibrary(QString::fromStdString(path));
    form_->show();
    // close() returns false because the window hides instead of closing; the settings file is not
    // written.
    EXPECT_FALSE(form_->close());
    EXPECT_TRUE(form_->isHidden());
    EXPECT_FALSE(fs::exists(ini));

    // Cancelling the save question keeps the program running.
    select("A");
    form_->richEdit()->setText("changed");
    {
        DialogAnswers answers;
        answers.button(QMessageBox::Cancel);
        // Exit asks about the unsaved article; Cancel keeps the program, the library and the
        // absence of the ini.
        form_->ExitMenuItemClick();
    }
    EXPECT_FALSE(form_->exitRequested());
    EXPECT_TRUE(form_->library().isOpen());
    EXPECT_FALSE(fs::exists(ini));

    DialogAnswers answers;
    answers.button(QMessageBox::Yes);
    // Yes saves and exits: the library is closed and the ini records the last file and the first
    // recent file.
    form_->ExitMenuItemClick();
    EXPECT_TRUE(form_->exitRequested());
    EXPECT_FALSE(form_->library().isOpen());
    const std::string written = fileBytes(ini);
    EXPECT_NE(written.find("NearFile=" + path), std::string::npos) << written;
    EXPECT_NE(written.find("FileList0=" + path), std::string::npos) << written;
}

TEST_F(OvkFormTest, WithoutANotificationAreaClosingAsksAndExits) {
    const std::string path = makeLibrary("t.ovk", {{"A", "alpha", ""}});
    const fs::path ini = dir_ / "config" / "ovk.ini";
    // No tray is reported, so closing is a real exit and minimising keeps a visible window.
    form_->trayAvailable = [] { return false; };
    form_->SwitchToLibrary(QString::fromStdString(path));
    form_->show();
    form_->showMinimized();  // stays a minimised window: there is nowhere to hide it
    QApplication::processEvents();
    EXPECT_TRUE(form_->isVisible());

    select("A");
    form_->richEdit()->setText("changed");
    {
        DialogAnswers answers;
        answers.button(QMessageBox::Cancel);
        // Closing asks about the unsaved article first; Cancel refuses the close.
        EXPECT_FALSE(form_->close());
        EXPECT_EQ(answers.texts, QStringList{msgText(MsgSaveChanges)});
    }
    EXPECT_TRUE(form_->isVisible());
    EXPECT_FALSE(form_->exitRequested());
    EXPECT_FALSE(fs::exists(ini));

    DialogAnswers answers;
    answers.button(QMessageBox::Yes);
    // Yes saves, closes and writes the settings.
    EXPECT_TRUE(form_->close());
    EXPECT_TRUE(form_->exitRequested());
    EXPECT_FALSE(form_->library().isOpen());
    EXPECT_NE(fileBytes(ini).find("NearFile=" + path), std::string::npos);
}

// The tray icon's menu is the drop box's: opening or hiding the window, the box, the
// clipboard monitor, the options, the about box and exit.
TEST_F(OvkFormTest, TrayMenuAndSecondStartBringTheWindowBack) {
    auto* icon = form_->findChild<QSystemTrayIcon*>(QStringLiteral("NotifyIcon1"));
    ASSERT_NE(icon, nullptr);
    QMenu* tray = icon->contextMenu();
    ASSERT_NE(tray, nullptr);
    // The tray icon reuses the little box's popup menu rather than having one of its own.
    EXPECT_EQ(tray, form_->captureCommands()->littlebox()->PopupMenu1);
    // The menu's actions are added when it is about to show, so the signal is emitted by hand
    // before they are read.
    emit tray->aboutToShow();  // filled as it opens
    QStringList names;
    for (QAction* a : tray->actions())
        if (!a->isSeparator() && a->objectName() != "FullScreen")  // reading mode's own
            names << a->objectName();
    EXPECT_EQ(names, (QStringList{"OpenHideOvkAction", "LittleBoxAction", "clipboardAction",
                                  "OptionAction", "AboutAction", "ExitAction"}));
    EXPECT_EQ(tray->defaultAction(), action("OpenHideOvkAction"));

    form_->trayAvailable = [] { return true; };
    form_->show();
    // The same action toggles between hidden and shown.
    action("OpenHideOvkAction")->trigger();
    EXPECT_TRUE(form_->isHidden());
    action("OpenHideOvkAction")->trigger();
    EXPECT_TRUE(form_->isVisible());
    form_->showMinimized();
    // On a minimised window the action restores it; that arrives later, so the test waits up to
    // two seconds.
    action("OpenHideOvkAction")->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form_->isMinimized(); }, 2000));
    EXPECT_TRUE(form_->isVisible());

    // Hand-overs are taken once the first library has been opened, when the program is idle.
    form_->openFirstLibrary(QString());
    form_->hide();
    // An empty hand-over from a second start brings a hidden window back, shown and not minimised.
    form_->instanceMessage({});
    EXPECT_TRUE(QTest::qWaitFor([&] { return form_->isVisible(); }, 2000));
    EXPECT_FALSE(form_->isMinimized());
    form_->showMinimized();
    // A minimised window is restored by the same hand-over.
    form_->instanceMessage({});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form_->isMinimized(); }, 2000));
    // Exit carries Alt+F4 as its shortcut.
    EXPECT_EQ(action("ExitAction")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
}

TEST_F(OvkFormTest, ProtectedBranchStaysClosedUntilThePasswordIsGiven) {
    const std::string path = (dir_ / "branch.ovk").string();
    form_->library().create(path, "", "");
    // A folder title; selecting it before setting the password puts the password on that title.
    TitleNode* locked = form_->treeModel()->insertTitle(nullptr, -1, "L", kNeverStored, IconFolder);
    form_->selectTitle(locked);
    form_->library().titleFields.password = "pw";
    // The child gives the branch something to expand.
    form_->treeModel()->insertTitle(locked, -1, "child", kNeverStored, IconText);
    form_->selectTitle(form_->treeModel()->insertTitle(nullptr, -1, "open", kNeverStored, IconText));
    form_->SaveLibrary();
    form_->CloseLibrary();
    ASSERT_TRUE(form_->OpenLibraryFile(QString::fromStdString(path), true));
    QTreeView* tree = form_->treeView();
    const QModelIndex branch = form_->treeModel()->indexOf(titleNamed("L"));
    {
        DialogAnswers answers;
        // A handler for the next dialog: while the password prompt is up it checks that the branch
        // is still collapsed, then cancels.
        answers.push([&](QWidget* prompt) {
            // While the password is asked, the branch shows nothing.
            EXPECT_FALSE(tree->isExpanded(branch));
            prompt->findChild<QPushButton*>(QStringLiteral("CancelSpeedButton"))->click();
        });
        tree->expand(branch);
    }
    // A cancelled prompt leaves the branch collapsed.
    EXPECT_FALSE(tree->isExpanded(branch));
    {
        DialogAnswers answers;
        answers.password(QStringLiteral("pw"));
        tree->expand(branch);
    }
    // The right password expands the branch.
    EXPECT_TRUE(tree->isExpanded(branch));
    tree->collapse(branch);
    tree->expand(branch);  // given once, the password is not asked again
    EXPECT_TRUE(tree->isExpanded(branch));
}

TEST_F(OvkFormTest, CancelledPasswordLeavesThePreviousTitleSelectedInTheTree) {
    const std::string path = makeLibrary("pw.ovk", {{"A", "alpha", "secret"}, {"B", "beta", ""}});
    ASSERT_TRUE(form_->OpenLibraryFile(QString::fromStdString(path), true));
    // Shown at a known size so visualRect gives a point that can be clicked.
    form_->resize(700, 500);
    form_->show();
    select("B");
    QTreeView* tree = form_->treeView();
    const QModelIndex a = form_->treeModel()->indexOf(titleNamed("A"));
    const QModelIndex b = form_->treeModel()->indexOf(titleNamed("B"));
    {
        DialogAnswers answers;
        answers.password(std::nullopt);
        // A real mouse click on A; the password prompt is cancelled.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(a).center());
    }
    // Pending events are processed so that any later selection change would show before the
    // checks.
    QApplication::processEvents();
    // Tree current index, tree selection and the library's selection all stay on B.
    EXPECT_EQ(tree->currentIndex(), b);
    EXPECT_EQ(tree->selectionModel()->selectedRows(), QModelIndexList{b});
    EXPECT_EQ(form_->library().selected(), titleNamed("B"));
}

TEST_F(OvkFormTest, LibraryThatCannotBeMadeLeavesThePreviousOneOpenAndSaysWhy) {
    const std::string path = makeLibrary("keep.ovk", {{"A", "alpha", ""}});
    ASSERT_TRUE(form_->OpenLibraryFile(QString::fromStdString(path), true));
    // A regular file, so a path beneath it cannot be created and the system reports "Not a
    // directory".
    std::ofstream(dir_ / "plainfile") << "x";
    const QString impossible = QString::fromStdString((dir_ / "plainfile" / "new.ovk").string());
    DialogAnswers answers;
    // The wizard is the next dialog: it gets the impossible path and three Next presses, which
    // take it from the first page to the end.
    answers.push([&](QWidget* w) {
        w->findChild<QLineEdit*>(QStringLiteral("MyLoveEdit"))->setText(impossible);
        auto* wizard = qobject_cast<TNewWizardForm*>(w);
        ASSERT_NE(wizard, nullptr);
        wizard->next();
        wizard->next();
        wizard->next();
    });
    // OK dismisses the error box that follows.
    answers.button(QMessageBox::Ok);
    form_->NewMenuItemClick();
    ASSERT_EQ(answers.texts.size(), 1);
    // The message starts with MsgCannotCreateLibrary and contains both the path and the system's
    // reason.
    EXPECT_TRUE(answers.texts[0].startsWith(msgText(MsgCannotCreateLibrary)));
    EXPECT_TRUE(answers.texts[0].contains(impossible)) << answers.texts[0].toStdString();
    EXPECT_TRUE(answers.texts[0].contains(QStringLiteral("Not a directory")))
        << answers.texts[0].toStdString();
    // The previous library is still open with its content.
    EXPECT_EQ(form_->library().path(), path);
    select("A");
    EXPECT_EQ(form_->richEdit()->toPlainText(), "alpha");
}

TEST_F(OvkFormTest, SettingsColoursAndFontsAndAFirstWindowSizedForTheScreen) {
    // The fixture's window is replaced by one built from settings with non-default colours and
    // fonts.
    auto ini = std::make_unique<TAppIni>(TAppIni::Program::Editor, locations_);
    ini->TreeView.Color = 0x00FF0000;      // blue, as 0x00BBGGRR
    ini->TreeView.FontColor = 0x000000FF;  // red
    ini->TreeView.FontSize = 15;
    // Both style flags are combined, and the tree font shows them together.
    ini->TreeView.FontStyle = kFontBold | kFontItalic;
    ini->RichEdit.Color = 0x0000FF00;      // green
    ini->RichEdit.FontSize = 13;
    form_ = std::make_unique<TOvkForm>(std::move(ini));

    QTreeView* tree = form_->treeView();
    EXPECT_EQ(tree->palette().color(QPalette::Base), QColor(0, 0, 255));
    EXPECT_EQ(tree->palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_EQ(tree->font().pointSize(), 15);
    EXPECT_TRUE(tree->font().bold());
    EXPECT_TRUE(tree->font().italic());
    TRichEdit* edit = form_->richEdit();
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(0, 255, 0));
    EXPECT_EQ(edit->font().pointSize(), 13);

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A first window takes two thirds of the available screen in each direction, with integer
    // division: a width of 1920 gives 1280.
    EXPECT_EQ(form_->width(), screen.width() * 2 / 3);
    EXPECT_EQ(form_->height(), screen.height() * 2 / 3);
}

TEST_F(OvkFormTest, MenusOpenFromTheKeyboard) {
    form_->show();
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    auto menu = [this](const char* name) { return form_->findChild<QMenu*>(QLatin1String(name)); };
    // The popups seen, in order; each is answered with the next key, or closed.
    QList<QMenu*> seen;
    QList<int> keys;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // A popup already recorded is still open; it is skipped so each appears once.
        if (!open || (!seen.isEmpty() && seen.back() == open))
            return;
        seen << open;
        if (keys.isEmpty())
            open->close();
        else
            QTest::keyClick(open, Qt::Key(keys.takeFirst()));
    });
    poll.start();
    auto run = [&](QKeyCombination key, QList<int> then) {
        seen.clear();
        keys = then;
        // One popup for the first key plus one for each queued key.
        const qsizetype menus = then.size() + 1;
        QTest::keyClick(form_.get(), key.key(), key.keyboardModifiers());
        QElapsedTimer clock;
        clock.start();
        // Waits until that many popups were seen and none is open, for at most five seconds.
        while (!(seen.size() >= menus && !QApplication::activePopupWidget()) &&
               clock.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    };

    // F10 opens the first menu; Right moves to the next, Left back and around the end.
    run(Qt::Key_F10, {Qt::Key_Right, Qt::Key_Left, Qt::Key_Left});
    // File, then Edit after Right, File after Left, and Help after another Left, wrapping round to
    // the last menu.
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[0], menu("FileMenuItem"));
    EXPECT_EQ(seen[1], menu("EditMenuItem"));
    EXPECT_EQ(seen[2], menu("FileMenuItem"));
    EXPECT_EQ(seen[3], menu("HelpMenuItem"));

    // Alt plus the underlined letter; the buttons show the letter. The offscreen platform
    // leaves activation to the test, and may still hand it to the menu just closed: let that
    // arrive first.
    QTest::qWait(100);
    form_->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), form_.get());
    // Alt+V opens the View menu directly.
    run(Qt::ALT | Qt::Key_V, {});
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0], menu("ViewMenuItem"));
    auto* button = form_->findChild<QToolButton*>(QStringLiteral("ViewToolButton"));
    // The tool button's text is the menu's title, so it shows the same underlined letter.
    EXPECT_EQ(button->text(), menu("ViewMenuItem")->title());
}

TEST_F(OvkFormTest, StatusBarPanelsAndProgressBar) {
    {
        // A standalone bar: panel 2 is 400 wide at 400, grows to 450 at 800, and stays 450 when
        // the bar shrinks back.
        TStatusBar alone;
        alone.show();
        alone.resize(400, 22);
        EXPECT_EQ(alone.panelWidth(2), 400);
        alone.resize(800, 22);
        EXPECT_EQ(alone.panelWidth(2), 450);
        alone.resize(400, 22);
        EXPECT_EQ(alone.panelWidth(2), 450);
    }
    TStatusBar* bar = form_->statusBarPanels();

    const std::string path = makeLibrary("s.ovk", {{"A", "alpha", ""}, {"B", "b", ""}});
    ASSERT_TRUE(form_->OpenLibraryFile(QString::fromStdString(path), true));
    select("A");
    // Panel 0 counts the two titles and panel 1 gives the length of "alpha", which is 5.
    EXPECT_EQ(bar->panelText(0), msgText(MsgRecordCount) + " 2");
    EXPECT_EQ(bar->panelText(1), msgText(MsgRecordLength) + " 5");

    // After this sequence the bar shows a maximum of 10 and a value of 4 at a fixed place in the
    // status bar.
    form_->ProgressMessage(1, 1);
    form_->ProgressMessage(10, 2);
    form_->ProgressMessage(4, 0);
    ASSERT_NE(bar->progressBar(), nullptr);
    EXPECT_EQ(bar->progressBar()->maximum(), 10);
    EXPECT_EQ(bar->progressBar()->value(), 4);
    EXPECT_EQ(bar->progressBar()->geometry(), QRect(125, 5, 100, 13));
    // A negative first argument removes the progress bar.
    form_->ProgressMessage(-1, 1);
    EXPECT_EQ(bar->progressBar(), nullptr);
}

TEST_F(OvkFormTest, AttachmentsPageFollowsTheSelectedTitle) {
    const std::string path = makeLibrary("a.ovk", {{"A", "alpha", ""}, {"B", "beta", ""}});
    ASSERT_TRUE(form_->OpenLibraryFile(QString::fromStdString(path), true));
    AttachmentPane* pane = form_->attachmentPane();
    auto* pages = form_->findChild<QTabWidget*>(QStringLiteral("RightPageControl"));
    ASSERT_NE(pages, nullptr);
    // The attachment page's index in the right tab control; its text shows the attachment count.
    const int page = pages->indexOf(pane->tabSheet());
    ASSERT_GE(page, 0);

    select("A");
    std::vector<QString> files;
    for (const char* name : {"one.txt", "two.txt"}) {
        const fs::path file = dir_ / name;
        std::ofstream(file) << name;
        files.push_back(QString::fromStdString(file.string()));
    }
    pane->addFiles({files[0], files[1]});
    // Two attachments give the count in parentheses.
    EXPECT_EQ(pages->tabText(page), "附件(2)");

    form_->ActionListUpdate();  // the save command is enabled on idle
    action("SaveAction")->trigger();
    form_->CloseMenuItemClick();
    // With the library closed, the tab shows no count.
    EXPECT_EQ(pages->tabText(page), "附件");
    ASSERT_TRUE(form_->OpenLibraryFile(QString::fromStdString(path), true));
    select("B");
    EXPECT_EQ(pages->tabText(page), "附件");
    select("A");
    // After reopening, B has no attachments and A still has two, so the attachments were saved
    // with the library.
    EXPECT_EQ(pages->tabText(page), "附件(2)");
}

TEST_F(OvkFormTest, HtmlViewTakesTheEditorsPlaceForAnEmptyArticleWithAPage) {
    // E has no article text; the same page is attached to both A and E.
    const std::string path = makeLibrary("a.ovk", {{"A", "alpha", ""}, {"E", "", ""}});
    ASSERT_TRUE(form_->OpenLibraryFile(QString::fromStdString(path), true));
    const fs::path page = dir_ / "page.htm";
    std::ofstream(page) << "<p>page</p>";
    select("A");
    form_->attachmentPane()->addFiles({QString::fromStdString(page.string())});
    select("E");
    form_->attachmentPane()->addFiles({QString::fromStdString(page.string())});

    // {title, view on}: a written article keeps the editor even with a page attached.
    for (const auto& [title, on] : {std::pair{"E", true}, {"A", false}, {"E", true}}) {
        SCOPED_TRACE(title);
        select(title);
        form_->ActionListUpdate();
        EXPECT_TRUE(action("HtmlViewAction")->isEnabled());
        EXPECT_EQ(action("HtmlViewAction")->isChecked(), on);
        EXPECT_EQ(form_->htmlView()->viewOn(), on);
        // While the view is on, the editor is hidden in its place.
        EXPECT_EQ(form_->richEdit()->isHidden(), on);
    }
}

TEST_F(OvkFormTest, ResetPutsTheToolBarsBack) {
    auto bar = [this](const char* name) { return form_->findChild<QToolBar*>(name); };
    form_->ActionListUpdate();
    EXPECT_TRUE(action("FileToolAction")->isChecked());
    // The action toggles the file tool bar off; the view tool bar is toggled on.
    action("FileToolAction")->trigger();  // hides the file tool bar
    EXPECT_TRUE(bar("FileToolBar")->isHidden());
    action("ViewToolAction")->trigger();
    EXPECT_FALSE(bar("ViewToolBar")->isHidden());
    // ToolsAction resets the bars: file shown, view and other hidden; ActionListUpdate brings the
    // check marks in line.
    action("ToolsAction")->trigger();
    form_->ActionListUpdate();
    EXPECT_FALSE(bar("FileToolBar")->isHidden());
    EXPECT_TRUE(bar("ViewToolBar")->isHidden());
    EXPECT_TRUE(bar("OtherToolBar")->isHidden());
    EXPECT_TRUE(action("FileToolAction")->isChecked());
    EXPECT_FALSE(action("ViewToolAction")->isChecked());
}

struct WizardPathCase {
    const char* typed;
    const char* expected;
};

TEST(NewWizardPath, CompletesExtensionAndFolder) {
    // A bare name goes into the given folder; ".ovk" is appended unless the name already ends with
    // it in any case, so "notes.txt" gets it too; absolute paths keep their folder, and empty
    // stays empty.
    const WizardPathCase cases[] = {
        {"books", "/opt/ovk/books.ovk"},
        {"notes.txt", "/opt/ovk/notes.txt.ovk"},
        {"Mixed.OVK", "/opt/ovk/Mixed.OVK"},
        {"/home/me/lib", "/home/me/lib.ovk"},
        {"/home/me/lib.ovk", "/home/me/lib.ovk"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TNewWizardForm::completeLibraryPath(c.typed, "/opt/ovk"), c.expected) << c.typed;
}

TEST(NewWizardPath, EmptyPathIsRefusedAndExistingFileNeedsConsent) {
    TNewWizardForm wizard;
    {
        DialogAnswers answers;
        answers.button(QMessageBox::Ok);
        // Next on an empty path shows MsgEmptyFileName and stays on the first page.
        wizard.next();
        EXPECT_EQ(answers.texts, QStringList{msgText(MsgEmptyFileName)});
    }
    EXPECT_EQ(wizard.currentPage(), 0);

    const char* tmp = std::getenv("OVK_TEST_TMP");
    // OVK_TEST_TMP if it is set, otherwise /tmp.
    const fs::path existing = fs::path(tmp ? tmp : "/tmp") / "wizard_existing.ovk";
    std::ofstream(existing) << "x";
    wizard.findChild<QLineEdit*>("MyLoveEdit")->setText(QString::fromStdString(existing.string()));
    {
        DialogAnswers answers;
        answers.button(QMessageBox::No);
        // No to overwriting the existing file keeps the wizard on page 0; Yes moves it to page 1.
        wizard.next();
    }
    EXPECT_EQ(wizard.currentPage(), 0);
    {
        DialogAnswers answers;
        answers.button(QMessageBox::Yes);
        wizard.next();
    }
    EXPECT_EQ(wizard.currentPage(), 1);
    // Two more Next presses finish the wizard as accepted.
    wizard.next();
    wizard.next();
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    fs::remove(existing);
}

}  // namespace
}  // namespace ovk

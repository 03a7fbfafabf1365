// The article editing commands in the main window: find, replace and find next with the
// search page's mode, the clipboard commands, Ctrl+Y, inserting files and pictures, and the
// enabled rules.
#include "base/codec.h"
#include "capture/capture_commands.h"
#include "editor/edit_commands.h"
#include "editor/find_dialogs.h"
#include "editor/gbk_text.h"
#include "editor/ovk_form.h"
#include "editor/rich_edit.h"
#include "editor/search_page.h"
#include "editor/status_bar.h"
#include "editor/title_tree_model.h"
#include "frame/app_frame.h"
#include "frame/catalogue.h"
#include "tests/editor/main_window_fixture.h"
#include "tests/editor/message_boxes.h"
#include "tests/scratch.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ovk {
namespace {

namespace fs = std::filesystem;

// Each test gets a new library, "lib.ovk" in the fixture's scratch directory, holding the two
// titles "A" (row 0) and "B" (row 1).
class EditCommandsTest : public MainWindowTest {
protected:
    EditCommandsTest() : MainWindowTest("edit_commands_") {}

    void SetUp() override {
        MainWindowTest::SetUp();
        path_ = (dir_ / "lib.ovk").string();
        form_->library().create(path_, "", "");
        for (const char* name : {"A", "B"})
            form_->treeModel()->insertTitle(nullptr, -1, name, kNeverStored, IconText);
        form_->show();  // lines as a shown editor wraps them
        // An empty clipboard at the start keeps text left by another test or the desktop from
        // enabling PasteAction or from showing up in the copy checks.
        QGuiApplication::clipboard()->clear();
    }

    // Shows title `row` with `text` as its article, stored and unmodified.
    void show(int row, const QString& text) {
        form_->selectTitle(form_->library().tree()->nodeAt(row));
        edit()->setText(text);
        // Committing stores the text in the library, so leaving the title and coming back reloads
        // it; clearing the modified flag afterwards lets tests tell whether a later command
        // changed the article.
        form_->CommitCurrentTitle();
        edit()->setModified(false);
        // A collapsed selection at 0 gives find and replace a known starting point.
        edit()->select(0, 0);
    }
    TRichEdit* edit() { return form_->richEdit(); }
    EditCommands& commands() { return *form_->editCommands(); }
    TFindDialog& findDialog() { return *commands().findDialog(); }
    TFindDialog& replaceDialog() { return *commands().replaceDialog(); }
    QAction* action(const char* name) { return form_->action(QLatin1String(name)); }
    // The selection as (start, length), compared with std::make_pair in the tests.
    std::pair<int, int> selection() { return {edit()->selectionStart(), edit()->selectionLength()}; }
    fs::path write(const std::string& name, const std::string& bytes) {
        // Binary mode keeps the bytes as given, so "\r\n" in a text file stays two bytes for the
        // insert-file test.
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return dir_ / name;
    }
    QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }
    static bool clipboardEmpty() {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        // Either no mime data or data without formats counts as empty.
        return !data || data->formats().isEmpty();
    }

    std::string path_;
};

// In "one two one two one" the two "two"s start at 4 and 12; selecting the first seeds the
// dialog's find text, and each find searches from the end of the selection.
TEST_F(EditCommandsTest, FindStartsAfterTheSelectionAndReportsTheEnd) {
    show(0, "one two one two one");
    edit()->select(4, 3);
    commands().FindMenuItemClick();
    EXPECT_TRUE(commands().findDialogOpen());
    EXPECT_TRUE(findDialog().isVisible());
    EXPECT_EQ(findDialog().findText(), "two");
    EXPECT_EQ(form_->searchPage()->searchMode(), SearchMethod::FindDialog);

    commands().FindDialogFind();  // the selected occurrence itself is skipped
    EXPECT_EQ(selection(), std::make_pair(12, 3));
    MessageBoxes boxes;
    // Nothing follows position 15, so this search fails: a warning box on top with the program
    // title, and the selection is left where it was.
    commands().FindDialogFind();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, msgText(MsgNotFound));
    EXPECT_EQ(boxes.shown[0].caption, msgText(MsgAppTitle));
    EXPECT_EQ(boxes.shown[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(boxes.shown[0].onTop);
    EXPECT_EQ(selection(), std::make_pair(12, 3));  // the selection stays

    // The dialog's own close button also ends the open state tracked by the commands.
    findDialog().findChild<QPushButton*>("CloseButton")->click();
    EXPECT_FALSE(commands().findDialogOpen());
}

// In "Wordy x WORD y words word", "Wordy" starts at 0, "WORD" at 8, "words" at 15 and "word" at
// 21; whole word rules out "Wordy" and "words", so "word" with whole word and no case finds "WORD"
// at 8, while "Word" with both options and "wor" with whole word find nothing.
TEST_F(EditCommandsTest, FindOptions) {
    struct Case {
        const char* find;
        bool matchCase, wholeWord;
        int expected;
    } cases[] = {
        {"word", false, false, 0},  {"WORD", true, false, 8},  {"word", true, false, 15},
        {"word", false, true, 8},   {"Word", true, true, -1},  {"wor", false, true, -1},
    };
    show(0, "Wordy x WORD y words word");
    for (const Case& c : cases) {
        // Each case starts from the top with a collapsed selection.
        edit()->select(0, 0);
        findDialog().setFindText(QString::fromLatin1(c.find));
        findDialog().setMatchCase(c.matchCase);
        findDialog().setWholeWord(c.wholeWord);
        MessageBoxes boxes;
        commands().FindDialogFind();
        // A miss, marked by -1, shows one box and leaves the start at 0, where the case put it.
        EXPECT_EQ(boxes.shown.size(), c.expected < 0 ? 1u : 0u) << c.find;
        EXPECT_EQ(edit()->selectionStart(), std::max(c.expected, 0)) << c.find;
    }
}

TEST_F(EditCommandsTest, ReplaceStartsWithTheSelectedOccurrence) {
    show(0, "cat cat cat");
    edit()->select(4, 3);
    // The replace command seeds its find text from the selection, "cat" at 4, and leaves the
    // replace text empty.
    commands().ReplaceMenuItemClick();
    EXPECT_EQ(replaceDialog().findText(), "cat");
    EXPECT_EQ(replaceDialog().replaceText(), "");
    replaceDialog().setReplaceText("mouse");
    // Unlike find, replace acts on the selected occurrence itself when it matches the find text.
    commands().ReplaceDialogReplace(EditCommands::ReplaceStep::Replace);
    EXPECT_EQ(edit()->text(), "cat mouse cat");
    EXPECT_EQ(selection(), std::make_pair(4, 5));  // the inserted text
    EXPECT_TRUE(edit()->isModified());

    // With "mouse" selected, which is not the find text, the step moves on to the "cat" at 10 and
    // replaces it; the "cat" at 0, before the caret, is never reached.
    commands().ReplaceDialogReplace(EditCommands::ReplaceStep::Replace);
    EXPECT_EQ(edit()->text(), "cat mouse mouse");
    MessageBoxes boxes;
    // Nothing after the caret matches, so a not-found box shows and the text stays: the search
    // does not wrap round to the top.
    commands().ReplaceDialogReplace(EditCommands::ReplaceStep::Replace);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, msgText(MsgNotFound));
    EXPECT_EQ(edit()->text(), "cat mouse mouse");

    // The dialog's find button finds with its own text and options.
    edit()->select(0, 0);
    replaceDialog().setFindText("MOUSE");
    replaceDialog().setMatchCase(true);
    // With match case, "MOUSE" finds nothing and a second box shows; without it, the step selects
    // "mouse" at 4 and replaces nothing.
    commands().ReplaceDialogReplace(EditCommands::ReplaceStep::FindNext);
    EXPECT_EQ(boxes.shown.size(), 2u);
    replaceDialog().setMatchCase(false);
    commands().ReplaceDialogReplace(EditCommands::ReplaceStep::FindNext);
    EXPECT_EQ(selection(), std::make_pair(4, 5));
    EXPECT_EQ(edit()->text(), "cat mouse mouse");
}

// "aaa" becoming "aaaaaa" shows that inserted text is never searched again; in the whole-word
// cases with "-x-x", the second hit is judged by the character now in front of it, so "." or the
// start of the text lets it count and "b" does not.
TEST_F(EditCommandsTest, ReplaceAllReplacesEachOriginalOccurrenceOnce) {
    struct Case {
        const char* text;
        const char* find;
        const char* by;
        bool matchCase, wholeWord;
        const char* expected;
    } cases[] = {
        {"a ba a", "a", "aa", false, false, "aa baa aa"},
        {"aaa", "a", "aa", false, false, "aaaaaa"},
        {"a ba A", "a", "aa", false, true, "aa ba aa"},
        {"a ba A", "a", "aa", true, false, "aa baa A"},
        {"xyxy", "xy", "", false, false, ""},
        // A hit right behind a replacement starts a word when the replacement ends one.
        {"-x-x", "-x", ".", false, true, ".."},
        {"-x-x", "-x", "", false, true, ""},
        {"-x-x", "-x", "b", false, true, "b-x"},
    };
    for (const Case& c : cases) {
        show(0, QString::fromLatin1(c.text));
        edit()->select(edit()->length(), 0);  // replace all starts at the top anyway
        replaceDialog().setFindText(QString::fromLatin1(c.find));
        replaceDialog().setReplaceText(QString::fromLatin1(c.by));
        replaceDialog().setMatchCase(c.matchCase);
        replaceDialog().setWholeWord(c.wholeWord);
        MessageBoxes boxes;
        commands().ReplaceDialogReplace(EditCommands::ReplaceStep::ReplaceAll);
        EXPECT_EQ(edit()->text(), QString::fromLatin1(c.expected)) << c.text << " " << c.find;
        // Each case has at least one hit and ends with exactly one information box.
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, msgText(MsgReplaceAllDone));
        EXPECT_EQ(boxes.shown[0].icon, QMessageBox::Information);
        // One undo step takes the whole replacement back.
        edit()->undo();
        EXPECT_EQ(edit()->text(), QString::fromLatin1(c.text)) << c.text;
    }
}

// In a read-only article, replace all changes nothing, and a single replace still finds and
// selects the first "cat" but neither replaces it nor sets the modified flag.
TEST_F(EditCommandsTest, ReplacingNeverChangesAReadOnlyArticle) {
    show(0, "cat cat");
    action("ReadOnlyAction")->setChecked(true);
    replaceDialog().setFindText("cat");
    replaceDialog().setReplaceText("dog");
    commands().ReplaceDialogReplace(EditCommands::ReplaceStep::ReplaceAll);
    edit()->select(0, 0);
    commands().ReplaceDialogReplace(EditCommands::ReplaceStep::Replace);
    EXPECT_EQ(edit()->text(), "cat cat");
    EXPECT_EQ(selection(), std::make_pair(0, 3));  // found, not replaced
    EXPECT_FALSE(edit()->isModified());
}

// While one of the two dialogs is open, the other command does not show its own dialog; reject and
// close both end the open state.
TEST_F(EditCommandsTest, OneDialogAtATime) {
    show(0, "text");
    commands().FindMenuItemClick();
    commands().ReplaceMenuItemClick();
    EXPECT_FALSE(replaceDialog().isVisible());
    findDialog().reject();  // Escape or the close box
    EXPECT_FALSE(commands().findDialogOpen());
    commands().ReplaceMenuItemClick();
    EXPECT_TRUE(replaceDialog().isVisible());
    commands().FindMenuItemClick();
    EXPECT_FALSE(findDialog().isVisible());
    replaceDialog().close();
    EXPECT_FALSE(commands().findDialogOpen());
}

// Each opening puts the focus in the find box with its text selected, also when the focus
// was on a button the last time.
TEST_F(EditCommandsTest, FindDialogsOpenWithTheFocusInTheirTextBox) {
    show(0, "one two");
    // Each dialog is paired with the member function that opens it, so one loop covers both.
    const std::pair<TFindDialog*, void (EditCommands::*)()> dialogs[] = {
        {&findDialog(), &EditCommands::FindMenuItemClick},
        {&replaceDialog(), &EditCommands::ReplaceMenuItemClick}};
    for (const auto& [dialog, open] : dialogs) {
        auto* box = dialog->findChild<QLineEdit*>("FindEdit");
        // The second opening checks that the focus goes back to the find box instead of staying on
        // the find button chosen before the reject.
        for (int time = 0; time < 2; ++time) {
            edit()->select(4, 3);
            (commands().*open)();
            ASSERT_TRUE(dialog->isVisible());
            EXPECT_EQ(dialog->focusWidget(), box) << dialog->objectName().toStdString() << time;
            EXPECT_EQ(box->selectedText(), "two");
            dialog->findChild<QPushButton*>("FindButton")->setFocus();
            dialog->reject();
        }
    }
}

TEST_F(EditCommandsTest, FindNextFollowsTheLastSearch) {
    show(0, "a word, another word");
    show(1, "no match here");
    TSearchPage& page = *form_->searchPage();
    // The search page runs with the given track bar method, and title 0 is selected again, which
    // puts the caret back at 0 for each check.
    auto search = [&](int method, const char* text) {
        page.trackBar()->setValue(method);
        page.searchBox()->setEditText(QString::fromLatin1(text));
        page.GoSpeedBtnClick();
        form_->selectTitle(form_->library().tree()->nodeAt(0));
    };
    MessageBoxes boxes;

    // In "a word, another word", "word" is at 2 and 16; the full-text search for "WORD" hits only
    // title 0, and F3 then finds it there without regard to case.
    search(3, "WORD");  // full text: F3 looks for the search text
    ASSERT_EQ(page.hitList()->count(), 1);
    EXPECT_EQ(selection(), std::make_pair(0, 0));
    action("FindNextAction")->trigger();
    EXPECT_EQ(selection(), std::make_pair(2, 4));
    action("FindNextAction")->trigger();
    EXPECT_EQ(selection(), std::make_pair(16, 4));

    // After a title search, F3 neither moves the selection nor shows a box.
    search(0, "A");  // title search: F3 does nothing
    action("FindNextAction")->trigger();
    EXPECT_EQ(selection(), std::make_pair(0, 0));
    EXPECT_TRUE(boxes.shown.empty());

    // After the dialogs: replace when there is a replace text, else find.
    commands().FindMenuItemClick();
    findDialog().setFindText("another");
    findDialog().reject();
    // The find text "another" was left in the dialog, so F3 finds it at 8 with length 7.
    action("FindNextAction")->trigger();
    EXPECT_EQ(selection(), std::make_pair(8, 7));
    commands().ReplaceMenuItemClick();  // takes the selection as its find text
    replaceDialog().setReplaceText("one");
    replaceDialog().reject();
    // With a replace text set, F3 replaces the "another" selected by the find step before, without
    // a box.
    action("FindNextAction")->trigger();
    EXPECT_EQ(edit()->text(), "a word, one word");
    EXPECT_TRUE(boxes.shown.empty());

    // Nothing to find or replace: F3 opens the find dialog.
    replaceDialog().setReplaceText({});
    findDialog().setFindText({});
    // With no find and no replace text, F3 opens the find dialog.
    action("FindNextAction")->trigger();
    EXPECT_TRUE(findDialog().isVisible());
}

TEST_F(EditCommandsTest, CopyFromAReadOnlyLibraryLeavesTheArticleAlone) {
    show(0, "alpha beta");
    form_->SaveLibrary();
    form_->CloseLibrary();
    // Taking away write permission, then opening with the writable flag false, gives a read-only
    // library and a read-only editor; "beta" is at 6 with length 4.
    fs::permissions(path_, fs::perms::owner_read);
    ASSERT_TRUE(form_->OpenLibraryFile(QString::fromStdString(path_), false));
    form_->selectTitle(form_->library().tree()->nodeAt(0));
    ASSERT_TRUE(edit()->isReadOnly());
    edit()->select(6, 4);
    form_->ActionListUpdate();
    EXPECT_TRUE(action("CopyAction")->isEnabled());
    EXPECT_TRUE(action("SelAllAction")->isEnabled());
    EXPECT_FALSE(action("CutAction")->isEnabled());

    // Only while the editor is the window's active control.
    form_->treeView()->setFocus();
    action("CopyAction")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
    edit()->setFocus();
    action("CopyAction")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "beta");
    // The copy also puts an RTF version on the clipboard next to the plain text.
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("text/rtf"));
    // Cut in a read-only article leaves the text, the selection and the modified flag unchanged.
    action("CutAction")->trigger();
    EXPECT_EQ(edit()->text(), "alpha beta");
    EXPECT_FALSE(edit()->isModified());
    EXPECT_EQ(selection(), std::make_pair(6, 4));
    // Gives the owner back the write permission taken away above.
    fs::permissions(path_, fs::perms::owner_write, fs::perm_options::add);
}

// In "first\nsecond\nthird", "first" spans 0 to 4, "second" 6 to 11 and "third" 13 to 17; a caret
// at 0 or 9 deletes its line with the line break after it, and a caret at 15 or 17 deletes "third"
// but keeps the break before it.
TEST_F(EditCommandsTest, CtrlYDeletesTheCaretsLine) {
    struct Case {
        int caret;
        const char* expected;
    } cases[] = {
        {0, "second\nthird"},
        {9, "first\nthird"},
        {15, "first\nsecond\n"},  // the last line goes to the end of the text
        {17, "first\nsecond\n"},
    };
    for (const Case& c : cases) {
        show(0, "first\nsecond\nthird");
        edit()->select(c.caret, 0);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Y, Qt::ControlModifier, QStringLiteral("\x19"));
        QApplication::sendEvent(edit(), &key);
        EXPECT_EQ(edit()->text(), QString::fromLatin1(c.expected)) << c.caret;
        // The status bar already shows the shorter text.
        EXPECT_TRUE(form_->statusBarPanels()->panelText(1).endsWith(
            QString::number(edit()->length())))
            << form_->statusBarPanels()->panelText(1).toStdString();
    }
    // In a read-only article, Ctrl+Y deletes nothing.
    action("ReadOnlyAction")->setChecked(true);
    show(0, "keep");
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Y, Qt::ControlModifier);
    QApplication::sendEvent(edit(), &key);
    EXPECT_EQ(edit()->text(), "keep");
}

TEST_F(EditCommandsTest, InsertingATextOrRtfFileReplacesTheArticle) {
    show(0, "old article");
    // A text file replaces the whole article: the upper-case ".TXT" extension is accepted, "\r\n"
    // becomes "\n" and the bytes are read as GBK.
    ASSERT_TRUE(commands().insertFile(qpath(write("a.TXT", "new\r\n\xd6\xd0\xce\xc4"))));
    EXPECT_EQ(edit()->text(), QString::fromUtf8("new\n中文"));
    EXPECT_TRUE(edit()->isModified());  // stored when the title is left
    // Going to title "B" and back shows that the inserted text was stored when the title was left.
    form_->selectTitle(form_->library().tree()->nodeAt(1));
    form_->selectTitle(form_->library().tree()->nodeAt(0));
    EXPECT_EQ(edit()->text(), QString::fromUtf8("new\n中文"));

    // An RTF file is parsed, so only its text "bold text" is left in the article.
    ASSERT_TRUE(commands().insertFile(qpath(write("b.rtf", "{\\rtf1 \\b bold\\b0  text}"))));
    EXPECT_EQ(edit()->text(), "bold text");

    MessageBoxes boxes;
    // A missing file returns false with one box and leaves the article as it was.
    EXPECT_FALSE(commands().insertFile(qpath(dir_ / "missing.txt")));
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(edit()->text(), "bold text");
}

TEST_F(EditCommandsTest, DocWithoutTheOfficeProgram) {
    show(0, "article");
    // A path that does not exist as the office program makes a .doc fail with a critical box
    // naming the file, followed by the cannot-open message.
    commands().officeProgram = qpath(dir_ / "no-soffice");
    MessageBoxes boxes;
    const QString doc = qpath(write("a.doc", "not really"));
    EXPECT_FALSE(commands().insertFile(doc));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, doc + u'\n' + msgText(MsgCannotOpenDoc));
    EXPECT_EQ(boxes.shown[0].caption, msgText(MsgWarning));
    EXPECT_EQ(boxes.shown[0].icon, QMessageBox::Critical);
    EXPECT_EQ(edit()->text(), "article");
}

// A stand-in office program: writes an RTF named after the input into --outdir and keeps
// its arguments, or fails without output.
TEST_F(EditCommandsTest, DocIsConvertedAndInsertedAtTheCaret) {
    const fs::path args = dir_ / "args";
    // The script writes its arguments one per line, takes the value after --outdir, exits 1 when
    // the last argument contains "fail", and otherwise writes an RTF with "DOC" in bold followed
    // by " text".
    const fs::path office = write("soffice",
        "#!/bin/sh\n"
        "printf '%s\\n' \"$@\" > '" + args.string() + "'\n"
        "while [ $# -gt 1 ]; do [ \"$1\" = --outdir ] && out=$2; shift; done\n"
        "case \"$1\" in *fail*) exit 1;; esac\n"
        "mkdir -p \"$out\" && printf '{\\\\rtf1 \\\\b DOC\\\\b0  text}' > \"$out/x.rtf\"\n");
    // owner_all includes the execute bit, so the script can be run as the office program.
    fs::permissions(office, fs::perms::owner_all);
    commands().officeProgram = qpath(office);
    show(0, "before after");
    // The caret sits between "before " and "after", where the converted text has to appear.
    edit()->select(7, 0);
    QGuiApplication::clipboard()->setText("user's");
    // A name starting with "-" checks that the file is passed in a form that can't be read as an
    // option.
    const fs::path doc = write("-odd name.doc", "x");
    ASSERT_TRUE(commands().insertFile(qpath(doc)));
    EXPECT_EQ(edit()->text(), "before DOC textafter");
    // The text put on the clipboard above is gone after the insert, and the capture commands'
    // IgnoreClipboardChange flag is expected to be false again.
    EXPECT_TRUE(clipboardEmpty());
    EXPECT_FALSE(form_->captureCommands()->IgnoreClipboardChange);
    std::ifstream in(args);
    std::vector<std::string> seen;
    for (std::string line; std::getline(in, line);)
        seen.push_back(line);
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen.back(), doc.string());  // absolute: never taken for an option
    EXPECT_NE(std::find(seen.begin(), seen.end(), "--headless"), seen.end());

    // A failed conversion inserts nothing and says nothing.
    MessageBoxes boxes;
    // The script fails for a name containing "fail": false is returned, no box shows and the
    // article keeps its text.
    EXPECT_FALSE(commands().insertFile(qpath(write("fail.doc", "x"))));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(edit()->text(), "before DOC textafter");
}

TEST_F(EditCommandsTest, DocThroughLibreOffice) {
    // This test runs only where the office program path is set, and skips otherwise.
    const QString soffice = commands().officeProgram;
    if (soffice.isEmpty())
        GTEST_SKIP() << "no soffice on this machine";
    // Make a real .doc with the same program.
    write("made.txt", "converted words");
    QProcess make;
    // A separate LibreOffice user profile in the scratch directory keeps the conversion away from
    // any existing profile.
    make.start(soffice, {"-env:UserInstallation=file://" + qpath(dir_ / "profile"), "--headless",
                         "--convert-to", "doc", "--outdir", qpath(dir_), qpath(dir_ / "made.txt")});
    // Up to 180 seconds for the conversion.
    ASSERT_TRUE(make.waitForFinished(180000));
    ASSERT_TRUE(fs::exists(dir_ / "made.doc"));
    show(0, "[]");
    // With the caret between the brackets, the converted text must follow "[" and the "]" must
    // stay at the end; the end of the inserted text is not checked exactly.
    edit()->select(1, 0);
    ASSERT_TRUE(commands().insertFile(qpath(dir_ / "made.doc")));
    EXPECT_TRUE(edit()->text().startsWith("[converted words")) << edit()->text().toStdString();
    EXPECT_TRUE(edit()->text().endsWith("]"));
    EXPECT_TRUE(clipboardEmpty());
}

TEST_F(EditCommandsTest, InsertPicture) {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (const char* format : {"BMP", "JPG"}) {
        const fs::path file = dir_ / (std::string("p.") + format);
        ASSERT_TRUE(image.save(qpath(file), format));
    }
    // A one-pixel GIF.
    const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
                          "!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00"
                          "\x02\x02\x44\x01\x00;", 43);
    write("p.gif", gif);
    show(0, "ab");
    // Pictures go only into RTF articles, so the article is switched to RTF first.
    form_->findChild<QToolButton*>("RtfSpeedBtn")->click();
    int pictures = 0;
    for (const char* name : {"p.BMP", "p.JPG", "p.gif"}) {
        // Each picture is inserted at 1, so the "a" at the front stays first and each insert adds
        // exactly one object character.
        edit()->select(1, 0);
        ASSERT_TRUE(commands().insertPictureFile(qpath(dir_ / name))) << name;
        EXPECT_EQ(edit()->text().count(QChar::ObjectReplacementCharacter), ++pictures) << name;
        EXPECT_EQ(edit()->text().front(), u'a');
    }
    // The JPEG is stored in the RTF as JPEG data rather than converted to another format.
    EXPECT_NE(edit()->save().find("\\jpegblip"), std::string::npos);  // kept as JPEG

    MessageBoxes boxes;
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"p.wmf", std::string("\xd7\xcd\xc6\x9a\0\0", 6)}, {"bad.jpg", "not a picture"}})
        EXPECT_FALSE(commands().insertPictureFile(qpath(write(name, bytes)))) << name;
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_TRUE(boxes.shown[0].text.contains("WMF"));
    EXPECT_TRUE(boxes.shown[1].text.contains("bad.jpg"));
    EXPECT_EQ(edit()->text().count(QChar::ObjectReplacementCharacter), pictures);
}

TEST(EditPictureFilter, ListsPngAndEveryFormatThePlatformDecodes) {
    // The first ";;" entry has to list every format QImageReader reads, in lower case; PNG also
    // has its own entry; and WMF is offered only when it can be read.
    const QStringList lines = EditCommands::pictureFilter().split(";;");
    ASSERT_FALSE(lines.isEmpty());
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        EXPECT_TRUE(lines[0].contains("*." + QString::fromLatin1(format).toLower()))
            << format.constData() << " in " << lines[0].toStdString();
    EXPECT_TRUE(lines.contains("PNG (*.png)"));
    if (!QImageReader::supportedImageFormats().contains("wmf")) {
        EXPECT_FALSE(lines.join(' ').contains("*.wmf")) << "offered though it cannot be shown";
    }
}

// Going to plain text keeps the words around pictures and objects and leaves no stand-in
// character for them.
TEST_F(EditCommandsTest, PlainTextDropsPicturesAndObjects) {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(qpath(dir_ / "p.png"), "PNG"));
    show(0, "ab");
    form_->findChild<QToolButton*>("RtfSpeedBtn")->click();
    edit()->select(1, 0);
    ASSERT_TRUE(commands().insertPictureFile(qpath(dir_ / "p.png")));
    ASSERT_EQ(edit()->text(), QString("a") + QChar::ObjectReplacementCharacter + "b");
    // FormatChangeCheck is turned off before the switch to plain text, which must leave "ab" with
    // no object character.
    form_->settings().FormatChangeCheck = false;
    form_->findChild<QToolButton*>("PlainTxtSpeedBtn")->click();
    EXPECT_EQ(edit()->text(), "ab");
}

TEST_F(EditCommandsTest, EnabledRules) {
    // ActionListUpdate runs before each read, so the enabled state matches the editor and
    // clipboard at that moment.
    auto enabled = [this](const char* name) {
        form_->ActionListUpdate();
        return action(name)->isEnabled();
    };
    show(0, "some text");
    edit()->select(0, 0);
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(enabled("CopyAction"));
    EXPECT_FALSE(enabled("CutAction"));
    EXPECT_TRUE(enabled("SelAllAction"));
    EXPECT_FALSE(enabled("PasteAction"));
    EXPECT_TRUE(enabled("UndoAction"));  // the text was set as one step
    EXPECT_FALSE(enabled("RedoAction"));
    EXPECT_TRUE(enabled("PrintAction"));
    EXPECT_FALSE(enabled("InsertPictureAction"));  // a plain article
    edit()->selectAll();
    // Once everything is selected, select all has nothing left to add and turns off, while cut
    // turns on.
    EXPECT_FALSE(enabled("SelAllAction"));
    EXPECT_TRUE(enabled("CutAction"));
    edit()->undo();
    EXPECT_TRUE(enabled("RedoAction"));
    edit()->redo();

    QGuiApplication::clipboard()->setText("clip");
    EXPECT_TRUE(enabled("PasteAction"));
    // Paste special needs an RTF article as well as something on the clipboard.
    EXPECT_FALSE(enabled("PasteSpecialAction"));  // plain article
    form_->findChild<QToolButton*>("RtfSpeedBtn")->click();
    for (const char* name : {"PasteSpecialAction", "InsertPictureAction", "InsertFileAction",
                             "InsertObjectAction"})
        EXPECT_TRUE(enabled(name)) << name;
    action("ReadOnlyAction")->setChecked(true);
    // The read-only state turns off insert file while paste special stays enabled; an empty
    // clipboard then turns paste special off.
    EXPECT_FALSE(enabled("InsertFileAction"));
    EXPECT_TRUE(enabled("PasteSpecialAction"));
    action("ReadOnlyAction")->setChecked(false);
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(enabled("PasteSpecialAction"));

    // The edit menu also asks whether the editor is enabled.
    edit()->select(0, 0);
    edit()->setEnabled(false);
    // The edit menu's own update also takes the editor's enabled state into account, which
    // ActionListUpdate was not asked to do here.
    commands().EditMenuItemClick();
    EXPECT_FALSE(action("SelAllAction")->isEnabled());

    // With no title selected, print and insert object are disabled.
    form_->selectTitle(nullptr);
    EXPECT_FALSE(enabled("PrintAction"));
    EXPECT_FALSE(enabled("InsertObjectAction"));
}

// The dialogs are made with the window; they speak the language chosen when they open.
TEST(EditDialogs, OpenInTheLanguageChosenLast) {
    const fs::path dir = frameScratch("edit_dialogs");
    fs::create_directories(dir / "Language");
    for (const char* name : {"ovkchs.ini", "ovkeng.ini"}) {
        // The language files from the source tree are written as GBK into the scratch Language
        // directory that the frame loads from.
        std::ofstream(dir / "Language" / name, std::ios::binary)
            << utf8ToGbk(fileBytes(fs::path(OVK_SOURCE_DIR) / "data/Language" / name));
    }
    AppFrame frame(Program::Editor, {dir.string() + "/", dir.string() + "/", dir.string() + "/"},
                   "zh_CN");
    TOvkForm form(frame.loadSettings());
    form.findChild<QAction*>("EnglishMenuitem")->trigger();
    EditCommands& commands = *form.editCommands();
    commands.ReplaceMenuItemClick();
    TFindDialog& replace = *commands.replaceDialog();
    EXPECT_EQ(replace.windowTitle(), "Replace");
    EXPECT_EQ(replace.findChild<QPushButton*>("ReplaceAllButton")->text(), "Replace &All");
    replace.reject();
    // The replace dialog is the same object made with the window; opening it again after the
    // switch to Simplified Chinese shows the new texts.
    form.findChild<QAction*>("SimpliedChineseMenuitem")->trigger();
    commands.ReplaceMenuItemClick();
    EXPECT_EQ(replace.windowTitle(), QString::fromUtf8("替换"));
    EXPECT_EQ(replace.findChild<QPushButton*>("ReplaceAllButton")->text(),
              QString::fromUtf8("全部替换(&A)"));
    replace.reject();
    fs::remove_all(dir);
}

}  // namespace
}  // namespace ovk

// Setting the selected title's text, author and keywords from selected text, in the
// article editor and in the page the HTML view shows, and the editor's right-button menu.
#include "editor/selection_commands.h"

#include "base/codec.h"
#include "editor/attachment_pane.h"
#include "editor/gbk_text.h"
#include "editor/html_view.h"
#include "editor/ovk_form.h"
#include "editor/rich_edit.h"
#include "editor/title_tree_model.h"
#include "frame/catalogue.h"
#include "tests/scratch.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ovk {
namespace {

namespace fs = std::filesystem;

// The limit is applied to the existing keywords plus the raw source, before blanks are dropped: 25
// + 26 = 51 passes, and the result with "&" is 52 long; 25 + 27 = 52 is refused.
TEST(AppendKeyword, JoinsWithOneAmpersandAndKeepsTheLimit) {
    // Fifty keyword bytes plus two blanks make 52, which is refused even though the blanks would
    // then be dropped.
    const std::string fifty(50, 'k');
    struct Row {
        std::string keywords, source;
        // nullopt means the keyword is refused and the keywords stay as they were.
        std::optional<std::string> expected;
    } rows[] = {
        {"", "  \t\nnew", "new"},           // leading blanks and controls dropped
        {"old", "new", "old&new"},          // one "&" between
        {"old&", " new", "old&new"},        // none added after a trailing "&"
        {"a", "b c ", "a&b c "},            // only the leading blanks go
        {std::string(25, 'k'), std::string(26, 's'), std::string(25, 'k') + "&" + std::string(26, 's')},
        {std::string(25, 'k'), std::string(27, 's'), std::nullopt},  // 52 bytes together
        {"old", " \r\n", "old"},          // nothing left to add: no "&" either
        {fifty, "  ", std::nullopt},        // the blanks count before they are dropped
    };
    for (const Row& r : rows)
        EXPECT_EQ(appendKeyword(r.keywords, r.source), r.expected) << r.keywords << "+" << r.source;
}

// Each test runs a whole TOvkForm whose settings point into a scratch directory; the
// SelectionCommands it uses is looked up as a child of the form.
class SelectionCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = caseScratch("selection_");
        fs::create_directories(dir_ / "tmp");
        // Two locations are the scratch directory and the third is its tmp subdirectory, which is
        // created first.
        auto ini = std::make_unique<TAppIni>(
            TAppIni::Program::Editor,
            TAppIniLocations{dir_.string() + "/", dir_.string() + "/", (dir_ / "tmp").string() + "/"});
        form_ = std::make_unique<TOvkForm>(std::move(ini));
        commands_ = form_->findChild<SelectionCommands*>();
        ASSERT_NE(commands_, nullptr);
    }
    void TearDown() override {
        // The form is destroyed before its directory is removed.
        form_.reset();
        fs::remove_all(dir_);
    }

    // A saved library of plain titles {name, text}, opened writable or read-only.
    void openLibrary(std::vector<std::pair<std::string, std::string>> titles, bool writable = true) {
        // The library is created, filled, saved, closed and reopened, so each test works on a
        // library read back from the file.
        path_ = (dir_ / "lib.ovk").string();
        form_->library().create(path_, "", "");
        for (const auto& [name, text] : titles) {
            // A null parent and row -1 add the title at the end of the top level; the name is
            // stored in code page 936. Selecting the title shows its article, which setText then
            // fills.
            form_->selectTitle(
                form_->treeModel()->insertTitle(nullptr, -1, utf8ToGbk(name), kNeverStored, IconText));
            form_->richEdit()->setText(QString::fromStdString(text));
        }
        form_->SaveLibrary();
        form_->CloseLibrary();
        ASSERT_TRUE(form_->OpenLibraryFile(QString::fromStdString(path_), writable));
    }
    // Titles are stored in code page 936, so the name is converted before comparing; the first
    // match in pre-order is returned, or nullptr if there is none.
    TitleNode* title(const std::string& name) {
        for (TitleNode* n : form_->library().tree()->preOrder())
            if (n->text == utf8ToGbk(name))
                return n;
        return nullptr;
    }
    // Top-level names in model order, converted back to UTF-8, for checking the sort.
    std::vector<std::string> topLevelTitles() {
        std::vector<std::string> names;
        for (int row = 0; row < form_->treeModel()->rowCount(); ++row)
            names.push_back(gbkToUtf8(form_->treeModel()->node(form_->treeModel()->index(row, 0))->text));
        return names;
    }
    // Selects `length` characters of the article from `start`.
    void selectText(int start, int length) {
        form_->ActionListUpdate();  // enables the editor for the title shown
        form_->richEdit()->select(start, length);
    }
    // These look up the form's actions, line edits and title label by object name.
    QAction* action(const char* name) { return form_->action(QLatin1String(name)); }
    QLineEdit* edit(const char* name) { return form_->findChild<QLineEdit*>(QLatin1String(name)); }
    QString titleLabel() { return form_->findChild<QLabel*>(QStringLiteral("TitleLabel"))->text(); }
    // Saves, reopens and selects `name`.
    void reopenAt(const std::string& name) {
        form_->SaveLibrary();
        form_->CloseLibrary();
        ASSERT_TRUE(form_->OpenLibraryFile(QString::fromStdString(path_), true));
        ASSERT_NE(title(name), nullptr) << name;
        form_->selectTitle(title(name));
    }

    fs::path dir_;
    std::string path_;
    std::unique_ptr<TOvkForm> form_;
    SelectionCommands* commands_ = nullptr;
};

TEST_F(SelectionCommandsTest, SetAsTitleTakesTheEditorsSelectionAsOneLine) {
    openLibrary({{"旧标题", "第一行\n第二行 其余"}});
    form_->selectTitle(title("旧标题"));
    selectText(1, 8);  // "一行", the paragraph end and "第二行 其"
    // The paragraph end in the selection becomes a blank, so the new title is one line.
    action("SetTitleAction")->trigger();

    ASSERT_NE(title("一行 第二行 其"), nullptr);
    EXPECT_EQ(titleLabel(), QStringLiteral("一行 第二行 其"));
    // The renamed title marks the tree as needing a save.
    EXPECT_TRUE(form_->library().library()->TreeDirty);
    reopenAt("一行 第二行 其");
    // The article itself is unchanged; only the title took the selected text.
    EXPECT_EQ(form_->richEdit()->text(), QStringLiteral("第一行\n第二行 其余"));
}

// "apple" sorts before "B" although "a" follows "B" in ASCII, so the order is not by raw byte
// value; the selection follows the renamed title.
TEST_F(SelectionCommandsTest, SetAsTitleSortsTheSiblingsWhenAutoSortIsOn) {
    openLibrary({{"B", "zebra"}, {"C", "apple"}});
    form_->settings().AutoSort = true;
    form_->selectTitle(title("C"));
    selectText(0, 5);
    action("SetTitleAction")->trigger();
    EXPECT_EQ(topLevelTitles(), (std::vector<std::string>{"apple", "B"}));
    EXPECT_EQ(form_->library().selected(), title("apple"));
}

TEST_F(SelectionCommandsTest, NothingUsableSelectedChangesNothing) {
    openLibrary({{"T", "text   more"}});
    form_->selectTitle(title("T"));
    struct Row {
        const char* what;
        int start, length;
    } rows[] = {{"no selection", 2, 0}, {"blanks only", 4, 3}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        selectText(r.start, r.length);
        action("SetTitleAction")->trigger();
        action("SetIndexAction")->trigger();
        EXPECT_NE(title("T"), nullptr);
        EXPECT_EQ(titleLabel(), QStringLiteral("T"));
        EXPECT_FALSE(form_->library().library()->TreeDirty);
        // Neither the tree nor the record is marked dirty, and no keyword was added.
        EXPECT_FALSE(form_->library().library()->RecordDirty);
        EXPECT_EQ(edit("ContextIndexEdit")->text(), QString());
    }
    // The author takes the selection as it is.
    action("SetAuthorAction")->trigger();
    // The last selection, the three blanks, is still current.
    EXPECT_EQ(edit("ContextAuthorEdit")->text(), QStringLiteral("   "));
    EXPECT_TRUE(form_->library().library()->RecordDirty);
}

TEST_F(SelectionCommandsTest, AuthorAndKeywordsAreStoredWithTheTitle) {
    openLibrary({{"T", "Zhang San, a writer of long names"}, {"U", "other"}});
    form_->selectTitle(title("T"));
    // Characters 0 to 8 are "Zhang San".
    selectText(0, 9);
    action("SetAuthorAction")->trigger();
    EXPECT_EQ(edit("ContextAuthorEdit")->text(), QStringLiteral("Zhang San"));
    EXPECT_TRUE(form_->library().library()->RecordDirty);
    selectText(0, 5);
    // The first keyword is "Zhang"; the next one is joined to it with "&".
    action("SetIndexAction")->trigger();
    selectText(12, 7);  // " writer": the leading blank goes
    action("SetIndexAction")->trigger();
    EXPECT_EQ(edit("ContextIndexEdit")->text(), QStringLiteral("Zhang&writer"));
    // Longer than the edit holds: the record keeps the first 15 characters.
    selectText(0, 33);
    // A 33-character selection goes into the author field.
    action("SetAuthorAction")->trigger();

    form_->selectTitle(title("U"));  // commits T
    // After reopening, the author comes back cut to 15 characters, "Zhang San, a wr", together
    // with the keywords.
    reopenAt("T");
    EXPECT_EQ(edit("ContextAuthorEdit")->text(), QStringLiteral("Zhang San, a wr"));
    EXPECT_EQ(edit("ContextIndexEdit")->text(), QStringLiteral("Zhang&writer"));
}

TEST_F(SelectionCommandsTest, KeywordsThatWouldBeTooLongAreRefusedWithAMessage) {
    openLibrary({{"T", "0123456789"}});
    form_->selectTitle(title("T"));
    const QString keywords(45, u'k');
    edit("ContextIndexEdit")->setText(keywords);
    // The record flag is cleared so the refused command can be seen not to set it.
    form_->library().library()->SetRecordDirty(false);
    selectText(0, 7);  // 45 + 7 = 52 bytes

    QString shown;
    // The message box is modal, so this zero-delay timer runs inside the box's own event loop; it
    // reads the text and accepts the box so trigger can return.
    QTimer::singleShot(0, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shown = box->text();
        box->accept();
    });
    action("SetIndexAction")->trigger();
    EXPECT_EQ(shown, msgText(MsgKeywordsTooLong));
    EXPECT_EQ(edit("ContextIndexEdit")->text(), keywords);
    // The refusal leaves both the keywords and the record flag as they were.
    EXPECT_FALSE(form_->library().library()->RecordDirty);

    // The selection "012345" passes; 45 + "&" + 6 would be 52, so the edit drops the final "5",
    // giving "&01234".
    selectText(0, 6);  // 45 + 6 passes; with the "&" the edit keeps its 51 characters
    action("SetIndexAction")->trigger();
    EXPECT_EQ(edit("ContextIndexEdit")->text(), keywords + QStringLiteral("&01234"));
}

// In a read-only library the three set commands are disabled, and calling their handlers directly
// still changes nothing.
TEST_F(SelectionCommandsTest, ReadOnlyLibraryDisablesTheCommands) {
    openLibrary({{"T", "some text"}}, false);
    form_->selectTitle(title("T"));
    selectText(0, 4);
    for (const char* name : {"SetTitleAction", "SetAuthorAction", "SetIndexAction"}) {
        EXPECT_FALSE(action(name)->isEnabled()) << name;
        // Triggering a disabled QAction emits nothing, so these calls must not change the library.
        action(name)->trigger();
    }
    // Called directly, the handlers change nothing either.
    commands_->SetTitlePopMenuItemClick();
    commands_->SetAuthorPopMenuItemClick();
    commands_->SetIndexPopMenuItemClick();
    EXPECT_NE(title("T"), nullptr);
    EXPECT_EQ(edit("ContextAuthorEdit")->text(), QString());
    EXPECT_EQ(edit("ContextIndexEdit")->text(), QString());
}

TEST_F(SelectionCommandsTest, PopupMenuOrderAndItsSetItems) {
    // preparePopupMenu returns the editor's menu, built with its items in this order; a separator
    // shows as "-".
    QMenu* menu = commands_->preparePopupMenu();
    EXPECT_EQ(menu->objectName(), QStringLiteral("RichEditPopupMenu"));
    QStringList order;
    for (QAction* a : menu->actions())
        order << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    EXPECT_EQ(order, (QStringList{"CutAction", "CopyAction", "PasteAction", "SelAllAction", "-",
                                  "DelSpaceAction", "CParaAction", "SetTitlePopMenuItem",
                                  "SetIndexPopMenuItem", "SetAuthorPopMenuItem"}));

    // {library writable, characters selected, set items enabled}
    struct Row {
        bool writable;
        int selected;
        bool enabled;
    } rows[] = {{true, 3, true}, {true, 0, false}, {false, 3, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.writable << " " << r.selected);
        openLibrary({{"T", "some text"}}, r.writable);
        form_->selectTitle(title("T"));
        selectText(0, r.selected);
        // The menu is prepared again after each setup so its items reflect the current library and
        // selection.
        menu = commands_->preparePopupMenu();
        for (QAction* item : menu->actions()) {
            if (item->objectName().startsWith(QLatin1String("Set"))) {
                EXPECT_EQ(item->isEnabled(), r.enabled) << item->objectName().toStdString();
            }
        }
        // Closed so the next openLibrary can create the file at the same path again.
        form_->CloseLibrary();
    }

    // The item sets the title as the command does.
    openLibrary({{"T", "some text"}});
    form_->selectTitle(title("T"));
    selectText(5, 4);
    commands_->preparePopupMenu();
    // The item is a child of commands_; "text" (positions 5 to 8) becomes the title.
    commands_->findChild<QAction*>(QStringLiteral("SetTitlePopMenuItem"))->trigger();
    EXPECT_NE(title("text"), nullptr);
}

TEST_F(SelectionCommandsTest, RightButtonOpensTheMenuAtTheMouse) {
    openLibrary({{"T", "some text"}});
    form_->resize(800, 600);
    form_->show();
    // The window must be exposed before mouse events can reach the editor's viewport.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    form_->selectTitle(title("T"));
    selectText(0, 4);
    QWidget* viewport = form_->richEdit()->viewport();
    const QPoint at(40, 30);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);  // the left button opens nothing
    auto* menu = form_->findChild<QMenu*>(QStringLiteral("RichEditPopupMenu"));
    EXPECT_FALSE(menu->isVisible());
    QTest::mouseClick(viewport, Qt::RightButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000));
    // The menu opens within 2 pixels (Manhattan distance) of the clicked point in global
    // coordinates.
    EXPECT_LE((menu->pos() - viewport->mapToGlobal(at)).manhattanLength(), 2);
    menu->close();
}

TEST_F(SelectionCommandsTest, SetAsTitleTakesThePagesSelectionWhileTheHtmlViewIsOn) {
    openLibrary({{"T", ""}, {"U", "other"}});
    form_->selectTitle(title("T"));
    const fs::path page = dir_ / "page.htm";
    std::ofstream(page) << "<html><body><p id=p>Page title here</p></body></html>";
    // Attaches the page to T, then switches away and back so T is shown again with its attachment.
    form_->attachmentPane()->addFiles({QString::fromStdString(page.string())});
    form_->selectTitle(title("U"));
    form_->selectTitle(title("T"));
    QWebEngineView* view = form_->htmlView();
    // The spy is created before ActionListUpdate so the load signal cannot be missed.
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    form_->ActionListUpdate();  // the automatic choice: a page and an empty article
    ASSERT_TRUE(action("HtmlViewAction")->isChecked());
    ASSERT_TRUE(loaded.wait(20000));

    // The editor's selection is not the source while the view is on.
    form_->richEdit()->setText(QStringLiteral("editor text"));
    form_->richEdit()->select(0, 6);
    // Selects characters 5 to 9 of "Page title here", which is "title".
    view->page()->runJavaScript(QStringLiteral(
        "var r = document.createRange(); var t = document.getElementById('p').firstChild;"
        "r.setStart(t, 5); r.setEnd(t, 10); getSelection().removeAllRanges();"
        "getSelection().addRange(r);"));
    // The page's selection arrives asynchronously, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([view] { return !view->selectedText().isEmpty(); }, 10000));
    // While the view is on, the page's selection is used even though "editor" is selected in the
    // editor.
    EXPECT_EQ(commands_->sourceText(), QStringLiteral("title"));
    action("SetTitleAction")->trigger();
    EXPECT_NE(title("title"), nullptr);

    // Switched off, the editor's selection counts again.
    action("HtmlViewAction")->trigger();
    ASSERT_FALSE(action("HtmlViewAction")->isChecked());
    form_->richEdit()->select(0, 6);
    // Characters 0 to 5 of "editor text" are "editor".
    EXPECT_EQ(commands_->sourceText(), QStringLiteral("editor"));
}

}  // namespace
}  // namespace ovk

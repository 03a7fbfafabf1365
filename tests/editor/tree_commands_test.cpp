// The title tree commands in the main window: a model tester watches every change the
// view is told of, the current title and expanded branches must survive moves and sorts,
// renaming goes through the in-place editor, a right-button press selects first, and
// the bookmark items show their slots.
#include "editor/gbk_text.h"
#include "editor/ovk_form.h"
#include "editor/title_tree_model.h"
#include "editor/tree_commands.h"
#include "frame/catalogue.h"
#include "tests/scratch.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>

namespace ovk {
namespace {

namespace fs = std::filesystem;

class TreeCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The config and tmp subfolders serve as the settings' other two locations.
        dir_ = caseScratch("tree_commands_");
        fs::create_directories(dir_ / "config");
        fs::create_directories(dir_ / "tmp");
        TAppIniLocations locations{dir_.string() + "/", (dir_ / "config").string() + "/",
                                   (dir_ / "tmp").string() + "/"};
        form_ = std::make_unique<TOvkForm>(
            std::make_unique<TAppIni>(TAppIni::Program::Editor, locations));
        // Switching the delete question off keeps a message box from blocking the tests.
        // DeleteAsksFirstUnlessSwitchedOff turns it back on.
        form_->settings().DelRecordQuery = false;
        // The tester is attached before the library is created, so the model changes from that
        // step are checked too.
        tester_ = std::make_unique<QAbstractItemModelTester>(
            form_->treeModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        path_ = (dir_ / "lib.ovk").string();
        form_->library().create(path_, "", "");
    }
    void TearDown() override {
        // The tester goes before the form it watches, then the scratch folder is removed.
        tester_.reset();
        form_.reset();
        fs::remove_all(dir_);
    }

    TreeOperations& ops() { return form_->treeCommands()->operations(); }
    QTreeView* view() { return form_->treeView(); }
    TitleTreeModel* model() { return form_->treeModel(); }
    TitleNode* selected() { return form_->library().selected(); }
    QAction* action(const QString& name) { return form_->findChild<QAction*>(name); }
    void trigger(const char* name) {
        form_->ActionListUpdate();
        QAction* a = action(QLatin1String(name));
        ASSERT_TRUE(a && a->isEnabled()) << name;
        a->trigger();
    }
    // Top-level titles `names` in this order, each added through the command.
    void addTitles(std::initializer_list<const char*> names) {
        // A new top-level title appears at the front, so adding in reverse keeps the order given.
        // For {"c", "a", "b"}, b, a and c are added in turn, and the shape reads "c a b".
        for (auto it = std::rbegin(names); it != std::rend(names); ++it) {
            form_->selectTitle(nullptr);
            TitleNode* n = ops().addTitle(nullptr, false);
            ops().renameTitle(n, *it);
        }
    }
    // Raw text is compared, which works for the ASCII names used here. The first match in
    // pre-order is returned.
    TitleNode* node(const std::string& text) {
        for (TitleNode* n : form_->library().tree()->preOrder())
            if (n->text == text)
                return n;
        ADD_FAILURE() << "no title " << text;
        return nullptr;
    }
    // The shape walks the model rather than the library, so it shows what the view was told. Depth
    // is marked by '-', as in "c a -a1 -a2 b".
    QString shape() {
        QStringList out;
        std::function<void(const QModelIndex&, QString)> walk = [&](const QModelIndex& p,
                                                                      QString indent) {
            for (int i = 0; i < model()->rowCount(p); ++i) {
                const QModelIndex c = model()->index(i, 0, p);
                out << indent + c.data().toString();
                walk(c, indent + u'-');
            }
        };
        walk({}, {});
        return out.join(u' ');
    }
    // The title the view shows as current is the one the library shows.
    void expectCurrentIsSelected() {
        EXPECT_EQ(model()->node(view()->currentIndex()), selected());
    }
    // Types `text` into the open in-place editor and presses Return.
    void typeInPlace(const QString& text) {
        auto* editor = view()->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        // Flushing DeferredDelete destroys the closed editor, so the next findChild cannot return
        // it.
        QApplication::processEvents();  // the editor commits and closes
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Answers the next message box with `button`, recording its text.
    void answerNextBox(QMessageBox::StandardButton button) {
        // This must be called before the command. The zero-delay timer fires inside the modal
        // box's own event loop. A failed ASSERT returns only from the lambda.
        QTimer::singleShot(0, form_.get(), [this, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            boxTexts_ << box->text();
            box->button(button)->click();
        });
    }

    fs::path dir_;
    std::string path_;
    std::unique_ptr<TOvkForm> form_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
    QStringList boxTexts_;
};

TEST_F(TreeCommandsTest, ViewFollowsTheCommandsAndKeepsCurrentAndExpandedTitles) {
    addTitles({"c", "a", "b"});
    form_->selectTitle(node("a"));
    // The in-place editor opens on the new child. a1 is added after a2 yet shows above it, because
    // a new child goes first.
    trigger("AddSubNodeAction");
    typeInPlace(QStringLiteral("a2"));
    form_->selectTitle(node("a"));
    trigger("AddSubNodeAction");
    typeInPlace(QStringLiteral("a1"));
    view()->expand(model()->indexOf(node("a")));
    EXPECT_EQ(shape(), "c a -a1 -a2 b");

    form_->selectTitle(node("a1"));
    trigger("MoveDownAction");
    EXPECT_EQ(shape(), "c a -a2 -a1 b");
    expectCurrentIsSelected();
    // Sorting orders the top level and the children: "a -a1 -a2 b c".
    trigger("SortAction");
    EXPECT_EQ(shape(), "a -a1 -a2 b c");
    EXPECT_TRUE(view()->isExpanded(model()->indexOf(node("a"))));
    expectCurrentIsSelected();

    // The current title is still a1. Pasting it under c makes c a folder, and a keeps its folder
    // icon for a2.
    trigger("CutTitleAction");
    form_->selectTitle(node("c"));
    trigger("PasteTitleAction");
    EXPECT_EQ(shape(), "a -a2 b c -a1");
    expectCurrentIsSelected();
    EXPECT_EQ(node("c")->icon, IconFolder);
    EXPECT_EQ(node("a")->icon, IconFolder);

    // The bin is created and selected. Its add action is hidden afterwards and the delete action
    // shown.
    trigger("AddRecycleAction");
    EXPECT_EQ(selected(), ops().recycleBin());
    form_->ActionListUpdate();
    EXPECT_FALSE(action("AddRecycleAction")->isVisible());
    EXPECT_TRUE(action("DelRecycleAction")->isVisible());
    EXPECT_FALSE(action("EditNodeAction")->isEnabled());  // nothing of the bin is editable
    form_->selectTitle(node("b"));
    trigger("DelNodeAction");  // into the bin; the next sibling becomes current
    EXPECT_EQ(selected(), node("c"));
    expectCurrentIsSelected();
    // The bin sits last at top level and holds the deleted b.
    EXPECT_EQ(shape(), "a -a2 c -a1 " + msgText(MsgRecycleBin) + " -b");

    form_->selectTitle(ops().recycleBin());
    answerNextBox(QMessageBox::Ok);
    trigger("EmptyRecyclebinAction");
    EXPECT_EQ(boxTexts_, QStringList{msgText(MsgEmptyRecycleBin)});
    EXPECT_EQ(ops().recycleBin()->icon, IconRecycleEmpty);

    form_->selectTitle(node("a"));
    // Both titles are dragged into the bin, children included. The bin stays collapsed.
    form_->treeCommands()->TreeViewDragDrop({node("a"), node("c")}, ops().recycleBin());
    EXPECT_EQ(shape(), msgText(MsgRecycleBin) + " -a --a2 -c --a1");
    EXPECT_FALSE(view()->isExpanded(model()->indexOf(ops().recycleBin())));

    // Saving, closing and reopening must give the same shape.
    form_->SaveLibrary();
    form_->CloseLibrary();
    ASSERT_TRUE(form_->OpenLibraryFile(QString::fromStdString(path_), true));
    EXPECT_EQ(shape(), msgText(MsgRecycleBin) + " -a --a2 -c --a1");
}

TEST_F(TreeCommandsTest, DeleteAsksFirstUnlessSwitchedOff) {
    addTitles({"a", "b"});
    form_->settings().DelRecordQuery = true;
    form_->selectTitle(node("a"));
    // Cancel leaves the tree unchanged. Ok deletes, and with no bin, a is simply gone.
    answerNextBox(QMessageBox::Cancel);
    trigger("DelNodeAction");
    EXPECT_EQ(shape(), "a b");
    answerNextBox(QMessageBox::Ok);
    trigger("DelNodeAction");
    EXPECT_EQ(shape(), "b");
    EXPECT_EQ(boxTexts_, QStringList(2, msgText(MsgDeleteRecord)));
}

TEST_F(TreeCommandsTest, RenameInPlaceCleansTheText) {
    addTitles({"a"});
    form_->selectTitle(node("a"));
    trigger("EditNodeAction");
    {
        // The box starts with the whole title selected: typing replaces it.
        auto* editor = view()->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), QStringLiteral("a"));
        EXPECT_EQ(editor->selectedText(), QStringLiteral("a"));
    }
    // The spaces around the name are trimmed and the tab becomes a space.
    typeInPlace(QStringLiteral("  新的\t名字 "));
    EXPECT_EQ(fromGbk(selected()->text), QStringLiteral("新的 名字"));
    EXPECT_EQ(form_->findChild<QLabel*>(QStringLiteral("TitleLabel"))->text(),
              QStringLiteral("新的 名字"));
    EXPECT_TRUE(form_->library().library()->TreeDirty);

    trigger("EditNodeAction");
    // A name of only whitespace falls back to the default new-title text.
    typeInPlace(QStringLiteral("\t "));
    EXPECT_EQ(selected()->text, msg(MsgNewTitleText));

    // Markup in a title is shown as typed, never obeyed.
    const QString markup = QStringLiteral("<b>bold</b> <font color=red>red</font>");
    trigger("EditNodeAction");
    typeInPlace(markup);
    const auto* label = form_->findChild<QLabel*>(QStringLiteral("TitleLabel"));
    EXPECT_EQ(label->text(), markup);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST_F(TreeCommandsTest, RightButtonSelectsBeforeTheMenuOpens) {
    addTitles({"a", "b"});
    form_->resize(600, 400);
    form_->show();
    form_->selectTitle(node("a"));
    // This is the centre of b's row in the viewport.
    const QPoint onB = view()->visualRect(model()->indexOf(node("b"))).center();
    QTest::mousePress(view()->viewport(), Qt::RightButton, {}, onB);
    EXPECT_EQ(selected(), node("b"));
    expectCurrentIsSelected();
    // The press lands below both rows, on no title, which clears the selection.
    QTest::mousePress(view()->viewport(), Qt::RightButton, {},
                      QPoint(5, view()->viewport()->height() - 5));
    EXPECT_EQ(selected(), nullptr);
    for (QMenu* m : form_->findChildren<QMenu*>())
        m->close();

    // The right-button menu in its designed order.
    QStringList items;
    // Separators are listed as "|" and submenus by their menu's object name.
    for (QAction* a : form_->findChild<QMenu*>(QStringLiteral("TreeViewPopupMenu"))->actions())
        items << (a->isSeparator() ? QStringLiteral("|")
                  : a->menu()      ? a->menu()->objectName()
                                   : a->objectName());
    EXPECT_EQ(items.join(u' '),
              "AddNodeAction AddSubNodeAction EditNodeAction DelNodeAction SortSubTreeAction | "
              "togglebookmark gobookmark | CutTitleAction CopyTitleAction PasteTitleAction | "
              "ExportPopMenuItem | EmptyRecyclebinAction");
}

TEST_F(TreeCommandsTest, BookmarkItemsToggleTheirSlotAndGoToIt) {
    addTitles({"a", "b"});
    // The toggle and go actions of a slot must agree on their checked state.
    auto checked = [this](int slot) {
        form_->ActionListUpdate();
        const bool set = action(QStringLiteral("bookmark%1").arg(slot))->isChecked();
        EXPECT_EQ(set, action(QStringLiteral("gobookmark%1").arg(slot))->isChecked());
        return set;
    };
    form_->selectTitle(node("a"));
    trigger("bookmark3");
    EXPECT_TRUE(checked(3));
    EXPECT_FALSE(checked(4));
    // The bookmarked title gets an icon that differs from b's.
    EXPECT_NE(model()->indexOf(node("a")).data(Qt::DecorationRole).value<QIcon>().cacheKey(),
              model()->indexOf(node("b")).data(Qt::DecorationRole).value<QIcon>().cacheKey());
    form_->selectTitle(node("b"));
    // The slot already points at a, so triggering on b clears it, and triggering again sets it to
    // b.
    trigger("bookmark3");  // in use: cleared
    EXPECT_FALSE(checked(3));
    trigger("bookmark3");
    EXPECT_TRUE(checked(3));
    form_->selectTitle(node("a"));
    trigger("gobookmark3");
    EXPECT_EQ(selected(), node("b"));
    expectCurrentIsSelected();

    form_->settings().DelRecordQuery = false;
    form_->selectTitle(node("b"));
    // Deleting the bookmarked title clears its slot.
    trigger("DelNodeAction");
    EXPECT_FALSE(checked(3));
}

}  // namespace
}  // namespace ovk

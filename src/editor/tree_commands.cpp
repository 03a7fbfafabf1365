/*
 * Makes the title tree view editable. TreeCommands builds actions from the kCommands table, along
 * with the bookmark menus, the operations menu, the tool bar and the right-button menu, and runs
 * each command through TreeOperations (ops_), which changes the tree. ops_ reports each change
 * back through the title* methods, which pass them to TitleTreeModel as row notices, so the view
 * follows without a reset. ActionListUpdate recomputes enabled and checked states from the library
 * and the selection, and afterChange runs it together with the status bar after an edit. An event
 * filter on the viewport handles right-click selection and drag and drop, sending outside data to
 * CaptureCommands and moves within the tree to ops_.
 */
#include "editor/tree_commands.h"

#include "capture/capture_commands.h"
#include "editor/gbk_text.h"
#include "editor/icons.h"
#include "editor/ovk_form.h"
#include "editor/title_tree_model.h"
#include "frame/catalogue.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

namespace ovk {

namespace {

// In-place editing hands the text to the tree commands instead of the model.
class TitleEditDelegate : public QStyledItemDelegate {
public:
    TitleEditDelegate(TreeCommands& commands, TitleTreeModel& model, QObject* parent)
        : QStyledItemDelegate(parent), commands_(commands), model_(model) {}

    // Renaming starts with the whole title selected, so that typing replaces it.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        QStyledItemDelegate::setEditorData(editor, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->selectAll();
    }

    // The model argument is ignored: the node comes from model_, and the text goes through
    // TreeViewEdited, which checks it, converts it to GBK and may re-sort. Editors other than a
    // QLineEdit write nothing.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            commands_.TreeViewEdited(model_.node(index), line->text());
    }

private:
    TreeCommands& commands_;
    TitleTreeModel& model_;
};

// One row of kCommands: the object name actions are looked up by, the caption, the hint, the
// shortcut, an icon name (null for none) and the slot triggered.
struct CommandDesign {
    const char* name;
    const char* caption;
    const char* hint;  // "short|long", or one text for both
    QKeyCombination key;
    const char* icon;
    void (TreeCommands::*run)();
};

// The default combination, compared against to mean "no shortcut".
constexpr QKeyCombination kNoKey{};

// Both recycle rows run AddRecycleActionExecute, which toggles the bin; ActionListUpdate shows
// only the row that fits whether a bin exists.
const CommandDesign kCommands[] = {
    {"AddNodeAction", "新增标题(&A)", "插入新标题|在当前标题上插入新标题",
     Qt::CTRL | Qt::Key_Insert, "add", &TreeCommands::AddNodeMenuItemClick},
    {"AddSubNodeAction", "新增子标题(&S)", "插入子标题|在当前标题下插入新子标题",
     Qt::SHIFT | Qt::Key_Insert, "addsub", &TreeCommands::AddSubNodeMenuItemClick},
    {"EditNodeAction", "编辑当前标题(&E)", "编辑|对当前标题的文本进行编辑", QKeyCombination(Qt::Key_F2),
     "edit", &TreeCommands::EditNodeMenuItemClick},
    {"DelNodeAction", "删除当前标题(&D)", "删除|删除当前标题", Qt::CTRL | Qt::Key_Delete, "delete",
     &TreeCommands::DelNodeMenuItemClick},
    {"MoveUpAction", "标题上移(&U)", "将当前的标题向上移动", Qt::CTRL | Qt::Key_Up, "up",
     &TreeCommands::MoveUpActionExecute},
    {"MoveDownAction", "标题下移(&D)", "将当前的标题向下移动", Qt::CTRL | Qt::Key_Down, "down",
     &TreeCommands::MoveDownActionExecute},
    {"SortAction", "标题排序(&O)", "对数据库所有标题进行排序", kNoKey, "sort",
     &TreeCommands::SortMenuItemClick},
    {"SortSubTreeAction", "子标题排序", "", Qt::CTRL | Qt::SHIFT | Qt::Key_S, nullptr,
     &TreeCommands::SortSubTreeActionExecute},
    {"CutTitleAction", "剪切标题", "剪切标题到粘贴板", kNoKey, "cut",
     &TreeCommands::CutNodePopMenuItemClick},
    {"CopyTitleAction", "复制标题", "复制标题|拷贝标题到粘贴板", kNoKey, "copy",
     &TreeCommands::CopyNodePopMenuItemClick},
    {"PasteTitleAction", "粘贴标题", "粘贴标题到粘贴板", kNoKey, "paste",
     &TreeCommands::PasteNodePopMenuItemClick},
    {"AddRecycleAction", "创建回收站(&R)", "增加回收站", kNoKey, "recycle_empty",
     &TreeCommands::AddRecycleActionExecute},
    {"DelRecycleAction", "删除回收站(&R)", "", kNoKey, nullptr,
     &TreeCommands::AddRecycleActionExecute},
    {"EmptyRecyclebinAction", "清空回收站(&B)", "清空回收站", kNoKey, "recycle_full",
     &TreeCommands::EmptyRecyleBinMenuitemClick},
};

}  // namespace

// ops_ works on the form's library and gets this object as its host, so its change notices come
// here. The actions must exist before createMenus, because it looks them up by name.
TreeCommands::TreeCommands(TOvkForm& form)
    : QObject(&form), form_(form), tree_(form.treeView()), model_(form.treeModel()),
      ops_(form.library()) {
    ops_.setHost(this);
    // The reader changes no title: it has the bookmarks and the export submenu only.
    if (!form.reader())
        createActions();
    createMenus();

    tree_->setIndentation(19);
    if (!form.reader()) {
        tree_->setItemDelegate(new TitleEditDelegate(*this, *model_, tree_));
        tree_->setDragEnabled(true);
        tree_->setDragDropMode(QAbstractItemView::DragDrop);
    }
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { popup_->popup(tree_->viewport()->mapToGlobal(p)); });
    // The viewport, not the view, receives the mouse and drag events, so the filter sits there.
    tree_->viewport()->installEventFilter(this);
    // A closed or replaced library takes its titles with it.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { ops_.libraryChanging(); });
}

// Looks up by object name on the form, so the names used here must match kCommands or the names
// the transfer commands give their actions.
QAction* TreeCommands::act(const char* name) const {
    return form_.action(QLatin1String(name));
}

void TreeCommands::createActions() {
    for (const CommandDesign& c : kCommands) {
        auto* a = new QAction(QString::fromUtf8(c.caption), &form_);
        a->setObjectName(QLatin1String(c.name));
        const QString hint = QString::fromUtf8(c.hint);
        // Example: hint "A|B" gives tool tip A and status tip B, while a hint without '|' such as
        // "C" gives C for both.
        a->setToolTip(hint.section(u'|', 0, 0));
        a->setStatusTip(hint.section(u'|', -1));
        if (c.key != kNoKey)
            a->setShortcut(QKeySequence(c.key));
        if (c.icon)
            a->setIcon(actionIcon(c.icon));
        a->setProperty("tag", 0);  // needs a writable library
        connect(a, &QAction::triggered, this, c.run);
        form_.addAction(a);
    }
}

void TreeCommands::createMenus() {
    // A null name adds a separator, so the name lists below read like the menus they build.
    auto fill = [this](auto* target, std::initializer_list<const char*> names) {
        for (const char* n : names) {
            if (n)
                target->addAction(act(n));
            else
                target->addSeparator();
        }
    };

    // Bookmarks: slot i (0..9) is "书签<i+1>", Ctrl+<digit> sets, Alt+<digit> goes.
    setMenu_ = new QMenu(QStringLiteral("设置书签"), &form_);
    setMenu_->setObjectName(QStringLiteral("togglebookmark"));
    goMenu_ = new QMenu(QStringLiteral("转到书签"), &form_);
    goMenu_->setObjectName(QStringLiteral("gobookmark"));
    for (int slot = 0; slot < kBookmarkSlots; ++slot) {
        // (slot + 1) % 10 maps slot 0 to digit 1 and slot 9 to digit 0, so the tenth bookmark is
        // Ctrl+0 and Alt+0.
        const Qt::Key digit = Qt::Key((Qt::Key_0 + (slot + 1) % 10));
        const QString caption = QStringLiteral("书签%1").arg(slot + 1);
        QAction* set = setMenu_->addAction(caption);
        set->setObjectName(QStringLiteral("bookmark%1").arg(slot + 1));
        set->setShortcut(QKeySequence(Qt::CTRL | digit));
        QAction* go = goMenu_->addAction(caption);
        go->setObjectName(QStringLiteral("gobookmark%1").arg(slot + 1));
        go->setShortcut(QKeySequence(Qt::ALT | digit));
        for (QAction* a : {set, go}) {
            // The tag holds the slot. Both actions are checkable, so ActionListUpdate can mark the
            // slots that hold a title.
            a->setProperty("tag", slot);
            a->setCheckable(true);
            form_.addAction(a);  // the shortcuts work without the menu
        }
        connect(set, &QAction::triggered, this, [this, slot] { setbookmarkClick(slot); });
        connect(go, &QAction::triggered, this, [this, slot] { gotobookmarkClick(slot); });
        setItems_.append(set);
        goItems_.append(go);
    }

    popup_ = new QMenu(&form_);
    popup_->setObjectName(QStringLiteral("TreeViewPopupMenu"));
    // The reader's menu has only the bookmark menus and an export submenu for TransferCommands to
    // fill, since no kCommands action exists there.
    if (form_.reader()) {
        popup_->addMenu(setMenu_);
        popup_->addMenu(goMenu_);
        popup_->addSeparator();
        exportMenu_ = popup_->addMenu(QStringLiteral("导出"));
        exportMenu_->setObjectName(QStringLiteral("ExportPopMenuItem"));
        return;
    }

    // The operations menu; the main window gives it its place among the menu buttons.
    auto* menu = new QMenu(QStringLiteral("操作(&O)"), &form_);
    menu->setObjectName(QStringLiteral("OperatorMenuItem"));
    fill(menu, {"AddNodeAction", "AddSubNodeAction", "EditNodeAction", "DelNodeAction", nullptr});
    moveMenu_ = menu->addMenu(QStringLiteral("移动标题"));
    moveMenu_->setObjectName(QStringLiteral("MoveMenuItem"));
    fill(moveMenu_, {"MoveUpAction", "MoveDownAction"});
    fill(menu, {"SortAction", "SortSubTreeAction", nullptr, "CutTitleAction", "CopyTitleAction",
                "PasteTitleAction", nullptr, "AddRecycleAction", "DelRecycleAction",
                "EmptyRecyclebinAction"});

    // The tool bar above the tree.
    auto* toolBar = new QToolBar(QStringLiteral("操作"));
    toolBar->setObjectName(QStringLiteral("OperatorToolbar"));
    toolBar->setIconSize(QSize(16, 16));
    fill(toolBar, {"AddNodeAction", "AddSubNodeAction", "EditNodeAction", "DelNodeAction",
                   "MoveUpAction", "MoveDownAction", "SortAction"});
    // The tool bar is placed first only when the tree's parent uses a box layout; otherwise it is
    // not placed.
    if (auto* layout = qobject_cast<QBoxLayout*>(tree_->parentWidget()->layout()))
        layout->insertWidget(0, toolBar);

    // The tree's right-button menu.
    fill(popup_, {"AddNodeAction", "AddSubNodeAction", "EditNodeAction", "DelNodeAction",
                  "SortSubTreeAction", nullptr});
    popup_->addMenu(setMenu_);
    popup_->addMenu(goMenu_);
    fill(popup_, {nullptr, "CutTitleAction", "CopyTitleAction", "PasteTitleAction", nullptr});
    // The export submenu: the commands that write the selected branch out add themselves.
    exportMenu_ = popup_->addMenu(QStringLiteral("导出"));
    exportMenu_->setObjectName(QStringLiteral("ExportPopMenuItem"));
    fill(popup_, {nullptr, "EmptyRecyclebinAction"});
}

// ---- State ----

TitleNode* TreeCommands::selected() const {
    return form_.library().selected();
}

// Returns the view's selected rows, each mapped to its title. With no rows selected, it returns
// the library's selected title alone, or an empty list if there is none.
std::vector<TitleNode*> TreeCommands::selectedTitles() const {
    std::vector<TitleNode*> titles;
    for (const QModelIndex& i : tree_->selectionModel()->selectedRows())
        if (TitleNode* n = model_->node(i))
            titles.push_back(n);
    if (titles.empty() && selected())
        titles.push_back(selected());
    return titles;
}

bool TreeCommands::singleSelection() const {
    // True for one selected row, or none, as long as the library has a selected title; two or more
    // rows make it false.
    return selected() && tree_->selectionModel()->selectedRows().size() <= 1;
}

void TreeCommands::ActionListUpdate() {
    const OpenLibrary& open = form_.library();
    // Setting a bookmark and the export submenu need one selected title; going to a bookmark needs
    // only an open library. Checks mark the slots that hold a title.
    const bool single = open.isOpen() && singleSelection();
    setMenu_->setEnabled(single);
    exportMenu_->setEnabled(single);
    goMenu_->setEnabled(open.isOpen());
    for (int slot = 0; slot < kBookmarkSlots; ++slot) {
        const bool used = ops_.bookmark(slot) != nullptr;
        setItems_[slot]->setChecked(used);
        setItems_[slot]->setEnabled(single);
        goItems_[slot]->setChecked(used);
        goItems_[slot]->setEnabled(open.isOpen());
    }
    if (form_.reader())
        return;

    const bool writable = open.writable();
    TitleNode* node = selected();
    // `edit` means one selected title that ops_ lets be changed. siblings counts the titles on its
    // level, taking the top level from the tree; it is 0 when editing is off, so node is not
    // dereferenced then.
    const bool edit = single && ops_.mayEdit(node);
    TitleNode* bin = ops_.recycleBin();
    const int siblings = !edit ? 0
                         : node->parent() ? node->parent()->childCount()
                                          : open.tree()->topLevelCount();

    act("AddNodeAction")->setEnabled(writable);
    for (const char* name : {"AddSubNodeAction", "EditNodeAction", "DelNodeAction",
                             "CutTitleAction", "CopyTitleAction"})
        act(name)->setEnabled(edit);
    // Example: with 3 siblings, row 0 can only move down, row 2 only up, and row 1 either way.
    act("MoveUpAction")->setEnabled(edit && node->row() > 0);
    act("MoveDownAction")->setEnabled(edit && node->row() + 1 < siblings);
    moveMenu_->setEnabled(act("MoveUpAction")->isEnabled() || act("MoveDownAction")->isEnabled());
    act("SortAction")->setEnabled(writable);
    // Sorting children needs at least two of them.
    act("SortSubTreeAction")->setEnabled(edit && node->childCount() > 1);
    act("PasteTitleAction")->setEnabled(ops_.mayPaste());
    act("AddRecycleAction")->setEnabled(writable);
    act("AddRecycleAction")->setVisible(!bin);
    act("DelRecycleAction")->setEnabled(writable);
    act("DelRecycleAction")->setVisible(bin != nullptr);
    // Emptying is offered only with the bin itself selected and holding titles.
    act("EmptyRecyclebinAction")
        ->setEnabled(writable && bin && node == bin && bin->hasChildren());
}

void TreeCommands::showTitleText(TitleNode* node) {
    // Only the selected title's text goes to the caption label; a change to another title leaves
    // the label alone.
    if (node && node == selected())
        if (auto* label = form_.findChild<QLabel*>(QStringLiteral("TitleLabel")))
            label->setText(fromGbk(node->text));
}

void TreeCommands::afterChange() {
    form_.refreshStatusBar();
    ActionListUpdate();
}

// ---- Commands ----

void TreeCommands::addTitle(bool child) {
    // The kind button only: the title left is stored with its own kind.
    if (auto* plain = form_.findChild<QToolButton*>(QStringLiteral("PlainTxtSpeedBtn")))
        plain->setChecked(true);
    // ops_ decides the place from the selection and `child`, and null means nothing was added. The
    // new title opens for in-place editing, and the text typed comes back through TreeViewEdited.
    TitleNode* node = ops_.addTitle(selected(), child);
    if (!node)
        return;
    showTitleText(node);
    tree_->edit(model_->indexOf(node));
    afterChange();
}

void TreeCommands::AddNodeMenuItemClick() {
    addTitle(false);
}

void TreeCommands::AddSubNodeMenuItemClick() {
    addTitle(true);
}

void TreeCommands::EditNodeMenuItemClick() {
    TitleNode* node = selected();
    if (!ops_.mayRename(node))
        return;
    // The tree is marked dirty before the editor opens, whether or not the text is then changed.
    form_.library().library()->SetTreeDirty(true);
    tree_->edit(model_->indexOf(node));
}

void TreeCommands::TreeViewEdited(TitleNode* node, const QString& text) {
    if (!ops_.mayRename(node))
        return;
    // The AutoSort setting is copied on every rename, so a rename re-sorts according to the
    // current setting.
    ops_.autoSort = form_.settings().AutoSort;
    ops_.renameTitle(node, toGbk(text));
    showTitleText(node);
}

void TreeCommands::DelNodeMenuItemClick() {
    TitleNode* node = selected();
    if (!ops_.mayEdit(node))
        return;
    // The question is asked only when DelRecordQuery is set, and any answer but Ok cancels.
    if (form_.settings().DelRecordQuery &&
        QMessageBox::warning(&form_, msgText(MsgAppTitle), msgText(MsgDeleteRecord),
                             QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    ops_.deleteTitle(node);
    afterChange();
}

void TreeCommands::MoveUpActionExecute() {
    // The current row is scrolled into view only after a move that happened.
    if (ops_.moveUp(selected()))
        tree_->scrollTo(tree_->currentIndex());
}

void TreeCommands::MoveDownActionExecute() {
    if (ops_.moveDown(selected()))
        tree_->scrollTo(tree_->currentIndex());
}

void TreeCommands::SortMenuItemClick() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Non-input events are processed once, so the wait cursor shows before the sort starts.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    ops_.sortAll();
    QApplication::restoreOverrideCursor();
}

void TreeCommands::SortSubTreeActionExecute() {
    if (TitleNode* node = selected(); ops_.mayEdit(node))
        ops_.sortChildren(node);
}

void TreeCommands::CutNodePopMenuItemClick() {
    ops_.cutTitle(selected());
}

void TreeCommands::CopyNodePopMenuItemClick() {
    ops_.copyTitle(selected());
}

void TreeCommands::PasteNodePopMenuItemClick() {
    ops_.autoSort = form_.settings().AutoSort;
    // Status and actions are refreshed only after a paste that happened.
    if (ops_.pasteTitle(selected()))
        afterChange();
}

void TreeCommands::createRecycleBin() {
    if (auto* plain = form_.findChild<QToolButton*>(QStringLiteral("PlainTxtSpeedBtn")))
        plain->setChecked(true);
    ops_.createRecycleBin();
}

// One slot serves both recycle actions: an existing bin is deleted, otherwise one is created.
void TreeCommands::AddRecycleActionExecute() {
    if (ops_.recycleBin())
        ops_.deleteRecycleBin();
    else
        createRecycleBin();
    afterChange();
}

void TreeCommands::EmptyRecyleBinMenuitemClick() {
    // Always asks, whatever the settings, unlike deletion.
    if (QMessageBox::warning(&form_, msgText(MsgAppTitle), msgText(MsgEmptyRecycleBin),
                             QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    ops_.emptyRecycleBin();
    afterChange();
}

void TreeCommands::setbookmarkClick(int slot) {
    // Toggles the slot on the selected title; the menus are refreshed even with no library open.
    if (form_.library().isOpen())
        ops_.toggleBookmark(slot, selected());
    ActionListUpdate();
}

void TreeCommands::gotobookmarkClick(int slot) {
    // An empty slot selects nothing and only refreshes the checks.
    if (TitleNode* node = ops_.bookmark(slot))
        form_.selectTitle(node);
    ActionListUpdate();
}

void TreeCommands::TreeViewDragDrop(const std::vector<TitleNode*>& titles, TitleNode* target) {
    ops_.autoSort = form_.settings().AutoSort;
    // Painting is held off over the whole move, and the target is collapsed only when ops_ reports
    // that the drop was done.
    tree_->setUpdatesEnabled(false);
    if (ops_.dropTitles(titles, target))
        tree_->collapse(model_->indexOf(target));
    tree_->setUpdatesEnabled(true);
    afterChange();
}

// ---- The view follows the tree ----

void TreeCommands::titleInserting(TitleNode* parent, int row) {
    // Each begin/end pair comes from ops_ around a single change, with rows counted as before it,
    // and goes straight to the model. Qt needs every begin matched by its end before another
    // notice.
    model_->beginInsertTitle(parent, row);
}

void TreeCommands::titleInserted() {
    model_->endInsertTitle();
}

void TreeCommands::titleRemoving(TitleNode* node) {
    model_->beginRemoveTitle(node);
}

void TreeCommands::titleRemoved() {
    model_->endRemoveTitle();
}

void TreeCommands::titleMoving(TitleNode* node, TitleNode* newParent, int row) {
    model_->beginMoveTitle(node, newParent, row);
}

void TreeCommands::titleMoved() {
    model_->endMoveTitle();
}

void TreeCommands::titlesReordering() {
    model_->beginReorderTitles();
}

void TreeCommands::titlesReordered() {
    model_->endReorderTitles();
}

void TreeCommands::titleChanged(TitleNode* node) {
    model_->nodeChanged(node);
}

bool TreeCommands::selectTitle(TitleNode* node) {
    // True only when the form's selection is now `node`.
    form_.selectTitle(node);
    return selected() == node;
}

// ---- Mouse: right-button selection, drag and drop ----

bool TreeCommands::dragOver(QDragMoveEvent* event) {
    // Scrolls one line when the pointer is within one font height of the top, or within one font
    // height plus 16 pixels of the bottom, and only when there is room to scroll. Accepts only
    // drags from this tree that ops_ allows onto the title under the pointer (null over empty
    // space).
    const QPoint pos = event->position().toPoint();
    // Near the top or bottom edge the tree scrolls one line.
    QScrollBar* bar = tree_->verticalScrollBar();
    if (bar->maximum() > bar->minimum()) {
        const int fontHeight = QFontMetrics(tree_->font()).height();
        if (pos.y() < fontHeight)
            bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        else if (pos.y() > tree_->viewport()->height() - fontHeight - 16)
            bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        tree_->viewport()->update();
    }
    return event->source() == tree_ &&
           ops_.mayDrop(selectedTitles(), model_->node(tree_->indexAt(pos)));
}

bool TreeCommands::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only the right button is handled here: the title under it is selected (none over empty
        // space) and the press is consumed, so the view's own press handling does not run.
        if (mouse->button() != Qt::RightButton)
            return false;
        // TreeViewMouseDown: the node under the mouse (or none) is selected first.
        form_.selectTitle(model_->node(tree_->indexAt(mouse->position().toPoint())));
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const CaptureCommands* capture = form_.captureCommands();
        // Outside data that capture accepts is copied; otherwise a move within the tree is
        // checked, and anything else is refused. Returning true keeps the view's own drag handling
        // out.
        if (drag->source() != tree_ && capture && capture->acceptsDrop(drag->mimeData())) {
            drag->setDropAction(Qt::CopyAction);  // text or files from elsewhere
            drag->accept();
        } else if (dragOver(drag)) {
            drag->setDropAction(Qt::MoveAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        TitleNode* target = model_->node(tree_->indexAt(drop->position().toPoint()));
        CaptureCommands* capture = form_.captureCommands();
        // Without capture commands, nothing from outside the tree can be stored.
        if (drop->source() != tree_ && !capture) {
            drop->ignore();
            return true;
        }
        if (drop->source() != tree_) {
            // Text or files go beside or below the title they were dropped on.
            if (target && capture->acceptsDrop(drop->mimeData()))
                form_.selectTitle(target);
            const bool stored = capture->drop(drop->mimeData());
            drop->setDropAction(stored ? Qt::CopyAction : Qt::IgnoreAction);
            // Accepted only when capture stored something; otherwise the source sees the drop as
            // ignored.
            drop->setAccepted(stored);
            return true;
        }
        // The titles selected at drop time are checked again against the drop target, which can
        // differ from the one the last drag move checked.
        const std::vector<TitleNode*> titles = selectedTitles();
        if (drop->source() != tree_ || !ops_.mayDrop(titles, target)) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::MoveAction);
        drop->accept();
        // The titles are moved by ops_ rather than by the view, which never sees this drop because
        // the filter returns true.
        TreeViewDragDrop(titles, target);
        return true;
    }
    default:
        // Every other event passes on to the viewport.
        return false;
    }
}

}  // namespace ovk

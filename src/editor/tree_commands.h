// The title tree commands of the main window: their actions in the operations menu, the
// tool bar above the tree and the tree's right-button menu, the bookmark submenus,
// renaming in place, drag and drop inside the tree and the right-button selection.
// The work itself is TreeOperations; this keeps the tree view in step with it.
#pragma once

#include "library/tree_operations.h"

#include <QObject>

class QAction;
class QDragMoveEvent;
class QMenu;
class QTreeView;

namespace ovk {

class TOvkForm;
class TitleTreeModel;

class TreeCommands : public QObject, private TreeHost {
    Q_OBJECT
public:
    // Creates the actions (children of `form`, so that language files and the window's
    // availability classes reach them), the menus and the tool bar, and takes over the
    // tree view's editing, dragging and right-button menu. The reader's window gets the
    // bookmarks and the right-button menu with them and the export submenu only.
    explicit TreeCommands(TOvkForm& form);

    TreeOperations& operations() { return ops_; }
    // The enabled rules, run when the application is idle.
    void ActionListUpdate();
    // Exactly one title is selected.
    bool singleSelection() const;
    // The right-button menu's submenu "导出", enabled for exactly one selected title.
    QMenu* exportMenu() const { return exportMenu_; }
    // The command of the new-library wizard's box and of AddRecycleAction.
    void createRecycleBin();

    // Handlers, each on the selected title.
    void AddNodeMenuItemClick();
    void AddSubNodeMenuItemClick();
    void EditNodeMenuItemClick();
    void DelNodeMenuItemClick();
    void MoveUpActionExecute();
    void MoveDownActionExecute();
    void SortMenuItemClick();
    void SortSubTreeActionExecute();
    void CutNodePopMenuItemClick();
    void CopyNodePopMenuItemClick();
    void PasteNodePopMenuItemClick();
    void AddRecycleActionExecute();
    void EmptyRecyleBinMenuitemClick();
    void setbookmarkClick(int slot);
    void gotobookmarkClick(int slot);
    // TreeViewDragDrop: `titles` dropped on `target` (null: empty space); the target is
    // collapsed when titles went into it.
    void TreeViewDragDrop(const std::vector<TitleNode*>& titles, TitleNode* target);
    // TreeViewEdited: the in-place editor closed with `text`.
    void TreeViewEdited(TitleNode* node, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // TreeHost
    void titleInserting(TitleNode* parent, int row) override;
    void titleInserted() override;
    void titleRemoving(TitleNode* node) override;
    void titleRemoved() override;
    void titleMoving(TitleNode* node, TitleNode* newParent, int row) override;
    void titleMoved() override;
    void titlesReordering() override;
    void titlesReordered() override;
    void titleChanged(TitleNode* node) override;
    bool selectTitle(TitleNode* node) override;

    void createActions();
    void createMenus();
    QAction* act(const char* name) const;
    TitleNode* selected() const;
    // A new title beside the selected one, or below it.
    void addTitle(bool child);
    // The titles selected in the view, or the selected title alone.
    std::vector<TitleNode*> selectedTitles() const;
    void showTitleText(TitleNode* node);
    void afterChange();
    // The library object changed (opened, created, closed).
    void libraryChanged();
    bool dragOver(QDragMoveEvent* event);

    TOvkForm& form_;
    QTreeView* tree_;
    TitleTreeModel* model_;
    TreeOperations ops_;
    QMenu* popup_ = nullptr;
    QMenu* moveMenu_ = nullptr;
    QMenu* setMenu_ = nullptr;
    QMenu* goMenu_ = nullptr;
    QMenu* exportMenu_ = nullptr;
    QList<QAction*> setItems_;
    QList<QAction*> goItems_;
};

}  // namespace ovk

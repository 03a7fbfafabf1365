// The title tree of the open library as a Qt item model: one row per title, straight
// over the in-memory tree, so that 100,000 titles cost nothing until they are shown.
#pragma once

#include <QAbstractItemModel>

#include <array>
#include <cstdint>
#include <string>

namespace ovk {

class TitleTree;
struct TitleNode;

class TitleTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TitleTreeModel(QObject* parent = nullptr);

    // Around a change of the whole tree or of the library object behind it: the model
    // lets go of the old tree, then shows `tree` (null: nothing) with its bookmark
    // titles. Both stay owned by the library object.
    void beginTreeReset() { beginResetModel(); }
    void endTreeReset(TitleTree* tree, const std::array<TitleNode*, 10>* bookmarks);
    // Inserts a new title into the tree as child `row` of `parent` (null: top level;
    // -1: after the last).
    TitleNode* insertTitle(TitleNode* parent, int row, std::string text, uint32_t data,
                           int32_t icon);
    // The recycle bin shows its name in the current language.
    void languageChanged();
    // The text, icon or bookmark state of `node` changed.
    void nodeChanged(TitleNode* node);
    // Row notices around changes that the tree commands make to the tree: rows are
    // those of the tree before the change, as TitleTree::move counts them.
    void beginInsertTitle(TitleNode* parent, int row);
    void endInsertTitle() { endInsertRows(); }
    void beginRemoveTitle(TitleNode* node);
    void endRemoveTitle() { endRemoveRows(); }
    void beginMoveTitle(TitleNode* node, TitleNode* newParent, int row);
    void endMoveTitle() { endMoveRows(); }
    // Around sorting: the views keep their expanded and selected titles.
    void beginReorderTitles();
    void endReorderTitles();
    // Titles can be renamed in place and dragged (the tree commands decide when).
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

    TitleNode* node(const QModelIndex& index) const;
    QModelIndex indexOf(const TitleNode* node) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;

private:
    bool bookmarked(const TitleNode* node) const;

    TitleTree* tree_ = nullptr;
    const std::array<TitleNode*, 10>* bookmarks_ = nullptr;
    QModelIndexList reordered_;  // persistent indexes during a reorder
};

}  // namespace ovk

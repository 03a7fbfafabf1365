/*
 * Presents a TitleTree as a single-column Qt item model whose indexes carry the TitleNode pointer
 * itself, so node and indexOf convert both ways without lookups. The tree is changed elsewhere:
 * the begin methods announce an insert, removal, move or reorder before it happens, and as Qt
 * requires, each must be followed by its end call once the tree has changed. insertTitle instead
 * wraps the tree's own insert. data names a top-level recycle bin in the current language and
 * draws a bookmark in front of bookmarked titles.
 */
#include "editor/title_tree_model.h"

#include "editor/gbk_text.h"
#include "editor/icons.h"
#include "frame/catalogue.h"
#include "store/format.h"
#include "store/title_tree.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace ovk {

namespace {

// The bookmark state picture in front of the title's own icon.
QIcon withBookmark(int iconIndex) {
    // One composed icon per icon index, kept for the life of the program. It is 34 by 16 pixels,
    // with the bookmark at x 0 and the title's icon at x 18, leaving a 2-pixel gap.
    static QHash<int, QIcon> cache;
    auto it = cache.find(iconIndex);
    if (it != cache.end())
        return *it;
    QPixmap pixmap(34, 16);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        bookmarkIcon().paint(&p, 0, 0, 16, 16);
        treeIcon(iconIndex).paint(&p, 18, 0, 16, 16);
    }
    return *cache.insert(iconIndex, QIcon(pixmap));
}

}  // namespace

TitleTreeModel::TitleTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void TitleTreeModel::endTreeReset(TitleTree* tree, const std::array<TitleNode*, 10>* bookmarks) {
    // Only pointers are stored; the model reads the tree and bookmarks through them until the next
    // reset. Qt requires a beginResetModel before this call.
    tree_ = tree;
    bookmarks_ = bookmarks;
    endResetModel();
}

TitleNode* TitleTreeModel::insertTitle(TitleNode* parent, int row, std::string text, uint32_t data,
                                       int32_t icon) {
    const int count = int(tree_->childrenOf(parent).size());
    // Out-of-range rows append: with 3 children, row -1 or 7 becomes 3.
    if (row < 0 || row > count)
        row = count;
    beginInsertRows(indexOf(parent), row, row);
    TitleNode* node = tree_->insert(parent, row, std::move(text), data, icon);
    endInsertRows();
    return node;
}

void TitleTreeModel::languageChanged() {
    if (!tree_)
        return;
    // Only top-level recycle bins get dataChanged, since only their caption depends on the
    // language.
    for (const auto& top : tree_->childrenOf(nullptr))
        if (isRecycleIcon(top->icon))
            nodeChanged(top.get());
}

void TitleTreeModel::nodeChanged(TitleNode* node) {
    const QModelIndex i = indexOf(node);
    if (i.isValid())
        emit dataChanged(i, i);
}

void TitleTreeModel::beginInsertTitle(TitleNode* parent, int row) {
    const int count = int(tree_->childrenOf(parent).size());
    const int at = row < 0 || row > count ? count : row;
    beginInsertRows(indexOf(parent), at, at);
}

void TitleTreeModel::beginRemoveTitle(TitleNode* node) {
    beginRemoveRows(indexOf(node->parent()), node->row(), node->row());
}

void TitleTreeModel::beginMoveTitle(TitleNode* node, TitleNode* newParent, int row) {
    beginMoveRows(indexOf(node->parent()), node->row(), node->row(), indexOf(newParent), row);
}

void TitleTreeModel::beginReorderTitles() {
    emit layoutAboutToBeChanged();
    // Persistent indexes hold node pointers, so they can be re-resolved to their nodes' new rows
    // once the reorder is done.
    reordered_ = persistentIndexList();
}

void TitleTreeModel::endReorderTitles() {
    QModelIndexList now;
    now.reserve(reordered_.size());
    for (const QModelIndex& i : reordered_)
        now.append(indexOf(node(i)));
    changePersistentIndexList(reordered_, now);
    reordered_.clear();
    emit layoutChanged();
}

Qt::ItemFlags TitleTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // None of these flags lets an item accept drops.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
}

TitleNode* TitleTreeModel::node(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TitleNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TitleTreeModel::indexOf(const TitleNode* node) const {
    if (!tree_ || !node)
        return {};
    return createIndex(node->row(), 0, const_cast<TitleNode*>(node));
}

QModelIndex TitleTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (!tree_ || column != 0 || row < 0)
        return {};
    const auto& children = tree_->childrenOf(node(parent));
    if (row >= int(children.size()))
        return {};
    return createIndex(row, 0, children[size_t(row)].get());
}

QModelIndex TitleTreeModel::parent(const QModelIndex& child) const {
    const TitleNode* n = node(child);
    return n ? indexOf(n->parent()) : QModelIndex();
}

int TitleTreeModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children, by Qt's convention for tree models.
    if (!tree_ || parent.column() > 0)
        return 0;
    // Counting children does not make them: the view asks for rows it never shows.
    const TitleNode* n = node(parent);
    return n ? n->childCount() : tree_->topLevelCount();
}

int TitleTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool TitleTreeModel::hasChildren(const QModelIndex& parent) const {
    if (!tree_ || parent.column() > 0)
        return false;
    const TitleNode* n = node(parent);
    return n ? n->hasChildren() : !tree_->empty();
}

bool TitleTreeModel::bookmarked(const TitleNode* node) const {
    // Compares the pointer with all ten bookmark slots.
    return bookmarks_ && std::find(bookmarks_->begin(), bookmarks_->end(), node) != bookmarks_->end();
}

QVariant TitleTreeModel::data(const QModelIndex& index, int role) const {
    const TitleNode* n = node(index);
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // The recycle bin is named in the current language, whatever name it was stored with.
        if (isRecycleIcon(n->icon) && !n->parent())
            return msgText(MsgRecycleBin);
        return fromGbk(n->text);
    case Qt::EditRole:
        // Editing starts from the stored name, not from the recycle bin's language-dependent
        // caption.
        return fromGbk(n->text);
    case Qt::DecorationRole:
        return bookmarked(n) ? withBookmark(n->icon) : treeIcon(n->icon);
    default:
        return {};
    }
}

}  // namespace ovk

/*
 * Carries out the tree commands on the open library's title tree. Every structural change goes
 * through insertTitle, moveTitle or removeTitle, which wrap the tree call between the host's
 * before and after notifications when a host is set. The public commands first check writable and
 * mayEdit, keep icons in step through childLeft and childArrived, and set a library dirty flag.
 * Bookmark slots, the clipboard and the recycle-bin pointer hold nodes, so removeTitle clears them
 * before a subtree leaves the tree.
 */
#include "library/tree_operations.h"

#include "frame/catalogue.h"
#include "transfer/title_text.h"

#include <algorithm>
#include <unordered_map>

namespace ovk {

namespace {

// Only a to z change; the bytes of UTF-8 sequences compare as they are.
unsigned char upperAscii(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'a' && b <= 'z') ? static_cast<unsigned char>(b - 'a' + 'A') : b;
}

// Child `row` of `parent`, or of the top level.
TitleNode* childAt(const TitleTree& tree, const TitleNode* parent, int row) {
    return parent ? parent->child(row) : tree.topLevelNode(row);
}

int childCount(const TitleTree& tree, const TitleNode* parent) {
    return parent ? parent->childCount() : tree.topLevelCount();
}

// True when `node` is `root` or lies below it.
bool within(const TitleNode* node, const TitleNode* root) {
    // Walks up the parent chain; a null node is within nothing, and a node is within itself.
    for (const TitleNode* n = node; n; n = n->parent())
        if (n == root)
            return true;
    return false;
}

}  // namespace

// With equal icons, "abc" and "ABD" compare 'C' with 'D' and give -1; when one text starts the
// other, the shorter one comes first.
int TreeViewCompare(const TitleNode& a, const TitleNode& b) {
    if (a.icon != b.icon)
        return a.icon < b.icon ? -1 : 1;
    const std::size_t n = std::min(a.text.size(), b.text.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = upperAscii(a.text[i]), y = upperAscii(b.text[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.text.size() == b.text.size() ? 0 : (a.text.size() < b.text.size() ? -1 : 1);
}

TreeOperations::TreeOperations(OpenLibrary& library) : open_(library) {}

bool TreeOperations::mayEdit(const TitleNode* node) const {
    // Titles inside the recycle bin may be edited; only the bin itself is refused.
    return node && writable() && node != lib().RecycleBinNode;
}

TitleNode* TreeOperations::recycleBin() const {
    return open_.isOpen() ? lib().RecycleBinNode : nullptr;
}

bool TreeOperations::IsInRecycleBin(const TitleNode* node) const {
    const TitleNode* bin = recycleBin();
    return bin && node && within(node, bin);
}

TitleNode* TreeOperations::previousTitle(const TitleNode* node) const {
    if (!node || !open_.isOpen())
        return nullptr;
    // The first child's predecessor is its parent (null for the first top-level title); any other
    // title's predecessor is the deepest last descendant of its previous sibling, reached by
    // taking the last child until a leaf.
    if (node->row() == 0)
        return node->parent();
    TitleNode* n = childAt(lib().Tree, node->parent(), node->row() - 1);
    while (n->hasChildren())
        n = n->child(n->childCount() - 1);
    return n;
}

TitleNode* TreeOperations::nextTitle(const TitleNode* node) const {
    return node && open_.isOpen() ? TitleTree::nextPreOrder(node, lib().Tree) : nullptr;
}

// ---- Helpers ----

bool TreeOperations::select(TitleNode* node) {
    // The host may refuse the selection; without a host, the open library must first agree to
    // leave its current title.
    if (host_)
        return host_->selectTitle(node);
    if (!open_.leaveTitle(node))
        return false;
    open_.showTitle(node);
    return true;
}

TitleNode* TreeOperations::insertTitle(TitleNode* parent, int row, std::string text,
                                       uint32_t data, int32_t icon) {
    if (host_)
        host_->titleInserting(parent, row);
    TitleNode* node = lib().Tree.insert(parent, row, std::move(text), data, icon);
    if (host_)
        host_->titleInserted();
    return node;
}

bool TreeOperations::moveTitle(TitleNode* node, TitleNode* newParent, int row) {
    // Refuses a move into the node itself or anywhere below it; a null parent, the top level,
    // always passes.
    if (within(newParent, node))
        return false;
    const int count = childCount(lib().Tree, newParent);
    // A row out of range appends at the end of the level.
    const int at = (row < 0 || row > count) ? count : row;
    // Rows count before the move, so placing a node before itself or before its next sibling
    // changes nothing: a node at row 2 with at 3 stays put, and the host hears nothing.
    if (node->parent() == newParent && (at == node->row() || at == node->row() + 1))
        return true;  // already there
    if (host_)
        host_->titleMoving(node, newParent, at);
    lib().Tree.move(node, newParent, at);
    if (host_)
        host_->titleMoved();
    return true;
}

void TreeOperations::removeTitle(TitleNode* node) {
    TOvkObject& l = lib();
    // The title shown goes without being stored: it is being deleted.
    if (within(open_.selected(), node))
        open_.showTitle(nullptr);
    // Bookmarks pointing into the subtree are emptied, and the library flag is set for each slot
    // cleared.
    for (TitleNode*& slot : l.BookmarkNodes) {
        if (slot && within(slot, node)) {
            slot = nullptr;
            l.SetLibraryDirty(true);
        }
    }
    if (clip_.node() && within(clip_.node(), node))
        clip_.clear();
    // Removing the bin, or a title above it, also forgets the bin.
    if (within(l.RecycleBinNode, node))
        l.RecycleBinNode = nullptr;
    if (host_)
        host_->titleRemoving(node);
    l.Tree.remove(node);
    if (host_)
        host_->titleRemoved();
}

void TreeOperations::setIcon(TitleNode* node, int32_t icon) {
    // An unchanged icon tells the host nothing.
    if (!node || node->icon == icon)
        return;
    node->icon = icon;
    if (host_)
        host_->titleChanged(node);
}

void TreeOperations::updateRecycleBinIcon() {
    if (TitleNode* bin = recycleBin())
        setIcon(bin, bin->hasChildren() ? IconRecycleFull : IconRecycleEmpty);
}

void TreeOperations::childLeft(TitleNode* formerParent) {
    // Only a parent left with no children gets a new icon.
    if (!formerParent || formerParent->hasChildren())
        return;
    if (formerParent == recycleBin())
        updateRecycleBinIcon();
    else
        setIcon(formerParent, IconText);
}

void TreeOperations::childArrived(TitleNode* newParent) {
    if (!newParent)
        return;
    if (newParent == recycleBin())
        updateRecycleBinIcon();
    else
        setIcon(newParent, IconFolder);
}

// ---- Adding and renaming ----

TitleNode* TreeOperations::addTitle(TitleNode* selected, bool asChild) {
    return addTitle(selected, asChild ? NewTitlePlace::FirstChild : NewTitlePlace::FirstSibling,
                    msg(MsgNewTitleText), IconText);
}

TitleNode* TreeOperations::addTitle(TitleNode* selected, NewTitlePlace place, std::string text,
                                    int32_t icon) {
    const bool asChild = place == NewTitlePlace::FirstChild;
    // A child needs an editable parent, so nothing is added directly into the recycle bin; a
    // sibling needs only a writable library.
    if (!writable() || (asChild && !mayEdit(selected)))
        return nullptr;
    TitleNode* parent = asChild ? selected : (selected ? selected->parent() : nullptr);
    // LastSibling appends at the end of the level; FirstSibling and FirstChild both insert at row
    // 0.
    const int row = place == NewTitlePlace::LastSibling ? childCount(lib().Tree, parent) : 0;
    TitleNode* node = insertTitle(parent, row, std::move(text), kNeverStored, icon);
    if (asChild)
        childArrived(parent);
    select(node);
    // The selection may be refused, and only a title that is actually selected is marked as plain
    // text.
    if (open_.selected() == node)
        open_.setRecordKind(KindPlain);
    lib().SetStructureDirty(true);
    return node;
}

std::string TreeOperations::renameTitle(TitleNode* node, std::string_view text) {
    // A refused rename returns the current text, or an empty string for a null node.
    if (!mayRename(node))
        return node ? node->text.str() : std::string();
    std::string clean = CleanTitleText(text);
    if (clean.empty())
        clean = msg(MsgNewTitleText);
    node->text = clean;
    if (host_)
        host_->titleChanged(node);
    lib().SetTreeDirty(true);
    // This sorts the selected title's level, which is the renamed title's level only when the
    // renamed title is the one selected.
    AutoSortSiblings();
    return clean;
}

// ---- Deleting ----

void TreeOperations::deleteTitle(TitleNode* node) {
    if (!mayEdit(node))
        return;
    TitleNode* parent = node->parent();
    // With no bin, or for a title already inside it, the title is removed for good; otherwise the
    // next sibling, or nothing when the title is last, is selected before the move.
    if (recycleBin() && !IsInRecycleBin(node)) {
        TitleNode* next = node->row() + 1 < childCount(lib().Tree, parent)
                              ? childAt(lib().Tree, parent, node->row() + 1)
                              : nullptr;
        select(next);
        moveTitle(node, recycleBin(), 0);
        updateRecycleBinIcon();
    } else {
        removeTitle(node);
    }
    childLeft(parent);
    lib().SetTreeDirty(true);
}

// ---- Moving and sorting ----

bool TreeOperations::moveUp(TitleNode* node) {
    if (!mayEdit(node) || node->row() == 0)
        return false;
    moveTitle(node, node->parent(), node->row() - 1);
    lib().SetTreeDirty(true);
    return true;
}

bool TreeOperations::moveDown(TitleNode* node) {
    if (!mayEdit(node))
        return false;
    // The last title of its level cannot move down.
    if (node->row() + 1 >= childCount(lib().Tree, node->parent()))
        return false;
    // Before the sibling after next, or last of the level.
    moveTitle(node, node->parent(), node->row() + 2);
    lib().SetTreeDirty(true);
    return true;
}

void TreeOperations::sortLevel(TitleNode* parent) {
    lib().Tree.sortChildren(parent, [](const TitleNode& a, const TitleNode& b) {
        return TreeViewCompare(a, b) < 0;
    });
}

void TreeOperations::sortAll() {
    if (!writable())
        return;
    if (host_)
        host_->titlesReordering();
    sortLevel(nullptr);
    // Every node with more than one child is sorted, all inside one pair of host notifications.
    lib().Tree.forEachPreOrder([&](TitleNode* n, int) {
        if (n->childCount() > 1)
            sortLevel(n);
    });
    if (host_)
        host_->titlesReordered();
    lib().SetTreeDirty(true);
}

void TreeOperations::sortChildren(TitleNode* node) {
    if (!writable())
        return;
    if (host_)
        host_->titlesReordering();
    sortLevel(node);
    if (host_)
        host_->titlesReordered();
    lib().SetTreeDirty(true);
}

void TreeOperations::AutoSortSiblings() {
    if (autoSort && writable())
        sortChildren(open_.selected() ? open_.selected()->parent() : nullptr);
}

// ---- Drag and drop ----

bool TreeOperations::mayDrop(const std::vector<TitleNode*>& titles,
                             const TitleNode* target) const {
    // Dropping a title onto itself, or dragging the recycle bin, is refused; a drop into a title's
    // own subtree is refused later, in moveTitle.
    if (!writable() || titles.empty())
        return false;
    const TitleNode* bin = recycleBin();
    return std::none_of(titles.begin(), titles.end(),
                        [&](const TitleNode* t) { return t == target || (bin && t == bin); });
}

bool TreeOperations::dropTitles(std::vector<TitleNode*> titles, TitleNode* target) {
    if (!mayDrop(titles, target))
        return false;
    // Lowest in the tree first, so that each goes on top of those moved before it and
    // the titles keep their order among themselves.
    std::unordered_map<const TitleNode*, int> index;
    // Titles not found in the tree keep index -1 and sort last; duplicates of a title in the tree
    // share its index and end up side by side, so unique drops them.
    for (TitleNode* t : titles)
        index.emplace(t, -1);
    int i = 0;
    lib().Tree.forEachPreOrder([&](TitleNode* n, int) {
        if (auto it = index.find(n); it != index.end())
            it->second = i;
        ++i;
    });
    // Example: A at pre-order index 3 and B at index 7 are moved B first to row 0, then A to row 0
    // above it, leaving A, B.
    std::sort(titles.begin(), titles.end(),
              [&](const TitleNode* a, const TitleNode* b) { return index[a] > index[b]; });
    titles.erase(std::unique(titles.begin(), titles.end()), titles.end());

    open_.commitCurrentTitle();
    bool movedIntoTarget = false;
    for (TitleNode* t : titles) {
        TitleNode* formerParent = t->parent();
        if (!moveTitle(t, target, 0))
            continue;
        // A drop on empty space moves titles to the top level but returns false.
        movedIntoTarget = movedIntoTarget || target != nullptr;
        childLeft(formerParent);
        lib().SetTreeDirty(true);
    }
    if (movedIntoTarget)
        childArrived(target);
    updateRecycleBinIcon();
    AutoSortSiblings();
    return movedIntoTarget;
}

// ---- Title clipboard ----

void TreeOperations::cutTitle(TitleNode* node) {
    if (mayEdit(node))
        clip_.Cut(node);
}

void TreeOperations::copyTitle(TitleNode* node) {
    if (mayEdit(node))
        clip_.Copy(node);
}

TitleNode* TreeOperations::pasteTitle(TitleNode* target) {
    if (!mayPaste())
        return nullptr;
    TitleNode* source = clip_.node();
    const int mode = clip_.mode();
    // The clipboard is emptied before pasting, even when the move that follows fails.
    clip_.clear();
    TitleNode* pasted = nullptr;
    if (mode == TOvkClip::CutMode) {
        TitleNode* formerParent = source->parent();
        if (!moveTitle(source, target, 0))
            return nullptr;
        childLeft(formerParent);
        pasted = source;
    } else {
        // A copy shares its source's record: a title not stored yet gets its record now.
        open_.commitCurrentTitle();
        // Only the title itself is inserted, without its children.
        pasted = insertTitle(target, 0, source->text.str(), source->data, source->icon);
    }
    childArrived(target);
    select(pasted);
    updateRecycleBinIcon();
    lib().SetTreeDirty(true);
    AutoSortSiblings();
    return pasted;
}

// ---- Bookmarks ----

TitleNode* TreeOperations::bookmark(int slot) const {
    if (!open_.isOpen() || slot < 0 || slot >= kBookmarkSlots)
        return nullptr;
    return lib().BookmarkNodes[size_t(slot)];
}

void TreeOperations::toggleBookmark(int slot, TitleNode* node) {
    if (!open_.isOpen() || slot < 0 || slot >= kBookmarkSlots)
        return;
    TitleNode*& held = lib().BookmarkNodes[size_t(slot)];
    // changed is the title whose mark changes: the one held when the slot is cleared, else node;
    // an empty slot with a null node does nothing.
    TitleNode* changed = held ? held : node;
    if (!changed)
        return;
    held = held ? nullptr : node;
    if (host_)
        host_->titleChanged(changed);
    // In a read-only library bookmarks live in memory only.
    if (writable())
        lib().SetLibraryDirty(true);
}

// ---- Recycle bin ----

TitleNode* TreeOperations::createRecycleBin() {
    if (!writable() || recycleBin())
        return nullptr;
    // Row -1 appends the bin at the end of the top level.
    TitleNode* bin = insertTitle(nullptr, -1, msg(MsgRecycleBin), kNeverStored, IconRecycleEmpty);
    lib().RecycleBinNode = bin;
    select(bin);
    lib().SetStructureDirty(true);
    return bin;
}

void TreeOperations::deleteRecycleBin() {
    if (!writable() || !recycleBin())
        return;
    // removeTitle also forgets RecycleBinNode, since the bin lies within itself.
    removeTitle(recycleBin());
    lib().SetStructureDirty(true);
}

void TreeOperations::emptyRecycleBin() {
    TitleNode* bin = recycleBin();
    if (!writable() || !bin)
        return;
    // Removing the last child each time leaves the rows of the other children unchanged.
    while (bin->hasChildren())
        removeTitle(bin->child(bin->childCount() - 1));
    updateRecycleBinIcon();
    lib().SetStructureDirty(true);
}

}  // namespace ovk

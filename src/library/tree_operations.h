// The commands that change the title tree of the open library: add, rename, delete,
// move, sort, drag and drop, the title clipboard, bookmarks, previous/next and the
// recycle bin. Each sets the library's change flags; the tree reaches the file when the
// library is saved. The window drives these and follows the tree through a TreeHost;
// tests and tools drive them without one.
#pragma once

#include "library/open_library.h"

#include <string_view>
#include <vector>

namespace ovk {

// What the window must hear of a change to follow it row by row, and how it selects.
class TreeHost {
public:
    virtual ~TreeHost() = default;
    // A new title will become child `row` of `parent` (null: the top level).
    virtual void titleInserting(TitleNode* parent, int row) = 0;
    virtual void titleInserted() = 0;
    // `node` will leave the tree with its subtree.
    virtual void titleRemoving(TitleNode* node) = 0;
    virtual void titleRemoved() = 0;
    // `node` will move to child `row` of `newParent`, the row counted before the move.
    // Never called for a move that leaves the node where it is.
    virtual void titleMoving(TitleNode* node, TitleNode* newParent, int row) = 0;
    virtual void titleMoved() = 0;
    // Sorting will reorder siblings somewhere in the tree.
    virtual void titlesReordering() = 0;
    virtual void titlesReordered() = 0;
    // The text, icon or bookmark mark of `node` changed.
    virtual void titleChanged(TitleNode* node) = 0;
    // Selects `node` (null: nothing) as a click would: the title left is committed, a
    // protected title asks for its password, the new one is shown. False when refused.
    virtual bool selectTitle(TitleNode* node) = 0;
};

// The title clipboard: one title cut or copied, pasted once.
class TOvkClip {
public:
    enum Mode { Empty = -1, CutMode = 0, CopyMode = 1 };

    TitleNode* node() const { return node_; }
    int mode() const { return mode_; }
    bool holdsTitle() const { return mode_ != Empty && node_; }
    void Cut(TitleNode* node) { set(node, CutMode); }
    void Copy(TitleNode* node) { set(node, CopyMode); }
    void clear() { set(nullptr, Empty); }

private:
    void set(TitleNode* node, Mode mode) {
        node_ = node;
        mode_ = mode;
    }
    TitleNode* node_ = nullptr;
    Mode mode_ = Empty;
};

// TreeViewCompare: smaller icon first, then the texts byte by byte with the ASCII
// letters taken as upper case. Negative, zero or positive.
int TreeViewCompare(const TitleNode& a, const TitleNode& b);

class TreeOperations {
public:
    explicit TreeOperations(OpenLibrary& library);

    // Without a host, selecting goes straight to the open library.
    void setHost(TreeHost* host) { host_ = host; }
    // The AutoSort setting.
    bool autoSort = false;

    // ---- Questions for the enabled rules ----
    bool writable() const { return open_.writable(); }
    // A writable library is open and `node` is a title other than the recycle bin.
    bool mayEdit(const TitleNode* node) const;
    TitleNode* recycleBin() const;
    bool IsInRecycleBin(const TitleNode* node) const;
    // The node before / after `node` in pre-order over the whole tree, or null.
    TitleNode* previousTitle(const TitleNode* node) const;
    TitleNode* nextTitle(const TitleNode* node) const;

    // ---- Adding and renaming ----
    // A new plain-text title "新标题", never stored, first in the level of `selected`
    // (first top-level title when null), or first child of `selected` when `asChild`;
    // selected, marked as a plain-text title. Null when nothing could be added.
    TitleNode* addTitle(TitleNode* selected, bool asChild);
    // Where a new title goes, seen from the selected title.
    enum class NewTitlePlace { FirstSibling, FirstChild, LastSibling };
    // The same with the title's text and icon given, and also last in the level.
    TitleNode* addTitle(TitleNode* selected, NewTitlePlace place, std::string text, int32_t icon);
    // TreeViewEditing: may `node`'s text be edited in place?
    bool mayRename(const TitleNode* node) const { return mayEdit(node); }
    // TreeViewEdited: the edited text (byte text), cleaned to one line; empty becomes
    // "新标题". Returns the text given to the title.
    std::string renameTitle(TitleNode* node, std::string_view text);

    // ---- Deleting ----
    // Deletes `node` (the selected title): into the recycle bin when there is one and
    // the title is outside it (the next sibling is selected first), else for good.
    void deleteTitle(TitleNode* node);

    // ---- Moving and sorting ----
    bool moveUp(TitleNode* node);
    bool moveDown(TitleNode* node);
    void sortAll();
    // The direct children of `node` (null: the top level).
    void sortChildren(TitleNode* node);
    // With AutoSort on: the siblings of the selected title, one level deep.
    void AutoSortSiblings();

    // ---- Drag and drop ----
    // TreeViewDragOver: may `titles` be dropped on `target` (null: empty space)?
    bool mayDrop(const std::vector<TitleNode*>& titles, const TitleNode* target) const;
    // TreeViewDragDrop: moves `titles` to the top of `target` (or of the top level) in
    // their tree order. True when at least one title went into `target`, which the
    // view then collapses.
    bool dropTitles(std::vector<TitleNode*> titles, TitleNode* target);

    // ---- Title clipboard ----
    const TOvkClip& clip() const { return clip_; }
    bool mayPaste() const { return writable() && clip_.holdsTitle(); }
    void cutTitle(TitleNode* node);
    void copyTitle(TitleNode* node);
    // Pastes the clipboard into `target` (null: the top level) and selects the result.
    // Returns the title pasted, or null when nothing happened.
    TitleNode* pasteTitle(TitleNode* target);
    // The library is about to be closed or replaced: forget its titles.
    void libraryChanging() { clip_.clear(); }

    // ---- Bookmarks (slots 0 to 9) ----
    TitleNode* bookmark(int slot) const;
    // Clears a slot in use, else gives it `node`.
    void toggleBookmark(int slot, TitleNode* node);

    // ---- For commands that build titles of their own (import) ----
    // Inserts a title as child `row` of `parent` (null: the top level; row -1 appends),
    // with the host told. Nothing else changes: no selection, no icon, no change flag.
    TitleNode* insertTitle(TitleNode* parent, int row, std::string text, uint32_t data,
                           int32_t icon);
    // Removes `node` with everything below it for good, without storing it: first
    // forgets the selection, bookmarks and clipboard entry that lie in the subtree
    // (TreeViewDeletion).
    void removeTitle(TitleNode* node);
    // Gives `node` another icon, with the host told.
    void setIcon(TitleNode* node, int32_t icon);
    // Selects `node` through the host (or the open library without one); false when
    // the selection was refused.
    bool select(TitleNode* node);

    // ---- Recycle bin ----
    // Appends "回收站" at the end of the top level, makes it the recycle bin, selects it.
    TitleNode* createRecycleBin();
    // Deletes the recycle bin with its content, without asking.
    void deleteRecycleBin();
    // Deletes everything inside the recycle bin.
    void emptyRecycleBin();

private:
    TOvkObject& lib() const { return *open_.library(); }
    // Moves with the host told; false for a move into the node's own subtree.
    bool moveTitle(TitleNode* node, TitleNode* newParent, int row);
    // Recycle bin icon 71 with children, else 70.
    void updateRecycleBinIcon();
    // A title left without children: "TXT", unless it is the recycle bin.
    void childLeft(TitleNode* formerParent);
    // A title that received children: "DIR", or the recycle bin's full icon.
    void childArrived(TitleNode* newParent);
    void sortLevel(TitleNode* parent);

    OpenLibrary& open_;
    TreeHost* host_ = nullptr;
    TOvkClip clip_;
};

}  // namespace ovk

// The title tree in memory: the form of a library's tree block that windows show and
// tree operations change. Nodes are owned by the tree and never move in memory, so a
// TitleNode* stays valid until that node is removed.
//
// A tree built from a tree block makes its top level at once and the children of a title
// when they are first asked for, from notes taken on the lines of the block: opening a
// large library makes only the titles that are shown. Where the TABs of the lines give
// their depths (as in every block this tree writes), opening notes only the top-level
// lines, and a top-level title's subtree is noted when it is first looked into.
#pragma once

#include "store/format.h"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovk {

// Bit 31 of a node's data word: the title's password was typed correctly.
inline constexpr uint32_t UnlockedMark = 0x80000000u;
// Data word of a title that was never stored.
inline constexpr uint32_t kNeverStored = 0xffffffffu;

class TitleTree;
struct TitleNode;
struct NodeArena;

// A title's text, GBK bytes. A title built from a tree block views the tree's own copy of
// the title text; a title given a text (renamed, inserted, copied) owns its bytes. Copies
// always own, so a TitleText outside a node never views another tree's text.
class TitleText {
public:
    TitleText() noexcept = default;
    TitleText(const TitleText& o) { assign(o.view()); }
    TitleText& operator=(const TitleText& o) { return *this = o.view(); }
    TitleText& operator=(std::string_view s);
    ~TitleText() { release(); }

    std::string_view view() const noexcept { return {p_, n_}; }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    const char* data() const noexcept { return p_; }
    size_t size() const noexcept { return n_; }
    bool empty() const noexcept { return n_ == 0; }
    char operator[](size_t i) const noexcept { return p_[i]; }

    friend bool operator==(const TitleText& a, const TitleText& b) { return a.view() == b.view(); }
    friend bool operator==(const TitleText& a, std::string_view b) { return a.view() == b; }
    friend std::strong_ordering operator<=>(const TitleText& a, const TitleText& b) {
        return a.view() <=> b.view();
    }
    friend std::strong_ordering operator<=>(const TitleText& a, std::string_view b) {
        return a.view() <=> b;
    }
    friend std::ostream& operator<<(std::ostream& os, const TitleText& t);

private:
    friend class TitleTree;
    friend struct NodeArena;
    void assign(std::string_view s);
    void release() noexcept {
        if (owned_) delete[] p_;
    }

    const char* p_ = "";
    uint32_t n_ = 0;
    bool owned_ = false;
};

// A list's link to one of its titles; the list owns the titles it links.
struct NodeLink {
    TitleNode* node;
    TitleNode* get() const noexcept { return node; }
    TitleNode* operator->() const noexcept { return node; }
    TitleNode& operator*() const noexcept { return *node; }
};

// The children of a title, or the top level of a tree. A list made by TitleTree::build
// views its links in the block of memory shared with the nodes; a list that grows moves
// them to storage of its own.
class ChildList {
public:
    ChildList() noexcept = default;
    ChildList(const ChildList&) = delete;
    ChildList& operator=(const ChildList&) = delete;
    ChildList(ChildList&& o) noexcept : p_(o.p_), n_(o.n_), cap_(o.cap_) {
        o.p_ = nullptr;
        o.n_ = o.cap_ = 0;
    }
    ChildList& operator=(ChildList&& o) noexcept {
        std::swap(p_, o.p_);
        std::swap(n_, o.n_);
        std::swap(cap_, o.cap_);
        return *this;
    }
    ~ChildList() {
        if (cap_) delete[] p_;
    }

    size_t size() const noexcept { return n_; }
    bool empty() const noexcept { return n_ == 0; }
    const NodeLink& operator[](size_t i) const noexcept { return p_[i]; }
    const NodeLink& front() const noexcept { return p_[0]; }
    const NodeLink& back() const noexcept { return p_[n_ - 1]; }
    const NodeLink* begin() const noexcept { return p_; }
    const NodeLink* end() const noexcept { return p_ + n_; }

private:
    friend class TitleTree;
    friend struct TitleNode;
    friend struct NodeArena;
    NodeLink* begin() noexcept { return p_; }
    NodeLink* end() noexcept { return p_ + n_; }
    void insert(size_t at, TitleNode* node);  // at <= size()
    void erase(size_t at) noexcept;

    NodeLink* p_ = nullptr;
    uint32_t n_ = 0;
    uint32_t cap_ = 0;  // 0: no storage of its own (empty, or links in a shared block)
};

struct TitleNode {
    TitleText text;                // the title, GBK bytes, one line
    uint32_t data = kNeverStored;  // record offset (bits 0-30) | UnlockedMark, or kNeverStored
    int32_t icon = IconText;

    TitleNode() = default;
    TitleNode(const TitleNode&) = delete;
    TitleNode& operator=(const TitleNode&) = delete;

    TitleNode* parent() const { return parent_; }
    const ChildList& children() const { return kids(); }
    int childCount() const;
    // Whether it has children; unlike counting them, never reads lines of the tree block.
    bool hasChildren() const { return unmadeLine_ != kNoLine || !children_.empty(); }
    TitleNode* child(int row) const { return kids()[size_t(row)].get(); }
    // Position among its siblings (top-level titles count among the top level).
    int row() const { return row_; }
    int depth() const;

    bool neverStored() const { return data == kNeverStored; }
    // The record offset, or -1 for a title never stored.
    int32_t recordOffset() const { return neverStored() ? -1 : int32_t(data & ~UnlockedMark); }
    void setRecordOffset(int32_t offset);  // keeps UnlockedMark
    // True when the password was typed correctly, or the title was never stored.
    bool unlocked() const { return (data & UnlockedMark) != 0; }
    void setUnlocked(bool on);

    // Deletes the node with its subtree. Nodes built from a tree block live side by side
    // in one block of memory shared with the title text they view and their lists of
    // children; that block goes when its last node goes, whichever tree holds the node by
    // then. Other nodes come from the general allocator.
    static void operator delete(TitleNode* node, std::destroying_delete_t);

private:
    friend class TitleTree;
    friend struct NodeArena;
    // Frees the nodes in `pending` with their subtrees, without recursion.
    static void dismantle(std::vector<TitleNode*>& pending);
    // The list of children, made first if it was not yet.
    ChildList& kids() const;

    static constexpr uint32_t kNoLine = std::numeric_limits<uint32_t>::max();

    TitleNode* parent_ = nullptr;
    mutable ChildList children_;
    int row_ = 0;
    // The line of the tree block whose children are still to be made, or kNoLine.
    mutable uint32_t unmadeLine_ = kNoLine;
    NodeArena* arena_ = nullptr;
};

class TitleTree {
public:
    TitleTree() = default;
    ~TitleTree() { clear(); }
    TitleTree(const TitleTree&) = delete;
    TitleTree& operator=(const TitleTree&) = delete;
    TitleTree(TitleTree&& o) noexcept : top_(std::move(o.top_)), count_(o.count_) { o.count_ = 0; }
    TitleTree& operator=(TitleTree&& o) noexcept {
        if (this != &o) {
            clear();
            top_ = std::move(o.top_);
            count_ = o.count_;
            o.count_ = 0;
            revision_ = std::max(revision_, o.revision_) + 1;
            ++o.revision_;
        }
        return *this;
    }

    const ChildList& topLevel() const { return top_; }
    int topLevelCount() const { return int(top_.size()); }
    TitleNode* topLevelNode(int row) const { return top_[size_t(row)].get(); }
    // Children of `parent`, or the top level when parent is null.
    const ChildList& childrenOf(const TitleNode* parent) const;
    int size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Counts the changes of the tree's shape (a title added, taken, deleted, moved, the
    // siblings sorted, the tree cleared or built): a walk that let other code run between
    // titles may go on with the nodes it holds only while this stays the same.
    uint64_t revision() const { return revision_; }
    void clear();

    // Inserts a new title as child `row` of `parent` (null: top level); row -1 or past the
    // end appends.
    TitleNode* insert(TitleNode* parent, int row, std::string_view text,
                      uint32_t data = kNeverStored, int32_t icon = IconText);
    // Detaches `node` with its subtree and hands it over.
    std::unique_ptr<TitleNode> take(TitleNode* node);
    // Attaches a detached subtree (from take) as child `row` of `parent`.
    TitleNode* attach(std::unique_ptr<TitleNode> node, TitleNode* parent, int row);
    // Deletes `node` with its subtree.
    void remove(TitleNode* node);
    // Moves `node` with its subtree to child `row` of `newParent` (row counted before the
    // move). Moving a node below itself is refused (returns false).
    bool move(TitleNode* node, TitleNode* newParent, int row);
    // Reorders the children of `parent` (null: top level); `less` compares two nodes.
    template <class Less>
    void sortChildren(TitleNode* parent, Less less);

    // Pre-order walk; `f(node, depth)`.
    template <class F>
    void forEachPreOrder(F f) const;
    std::vector<TitleNode*> preOrder() const;
    // Next node in pre-order, or null.
    static TitleNode* nextPreOrder(const TitleNode* node, const TitleTree& tree);
    // Absolute index: 0-based position in pre-order; -1 for null or a foreign node.
    int absoluteIndex(const TitleNode* node) const;
    TitleNode* nodeAt(int absoluteIndex) const;
    // Subtree size including the node.
    static int subtreeSize(const TitleNode* node);

    // Builds the tree from title text and node table with the cursor rules: a line
    // deeper than the last goes one level below the last title, however deep; an equal
    // or shallower line climbs (last depth - depth + 1) levels. The table needs at
    // least one entry per line (StoreError otherwise). Replaces the current content and
    // returns the recycle bin (as findRecycleBin). The titles view `text`, which the
    // nodes keep with the table.
    TitleNode* build(std::string text, std::vector<NodeEntry> table);
    // Number of lines of a title text (CR LF, lone CR or LF; an unterminated last line
    // counts).
    static size_t countLines(std::string_view text);
    // Writes the tree back in pre-order: TAB×depth, text, CR LF per title; node entries
    // (data word without UnlockedMark, icon).
    void serialize(std::string& text, std::vector<NodeEntry>& table) const;
    // The recycle bin: the last title in pre-order whose icon is 70 or 71, or null.
    TitleNode* findRecycleBin() const;

private:
    ChildList& list(TitleNode* parent);
    static void renumber(ChildList& v, size_t from);

    ChildList top_;
    int count_ = 0;
    uint64_t revision_ = 0;
};

template <class F>
void TitleTree::forEachPreOrder(F f) const {
    // Iterative, so that a very deep tree cannot overflow the stack.
    struct Frame {
        const ChildList* v;
        size_t i;
    };
    std::vector<Frame> stack{{&top_, 0}};
    while (!stack.empty()) {
        Frame& fr = stack.back();
        if (fr.i == fr.v->size()) {
            stack.pop_back();
            continue;
        }
        TitleNode* n = (*fr.v)[fr.i++].get();
        f(n, int(stack.size()) - 1);
        const ChildList& kids = n->kids();
        if (!kids.empty()) stack.push_back({&kids, 0});
    }
}

template <class Less>
void TitleTree::sortChildren(TitleNode* parent, Less less) {
    auto& v = list(parent);
    std::stable_sort(v.begin(), v.end(), [&](NodeLink a, NodeLink b) { return less(*a, *b); });
    renumber(v, 0);
    ++revision_;
}

}  // namespace ovk

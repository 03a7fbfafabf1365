// The title tree in memory: the form of a library's tree block that windows show and
// tree operations change. Nodes are owned by the tree and never move in memory, so a
// TitleNode* stays valid until that node is removed.
#pragma once

#include "store/format.h"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace ovk {

// Bit 31 of a node's data word: the title's password was typed correctly.
inline constexpr uint32_t UnlockedMark = 0x80000000u;
// Data word of a title that was never stored.
inline constexpr uint32_t kNeverStored = 0xffffffffu;

class TitleTree;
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
    void assign(std::string_view s);
    void release() noexcept {
        if (owned_) delete[] p_;
    }

    const char* p_ = "";
    uint32_t n_ = 0;
    bool owned_ = false;
};

struct TitleNode {
    TitleText text;                // the title, GBK bytes, one line
    uint32_t data = kNeverStored;  // record offset (bits 0-30) | UnlockedMark, or kNeverStored
    int32_t icon = IconText;

    TitleNode() = default;
    TitleNode(const TitleNode&) = delete;
    TitleNode& operator=(const TitleNode&) = delete;

    TitleNode* parent() const { return parent_; }
    const std::vector<std::unique_ptr<TitleNode>>& children() const { return children_; }
    int childCount() const { return int(children_.size()); }
    TitleNode* child(int row) const { return children_[size_t(row)].get(); }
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

    // Nodes built from a tree block live side by side in one block of memory shared with
    // the title text they view; that block goes when its last node goes, whichever tree
    // holds the node by then. Other nodes come from the general allocator.
    static void operator delete(TitleNode* node, std::destroying_delete_t);

private:
    friend class TitleTree;
    TitleNode* parent_ = nullptr;
    int row_ = 0;
    std::vector<std::unique_ptr<TitleNode>> children_;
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
        }
        return *this;
    }

    const std::vector<std::unique_ptr<TitleNode>>& topLevel() const { return top_; }
    int topLevelCount() const { return int(top_.size()); }
    TitleNode* topLevelNode(int row) const { return top_[size_t(row)].get(); }
    // Children of `parent`, or the top level when parent is null.
    const std::vector<std::unique_ptr<TitleNode>>& childrenOf(const TitleNode* parent) const;
    int size() const { return count_; }
    bool empty() const { return count_ == 0; }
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
    // nodes keep.
    TitleNode* build(std::string text, const std::vector<NodeEntry>& table);
    // Number of lines of a title text (CR LF, lone CR or LF; an unterminated last line
    // counts).
    static size_t countLines(std::string_view text);
    // Writes the tree back in pre-order: TAB×depth, text, CR LF per title; node entries
    // (data word without UnlockedMark, icon).
    void serialize(std::string& text, std::vector<NodeEntry>& table) const;
    // The recycle bin: the last title in pre-order whose icon is 70 or 71, or null.
    TitleNode* findRecycleBin() const;

private:
    std::vector<std::unique_ptr<TitleNode>>& list(TitleNode* parent);
    static void renumber(std::vector<std::unique_ptr<TitleNode>>& v, size_t from);

    std::vector<std::unique_ptr<TitleNode>> top_;
    int count_ = 0;
};

template <class F>
void TitleTree::forEachPreOrder(F f) const {
    // Iterative, so that a very deep tree cannot overflow the stack.
    struct Frame {
        const std::vector<std::unique_ptr<TitleNode>>* v;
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
        if (!n->children_.empty()) stack.push_back({&n->children_, 0});
    }
}

template <class Less>
void TitleTree::sortChildren(TitleNode* parent, Less less) {
    auto& v = list(parent);
    std::stable_sort(v.begin(), v.end(),
                     [&](const auto& a, const auto& b) { return less(*a, *b); });
    renumber(v, 0);
}

}  // namespace ovk

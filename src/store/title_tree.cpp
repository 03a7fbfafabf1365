#include "store/title_tree.h"

#include <mutex>

namespace ovk {

namespace {

// Node storage: chunks that are never returned (kept reachable here) and a per-thread list
// of freed nodes. A node freed on another thread simply joins that thread's list.
constexpr size_t kChunkNodes = 4096;
std::mutex chunkMutex;
std::vector<std::unique_ptr<char[]>> chunks;

struct NodePool {
    std::vector<void*> freed;
    char* next = nullptr;
    size_t left = 0;
};
thread_local NodePool pool;

}  // namespace

// Under AddressSanitizer nodes come from the general allocator, so that a use after free
// is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define OVK_NODE_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OVK_NODE_POOL 0
#endif
#endif
#ifndef OVK_NODE_POOL
#define OVK_NODE_POOL 1
#endif

void* TitleNode::operator new(size_t size) {
    if (!OVK_NODE_POOL || size != sizeof(TitleNode)) return ::operator new(size);
    if (!pool.freed.empty()) {
        void* p = pool.freed.back();
        pool.freed.pop_back();
        return p;
    }
    if (pool.left == 0) {
        std::lock_guard lock(chunkMutex);
        chunks.push_back(std::make_unique<char[]>(sizeof(TitleNode) * kChunkNodes));
        pool.next = chunks.back().get();
        pool.left = kChunkNodes;
    }
    void* p = pool.next;
    pool.next += sizeof(TitleNode);
    --pool.left;
    return p;
}

void TitleNode::operator delete(void* p, size_t size) noexcept {
    if (!OVK_NODE_POOL || size != sizeof(TitleNode)) {
        ::operator delete(p);
        return;
    }
    try {
        pool.freed.push_back(p);
    } catch (...) {
        // Out of memory while keeping it for reuse: the node's memory stays in its chunk.
    }
}

int TitleNode::depth() const {
    int d = 0;
    for (const TitleNode* p = parent_; p; p = p->parent_) ++d;
    return d;
}

void TitleNode::setRecordOffset(int32_t offset) {
    if (offset < 0) {
        data = kNeverStored;
        return;
    }
    const uint32_t mark = neverStored() ? 0 : (data & UnlockedMark);
    data = uint32_t(offset) | mark;
}

void TitleNode::setUnlocked(bool on) {
    if (neverStored()) return;
    data = on ? (data | UnlockedMark) : (data & ~UnlockedMark);
}

const std::vector<std::unique_ptr<TitleNode>>& TitleTree::childrenOf(const TitleNode* parent) const {
    return parent ? parent->children_ : top_;
}

std::vector<std::unique_ptr<TitleNode>>& TitleTree::list(TitleNode* parent) {
    return parent ? parent->children_ : top_;
}

void TitleTree::renumber(std::vector<std::unique_ptr<TitleNode>>& v, size_t from) {
    for (size_t i = from; i < v.size(); ++i) v[i]->row_ = int(i);
}

void TitleTree::clear() {
    // Dismantle iteratively: a deep chain would otherwise recurse in the destructors.
    std::vector<std::unique_ptr<TitleNode>> pending = std::move(top_);
    top_.clear();
    while (!pending.empty()) {
        std::unique_ptr<TitleNode> n = std::move(pending.back());
        pending.pop_back();
        for (auto& c : n->children_) pending.push_back(std::move(c));
    }
    count_ = 0;
}

TitleNode* TitleTree::insert(TitleNode* parent, int row, std::string text, uint32_t data,
                             int32_t icon) {
    auto n = std::make_unique<TitleNode>();
    n->text = std::move(text);
    n->data = data;
    n->icon = icon;
    return attach(std::move(n), parent, row);
}

TitleNode* TitleTree::attach(std::unique_ptr<TitleNode> node, TitleNode* parent, int row) {
    auto& v = list(parent);
    size_t at = (row < 0 || size_t(row) > v.size()) ? v.size() : size_t(row);
    TitleNode* raw = node.get();
    raw->parent_ = parent;
    v.insert(v.begin() + std::ptrdiff_t(at), std::move(node));
    renumber(v, at);
    count_ += subtreeSize(raw);
    return raw;
}

std::unique_ptr<TitleNode> TitleTree::take(TitleNode* node) {
    auto& v = list(node->parent_);
    size_t at = size_t(node->row_);
    std::unique_ptr<TitleNode> owned = std::move(v[at]);
    v.erase(v.begin() + std::ptrdiff_t(at));
    renumber(v, at);
    count_ -= subtreeSize(node);
    node->parent_ = nullptr;
    return owned;
}

void TitleTree::remove(TitleNode* node) {
    std::unique_ptr<TitleNode> owned = take(node);
    TitleTree scrap;
    scrap.top_.push_back(std::move(owned));
    scrap.clear();
}

bool TitleTree::move(TitleNode* node, TitleNode* newParent, int row) {
    for (const TitleNode* p = newParent; p; p = p->parent_)
        if (p == node) return false;
    if (node->parent_ == newParent && row > node->row_) --row;
    attach(take(node), newParent, row);
    return true;
}

int TitleTree::subtreeSize(const TitleNode* node) {
    int n = 0;
    std::vector<const TitleNode*> stack{node};
    while (!stack.empty()) {
        const TitleNode* t = stack.back();
        stack.pop_back();
        ++n;
        for (const auto& c : t->children_) stack.push_back(c.get());
    }
    return n;
}

std::vector<TitleNode*> TitleTree::preOrder() const {
    std::vector<TitleNode*> out;
    out.reserve(size_t(count_));
    forEachPreOrder([&](TitleNode* n, int) { out.push_back(n); });
    return out;
}

TitleNode* TitleTree::nextPreOrder(const TitleNode* node, const TitleTree& tree) {
    if (!node->children_.empty()) return node->children_.front().get();
    for (const TitleNode* n = node; n; n = n->parent_) {
        const auto& siblings = tree.childrenOf(n->parent_);
        if (size_t(n->row_) + 1 < siblings.size()) return siblings[size_t(n->row_) + 1].get();
    }
    return nullptr;
}

int TitleTree::absoluteIndex(const TitleNode* node) const {
    if (!node) return -1;
    // Titles before the node in pre-order: for every ancestor level, the earlier
    // siblings' subtrees, plus the ancestors themselves.
    int index = 0;
    const TitleNode* n = node;
    for (;;) {
        const auto& siblings = childrenOf(n->parent_);
        if (size_t(n->row_) >= siblings.size() || siblings[size_t(n->row_)].get() != n) return -1;
        for (int i = 0; i < n->row_; ++i) index += subtreeSize(siblings[size_t(i)].get());
        if (!n->parent_) break;
        n = n->parent_;
        ++index;
    }
    return index;
}

TitleNode* TitleTree::nodeAt(int absoluteIndex) const {
    if (absoluteIndex < 0 || absoluteIndex >= count_) return nullptr;
    TitleNode* found = nullptr;
    int i = 0;
    forEachPreOrder([&](TitleNode* n, int) {
        if (i++ == absoluteIndex) found = n;
    });
    return found;
}

size_t TitleTree::countLines(std::string_view text) {
    const char* p = text.data();
    const size_t n = text.size();
    size_t lines = 0;
    for (size_t i = 0; i < n; ++i) {
        const char c = p[i];
        lines += (c == '\n') | ((c == '\r') & (i + 1 == n || p[i + 1] != '\n'));
    }
    if (n && p[n - 1] != '\r' && p[n - 1] != '\n') ++lines;
    return lines;
}

TitleNode* TitleTree::build(std::string_view text, const std::vector<NodeEntry>& table) {
    clear();
    TitleNode* last = nullptr;
    TitleNode* bin = nullptr;
    int lastDepth = 0;
    size_t i = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        int d = 0;
        while (p < end && *p == '\t') ++d, ++p;
        const char* start = p;
        while (p < end && *p != '\r' && *p != '\n') ++p;
        const char* stop = p;
        if (p < end) p += (*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;

        if (i == table.size()) throwDamaged("title text has more lines than the node table has entries");
        TitleNode* parent = last;
        if (last && d <= lastDepth)
            for (int up = lastDepth - d + 1; up > 0 && parent; --up) parent = parent->parent_;
        const NodeEntry& e = table[i++];
        auto owned = std::make_unique<TitleNode>();
        TitleNode* node = owned.get();
        node->text.assign(start, size_t(stop - start));
        node->data = e.RecordOffset == -1 ? kNeverStored : uint32_t(e.RecordOffset) & ~UnlockedMark;
        node->icon = e.IconIndex;
        if (isRecycleIcon(e.IconIndex)) bin = node;
        auto& v = list(parent);
        node->parent_ = parent;
        node->row_ = int(v.size());
        v.push_back(std::move(owned));
        ++count_;
        last = node;
        lastDepth = d;
    }
    return bin;
}

void TitleTree::serialize(std::string& text, std::vector<NodeEntry>& table) const {
    text.clear();
    table.clear();
    table.reserve(size_t(count_));
    forEachPreOrder([&](TitleNode* n, int depth) {
        text.append(size_t(depth), '\t');
        // A title is one line that does not start with a TAB, or the lines would no
        // longer match the node table.
        size_t from = text.size();
        text += std::string_view(n->text).substr(std::min(n->text.find_first_not_of('\t'), n->text.size()));
        for (size_t i = from; i < text.size(); ++i)
            if (text[i] == '\r' || text[i] == '\n') text[i] = ' ';
        text += "\r\n";
        table.push_back({n->neverStored() ? -1 : int32_t(n->data & ~UnlockedMark), n->icon});
    });
}

TitleNode* TitleTree::findRecycleBin() const {
    TitleNode* bin = nullptr;
    forEachPreOrder([&](TitleNode* n, int) {
        if (isRecycleIcon(n->icon)) bin = n;
    });
    return bin;
}

}  // namespace ovk

#include "store/title_tree.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Under AddressSanitizer a deleted node of a shared block is poisoned, so that a use after
// free is still caught although the block lives on.
#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace ovk {

// One block of memory for a tree built from a tree block: this head with the title text
// that the nodes view, then the nodes, then the links of their lists of children (one per
// node). It is freed when its last node is deleted.
struct NodeArena {
    std::string text;
    size_t bytes;
    std::atomic<size_t> live;

    static size_t headSize() {
        constexpr size_t a = alignof(TitleNode);
        return (sizeof(NodeArena) + a - 1) / a * a;
    }
    static constexpr size_t kSlot = sizeof(TitleNode) + sizeof(NodeLink);
    static_assert(sizeof(TitleNode) % alignof(NodeLink) == 0);

    static NodeArena* create(size_t nodes) {
        if (nodes > (std::numeric_limits<size_t>::max() - headSize()) / kSlot)
            throw std::bad_alloc();
        const size_t bytes = headSize() + nodes * kSlot;
        void* block = ::operator new(bytes);
        return new (block) NodeArena{{}, bytes, nodes};
    }
    TitleNode* slots() {
        return reinterpret_cast<TitleNode*>(reinterpret_cast<char*>(this) + headSize());
    }
    NodeLink* links(size_t nodes) { return reinterpret_cast<NodeLink*>(slots() + nodes); }
    // `n` nodes of the block are gone (or were never made).
    void release(size_t n) noexcept {
        if (live.fetch_sub(n, std::memory_order_acq_rel) != n) return;
        const size_t size = bytes;
        this->~NodeArena();
        ASAN_UNPOISON_MEMORY_REGION(this, size);
        ::operator delete(static_cast<void*>(this));
    }
};

namespace {

// Bits of the 64 bytes at `p`: `lf` for each LF, `cr` for each CR.
inline void lineBreakMasks(const char* p, uint64_t& lf, uint64_t& cr) {
#if defined(__SSE2__)
    const __m128i vlf = _mm_set1_epi8('\n'), vcr = _mm_set1_epi8('\r');
    const auto load = [p](int k) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    };
    const __m128i b0 = load(0), b1 = load(1), b2 = load(2), b3 = load(3);
    const auto mask = [](__m128i b, __m128i v) {
        return uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(b, v))));
    };
    lf = mask(b0, vlf) | mask(b1, vlf) << 16 | mask(b2, vlf) << 32 | mask(b3, vlf) << 48;
    cr = mask(b0, vcr) | mask(b1, vcr) << 16 | mask(b2, vcr) << 32 | mask(b3, vcr) << 48;
#else
    lf = cr = 0;
    for (int k = 0; k < 64; ++k) {
        lf |= uint64_t(p[k] == '\n') << k;
        cr |= uint64_t(p[k] == '\r') << k;
    }
#endif
}

// Calls f(start, stop) for every line of `text`: lines end with CR LF, a lone CR or LF;
// an unterminated last line counts. The text is taken 64 bytes at a time, a bit for each
// line end: an LF, or a CR not followed by an LF.
template <class F>
void forEachLine(std::string_view text, F f) {
    const char* p = text.data();
    const size_t n = text.size();
    size_t start = 0;
    const auto ends = [&](uint64_t lf, uint64_t cr, uint64_t lfNext, size_t base) {
        for (uint64_t bits = lf | (cr & ~((lf >> 1) | (lfNext << 63))); bits; bits &= bits - 1) {
            const size_t e = base + size_t(std::countr_zero(bits));
            f(start, e - size_t(p[e] == '\n' && e > start && p[e - 1] == '\r'));
            start = e + 1;
        }
    };
    uint64_t lf, cr;
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        lineBreakMasks(p + i, lf, cr);
        ends(lf, cr, i + 64 < n && p[i + 64] == '\n', i);
    }
    if (i < n) {
        char tail[64] = {};
        std::memcpy(tail, p + i, n - i);
        lineBreakMasks(tail, lf, cr);
        const uint64_t inside = (uint64_t(1) << (n - i)) - 1;
        ends(lf & inside, cr & inside, 0, i);
    }
    if (start < n) f(start, n);
}

[[noreturn]] void tooManyLines() {
    throwDamaged("title text has more lines than the node table has entries");
}

}  // namespace

void ChildList::insert(size_t at, TitleNode* node) {
    if (n_ >= cap_) {
        constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
        if (n_ == kMax) throw std::length_error("too many titles");
        const uint32_t cap = n_ < 4 ? 4 : n_ + std::min(n_, kMax - n_);
        NodeLink* p = new NodeLink[cap];
        std::copy(p_, p_ + n_, p);
        if (cap_) delete[] p_;
        p_ = p;
        cap_ = cap;
    }
    std::copy_backward(p_ + at, p_ + n_, p_ + n_ + 1);
    p_[at] = {node};
    ++n_;
}

void ChildList::erase(size_t at) noexcept {
    std::copy(p_ + at + 1, p_ + n_, p_ + at);
    --n_;
}

void TitleNode::dismantle(std::vector<TitleNode*>& pending) {
    // Nodes of a shared block are given back to it in runs rather than one by one.
    NodeArena* arena = nullptr;
    size_t run = 0;
    while (!pending.empty()) {
        TitleNode* n = pending.back();
        pending.pop_back();
        for (NodeLink c : n->children_) pending.push_back(c.node);
        n->children_.n_ = 0;
        if (n->arena_ != arena) {
            if (arena) arena->release(run);
            arena = n->arena_;
            run = 0;
        }
        n->~TitleNode();
        if (!arena) {
            ::operator delete(static_cast<void*>(n));
            continue;
        }
        ASAN_POISON_MEMORY_REGION(n, sizeof(TitleNode));
        ++run;
    }
    if (arena) arena->release(run);
}

void TitleNode::operator delete(TitleNode* node, std::destroying_delete_t) {
    std::vector<TitleNode*> pending{node};
    dismantle(pending);
}

void TitleText::assign(std::string_view s) {
    if (s.size() > std::numeric_limits<uint32_t>::max()) throw std::length_error("title too long");
    char* copy = s.empty() ? nullptr : new char[s.size()];
    if (copy) std::memcpy(copy, s.data(), s.size());
    p_ = copy ? copy : "";
    n_ = uint32_t(s.size());
    owned_ = copy != nullptr;
}

TitleText& TitleText::operator=(std::string_view s) {
    // `s` may view this very text: copy it before letting go of the old bytes.
    const char* old = p_;
    const bool wasOwned = owned_;
    assign(s);
    if (wasOwned) delete[] old;
    return *this;
}

std::ostream& operator<<(std::ostream& os, const TitleText& t) { return os << t.view(); }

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

const ChildList& TitleTree::childrenOf(const TitleNode* parent) const {
    return parent ? parent->children_ : top_;
}

ChildList& TitleTree::list(TitleNode* parent) {
    return parent ? parent->children_ : top_;
}

void TitleTree::renumber(ChildList& v, size_t from) {
    for (size_t i = from; i < v.size(); ++i) v[i]->row_ = int(i);
}

void TitleTree::clear() {
    std::vector<TitleNode*> pending;
    pending.reserve(top_.size());
    for (NodeLink n : top_) pending.push_back(n.node);
    top_ = ChildList();
    TitleNode::dismantle(pending);
    count_ = 0;
}

TitleNode* TitleTree::insert(TitleNode* parent, int row, std::string_view text, uint32_t data,
                             int32_t icon) {
    auto n = std::make_unique<TitleNode>();
    n->text = text;
    n->data = data;
    n->icon = icon;
    return attach(std::move(n), parent, row);
}

TitleNode* TitleTree::attach(std::unique_ptr<TitleNode> node, TitleNode* parent, int row) {
    auto& v = list(parent);
    size_t at = (row < 0 || size_t(row) > v.size()) ? v.size() : size_t(row);
    TitleNode* raw = node.get();
    v.insert(at, raw);
    node.release();
    raw->parent_ = parent;
    renumber(v, at);
    count_ += subtreeSize(raw);
    return raw;
}

std::unique_ptr<TitleNode> TitleTree::take(TitleNode* node) {
    auto& v = list(node->parent_);
    size_t at = size_t(node->row_);
    std::unique_ptr<TitleNode> owned(node);
    v.erase(at);
    renumber(v, at);
    count_ -= subtreeSize(node);
    node->parent_ = nullptr;
    return owned;
}

void TitleTree::remove(TitleNode* node) {
    take(node).reset();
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
        for (NodeLink c : t->children_) stack.push_back(c.node);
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
    size_t lines = 0;
    forEachLine(text, [&](size_t, size_t) { ++lines; });
    return lines;
}

TitleNode* TitleTree::build(std::string text, const std::vector<NodeEntry>& table) {
    clear();
    if (text.size() > std::numeric_limits<uint32_t>::max()) throwDamaged("title text too long");
    const size_t capacity = std::min(table.size(), text.size());
    if (capacity == 0) {
        if (!text.empty()) tooManyLines();
        return nullptr;
    }
    NodeArena* arena = NodeArena::create(capacity);
    arena->text = std::move(text);
    const std::string_view titles = arena->text;
    // First each line becomes a note in the memory of its node: where its text is, its
    // parent by the cursor rules, and how many children it gets. Then the notes become
    // nodes in pre-order, each given its run of the links when it is made: the top level
    // first, then each node's children after those of the nodes before it.
    constexpr uint32_t kTop = std::numeric_limits<uint32_t>::max();
    struct Line {
        uint32_t start, size, parent, children;
    };
    static_assert(sizeof(Line) <= sizeof(TitleNode) && std::is_trivially_destructible_v<Line>);
    TitleNode* const nodes = arena->slots();
    const auto line = [nodes](size_t i) -> Line& { return *reinterpret_cast<Line*>(nodes + i); };
    size_t count = 0;  // lines noted
    size_t made = 0;   // nodes made from them
    TitleNode* bin = nullptr;
    try {
        uint32_t topCount = 0;
        size_t lastDepth = 0;
        forEachLine(titles, [&](size_t start, size_t stop) {
            size_t d = 0;
            while (start < stop && titles[start] == '\t') ++d, ++start;
            if (count == capacity) tooManyLines();
            uint32_t parent = kTop;
            if (count) {
                parent = uint32_t(count - 1);
                if (d <= lastDepth)
                    for (size_t up = lastDepth - d + 1; up > 0 && parent != kTop; --up)
                        parent = line(parent).parent;
            }
            ++(parent == kTop ? topCount : line(parent).children);
            new (nodes + count) Line{uint32_t(start), uint32_t(stop - start), parent, 0};
            ++count;
            lastDepth = d;
        });
        NodeLink* const links = arena->links(capacity);
        top_.p_ = links;
        size_t nextRun = topCount;
        while (made < count) {
            const Line l = line(made);
            const NodeEntry& e = table[made];
            TitleNode* node = new (nodes + made) TitleNode;
            ++made;
            node->arena_ = arena;
            node->text.p_ = titles.data() + l.start;
            node->text.n_ = l.size;
            node->data = e.RecordOffset == -1 ? kNeverStored
                                              : uint32_t(e.RecordOffset) & ~UnlockedMark;
            node->icon = e.IconIndex;
            if (isRecycleIcon(e.IconIndex)) bin = node;
            node->parent_ = l.parent == kTop ? nullptr : nodes + l.parent;
            ChildList& siblings = list(node->parent_);
            node->row_ = int(siblings.n_);
            siblings.p_[siblings.n_++] = {node};  // within the run counted for the parent
            if (l.children) node->children_.p_ = links + nextRun;
            nextRun += l.children;
        }
    } catch (...) {
        // The nodes made so far are in the tree and go with it; the other slots now.
        arena->release(capacity - made);
        clear();
        throw;
    }
    arena->release(capacity - count);
    count_ = int(count);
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
        std::string_view title = n->text;
        title.remove_prefix(std::min(title.find_first_not_of('\t'), title.size()));
        size_t from = text.size();
        text += title;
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

#include "store/title_tree.h"

#include <atomic>
#include <bit>
#include <cstddef>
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
// and node table, then room for a node per line, the links of the lists of children (one
// per line), and the notes on the lines. Nodes are made when their parent's children are
// first asked for, side by side in the order they are made. The block is freed when its
// last node is deleted, the lines never made counted as going with their made ancestor.
struct NodeArena {
    struct Line {
        uint32_t start, size;  // the title in `text`, TABs left out
        uint32_t parent;       // the parent's line, or kTop
        uint32_t end;          // one past the last line of its subtree
        uint32_t children;     // how many children it has
    };
    static constexpr uint32_t kTop = std::numeric_limits<uint32_t>::max();

    // `children` of a top-level line whose subtree was not noted yet.
    static constexpr uint32_t kUnnoted = std::numeric_limits<uint32_t>::max();

    std::string text;
    std::vector<NodeEntry> table;
    size_t capacity;
    size_t bytes;
    std::atomic<size_t> live;
    size_t made = 0;       // nodes made so far, side by side
    size_t linksMade = 0;  // links given to lists of children so far
    uint32_t count = 0;    // lines in `text`

    static size_t headSize() {
        constexpr size_t a = alignof(TitleNode);
        return (sizeof(NodeArena) + a - 1) / a * a;
    }
    static constexpr size_t kSlot = sizeof(TitleNode) + sizeof(NodeLink) + sizeof(Line);
    static_assert(sizeof(TitleNode) % alignof(NodeLink) == 0 &&
                  sizeof(NodeLink) % alignof(Line) == 0);

    static NodeArena* create(size_t lines) {
        if (lines > (std::numeric_limits<size_t>::max() - headSize()) / kSlot)
            throw std::bad_alloc();
        const size_t bytes = headSize() + lines * kSlot;
        void* block = ::operator new(bytes);
        return new (block) NodeArena{{}, {}, lines, bytes, lines};
    }
    TitleNode* slots() {
        return reinterpret_cast<TitleNode*>(reinterpret_cast<char*>(this) + headSize());
    }
    NodeLink* links() { return reinterpret_cast<NodeLink*>(slots() + capacity); }
    Line* lines() { return reinterpret_cast<Line*>(links() + capacity); }

    // Makes the node of line `i`, as child `row` of `parent`.
    TitleNode* makeNode(size_t i, TitleNode* parent, uint32_t row) noexcept {
        const Line& l = lines()[i];
        const NodeEntry& e = table[i];
        TitleNode* node = new (slots() + made++) TitleNode;
        node->arena_ = this;
        node->text.p_ = text.data() + l.start;
        node->text.n_ = l.size;
        node->data = e.RecordOffset == -1 ? kNeverStored : uint32_t(e.RecordOffset) & ~UnlockedMark;
        node->icon = e.IconIndex;
        node->parent_ = parent;
        node->row_ = int(row);
        if (l.children) node->unmadeLine_ = uint32_t(i);
        return node;
    }
    // How many children line `i` has, its subtree noted first if it was not yet.
    uint32_t childrenOf(size_t i) noexcept {
        if (lines()[i].children == kUnnoted) noteSubtree(uint32_t(i));
        return lines()[i].children;
    }
    // Makes the children of `node`, whose line is `i`, into its list.
    void makeChildren(TitleNode* node, size_t i) noexcept {
        childrenOf(i);
        const Line* const all = lines();
        NodeLink* const run = links() + linksMade;
        linksMade += all[i].children;
        uint32_t row = 0;
        for (size_t c = i + 1; c < all[i].end; c = all[c].end, ++row)
            run[row] = {makeNode(c, node, row)};
        node->children_.p_ = run;
        node->children_.n_ = row;
        node->unmadeLine_ = TitleNode::kNoLine;
    }
    // Notes the top-level lines of `text` (start, size, end of subtree) and counts the
    // lines, leaving the lines below them to noteSubtree. Gives up, having noted nothing
    // for sure, when the TABs do not give every line its place in the tree or the text
    // has more lines than there is room for.
    enum class TopLevelScan { Noted, Irregular, TooManyLines };
    TopLevelScan noteTopLevel() noexcept;
    // Notes the lines from `first`, which starts at byte `from`, up to byte `to` with
    // their parents by the cursor rules, the line `first` taken as top-level; returns
    // one past the last line noted.
    uint32_t noteLines(uint32_t first, size_t from, size_t to);
    // Notes the subtree of top-level line `i`, noted by noteTopLevel.
    void noteSubtree(uint32_t i) noexcept {
        const uint32_t end = lines()[i].end;
        noteLines(i, lines()[i].start, end < count ? lines()[end].start : text.size());
    }
    // The last line whose icon is a recycle bin's, or kTop.
    uint32_t recycleBinLine() const;

    // Lines in the subtree of line `i`, itself included.
    size_t subtreeLines(size_t i) { return lines()[i].end - i; }

    // `n` lines of the block are gone with their nodes (or were never titles).
    void release(size_t n) noexcept {
        if (live.fetch_sub(n, std::memory_order_acq_rel) != n) return;
        const size_t size = bytes;
        this->~NodeArena();
        ASAN_UNPOISON_MEMORY_REGION(this, size);
        ::operator delete(static_cast<void*>(this));
    }
};

namespace {

// Bits of the 64 bytes at `p`: one for each LF, CR and, when asked for, TAB.
struct BlockBits {
    uint64_t lf, cr, tab;
};

template <bool Tabs>
inline BlockBits blockBits(const char* p) {
    BlockBits bits{};
#if defined(__SSE2__)
    const auto load = [p](int k) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    };
    const __m128i b0 = load(0), b1 = load(1), b2 = load(2), b3 = load(3);
    const auto mask = [](__m128i b, __m128i v) {
        return uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(b, v))));
    };
    const auto bitsOf = [&](char c) {
        const __m128i v = _mm_set1_epi8(c);
        return mask(b0, v) | mask(b1, v) << 16 | mask(b2, v) << 32 | mask(b3, v) << 48;
    };
    bits.lf = bitsOf('\n');
    bits.cr = bitsOf('\r');
    if constexpr (Tabs) bits.tab = bitsOf('\t');
#else
    for (int k = 0; k < 64; ++k) {
        bits.lf |= uint64_t(p[k] == '\n') << k;
        bits.cr |= uint64_t(p[k] == '\r') << k;
        if constexpr (Tabs) bits.tab |= uint64_t(p[k] == '\t') << k;
    }
#endif
    return bits;
}

// Set bits of `x`. Written out, since a build for any x86-64 calls the library for
// std::popcount; compilers make it one instruction where the target has one.
inline uint64_t bitCount(uint64_t x) {
#if defined(__POPCNT__)
    return uint64_t(std::popcount(x));
#else
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return (x * 0x0101010101010101u) >> 56;
#endif
}

// Calls f(base, ends, tabs) for every 64 bytes of `text`, the last ones padded with
// zeros, until it returns false: bit k of `ends` marks a line end at base + k (an LF, or
// a CR not followed by an LF), of `tabs` a TAB (when asked for). Lines end with CR LF, a
// lone CR or LF.
template <bool Tabs, class F>
void forEachBlock(std::string_view text, F f) {
    const char* p = text.data();
    const size_t n = text.size();
    const auto ends = [](const BlockBits& b, bool lfNext) {
        return b.lf | (b.cr & ~((b.lf >> 1) | (uint64_t(lfNext) << 63)));
    };
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const BlockBits b = blockBits<Tabs>(p + i);
        if (!f(i, ends(b, i + 64 < n && p[i + 64] == '\n'), b.tab)) return;
    }
    if (i < n) {
        char tail[64] = {};
        std::memcpy(tail, p + i, n - i);
        const BlockBits b = blockBits<Tabs>(tail);
        f(i, ends(b, false), b.tab);
    }
}

// Calls f(start, stop) for every line of `text`; an unterminated last line counts.
template <class F>
void forEachLine(std::string_view text, F f) {
    const char* p = text.data();
    size_t start = 0;
    forEachBlock<false>(text, [&](size_t base, uint64_t ends, uint64_t) {
        for (; ends; ends &= ends - 1) {
            const size_t e = base + size_t(std::countr_zero(ends));
            f(start, e - size_t(p[e] == '\n' && e > start && p[e - 1] == '\r'));
            start = e + 1;
        }
        return true;
    });
    if (start < text.size()) f(start, text.size());
}

[[noreturn]] void tooManyLines() {
    throwDamaged("title text has more lines than the node table has entries");
}

}  // namespace

// Where every line has at most one TAB more than the line before it, and the first line
// none, a line's TABs are its depth in the tree: the top level is the lines without a
// TAB, and each of them heads the lines up to the next as its subtree. Only those lines
// are looked at one by one, the others counted 64 bytes at a time. A line of two TABs
// or more is checked against the line before it; when one has more than that line's
// TABs plus one, the cursor rules place lines elsewhere and this gives up.
// On x86-64 it is built three times, for processors with AVX2, with POPCNT and without
// either; the loader picks the one this processor runs. It throws nothing: an exception
// leaving such a copy through one of its lambdas ends the program in some builds.
#if defined(__x86_64__)
#define WIDE_SCAN_ATTRIBUTES [[gnu::flatten, gnu::target_clones("avx2", "popcnt", "default")]]
#else
#define WIDE_SCAN_ATTRIBUTES [[gnu::flatten]]
#endif
WIDE_SCAN_ATTRIBUTES NodeArena::TopLevelScan NodeArena::noteTopLevel() noexcept {
    const char* const p = text.data();
    const size_t n = text.size();
    Line* const notes = lines();
    const uint32_t limit = uint32_t(capacity);
    if (n && p[0] == '\t') return TopLevelScan::Irregular;
    uint64_t before = 0;      // line ends before the current 64 bytes
    uint64_t lastEnds = 0;    // the line ends of the 64 bytes before
    uint64_t startCarry = 1;  // a line starts at the first byte of the block
    uint32_t top = kTop;      // the last top-level line
    bool open = false;        // ... and its end is still to be found
    TopLevelScan result = TopLevelScan::Noted;
    const auto setStop = [&](size_t e) {
        const size_t start = notes[top].start;
        notes[top].size = uint32_t(e - size_t(p[e] == '\n' && e > start && p[e - 1] == '\r') - start);
        open = false;
    };
    // The last top-level line's subtree runs up to line `next`.
    const auto closeTop = [&](uint32_t next) {
        notes[top].end = next;
        notes[top].children = next > top + 1 ? kUnnoted : 0;
    };
    // Where the line before the one starting at bit `b` starts: after the line end
    // before its own, at bit b - 1.
    const auto lineBefore = [&](size_t base, uint64_t ends, unsigned b) -> size_t {
        if (const uint64_t m = b >= 2 ? ends & ((uint64_t(1) << (b - 1)) - 1) : 0)
            return base + 64 - size_t(std::countl_zero(m));
        if (const uint64_t m = b == 0 ? lastEnds & ~(uint64_t(1) << 63) : lastEnds)
            return base - size_t(std::countl_zero(m));
        for (size_t e = base + b - 1; e-- > 0;)  // a line longer than the 64 bytes before
            if (p[e] == '\n' || (p[e] == '\r' && p[e + 1] != '\n')) return e + 1;
        return 0;
    };
    forEachBlock<true>(text, [&](size_t base, uint64_t ends, uint64_t tabs) {
        if (open && ends) setStop(base + size_t(std::countr_zero(ends)));
        uint64_t starts = (ends << 1) | startCarry;
        startCarry = ends >> 63;
        if (base + 64 > n) starts &= (uint64_t(1) << (n - base)) - 1;  // not past the end
        // A line of two TABs or more needs one TAB less at least on the line before.
        for (uint64_t deep = starts & tabs & (tabs >> 1 | uint64_t(base + 64 < n && p[base + 64] == '\t') << 63);
             deep; deep &= deep - 1) {
            const unsigned b = unsigned(std::countr_zero(deep));
            const size_t s = base + b, prev = lineBefore(base, ends, b);
            for (size_t k = 1; s + k < n && p[s + k] == '\t'; ++k)
                if (p[prev + k - 1] != '\t') {
                    result = TopLevelScan::Irregular;
                    return false;
                }
        }
        for (uint64_t heads = starts & ~tabs; heads; heads &= heads - 1) {
            const unsigned b = unsigned(std::countr_zero(heads));
            const uint64_t line = before + bitCount(ends & ((uint64_t(1) << b) - 1));
            if (line >= limit) {
                result = TopLevelScan::TooManyLines;
                return false;
            }
            if (top != kTop) closeTop(uint32_t(line));
            top = uint32_t(line);
            notes[top] = {uint32_t(base + b), 0, kTop, 0, 0};
            open = true;
            if (const uint64_t after = ends >> b) setStop(base + b + size_t(std::countr_zero(after)));
        }
        before += bitCount(ends);
        lastEnds = ends;
        return true;
    });
    if (result != TopLevelScan::Noted) return result;
    if (open) setStop(n);
    const uint64_t lines = before + (n && p[n - 1] != '\n' && p[n - 1] != '\r');
    if (lines > limit) return TopLevelScan::TooManyLines;
    count = uint32_t(lines);
    if (top != kTop) closeTop(count);
    return result;
}
#undef WIDE_SCAN_ATTRIBUTES

// One pass over the text with everything in locals: this runs once per line noted.
[[gnu::flatten]] uint32_t NodeArena::noteLines(uint32_t first, size_t from, size_t to) {
    const std::string_view titles = std::string_view(text).substr(from, to - from);
    Line* const notes = lines();
    const uint32_t limit = uint32_t(capacity);
    uint32_t line = first;
    size_t lastDepth = 0;
    // A line climbed out of has its whole subtree, which ends before line `line`.
    const auto close = [&](uint32_t i) {
        notes[i].end = line;
        return notes[i].parent;
    };
    forEachLine(titles, [&](size_t start, size_t stop) {
        size_t d = 0;
        while (start < stop && titles[start] == '\t') ++d, ++start;
        if (line == limit) tooManyLines();
        // Deeper: below the last line, however deep. Otherwise climb (last depth - depth
        // + 1) levels from it, never above the top level.
        uint32_t parent = line - 1;
        if (line == first) {
            parent = kTop;
        } else if (d <= lastDepth) {
            for (size_t up = lastDepth - d + 1; up > 0 && parent != kTop; --up)
                parent = close(parent);
        }
        if (parent != kTop) ++notes[parent].children;
        notes[line] = {uint32_t(from + start), uint32_t(stop - start), parent, 0, 0};
        ++line;
        lastDepth = d;
    });
    for (uint32_t open = line > first ? line - 1 : kTop; open != kTop;)
        open = close(open);
    return line;
}

uint32_t NodeArena::recycleBinLine() const {
    uint32_t i = count;
#if defined(__SSE2__)
    // Four entries at a time: the icons 70 and 71 are 70 with the lowest bit cleared.
    static_assert(sizeof(NodeEntry) == 8 && offsetof(NodeEntry, IconIndex) == 4);
    const __m128i low = _mm_set1_epi32(~1), bin = _mm_set1_epi32(IconRecycleEmpty & ~1);
    for (; i >= 4; i -= 4) {
        const auto* at = reinterpret_cast<const __m128i*>(table.data() + i - 4);
        const auto hits = [&](__m128i v) {
            return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, low), bin)) & 0xf0f0;
        };
        if (hits(_mm_loadu_si128(at)) | hits(_mm_loadu_si128(at + 1))) break;
    }
#endif
    while (i-- > 0)
        if (isRecycleIcon(table[i].IconIndex)) return i;
    return kTop;
}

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
        if (n->arena_ != arena) {
            if (arena) arena->release(run);
            arena = n->arena_;
            run = 0;
        }
        if (n->unmadeLine_ != kNoLine) {
            run += arena->subtreeLines(n->unmadeLine_);  // its children were never made
        } else {
            for (NodeLink c : n->children_) pending.push_back(c.node);
            ++run;
        }
        n->children_.n_ = 0;
        n->~TitleNode();
        if (!arena) {
            ::operator delete(static_cast<void*>(n));
            continue;
        }
        ASAN_POISON_MEMORY_REGION(n, sizeof(TitleNode));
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

ChildList& TitleNode::kids() const {
    if (unmadeLine_ != kNoLine) arena_->makeChildren(const_cast<TitleNode*>(this), unmadeLine_);
    return children_;
}

int TitleNode::childCount() const {
    if (unmadeLine_ != kNoLine) return int(arena_->childrenOf(unmadeLine_));
    return int(children_.size());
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

const ChildList& TitleTree::childrenOf(const TitleNode* parent) const {
    return parent ? parent->kids() : top_;
}

ChildList& TitleTree::list(TitleNode* parent) {
    return parent ? parent->kids() : top_;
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
    ++revision_;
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
    ++revision_;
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
    ++revision_;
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
        if (t->unmadeLine_ != TitleNode::kNoLine) {
            n += int(t->arena_->subtreeLines(t->unmadeLine_));
            continue;
        }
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
    if (node->childCount() > 0) return node->kids().front().get();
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
    // A pre-order walk that passes over a subtree not made yet in one step, unless the
    // index falls inside it.
    size_t i = size_t(absoluteIndex);
    struct Frame {
        const ChildList* v;
        size_t next;
    };
    std::vector<Frame> stack{{&top_, 0}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next == f.v->size()) {
            stack.pop_back();
            continue;
        }
        TitleNode* n = (*f.v)[f.next++].get();
        if (i-- == 0) return n;
        if (n->unmadeLine_ != TitleNode::kNoLine) {
            const size_t below = n->arena_->subtreeLines(n->unmadeLine_) - 1;
            if (i >= below) {
                i -= below;
                continue;
            }
        }
        const ChildList& kids = n->kids();
        if (!kids.empty()) stack.push_back({&kids, 0});
    }
    return nullptr;
}

size_t TitleTree::countLines(std::string_view text) {
    size_t lines = 0;
    forEachLine(text, [&](size_t, size_t) { ++lines; });
    return lines;
}

TitleNode* TitleTree::build(std::string text, std::vector<NodeEntry> table) {
    clear();
    if (text.size() > std::numeric_limits<uint32_t>::max()) throwDamaged("title text too long");
    const size_t capacity = std::min(table.size(), text.size());
    if (capacity == 0) {
        if (!text.empty()) tooManyLines();
        return nullptr;
    }
    NodeArena* arena = NodeArena::create(capacity);
    arena->text = std::move(text);
    arena->table = std::move(table);
    try {
        switch (arena->noteTopLevel()) {
        case NodeArena::TopLevelScan::Noted: break;
        case NodeArena::TopLevelScan::Irregular:
            arena->count = arena->noteLines(0, 0, arena->text.size());
            break;
        case NodeArena::TopLevelScan::TooManyLines: tooManyLines();
        }
    } catch (...) {
        arena->release(capacity);
        throw;
    }
    const uint32_t count = arena->count;
    arena->release(capacity - count);
    const NodeArena::Line* const lines = arena->lines();
    top_.p_ = arena->links();
    for (uint32_t c = 0; c < count; c = lines[c].end, ++top_.n_)
        top_.p_[top_.n_] = {arena->makeNode(c, nullptr, top_.n_)};
    arena->linksMade = top_.n_;
    count_ = int(count);
    // A line's absolute index is its place in the block: the bin and the titles above it
    // are made now.
    const uint32_t binLine = arena->recycleBinLine();
    return binLine == NodeArena::kTop ? nullptr : nodeAt(int(binLine));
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

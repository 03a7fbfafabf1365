#include "library/ranked_search.h"

#include "library/search.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace ovk {
namespace {

std::string phraseOf(const QueryTerm& term) {
    std::string out = "(";
    for (size_t i = 0; i < term.tokens.size(); ++i) {
        if (i) out += " + ";
        out += '"';
        for (char c : term.tokens[i].text) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
        if (term.tokens[i].prefix) out += '*';
    }
    return out + ")";
}

bool isProtected(const TitleRecord& record) { return record.Password[0] != '\0'; }

// Titles read on this thread in batches; each batch is inflated and matched on every core.
// Hits keep tree order within the batch order, so they come out in tree order.
class ParallelScan {
public:
    explicit ParallelScan(const std::vector<QueryTerm>& terms)
        : terms_(terms), threads_(std::max(1u, std::thread::hardware_concurrency())) {
        // Each term to find holds its longest token as text: articles without it are left
        // before they are converted and cut into tokens.
        for (const QueryTerm& t : terms) {
            if (t.exclude) continue;
            const QueryToken* longest = &t.tokens.front();
            for (const QueryToken& k : t.tokens)
                if (k.text.size() > longest->text.size()) longest = &k;
            needles_.push_back(longest->text);
        }
    }

    // The title `lib` just read (Current, HasText set) at tree index `index`.
    void add(TOvkObject& lib, TitleNode* node, size_t index, std::vector<RankedHit>& hits) {
        Item& item = batch_.emplace_back();
        item.node = node;
        item.index = index;
        item.record = lib.Current;
        item.recordAt = node->recordOffset();
        lib.ReadStoredArticle(item.stored);
        if (batch_.size() == kBatch) finish(hits);
    }

    void finish(std::vector<RankedHit>& hits) {
        if (batch_.empty()) return;
        std::atomic<size_t> next{0};
        std::exception_ptr failure;
        std::mutex failureLock;
        const auto work = [&] {
            QueryMatcher matcher(terms_);
            std::vector<ArticleMatcher> needles(needles_.begin(), needles_.end());
            std::string article;
            try {
                for (size_t k; (k = next++) < batch_.size();) {
                    Item& item = batch_[k];
                    TOvkObject::DecodeArticle(item.record, item.recordAt, item.stored, article);
                    if (!std::all_of(needles.begin(), needles.end(),
                                     [&](ArticleMatcher& m) { return m.matches(article); }))
                        continue;
                    const std::string text = FullTextIndex::shownText(article);
                    const QueryMatcher::Match m = matcher.match(text);
                    if (!m.found) continue;
                    item.found = true;
                    item.score = m.score;
                    item.snippet = snippetAround(text, m.firstByte);
                }
            } catch (...) {
                const std::lock_guard lock(failureLock);
                failure = std::current_exception();
                next = batch_.size();
            }
        };
        const size_t helpers = std::min(threads_, batch_.size()) - 1;
        std::vector<std::thread> pool;
        for (size_t t = 0; t < helpers; ++t) pool.emplace_back(work);
        work();
        for (std::thread& t : pool) t.join();
        if (failure) std::rethrow_exception(failure);
        for (Item& item : batch_)
            if (item.found) hits.push_back({item.node, int(item.index), item.score, std::move(item.snippet)});
        batch_.clear();
    }

private:
    static constexpr size_t kBatch = 512;
    struct Item {
        TitleNode* node;
        size_t index;
        TitleRecord record;
        int64_t recordAt;
        std::string stored;
        bool found = false;
        double score = 0;
        std::string snippet;
    };
    const std::vector<QueryTerm>& terms_;
    std::vector<std::string> needles_;
    size_t threads_;
    std::vector<Item> batch_;
};

}  // namespace

std::string ftsQueryOf(const std::vector<QueryTerm>& terms) {
    std::string find, leave;
    for (const QueryTerm& term : terms) {
        if (term.exclude) {
            leave += " NOT " + phraseOf(term);
        } else {
            if (!find.empty()) find += " AND ";
            find += phraseOf(term);
        }
    }
    return "(" + find + ")" + leave;
}

std::string titlePath(const TitleNode& node) {
    std::string path(node.text.view());
    for (const TitleNode* up = node.parent(); up; up = up->parent())
        path = std::string(up->text.view()) + "/" + path;
    return path;
}

RankedResult rankedSearch(TOvkObject& lib, std::string_view query, const RankedOptions& options,
                          FullTextIndex* index, bool savedTree) {
    RankedResult result;
    std::vector<QueryTerm> terms = parseQuery(query);
    if (!findsSomething(terms)) return result;
    const std::vector<TitleNode*> order = lib.Tree.preOrder();
    if (FullTextIndex::excluded(lib)) index = nullptr;

    std::vector<FullTextIndex::Hit> indexed;
    bool whole = false;  // the index holds every title of the tree
    if (index) {
        try {
            whole = savedTree && index->holdsSavedState(lib);
            if (!whole) {
                std::vector<int32_t> offsets;
                offsets.reserve(order.size());
                for (const TitleNode* node : order) offsets.push_back(node->recordOffset());
                index->update(lib, offsets, savedTree);
                whole = savedTree;
            }
            // Holding every title, the index need give only the best ones.
            indexed = index->query(ftsQueryOf(terms), whole ? options.limit : 0);
            result.usedIndex = true;
        } catch (const IndexError& e) {
            result.indexError = e.what();
            FullTextIndex::drop(index->path());
            index = nullptr;
            indexed.clear();
        }
    }

    std::vector<RankedHit> hits;
    std::unordered_map<int32_t, double> scoreOf;
    scoreOf.reserve(indexed.size());
    for (const FullTextIndex::Hit& h : indexed) scoreOf.emplace(h.offset, h.score);
    ParallelScan scan(terms);
    for (size_t i = 0; i < order.size(); ++i) {
        TitleNode* node = order[i];
        const int32_t offset = node->recordOffset();
        if (offset < 0) continue;
        // What the index holds was matched by it; a title it holds as protected is read
        // once unlocked; a title it does not hold is read.
        if (index) {
            if (const auto it = scoreOf.find(offset); it != scoreOf.end()) {
                hits.push_back({node, int(i), it->second, {}});
                continue;
            }
            if (whole && !node->unlocked()) continue;
            const FullTextIndex::Coverage c = index->coverage(offset);
            if (c == FullTextIndex::Coverage::Indexed) continue;
            if (c == FullTextIndex::Coverage::Protected && !node->unlocked()) continue;
        }
        lib.ReadRecord(offset, true);
        if (isProtected(lib.Current) && !node->unlocked()) continue;
        if (!lib.Current.HasText) continue;
        ++result.scanned;
        scan.add(lib, node, i, hits);
    }
    scan.finish(hits);
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RankedHit& a, const RankedHit& b) { return a.score > b.score; });
    if (options.limit && hits.size() > options.limit) hits.resize(options.limit);
    if (options.snippets) {
        QueryMatcher matcher(terms);
        std::string article;
        for (RankedHit& h : hits) {
            if (!h.snippet.empty()) continue;
            lib.ReadRecord(h.node->recordOffset(), true);
            if (!lib.Current.HasText) continue;
            lib.ReadArticleText(article);
            const std::string text = FullTextIndex::shownText(article);
            const QueryMatcher::Match m = matcher.match(text);
            if (m.found) h.snippet = snippetAround(text, m.firstByte);
        }
    }
    result.hits = std::move(hits);
    return result;
}

}  // namespace ovk

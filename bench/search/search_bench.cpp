// Search benchmarks, each beside its peer where one exists:
//   full  full-text search of 10,000 titles with 4 KB articles, half plain, half RTF
//         vs  inflate the same articles from memory and memmem them
//         (and, for the record, what reading the records and articles alone costs)
//   keyword, title  keyword and title search over 100,000 titles (the keyword search's target:
//                   at most 25 ms; the title search's time for the record)
#include "bench/bench_support.h"
#include "base/codec.h"
#include "library/search.h"
#include "store/format.h"
#include "store/ovk_object.h"

#include "tests/library/buffer_editor.h"

#include <cstdio>
#include <cstring>
#include <random>

namespace {

using namespace ovk;
using bench::timed;

// Article text is truncated to at most kArticleBytes; kLevel is passed both to AppendArticleText
// and to compressFrame, so the peer deflates at the same level.
constexpr int kTitles = 10000;
constexpr size_t kArticleBytes = 4096;
constexpr int kManyTitles = 100000;
constexpr int kLevel = 2;

// Even titles: plain code page 936 text; odd titles: RTF as the editor writes it, with
// bold runs and double-byte characters as hex escapes. Each article is 4 KB of bytes.
const std::vector<std::string>& articles() {
    // Built once with the fixed seed 11, so every run and every benchmark sees the same articles.
    static std::vector<std::string> v = [] {
        std::mt19937 rng(11);
        const char* words[] = {"library", "Title", "article", "的", "书库", "文章", "Tree",
                               "node", "record", "保存", "压缩", "attachment", "ZLIB", "frame"};
        std::vector<std::string> gbk;
        for (const char* w : words) gbk.push_back(utf8ToGbk(w));
        std::vector<std::string> out;
        for (int i = 0; i < kTitles; ++i) {
            const bool rtf = i % 2 == 1;
            // The RTF header declares code page 936 and charset 134, and gives the font name as
            // hex-escaped bytes.
            std::string a = rtf ? "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 "
                                  "\\'cb\\'ce\\'cc\\'e5;}}\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs20 "
                                : "";
            // The loop stops within 8 bytes of the size, but its last word can overshoot, and the
            // resize below trims it.
            while (a.size() < kArticleBytes - 8) {
                const std::string& w = gbk[rng() % gbk.size()];
                const bool bold = rtf && rng() % 9 == 0;
                if (bold) a += "\\b ";
                for (unsigned char c : w) {
                    // In RTF each byte of 0x80 or more becomes a \'xx escape, so a two-byte
                    // character grows to eight bytes; plain articles keep the raw bytes.
                    if (rtf && c >= 0x80) {
                        char hex[8];
                        std::snprintf(hex, sizeof hex, "\\'%02x", c);
                        a += hex;
                    } else {
                        a += char(c);
                    }
                }
                if (bold) a += "\\b0 ";
                // About one word in twelve ends a line: \par and CR LF in RTF, CR LF alone in
                // plain text.
                a += rng() % 12 == 0 ? (rtf ? "\\par\r\n" : "\r\n") : " ";
            }
            if (rtf) a += "\\par\r\n}";
            a.resize(std::min(a.size(), kArticleBytes));
            // Truncation can cut off the closing brace, so the last byte is overwritten to keep
            // the outer group closed.
            if (rtf) a.back() = '}';
            out.push_back(std::move(a));
        }
        return out;
    }();
    return v;
}

// A library of `count` titles under folders of 20; `article(i)` is stored when not empty.
template <class Article, class Keywords>
std::string makeLibrary(const char* name, int count, Article article, Keywords keywords) {
    std::string p = (bench::scratchDir() / name).string();
    auto lib = TOvkObject::CreateLibrary(p, "", "");
    TitleNode* folder = nullptr;
    for (int i = 0; i < count; ++i) {
        // The record is reset for each title so that fields do not carry over from the previous
        // one.
        lib->Current = TitleRecord{};
        const std::string kw = keywords(i);
        // At most size - 1 bytes are copied, so the last byte keeps the value the reset record
        // gave it.
        std::memcpy(lib->Current.Keywords.data(), kw.data(),
                    std::min(kw.size(), lib->Current.Keywords.size() - 1));
        std::string text = article(i);
        lib->Current.HasText = text.empty() ? 0 : 1;
        const int32_t at = lib->AppendRecord(-1);
        if (!text.empty()) lib->AppendArticleText(text, kLevel);
        const std::string title = "标题 Title " + std::to_string(i);
        // Every 20th title becomes a top-level folder with its own record, and the next 19 go
        // under it; 100,000 titles give 5,000 folders.
        if (i % 20 == 0) folder = lib->Tree.insert(nullptr, -1, utf8ToGbk(title), uint32_t(at));
        else lib->Tree.insert(folder, -1, utf8ToGbk(title), uint32_t(at));
    }
    lib->WriteTitleTree();
    lib->CommitPendingRecords();
    lib->WriteHeader();
    return p;
}

const std::string& articleLibrary() {
    // Built once per process, when a benchmark evaluates it as an argument before searchLibrary's
    // timed call, so building is never timed.
    static std::string p = makeLibrary(
        "articles.ovk", kTitles, [](int i) { return articles()[size_t(i)]; },
        [](int) { return std::string(); });
    return p;
}

const std::string& manyTitleLibrary() {
    static std::string p = makeLibrary(
        "titles.ovk", kManyTitles, [](int) { return std::string(); },
        [](int i) { return "red&Green&key" + std::to_string(i) + "&blue"; });
    return p;
}

// Searches the library at `path` `times` times with `method` and `text`.
void searchLibrary(benchmark::State& state, const char* name, const std::string& path,
                   SearchMethod method, const std::string& text, int expectedHits) {
    testing::BufferEditor editor;
    testing::NoPrompts prompts(LibraryPrompts::SaveAnswer::No);
    OpenLibrary model(editor, prompts);
    // The library is opened outside the timed part.
    if (model.open(path, false) != OpenResult::Opened) {
        state.SkipWithError("cannot open the library");
        return;
    }
    size_t hits = 0;
    // The hit count kept is the one from the last timed run.
    timed(state, name, [&] { hits = runSearch(model, method, text).hits.size(); });
    // An expectedHits of -1 disables the check; a wrong count skips the benchmark so that a wrong
    // search reports no time.
    if (expectedHits >= 0 && hits != size_t(expectedHits))
        state.SkipWithError(("unexpected hit count " + std::to_string(hits)).c_str());
    state.counters["hits"] = double(hits);
}

// A word no article holds: every article is searched to its end.
const std::string kAbsent = "absentword";

void BM_full_FullTextSearch(benchmark::State& state) {
    // No article holds the absent word, so every article is read to its end; the bytes processed
    // are the nominal 4096 per title.
    searchLibrary(state, "full", articleLibrary(), SearchMethod::FullText, kAbsent, 0);
    state.SetBytesProcessed(int64_t(state.iterations()) * kTitles * int64_t(kArticleBytes));
}

void BM_full_variant_ChineseText(benchmark::State& state) {
    // Articles put a space, line break or escape between words, so three copies of this word back
    // to back never occur, and 0 hits are expected.
    searchLibrary(state, "full chinese", articleLibrary(), SearchMethod::FullText,
                  utf8ToGbk("书库书库书库"), 0);
    state.SetBytesProcessed(int64_t(state.iterations()) * kTitles * int64_t(kArticleBytes));
}

// The part of the search that reading the library costs: every record and article read,
// nothing matched.
void BM_full_variant_ReadOnly(benchmark::State& state) {
    testing::BufferEditor editor;
    testing::NoPrompts prompts(LibraryPrompts::SaveAnswer::No);
    OpenLibrary model(editor, prompts);
    if (model.open(articleLibrary(), false) != OpenResult::Opened) {
        state.SkipWithError("cannot open the library");
        return;
    }
    TOvkObject& lib = *model.library();
    std::string article;
    timed(state, "full read only", [&] {
        // Each node's record and article are read, with no matching, isolating the cost of
        // reading.
        for (TitleNode* n : model.tree()->preOrder()) {
            lib.ReadRecord(n->recordOffset(), true);
            lib.ReadArticleText(article);
            benchmark::DoNotOptimize(article.data());
        }
    });
}

void BM_full_peer_InflateAndMemmem(benchmark::State& state) {
    std::vector<std::string> frames;
    // The frames are compressed before timing, so only inflating and memmem are measured.
    for (const std::string& a : articles()) frames.push_back(compressFrame(a, kLevel));
    size_t hits = 0;
    timed(state, "full peer", [&] {
        hits = 0;
        for (const std::string& f : frames) {
            const std::string text = inflateFrame(f);
            hits += memmem(text.data(), text.size(), kAbsent.data(), kAbsent.size()) != nullptr;
        }
    });
    benchmark::DoNotOptimize(hits);
    state.SetBytesProcessed(int64_t(state.iterations()) * kTitles * int64_t(kArticleBytes));
}

void BM_keyword_Search(benchmark::State& state) {
    // The expected single hit relies on the search ignoring case, since the stored keywords are
    // lower case.
    searchLibrary(state, "keyword", manyTitleLibrary(), SearchMethod::Keyword, "KEY9999&", 1);
}

void BM_title_Search(benchmark::State& state) {
    // The expected 11 hits are title 9999 and titles 99990 to 99999, matched through "Title"
    // case-insensitively.
    searchLibrary(state, "title", manyTitleLibrary(), SearchMethod::Title, "title 9999", 11);
}

// With UseManualTime, the library reports only the times set through SetIterationTime, not the
// loop's own clock.
BENCHMARK(BM_full_FullTextSearch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_full_variant_ChineseText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_full_variant_ReadOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_full_peer_InflateAndMemmem)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_keyword_Search)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_title_Search)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    // The first two strings of each row must match names passed to timed above, so renaming a
    // timed call means renaming it here too.
    return bench::runBenchmarks(
        argc, argv,
        {{"full", "full peer", "full: 10,000 x 4 KB / inflate + memmem", true, 0.5},
         {"full chinese", "full peer", "full chinese: 10,000 x 4 KB / inflate + memmem", true, 0.5},
         {"full read only", "full peer", "full, reading alone / inflate + memmem", true},
         {"keyword", nullptr, "keyword: 100,000 titles (target: at most 25 ms)"},
         {"title", nullptr, "title: 100,000 titles"}});
}

// Search benchmarks, each beside its peer where one exists:
//   full  full-text search of 10,000 titles with 4 KB articles, half plain, half RTF
//         vs  inflate the same articles from memory and memmem them
//   keyword, title  keyword and title search over 100,000 titles (times for the record)
#include "base/codec.h"
#include "library/search.h"
#include "store/format.h"
#include "store/ovk_object.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <unistd.h>

namespace {

using namespace ovk;
namespace fs = std::filesystem;

constexpr int kTitles = 10000;
constexpr size_t kArticleBytes = 4096;
constexpr int kManyTitles = 100000;
constexpr int kLevel = 2;

fs::path benchDir() {
    static fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("ovk-search-bench-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

std::map<std::string, double>& timings() {
    static std::map<std::string, double> t;
    return t;
}

template <class Body>
void timed(benchmark::State& state, const char* name, Body body) {
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        body();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        total += s;
    }
    timings()[name] = total / double(state.iterations());
}

// Even titles: plain code page 936 text; odd titles: RTF as the editor writes it, with
// bold runs and double-byte characters as hex escapes. Each article is 4 KB of bytes.
const std::vector<std::string>& articles() {
    static std::vector<std::string> v = [] {
        std::mt19937 rng(11);
        const char* words[] = {"library", "Title", "article", "的", "书库", "文章", "Tree",
                               "node", "record", "保存", "压缩", "attachment", "ZLIB", "frame"};
        std::vector<std::string> gbk;
        for (const char* w : words) gbk.push_back(utf8ToGbk(w));
        std::vector<std::string> out;
        for (int i = 0; i < kTitles; ++i) {
            const bool rtf = i % 2 == 1;
            std::string a = rtf ? "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 "
                                  "\\'cb\\'ce\\'cc\\'e5;}}\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs20 "
                                : "";
            while (a.size() < kArticleBytes - 8) {
                const std::string& w = gbk[rng() % gbk.size()];
                const bool bold = rtf && rng() % 9 == 0;
                if (bold) a += "\\b ";
                for (unsigned char c : w) {
                    if (rtf && c >= 0x80) {
                        char hex[8];
                        std::snprintf(hex, sizeof hex, "\\'%02x", c);
                        a += hex;
                    } else {
                        a += char(c);
                    }
                }
                if (bold) a += "\\b0 ";
                a += rng() % 12 == 0 ? (rtf ? "\\par\r\n" : "\r\n") : " ";
            }
            if (rtf) a += "\\par\r\n}";
            a.resize(std::min(a.size(), kArticleBytes));
            if (rtf) a.back() = '}';
            out.push_back(std::move(a));
        }
        return out;
    }();
    return v;
}

struct NoEditor : ArticleEditor {
    std::string articleBytes() const override { return {}; }
    bool articleEmpty() const override { return true; }
    bool modified() const override { return false; }
    void setModified(bool) override {}
    void loadArticle(const std::string&) override {}
    void clearArticle() override {}
    bool rtfOutput() const override { return false; }
    void setRtfOutput(bool) override {}
};

struct NoPrompts : LibraryPrompts {
    std::optional<std::string> askPassword() override { return std::nullopt; }
    void wrongPassword() override {}
    SaveAnswer askSaveChanges() override { return SaveAnswer::No; }
};

// A library of `count` titles under folders of 20; `article(i)` is stored when not empty.
template <class Article, class Keywords>
std::string makeLibrary(const char* name, int count, Article article, Keywords keywords) {
    std::string p = (benchDir() / name).string();
    auto lib = TOvkObject::CreateLibrary(p, "", "");
    TitleNode* folder = nullptr;
    for (int i = 0; i < count; ++i) {
        lib->Current = TitleRecord{};
        const std::string kw = keywords(i);
        std::memcpy(lib->Current.Keywords.data(), kw.data(),
                    std::min(kw.size(), lib->Current.Keywords.size() - 1));
        std::string text = article(i);
        lib->Current.HasText = text.empty() ? 0 : 1;
        const int32_t at = lib->AppendRecord(-1);
        if (!text.empty()) lib->AppendArticleText(text, kLevel);
        const std::string title = "标题 Title " + std::to_string(i);
        if (i % 20 == 0) folder = lib->Tree.insert(nullptr, -1, utf8ToGbk(title), uint32_t(at));
        else lib->Tree.insert(folder, -1, utf8ToGbk(title), uint32_t(at));
    }
    lib->WriteTitleTree();
    lib->CommitPendingRecords();
    lib->WriteHeader();
    return p;
}

const std::string& articleLibrary() {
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
    NoEditor editor;
    NoPrompts prompts;
    OpenLibrary model(editor, prompts);
    if (model.open(path, false) != OpenResult::Opened) {
        state.SkipWithError("cannot open the library");
        return;
    }
    size_t hits = 0;
    timed(state, name, [&] { hits = runSearch(model, method, text).hits.size(); });
    if (expectedHits >= 0 && hits != size_t(expectedHits))
        state.SkipWithError(("unexpected hit count " + std::to_string(hits)).c_str());
    state.counters["hits"] = double(hits);
}

// A word no article holds: every article is searched to its end.
const std::string kAbsent = "absentword";

void BM_full_FullTextSearch(benchmark::State& state) {
    searchLibrary(state, "full", articleLibrary(), SearchMethod::FullText, kAbsent, 0);
    state.SetBytesProcessed(int64_t(state.iterations()) * kTitles * int64_t(kArticleBytes));
}

void BM_full_variant_ChineseText(benchmark::State& state) {
    searchLibrary(state, "full chinese", articleLibrary(), SearchMethod::FullText,
                  utf8ToGbk("书库书库书库"), 0);
    state.SetBytesProcessed(int64_t(state.iterations()) * kTitles * int64_t(kArticleBytes));
}

void BM_full_peer_InflateAndMemmem(benchmark::State& state) {
    std::vector<std::string> frames;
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
    searchLibrary(state, "keyword", manyTitleLibrary(), SearchMethod::Keyword, "KEY9999&", 1);
}

void BM_title_Search(benchmark::State& state) {
    searchLibrary(state, "title", manyTitleLibrary(), SearchMethod::Title, "title 9999", 11);
}

BENCHMARK(BM_full_FullTextSearch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_full_variant_ChineseText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_full_peer_InflateAndMemmem)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_keyword_Search)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_title_Search)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void summary() {
    auto& t = timings();
    std::printf("\n%-62s %10s %10s %8s %s\n", "scenario / peer", "scenario", "peer", "ratio", "target");
    for (const char* s : {"full", "full chinese"}) {
        if (!t.count(s) || !t.count("full peer")) continue;
        const double ratio = t["full peer"] / t[s];
        std::printf("%-62s %8.1fms %8.1fms %7.1f%% >= 50%% throughput: %s\n",
                    (std::string(s) + ": 10,000 x 4 KB / inflate + memmem").c_str(), t[s] * 1e3,
                    t["full peer"] * 1e3, ratio * 100, ratio >= 0.5 ? "met" : "MISSED");
    }
    for (const char* s : {"keyword", "title"})
        if (t.count(s)) std::printf("%-62s %8.1fms\n", (std::string(s) + ": 100,000 titles").c_str(), t[s] * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    summary();
    fs::remove_all(benchDir());
    return 0;
}

// The full-text index on a large generated library, timed by hand: a distribution over
// many different queries is what matters here, not one query repeated.
//
//   bench_index make LIB [--titles N] [--texts DIR]
//       writes a library of N (100,000) articles of about 4 KB of Chinese and English
//       text; with --texts, each article's text also as a UTF-8 file under DIR (for
//       ripgrep beside `ovktool search --full --scan`).
//   bench_index run LIB
//       index build from nothing (MB/s of article text), index size beside the text,
//       100 varied queries through the index (median, p95), bringing the index up to
//       date after one article changed. Uses $XDG_CACHE_HOME for the index.
//   bench_index queries
//       prints the 100 queries, one a line (for whole-process runs of ovktool).
#include "base/codec.h"
#include "library/full_text_index.h"
#include "library/ranked_search.h"
#include "store/ovk_object.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ovk;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Words drawn with a Zipf-like law, as in real text: a few very often, most rarely.
class Vocabulary {
public:
    explicit Vocabulary(std::mt19937& rng) {
        // Characters of the common level of GB2312, each as UTF-8.
        std::vector<std::string> chars;
        for (int lead = 0xB0; lead <= 0xD7; ++lead)
            for (int trail = 0xA1; trail <= 0xFE; ++trail) {
                const char gbk[2] = {char(lead), char(trail)};
                const std::string u = gbkToUtf8(std::string_view(gbk, 2));
                if (u.size() == 3) chars.push_back(u);
            }
        std::shuffle(chars.begin(), chars.end(), rng);
        for (int i = 0; i < 30000; ++i) {
            const int n = 1 + int(rng() % 3);
            std::string w;
            for (int k = 0; k < n; ++k) w += chars[zipf(rng, chars.size())];
            chinese.push_back(w);
        }
        const char* syllables[] = {"ka", "to", "ri", "men", "sal", "dor", "vi", "ne", "pro",
                                   "ex", "lin", "ta", "qu", "ber", "son", "al", "im", "ure"};
        for (int i = 0; i < 8000; ++i) {
            const int n = 1 + int(rng() % 3);
            std::string w;
            for (int k = 0; k < n; ++k) w += syllables[rng() % std::size(syllables)];
            english.push_back(w);
        }
    }
    static size_t zipf(std::mt19937& rng, size_t n) {
        const double u = std::uniform_real_distribution<double>(0, 1)(rng);
        return std::min(n - 1, size_t(std::pow(double(n), u)) - 1);
    }
    const std::string& chineseWord(std::mt19937& rng) const { return chinese[zipf(rng, chinese.size())]; }
    const std::string& englishWord(std::mt19937& rng) const { return english[zipf(rng, english.size())]; }

    std::vector<std::string> chinese, english;
};

// About `bytes` bytes of library text: two thirds Chinese, one third English.
std::string article(std::mt19937& rng, const Vocabulary& v, size_t bytes) {
    std::string u;
    size_t gbkSize = 0;
    while (gbkSize < bytes) {
        const unsigned pick = rng() % 100;
        std::string w;
        if (pick < 62) {
            w = v.chineseWord(rng);
            gbkSize += w.size() / 3 * 2;
        } else if (pick < 92) {
            w = " " + v.englishWord(rng) + " ";
            if (rng() % 10 == 0) w[1] = char(w[1] - 32);
            gbkSize += w.size();
        } else {
            w = pick < 96 ? "，" : pick < 99 ? "。" : "\r\n";
            gbkSize += 2;
        }
        u += w;
    }
    return u;
}

int make(const std::string& path, int titles, const std::string& textDir) {
    std::mt19937 rng(20261218);
    const Vocabulary v(rng);
    auto lib = TOvkObject::CreateLibrary(path, "", "");
    if (!textDir.empty()) std::filesystem::create_directories(textDir);
    TitleNode* folder = nullptr;
    size_t total = 0;
    for (int i = 0; i < titles; ++i) {
        const std::string u = article(rng, v, 4000);
        std::string text = utf8ToGbk(u);
        total += text.size();
        lib->Current = TitleRecord{};
        lib->Current.HasText = 1;
        const int32_t at = lib->AppendRecord(-1);
        lib->AppendArticleText(text, 2);
        const std::string title = utf8ToGbk("文章 " + std::to_string(i) + " " + v.chinese[size_t(i) % 500]);
        if (i % 50 == 0) folder = lib->Tree.insert(nullptr, -1, utf8ToGbk("目录 " + std::to_string(i / 50)), uint32_t(at));
        else lib->Tree.insert(folder, -1, title, uint32_t(at));
        if (!textDir.empty()) std::ofstream(textDir + "/" + std::to_string(i) + ".txt", std::ios::binary) << u;
    }
    lib->WriteTitleTree();
    lib->CommitPendingRecords();
    lib->WriteHeader();
    std::printf("%d articles, %.1f MB of library text\n", titles, double(total) / 1e6);
    return 0;
}

// 100 queries: Chinese of one, two and three characters, English words, phrases,
// prefixes and mixed ones, drawn from the same vocabulary as the articles.
std::vector<std::string> queries() {
    std::mt19937 rng(20261218);
    const Vocabulary v(rng);
    std::mt19937 pick(7);
    std::vector<std::string> q;
    const auto chineseOf = [&](size_t chars) {
        for (;;) {
            const std::string& w = v.chineseWord(pick);
            if (w.size() == chars * 3) return w;
        }
    };
    for (int i = 0; i < 20; ++i) q.push_back(chineseOf(1));
    for (int i = 0; i < 20; ++i) q.push_back(chineseOf(2));
    for (int i = 0; i < 15; ++i) q.push_back(chineseOf(3));
    for (int i = 0; i < 15; ++i) q.push_back(v.englishWord(pick));
    for (int i = 0; i < 10; ++i) q.push_back("\"" + chineseOf(1) + chineseOf(2) + "\"");
    for (int i = 0; i < 10; ++i) q.push_back(v.englishWord(pick).substr(0, 4) + "*");
    for (int i = 0; i < 10; ++i) q.push_back(chineseOf(2) + " " + v.englishWord(pick));
    return q;
}

int run(const std::string& path) {
    auto lib = TOvkObject::OpenLibrary(path, true);
    if (!lib->valid()) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }
    lib->LoadTitleTree();
    std::vector<int32_t> offsets;
    size_t textBytes = 0;
    std::string buffer;
    for (const TitleNode* n : lib->Tree.preOrder()) {
        offsets.push_back(n->recordOffset());
        lib->ReadRecord(n->recordOffset(), true);
        if (lib->Current.HasText) {
            lib->ReadArticleText(buffer);
            textBytes += buffer.size();
        }
    }
    const std::string where = FullTextIndex::pathFor(*lib);
    FullTextIndex::drop(where);
    {
        FullTextIndex index(*lib, where);
        const auto t = Clock::now();
        index.update(*lib, offsets, true);
        const double s = since(t);
        const FullTextIndex::Status st = index.status();
        std::printf("index build: %zu titles, %.1f MB of article text in %.1f s: %.1f MB/s\n",
                    st.titles, double(textBytes) / 1e6, s, double(textBytes) / 1e6 / s);
        std::printf("index size: %.1f MB, %.0f%% of the article text\n", double(st.bytes) / 1e6,
                    100.0 * double(st.bytes) / double(textBytes));
    }
    FullTextIndex index(*lib, where);
    std::vector<double> times;
    RankedOptions options;
    options.limit = 20;
    size_t hits = 0;
    for (const std::string& q : queries()) {
        const auto t = Clock::now();
        const RankedResult r = rankedSearch(*lib, q, options, &index, true);
        times.push_back(since(t) * 1e3);
        hits += r.hits.size();
        if (!r.usedIndex) std::fprintf(stderr, "query %s: no index (%s)\n", q.c_str(), r.indexError.c_str());
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    std::printf("queries (%zu, 20 best with snippets): median %.1f ms, p95 %.1f ms, max %.1f ms; %zu hits\n",
                sorted.size(), sorted[sorted.size() / 2], sorted[sorted.size() * 95 / 100],
                sorted.back(), hits);
    const char* kinds[] = {"1 char", "2 chars", "3 chars", "English word", "phrase", "prefix", "mixed"};
    const size_t counts[] = {20, 20, 15, 15, 10, 10, 10};
    size_t at = 0;
    for (size_t k = 0; k < std::size(kinds); ++k) {
        std::vector<double> part(times.begin() + long(at), times.begin() + long(at + counts[k]));
        std::sort(part.begin(), part.end());
        std::printf("  %-13s median %6.1f ms, max %6.1f ms\n", kinds[k], part[part.size() / 2], part.back());
        at += counts[k];
    }

    // One article changes and is saved; the index catches up.
    TitleNode* node = lib->Tree.preOrder()[offsets.size() / 2];
    lib->ReadRecord(node->recordOffset(), true);
    TitleRecord record = lib->Current;
    std::string text = utf8ToGbk("一篇改过的文章 changed article");
    const int32_t at2 = lib->AppendRecord(node->recordOffset());
    lib->Current = record;
    lib->AppendArticleText(text, 2);
    node->setRecordOffset(at2);
    lib->WriteTitleTree();
    lib->CommitPendingRecords();
    lib->WriteHeader();
    std::vector<int32_t> now;
    for (const TitleNode* n : lib->Tree.preOrder()) now.push_back(n->recordOffset());
    size_t reread = 0;
    const auto t = Clock::now();
    index.update(*lib, now, true, [&](size_t, size_t total) {
        reread = total;
        return true;
    });
    std::printf("update after one article changed: %.1f ms (%zu title read again)\n", since(t) * 1e3, reread);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "make") {
        int titles = 100000;
        std::string texts;
        for (size_t i = 2; i + 1 < args.size(); i += 2) {
            if (args[i] == "--titles") titles = std::atoi(args[i + 1].c_str());
            if (args[i] == "--texts") texts = args[i + 1];
        }
        return make(args[1], titles, texts);
    }
    if (args.size() == 2 && args[0] == "run") return run(args[1]);
    if (args.size() == 1 && args[0] == "queries") {
        for (const std::string& q : queries()) std::printf("%s\n", q.c_str());
        return 0;
    }
    std::fprintf(stderr, "usage: bench_index make LIB [--titles N] [--texts DIR] | run LIB | queries\n");
    return 2;
}

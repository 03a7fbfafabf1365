// Throughput of the text algorithms against command-line peers on the same input in
// the same run: HtmlToText against `w3m -dump` and `html2text` on real pages (the HTML
// files under /usr/share/doc, about 20 MB), the GB/Big5 converters against `iconv`.
// Peers that are not installed are reported as skipped.
#include "transfer/chinese_text.h"
#include "transfer/html_to_text.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr size_t kCorpusBytes = 20u << 20;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A corpus written once to a scratch file, so that peers read exactly the same bytes.
struct Corpus {
    std::string bytes;
    fs::path file;
};

// A scratch file that is removed when the run ends.
fs::path scratch(const char* name) {
    struct Removal {
        std::vector<fs::path> paths;
        ~Removal() {
            std::error_code ec;
            for (const fs::path& p : paths) fs::remove(p, ec);
        }
    };
    static Removal removal;
    const char* tmp = std::getenv("TMPDIR");
    fs::path path = fs::path(tmp ? tmp : "/tmp") / (std::string("ovk_bench_") + name);
    removal.paths.push_back(path);
    return path;
}

Corpus save(std::string bytes, const char* name) {
    Corpus c{std::move(bytes), scratch(name)};
    std::ofstream(c.file, std::ios::binary).write(c.bytes.data(), std::streamsize(c.bytes.size()));
    return c;
}

const Corpus& htmlCorpus() {
    static const Corpus corpus = [] {
        std::vector<fs::path> pages;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator("/usr/share/doc", ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const std::string ext = it->path().extension().string();
            if ((ext == ".html" || ext == ".htm") && it->is_regular_file(ec))
                pages.push_back(it->path());
        }
        std::sort(pages.begin(), pages.end());
        std::string all;
        while (all.size() < kCorpusBytes && !pages.empty()) {
            for (const fs::path& p : pages) {
                all += readFile(p);
                if (all.size() >= kCorpusBytes) break;
            }
        }
        return save(std::move(all), "pages.html");
    }();
    return corpus;
}

// Chinese prose stand-in: every GB2312 character row by row, with ASCII words,
// punctuation and line breaks between runs, as in real articles.
const Corpus& gbCorpus() {
    static const Corpus corpus = [] {
        std::string all;
        while (all.size() < kCorpusBytes) {
            for (int lead = 0xB0; lead <= 0xF7 && all.size() < kCorpusBytes; ++lead) {
                for (int trail = 0xA1; trail <= 0xFE; ++trail) {
                    all += char(lead);
                    all += char(trail);
                    if (trail % 16 == 0) all += "\xA3\xAC abc 123 ";
                }
                all += "\xA1\xA3\r\n";
            }
        }
        return save(std::move(all), "gb.txt");
    }();
    return corpus;
}

const Corpus& big5Corpus() {
    static const Corpus corpus = save(ovk::gbToBig5(gbCorpus().bytes), "big5.txt");
    return corpus;
}

// Runs `argv` with stdin from `input` and stdout to /dev/null; wall seconds, or a
// negative value when it could not run or failed.
double runPeer(const std::vector<std::string>& argv, const fs::path& input) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    const int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took.count() : -1;
}

void peer(benchmark::State& state, const Corpus& corpus, std::vector<std::string> argv) {
    for (auto _ : state) {
        const double seconds = runPeer(argv, corpus.file);
        if (seconds < 0) {
            state.SkipWithError((argv[0] + " is not installed or failed").c_str());
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * corpus.bytes.size()));
}

// Our own conversion of the corpus, in memory.
template <typename Convert>
void own(benchmark::State& state, const Corpus& corpus, Convert convert) {
    for (auto _ : state) benchmark::DoNotOptimize(convert(corpus.bytes));
    state.SetBytesProcessed(int64_t(state.iterations() * corpus.bytes.size()));
}

void BM_HtmlToText(benchmark::State& state) {
    own(state, htmlCorpus(), [](const std::string& html) { return ovk::HtmlToText(html, true); });
}

void BM_W3mDump(benchmark::State& state) {
    peer(state, htmlCorpus(), {"w3m", "-dump", "-T", "text/html"});
}

void BM_Html2Text(benchmark::State& state) { peer(state, htmlCorpus(), {"html2text"}); }

void BM_GbToBig5(benchmark::State& state) { own(state, gbCorpus(), ovk::gbToBig5); }

void BM_IconvCp936ToBig5(benchmark::State& state) {
    peer(state, gbCorpus(), {"iconv", "-c", "-f", "CP936", "-t", "BIG5"});
}

void BM_Big5ToGb(benchmark::State& state) { own(state, big5Corpus(), ovk::big5ToGb); }

void BM_IconvBig5ToCp936(benchmark::State& state) {
    peer(state, big5Corpus(), {"iconv", "-c", "-f", "BIG5", "-t", "CP936"});
}

}  // namespace

BENCHMARK(BM_HtmlToText)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_W3mDump)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Html2Text)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GbToBig5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconvCp936ToBig5)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Big5ToGb)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconvBig5ToCp936)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

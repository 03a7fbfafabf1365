// Publishing a 10,000-title library (4 KB articles) as a CHM file, against the compiler
// alone on the same project; and the project alone (our whole share) in simplified and in
// traditional Chinese, whose pages are converted to Big5. CPU time includes the compiler's.
#include "bench/bench_support.h"

#include "base/codec.h"
#include "publish/chm_compiler.h"
#include "store/ovk_object.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace ovk;

constexpr int kTitles = 10'000;

// The article of every title: 4 KB of Chinese and Latin text (library text).
const std::string& article() {
    // Built once, on first call: the UTF-8 line is converted to GBK and repeated until the text
    // reaches 4,096 bytes, so it ends on a whole line just past 4 KB.
    static const std::string text = [] {
        const std::string line = utf8ToGbk("资料库的文章，第一行中文 with some Latin text, 1234567890.\r\n");
        std::string a;
        while (a.size() < 4096) a += line;
        return a;
    }();
    return text;
}

// The library, made once: titles of ten children each under top-level groups.
const std::string& libraryPath() {
    // Made once per process in the scratch folder and opened again by each benchmark.
    static const std::string path = [] {
        const std::string p = (bench::scratchDir() / "chm.ovk").string();
        auto lib = TOvkObject::CreateLibrary(p, "", "");
        const std::string& text = article();
        TitleNode* group = nullptr;
        for (int i = 0; i < kTitles; ++i) {
            // Each title gets a fresh record marked as having text; AppendRecord's result is the
            // offset the tree node stores.
            lib->Current = TitleRecord{};
            lib->Current.HasText = 1;
            const int32_t offset = lib->AppendRecord(-1);
            // AppendArticleText works on a copy, so the shared article string is the same for
            // every title.
            std::string buf = text;
            lib->AppendArticleText(buf, 2);
            const std::string title = utf8ToGbk("标题 ") + std::to_string(i);
            // Titles 0, 10, 20, and so on go on the top level and the nine after each go under it:
            // 1,000 groups, each with nine children.
            TitleNode* parent = i % 10 == 0 ? nullptr : group;
            TitleNode* n = lib->Tree.insert(parent, -1, title, uint32_t(offset), IconText);
            if (i % 10 == 0) group = n;
        }
        // The tree and header are written before the path is returned to any benchmark.
        lib->WriteTitleTree();
        lib->WriteHeader();
        return p;
    }();
    return path;
}

chm::BuildSettings settings() {
    chm::BuildSettings s;
    // An empty path when FindCompiler finds no compiler.
    s.compiler = chm::FindCompiler("").value_or("");
    s.tempRoot = bench::scratchDir().string();
    return s;
}

void pagesPerSecond(benchmark::State& state, int pages) {
    // An iteration-invariant rate is multiplied by the iterations and divided by the time: 10,000
    // pages, 3 iterations and 6 s give 5,000 pages/s.
    state.counters["pages_per_s"] = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
}

void ChmBuild(benchmark::State& state) {
    auto lib = TOvkObject::OpenLibrary(libraryPath(), false);
    lib->LoadTitleTree();
    chm::Options o;
    o.chmFile = (bench::scratchDir() / "out.chm").string();
    o.fullText = true;
    const chm::BuildSettings s = settings();
    int pages = 0;
    // Only the build is timed; a failed build marks the benchmark skipped with its error.
    bench::timed(state, "chm_build", [&] {
        const chm::BuildResult r = chm::BuildChm(*lib, o, nullptr, s);
        if (!r.ok) state.SkipWithError(r.error.c_str());
        pages = r.pages;
    });
    pagesPerSecond(state, pages);
}

// The project of the whole library in a fresh folder: the pages, contents, index and
// project file that the compiler is given.
void Project(benchmark::State& state) {
    // The traditional run is recorded as project_big5 and the simplified one as project, the names
    // the closing table looks up.
    const auto language = chm::PageLanguage(state.range(0));
    auto lib = TOvkObject::OpenLibrary(libraryPath(), false);
    lib->LoadTitleTree();
    chm::Options o;
    o.chmFile = (bench::scratchDir() / "project.chm").string();
    o.fullText = true;
    o.language = language;
    const fs::path folder = bench::scratchDir() / "project-only";
    int pages = 0;
    bench::timed(
        state, language == chm::PageLanguage::Traditional ? "project_big5" : "project",
        [&] {
            // The untimed setup empties the folder before each run, so every project is written
            // into an empty folder.
            fs::remove_all(folder);
            fs::create_directories(folder);
        },
        [&] {
            chm::ProjectWriter writer(*lib, o, folder.string());
            if (!writer.writeLibrary()) state.SkipWithError(writer.error().c_str());
            pages = writer.pages();
        });
    pagesPerSecond(state, pages);
}

// One article's text as a Big5 page holds it.
void PageTextBig5(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(chm::pageText(article(), chm::PageLanguage::Traditional));
    // Bytes counted are the GBK input's size, not the converted page's.
    state.SetBytesProcessed(int64_t(state.iterations() * article().size()));
}

void CompilerAlone(benchmark::State& state) {
    auto lib = TOvkObject::OpenLibrary(libraryPath(), false);
    lib->LoadTitleTree();
    const fs::path project = bench::scratchDir() / "project";
    fs::create_directories(project);
    chm::Options o;
    o.chmFile = (bench::scratchDir() / "alone.chm").string();
    o.fullText = true;
    // The project is written once, untimed, so only the compiler run on ovk.hhp in that folder is
    // measured.
    chm::ProjectWriter writer(*lib, o, project.string());
    if (!writer.writeLibrary()) state.SkipWithError(writer.error().c_str());
    const std::string compiler = settings().compiler;
    bench::timed(state, "chmcmd_alone", [&] {
        const chm::RunResult r = chm::RunProgram({compiler, "ovk.hhp"}, project.string(), 600);
        if (r.exitCode != 0) state.SkipWithError("chmcmd failed");
    });
    pagesPerSecond(state, writer.pages());
}

BENCHMARK(PageTextBig5)->Unit(benchmark::kMicrosecond);
// UseManualTime is needed because timed() reports each iteration's wall time through
// SetIterationTime; three iterations give a median of three runs.
BENCHMARK(ChmBuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CompilerAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Project)
    ->Arg(int(chm::PageLanguage::Simplified))
    ->Arg(int(chm::PageLanguage::Traditional))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // chm_build against chmcmd_alone is a time ratio with target 1.5: a 3.0 s build beside a 2.4 s
    // compiler run is 1.25x, met. project prints alone; project_big5 has no target.
    return ovk::bench::runBenchmarks(
        argc, argv,
        {{"chm_build", "chmcmd_alone", "CHM of 10,000 titles (4 KB) / chmcmd on the same project",
          false, 1.5},
         {"project", nullptr, "the project alone (simplified Chinese)"},
         {"project_big5", "project", "the project in Big5 / in simplified Chinese"}});
}

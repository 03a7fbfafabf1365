// The PDF builder on a 10,000-line Chinese article, in memory: wrapping, laying out the
// pages and writing the file's bytes. Pages per second are reported as a counter.
// bench/publish/pdf_vs_enscript.sh sets the whole program beside enscript | ps2pdf.
#include "bench/bench_support.h"
#include "base/codec.h"
#include "publish/pdf_article.h"

#include <string>
#include <vector>

namespace {

// 10,000 lines of Chinese with some Latin, a few of them longer than a page line.
const std::vector<std::string>& article() {
    static const std::vector<std::string> lines = [] {
        const std::string phrase = ovk::utf8ToGbk("书库文章转换为PDF文件，每页五十五行，");
        std::vector<std::string> v;
        for (int i = 0; i < 10000; ++i)
            v.push_back(ovk::utf8ToGbk("第" + std::to_string(i + 1) + "行 line ") +
                        (i % 7 == 0 ? phrase + phrase + phrase : phrase));
        return v;
    }();
    return lines;
}

void BM_ArticleToPdf(benchmark::State& state) {
    int pages = 0;
    ovk::bench::timed(state, "pdf", [&] {
        ovk::TPReport report;
        ovk::printArticle(report, ovk::wrapArticleLines(article()));
        pages = report.pageCount();
        benchmark::DoNotOptimize(report.SaveToString());
    });
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_ArticleToPdf)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return ovk::bench::runBenchmarks(argc, argv); }

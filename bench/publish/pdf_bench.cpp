// The PDF builder on a 10,000-line Chinese article, in memory: wrapping, laying out the
// pages, subsetting the fonts and writing the file's bytes. Pages per second are reported as a counter.
// bench/publish/pdf_vs_enscript.sh sets the whole program beside enscript | ps2pdf.
#include "bench/bench_support.h"
#include "publish/pdf_article.h"
#include "publish/pdf_file.h"

#include <string>

namespace {

// 10,000 lines of Chinese with some Latin, a few of them longer than a page line.
const std::string& article() {
    static const std::string text = [] {
        const std::string phrase = "书库文章转换为PDF文件，每页五十五行，";
        std::string t;
        for (int i = 0; i < 10000; ++i)
            t += "第" + std::to_string(i + 1) + "行 line " +
                 (i % 7 == 0 ? phrase + phrase + phrase : phrase) + "\n";
        return t;
    }();
    return text;
}

void BM_ArticleToPdf(benchmark::State& state) {
    int pages = 0;
    ovk::bench::timed(state, "pdf", [&] {
        benchmark::DoNotOptimize(ovk::pdfBytes({}, [&](ovk::TPdfDoc& doc) {
            ovk::printArticle(doc, article());
            pages = doc.pageCount();
        }, 0));
    });
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_ArticleToPdf)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return ovk::bench::runBenchmarks(argc, argv); }

// RTF to plain text on a 10 MB formatted document, against `unrtf --text` on the same
// file in the same run; also the model's read and write. Wall-clock times, since unrtf
// runs as a process of its own.
#include "rtf/rtf_reader.h"
#include "rtf/rtf_text.h"
#include "rtf/rtf_writer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using namespace ovk::rtf;

// One screenful of an article: Chinese and English text in several fonts, sizes,
// colours and styles, with tabs, line breaks, bullets and alignments.
std::vector<Paragraph> samplePage() {
    // The word for each run is picked by (p * 7 + r) % 10, so runs move through the table at a
    // different stride in each paragraph; for example, p = 1 and r = 3 give index 0.
    const char* words[] = {"电子图书馆", "collects", "文章", "and pictures", "全文检索",
                           "显示的文本", "rich text", "段落格式", "字体与颜色", "GB2312"};
    // Fonts are picked by (p + r) % 4; only the Arial runs get charset 0, and the other three
    // fonts get 134.
    const char* fonts[] = {"宋体", "黑体", "Arial", "楷体_GB2312"};
    std::vector<Paragraph> page;
    for (int p = 0; p < 12; ++p) {
        Paragraph para;
        // Alignment cycles through the first three enumerators, left indent through 0, 360, 720
        // and 1080, first indent is 420 on odd paragraphs, and bullets fall on paragraphs 4 and 9.
        para.format.alignment = Alignment(p % 3);
        para.format.leftIndent = (p % 4) * 360;
        para.format.firstIndent = p % 2 ? 420 : 0;
        para.format.bullet = p % 5 == 4;
        for (int r = 0; r < 16; ++r) {
            Inline run;
            CharFormat& f = run.format;
            f.fontName = fonts[(p + r) % 4];
            f.charset = f.fontName == "Arial" ? 0 : 134;
            // Sizes run from 18 to 28 half-points; for example, p = 2 and r = 5 give (10 % 6) = 4,
            // so 18 + 8 = 26, which is 13 points.
            f.sizeHalfPoints = 18 + 2 * ((p * r) % 6);
            f.bold = r % 3 == 0;
            f.italic = r % 4 == 1;
            f.underline = r % 7 == 2;
            // The blue component p * 10 peaks at 110 for p = 11, so it fits the uint8_t.
            if (r % 5 == 3) f.color = Rgb{200, 0, std::uint8_t(p * 10)};
            // Within 0 to 15, only r = 5 meets r % 11 == 5, so each paragraph has exactly one
            // highlighted run.
            if (r % 11 == 5) f.background = Rgb{255, 255, 0};
            run.text = std::string(words[(p * 7 + r) % 10]) + (r % 2 ? "，" : " ");
            para.inlines.push_back(run);
            // The tab copies run 7's format but clears its text, so the inline carries only its
            // kind and formatting.
            if (r == 7) {
                Inline tab = run;
                tab.kind = InlineKind::Tab;
                tab.text.clear();
                para.inlines.push_back(tab);
            }
            // The line break follows run 12 only in paragraphs 1, 4, 7 and 10.
            if (r == 12 && p % 3 == 1) {
                Inline br = run;
                br.kind = InlineKind::LineBreak;
                br.text.clear();
                para.inlines.push_back(br);
            }
        }
        page.push_back(std::move(para));
    }
    return page;
}

const std::string& tenMegabytes() {
    // The document is built once, on the first call, which each benchmark makes before its timed
    // loop, so no measured iteration includes the build.
    static const std::string rtf = [] {
        Document doc;
        // The paragraphs are cleared so the document holds only copies of the sample page.
        doc.paragraphs.clear();
        std::vector<Paragraph> page = samplePage();
        std::size_t pageBytes = writeRtf(Document{page}).size();
        // One page is written alone to size it; adding one page makes the total pass 10 MiB. For
        // example, a 20,000-byte page gives 10,485,760 / 20,000 = 524, plus 1, so 525 pages.
        std::size_t pages = (std::size_t(10) << 20) / pageBytes + 1;
        for (std::size_t i = 0; i < pages; ++i)
            doc.paragraphs.insert(doc.paragraphs.end(), page.begin(), page.end());
        return writeRtf(doc);
    }();
    return rtf;
}

void BM_RtfToPlainText(benchmark::State& state) {
    const std::string& rtf = tenMegabytes();
    for (auto _ : state) benchmark::DoNotOptimize(rtfToPlainText(rtf));
    // Throughput is counted against the RTF input size in every benchmark here, so the rates
    // compare directly.
    state.SetBytesProcessed(std::int64_t(state.iterations() * rtf.size()));
}
BENCHMARK(BM_RtfToPlainText)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RtfToPlainTextGbk(benchmark::State& state) {
    const std::string& rtf = tenMegabytes();
    for (auto _ : state) benchmark::DoNotOptimize(rtfToPlainTextGbk(rtf));
    state.SetBytesProcessed(std::int64_t(state.iterations() * rtf.size()));
}
BENCHMARK(BM_RtfToPlainTextGbk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadModel(benchmark::State& state) {
    const std::string& rtf = tenMegabytes();
    for (auto _ : state) benchmark::DoNotOptimize(readRtf(rtf));
    state.SetBytesProcessed(std::int64_t(state.iterations() * rtf.size()));
}
BENCHMARK(BM_ReadModel)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteModel(benchmark::State& state) {
    const std::string& rtf = tenMegabytes();
    // The model is read once outside the loop, so only writing is timed.
    Document doc = readRtf(rtf);
    for (auto _ : state) benchmark::DoNotOptimize(writeRtf(doc));
    state.SetBytesProcessed(std::int64_t(state.iterations() * rtf.size()));
}
BENCHMARK(BM_WriteModel)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same document through `unrtf --text`, the whole process as a user runs it.
void BM_UnrtfText(benchmark::State& state) {
    const std::string& rtf = tenMegabytes();
    // mkstemp rewrites the XXXXXX in place, so the path must be a writable array.
    char path[] = "/tmp/ovk_rtf_benchXXXXXX";
    int fd = mkstemp(path);
    // A write that returns fewer bytes than the document counts as failure; the descriptor is
    // closed if it was opened.
    if (fd < 0 || write(fd, rtf.data(), rtf.size()) != ssize_t(rtf.size())) {
        state.SkipWithError("cannot write the document to /tmp");
        if (fd >= 0) close(fd);
        return;
    }
    close(fd);
    // Standard error is discarded so that only unrtf's text output is read.
    std::string command = std::string("unrtf --text ") + path + " 2>/dev/null";
    for (auto _ : state) {
        std::FILE* out = popen(command.c_str(), "r");
        if (!out) {
            state.SkipWithError("cannot start unrtf");
            break;
        }
        char buf[1 << 16];
        std::size_t total = 0, n;
        while ((n = std::fread(buf, 1, sizeof buf, out)) > 0) total += n;
        // A nonzero exit status or empty output skips the benchmark instead of reporting a time.
        if (pclose(out) != 0 || total == 0) {
            state.SkipWithError("unrtf failed (Debian package unrtf)");
            break;
        }
    }
    // The file is removed after the loop, including when the loop ended by break.
    unlink(path);
    state.SetBytesProcessed(std::int64_t(state.iterations() * rtf.size()));
}
// Only two iterations run, since each one starts a process over the whole 10 MB file.
BENCHMARK(BM_UnrtfText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();

// Loading a 1 MB formatted RTF article into the article editor and saving it back.
// Run: build/bin/bench_editor (offscreen unless QT_QPA_PLATFORM says otherwise).

#include <benchmark/benchmark.h>

#include "editor/rich_edit.h"
#include "rtf/rtf_document.h"
#include "rtf/rtf_writer.h"

namespace {

// An article of about `bytes` bytes of RTF: Chinese and Latin text in runs of changing
// fonts, sizes, colours and emphasis, centred headings, indented and bulleted paragraphs.
std::string article(std::size_t bytes) {
    using namespace ovk::rtf;
    const std::string words[] = {"\xe4\xb8\xad\xe6\x96\x87\xe6\x96\x87\xe7\xab\xa0",
                                 "library ", "\xe7\x94\xb5\xe5\xad\x90\xe5\x9b\xbe\xe4\xb9\xa6",
                                 "article text, ", "\xe6\xa0\x87\xe9\xa2\x98\xef\xbc\x8c"};
    Document doc;
    doc.paragraphs.clear();
    std::string rtf;
    for (int p = 0;; ++p) {
        Paragraph para;
        para.format.alignment = p % 10 == 0 ? Alignment::Center : Alignment::Left;
        para.format.bullet = p % 7 == 3;
        para.format.leftIndent = (p % 3) * 360;
        para.format.firstIndent = p % 3 == 1 ? 420 : 0;
        for (int r = 0; r < 12; ++r) {
            Inline in;
            in.format.fontName = r % 2 ? "Arial" : "\xe5\xae\x8b\xe4\xbd\x93";
            in.format.charset = 134;
            in.format.sizeHalfPoints = 20 + 2 * (r % 4);
            in.format.bold = r % 5 == 0;
            in.format.italic = r % 7 == 0;
            in.format.underline = r % 11 == 0;
            if (r % 6 == 0) in.format.color = Rgb{200, 0, 0};
            for (int w = 0; w < 4; ++w) in.text += words[(p + r + w) % 5];
            para.inlines.push_back(std::move(in));
        }
        doc.paragraphs.push_back(std::move(para));
        if (p % 64 == 63) {
            rtf = writeRtf(doc);
            if (rtf.size() >= bytes) return rtf;
        }
    }
}

const std::string& oneMegabyte() {
    static const std::string rtf = article(1 << 20);
    return rtf;
}

void LoadRtfArticle(benchmark::State& state) {
    ovk::TRichEdit edit;
    edit.resize(800, 600);
    const std::string& rtf = oneMegabyte();
    for (auto _ : state) edit.load(rtf);
    state.SetBytesProcessed(std::int64_t(state.iterations() * rtf.size()));
    state.counters["rtf_bytes"] = double(rtf.size());
}
BENCHMARK(LoadRtfArticle)->Unit(benchmark::kMillisecond);

void SaveRtfArticle(benchmark::State& state) {
    ovk::TRichEdit edit;
    edit.resize(800, 600);
    edit.load(oneMegabyte());
    std::size_t size = 0;
    for (auto _ : state) size = edit.save().size();
    state.SetBytesProcessed(std::int64_t(state.iterations() * size));
}
BENCHMARK(SaveRtfArticle)->Unit(benchmark::kMillisecond);

// Load, show the caret's line (lays the whole article out), save: the editor's share of
// moving to a title and committing it.
void LoadLayOutSaveRtfArticle(benchmark::State& state) {
    ovk::TRichEdit edit;
    edit.resize(800, 600);
    edit.show();
    const std::string& rtf = oneMegabyte();
    for (auto _ : state) {
        edit.load(rtf);
        benchmark::DoNotOptimize(edit.lineCount());
        benchmark::DoNotOptimize(edit.save());
    }
}
BENCHMARK(LoadLayOutSaveRtfArticle)->Unit(benchmark::kMillisecond);

}  // namespace

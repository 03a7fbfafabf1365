// Store benchmarks: each scenario runs beside its peer, the work it cannot avoid, and the
// run ends with the ratio of the two against its target.
//   a  open a 100,000-title library and build the tree   vs  read and unscramble the tree block
//      (also shown: a with every title made, and finding the line ends alone)
//   b  store 10,000 titles with 4 KB articles and save    vs  deflate the same articles
//   c  read every article of b                            vs  inflate the same frames in memory
//   d  compact b after each article was stored 3 times   vs  deflate the live articles once
//                                                             and copy the blobs
#include "bench/bench_support.h"
#include "store/compaction.h"
#include "store/ovk_object.h"

#include <cstdio>
#include <random>
#include <unistd.h>

namespace {

using namespace ovk;
using bench::timed;

constexpr int kTreeTitles = 100000;
constexpr int kTitles = 10000;
constexpr int kArticleBytes = 4096;
constexpr int kLevel = 2;
constexpr int kAttachmentEvery = 10;  // in d: every 10th title carries an 8 KB attachment

// Text-like articles: words from a small vocabulary, CR LF lines.
const std::vector<std::string>& articles() {
    static std::vector<std::string> v = [] {
        std::mt19937 rng(7);
        const char* words[] = {"library", "title", "article", "的", "书库", "文章", "tree", "node",
                               "record", "保存", "压缩", "attachment", "zlib", "frame", "key"};
        std::vector<std::string> out;
        for (int i = 0; i < kTitles; ++i) {
            std::string a;
            while (a.size() < kArticleBytes) {
                a += words[rng() % 15];
                a += (rng() % 12 == 0) ? "\r\n" : " ";
            }
            a.resize(kArticleBytes);
            out.push_back(std::move(a));
        }
        return out;
    }();
    return v;
}

// ---- a: the tree ----

const std::string& treeLibrary() {
    static std::string path = [] {
        std::string p = (bench::scratchDir() / "tree.ovk").string();
        auto lib = TOvkObject::CreateLibrary(p, "", "");
        TitleNode* folder = nullptr;
        for (int i = 0; i < kTreeTitles; ++i) {
            if (i % 20 == 0) folder = lib->Tree.insert(nullptr, -1, "folder " + std::to_string(i), 140, IconFolder);
            else lib->Tree.insert(folder, -1, "标题 title " + std::to_string(i), 140, IconText);
        }
        lib->WriteTitleTree();
        lib->WriteHeader();
        return p;
    }();
    return path;
}

void BM_a_OpenAndBuildTree(benchmark::State& state) {
    const std::string& path = treeLibrary();
    std::unique_ptr<TOvkObject> lib;
    // Closing the library, in the next set-up, is not part of opening it.
    timed(state, "a", [&] { lib.reset(); }, [&] {
        lib = TOvkObject::OpenLibrary(path, false);
        lib->LoadTitleTree("回收站");
        benchmark::DoNotOptimize(lib->Tree.size());
    });
}

// The tree makes a title's children when they are first asked for; this variant makes
// every title, as a search or a save does.
void BM_a_variant_EveryTitleMade(benchmark::State& state) {
    const std::string& path = treeLibrary();
    std::unique_ptr<TOvkObject> lib;
    timed(state, "a every title made", [&] { lib.reset(); }, [&] {
        lib = TOvkObject::OpenLibrary(path, false);
        lib->LoadTitleTree("回收站");
        int made = 0;
        lib->Tree.forEachPreOrder([&](TitleNode*, int) { ++made; });
        benchmark::DoNotOptimize(made);
    });
}

// The least any tree built from lines must do beyond its peer: find the line ends.
void BM_a_part_LineEnds(benchmark::State& state) {
    auto lib = TOvkObject::OpenLibrary(treeLibrary(), true);
    std::string text;
    std::vector<NodeEntry> table;
    lib->ReadTitleTree(text, table);
    timed(state, "a line ends", [&](benchmark::State&) {
        benchmark::DoNotOptimize(TitleTree::countLines(text));
    });
}

void BM_a_peer_ReadTreeBlock(benchmark::State& state) {
    const std::string& path = treeLibrary();
    timed(state, "a peer", [&](benchmark::State&) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        char header[kHeaderSize], head[kTreeHeadSize];
        std::fread(header, 1, kHeaderSize, f);
        std::fseek(f, getI32(header + 8), SEEK_SET);
        std::fread(head, 1, kTreeHeadSize, f);
        TreeBlockHead h = TreeBlockHead::decode(head);
        std::string block(h.TextSize + size_t(h.NodeCount) * 8, '\0');
        std::fread(block.data(), 1, block.size(), f);
        std::fclose(f);
        WordScramble(h.TreeKey, block.data(), h.TextSize / 4);
        benchmark::DoNotOptimize(block.data());
    });
}

// ---- b: storing titles ----

// Stores every article as a title, the way the editor does when the user moves on to the
// next title, `times` times over (each storing supersedes the last), saving after each pass.
void storeTitles(TOvkObject& lib, int times, bool syncEachAppend) {
    const auto& arts = articles();
    std::vector<TitleNode*> nodes;
    for (int pass = 0; pass < times; ++pass) {
        for (int i = 0; i < kTitles; ++i) {
            TitleNode* n = pass ? nodes[size_t(i)] : nullptr;
            lib.Current = TitleRecord{};
            lib.Current.HasText = 1;
            lib.Current.StoredAt = nowOleDate();
            if (pass == 0 && i % kAttachmentEvery == 0 && times > 1) {
                std::string content = arts[size_t(i)] + arts[size_t(i + 1) % kTitles];
                lib.AddAttachment(content, "file.txt", kLevel);
                lib.Current.AttachmentTableOffset = lib.WriteAttachmentTable();
                lib.Attachments.clear();
            } else if (pass > 0) {
                lib.ReadRecord(n->recordOffset());
            }
            int32_t at = lib.AppendRecord(n ? n->recordOffset() : -1);
            std::string text = arts[size_t(i)];
            lib.AppendArticleText(text, kLevel);
            if (syncEachAppend) ::fdatasync(lib.FileHandle);
            if (n) n->setRecordOffset(at);
            else nodes.push_back(lib.Tree.insert(nullptr, -1, "title " + std::to_string(i), uint32_t(at)));
        }
        lib.WriteTitleTree();
        lib.CommitPendingRecords();
        lib.WriteHeader();
    }
}

void BM_b_StoreTitlesAndSave(benchmark::State& state) {
    const std::string path = (bench::scratchDir() / "store.ovk").string();
    articles();
    timed(state, "b", [&](benchmark::State&) {
        auto lib = TOvkObject::CreateLibrary(path, "", "");
        storeTitles(*lib, 1, false);
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * kTitles * kArticleBytes);
}

void BM_b_variant_FlushEveryAppend(benchmark::State& state) {
    const std::string path = (bench::scratchDir() / "store-sync.ovk").string();
    articles();
    timed(state, "b flush every append", [&](benchmark::State&) {
        auto lib = TOvkObject::CreateLibrary(path, "", "");
        storeTitles(*lib, 1, true);
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * kTitles * kArticleBytes);
}

void BM_b_peer_DeflateArticles(benchmark::State& state) {
    const auto& arts = articles();
    timed(state, "b peer", [&](benchmark::State&) {
        for (const std::string& a : arts) benchmark::DoNotOptimize(compressFrame(a, kLevel));
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * kTitles * kArticleBytes);
}

// ---- c: reading articles ----

const std::string& storedLibrary() {
    static std::string path = [] {
        std::string p = (bench::scratchDir() / "read.ovk").string();
        auto lib = TOvkObject::CreateLibrary(p, "", "");
        storeTitles(*lib, 1, false);
        return p;
    }();
    return path;
}

void BM_c_ReadEveryArticle(benchmark::State& state) {
    const std::string& path = storedLibrary();
    auto lib = TOvkObject::OpenLibrary(path, false);
    lib->LoadTitleTree();
    std::vector<TitleNode*> nodes = lib->Tree.preOrder();
    timed(state, "c", [&](benchmark::State&) {
        std::string text;
        for (TitleNode* n : nodes) {
            lib->ReadRecord(n->recordOffset(), true);
            lib->ReadArticleText(text);
            benchmark::DoNotOptimize(text.data());
        }
    });
}

void BM_c_peer_InflateFrames(benchmark::State& state) {
    std::vector<std::string> frames;
    for (const std::string& a : articles()) frames.push_back(compressFrame(a, kLevel));
    timed(state, "c peer", [&](benchmark::State&) {
        for (const std::string& f : frames) benchmark::DoNotOptimize(inflateFrame(f));
    });
}

// ---- d: compaction ----

void BM_d_Compact(benchmark::State& state) {
    const std::string path = (bench::scratchDir() / "compact.ovk").string();
    articles();
    timed(
        state, "d",
        [&] {
            auto lib = TOvkObject::CreateLibrary(path, "", "");
            storeTitles(*lib, 3, false);
        },
        [&] { CompactLibraryFile(path, kLevel); });
}

void BM_d_peer_DeflateLiveAndCopyBlobs(benchmark::State& state) {
    const auto& arts = articles();
    // The blobs as compaction finds them: compressed and scrambled bytes.
    std::vector<std::string> blobs;
    for (int i = 0; i < kTitles; i += kAttachmentEvery)
        blobs.push_back(compressFrame(arts[size_t(i)] + arts[size_t(i + 1) % kTitles], kLevel));
    timed(state, "d peer", [&](benchmark::State&) {
        for (const std::string& a : arts) benchmark::DoNotOptimize(compressFrame(a, kLevel));
        std::string copy;
        for (const std::string& b : blobs) {
            copy = b;
            benchmark::DoNotOptimize(copy.data());
        }
    });
}

BENCHMARK(BM_a_OpenAndBuildTree)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_a_peer_ReadTreeBlock)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_a_variant_EveryTitleMade)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_a_part_LineEnds)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_b_StoreTitlesAndSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_b_peer_DeflateArticles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_b_variant_FlushEveryAppend)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_c_ReadEveryArticle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_c_peer_InflateFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_d_Compact)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_d_peer_DeflateLiveAndCopyBlobs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(
        argc, argv,
        {{"a", "a peer", "open 100,000 titles + build tree / read tree block", false, 2.0},
         {"b", "b peer", "store 10,000 x 4 KB + save / deflate the articles", true, 0.5},
         {"c", "c peer", "read every article / inflate frames in memory", true, 0.7},
         {"d", "d peer", "compact (3 versions each) / deflate live + copy blobs", false, 2.5},
         {"a every title made", "a peer", "a, then every title made / read tree block"},
         {"a line ends", "a peer", "finding the line ends alone / read tree block"},
         {"b flush every append", "b", "b with a flush after every append / b"}});
}

// The title tree commands on a library of 100,000 titles: deleting into the recycle
// bin, moving, sorting all, pasting, and the save that follows a change. Two shapes:
// a deep tree (10 folders of 100 folders of 100 titles) and a flat one (every title on
// the top level, the worst case for the sibling lists).
#include "bench/bench_support.h"
#include "library/tree_operations.h"
#include "tests/library/buffer_editor.h"

#include <filesystem>
#include <memory>
#include <random>

namespace ovk {
namespace {

namespace fs = std::filesystem;

// A saved library of 100,000 titles (plus folders) with a recycle bin, open.
struct Library {
    // The members are built in declaration order and each later one takes earlier ones (open takes
    // editor and prompts, ops takes open), so reordering them would hand out references to members
    // not yet built.
    testing::BufferEditor editor;
    testing::NoPrompts prompts{LibraryPrompts::SaveAnswer::No};
    OpenLibrary open{editor, prompts};
    TreeOperations ops{open};
    std::string path;

    explicit Library(bool flat) {
        // Each benchmark function builds its own Library at this same scratch path, and the
        // destructor removes the file.
        path = (bench::scratchDir() / "tree_operations.ovk").string();
        open.create(path, "", "");
        TitleTree& tree = *open.tree();
        // The fixed seed gives the same titles, and so the same sort order, in every run.
        std::mt19937 random(7);
        auto title = [&] {
            std::string t(8, ' ');
            for (char& c : t)
                c = char("abcdefghijKLMNOPQRST0123456789\xB0\xA1\xC4\xE3"[random() % 34]);
            return t;
        };
        if (flat) {
            for (int i = 0; i < 100000; ++i)
                tree.insert(nullptr, -1, title());
        } else {
            // 10 top folders of 100 folders of 100 titles: 100,000 titles plus 1,010 folders.
            for (int i = 0; i < 10; ++i) {
                TitleNode* top = tree.insert(nullptr, -1, title(), kNeverStored, IconFolder);
                for (int j = 0; j < 100; ++j) {
                    TitleNode* mid = tree.insert(top, -1, title(), kNeverStored, IconFolder);
                    for (int k = 0; k < 100; ++k)
                        tree.insert(mid, -1, title());
                }
            }
        }
        ops.createRecycleBin();
        // Saving, closing and reopening leaves each benchmark on the library as read back from its
        // file.
        open.save();
        open.close();
        open.open(path, true);
    }
    ~Library() {
        open.close();
        fs::remove(path);
    }
    // A title in the middle of the tree, never the recycle bin.
    TitleNode* middle() const { return open.tree()->nodeAt(open.tree()->size() / 2); }
};

// Each iteration takes the middle node afresh, since the previous one was deleted; only
// deleteTitle is timed.
void DeleteIntoRecycleBin(benchmark::State& state) {
    Library lib(state.range(0) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        TitleNode* node = lib.middle();
        lib.open.leaveTitle(node);
        lib.open.showTitle(node);
        state.ResumeTiming();
        lib.ops.deleteTitle(node);
    }
}

void MoveDown(benchmark::State& state) {
    Library lib(state.range(0) != 0);
    TitleNode* first = lib.open.tree()->topLevelNode(0);
    // Flat (range 1) moves the first top-level title; deep (range 0) moves the first title inside
    // the first folder.
    TitleNode* node = state.range(0) ? first : first->child(0);
    for (auto _ : state) {
        // When moveDown returns false, moveUp runs in its place.
        if (!lib.ops.moveDown(node))
            lib.ops.moveUp(node);
    }
}

void DropThreeTitles(benchmark::State& state) {
    Library lib(state.range(0) != 0);
    TitleTree& tree = *lib.open.tree();
    for (auto _ : state) {
        state.PauseTiming();
        // Positions are taken again each time because the previous drop changed the tree: with
        // size() 100,000 they are 25,000, 50,000 and 99,998, dropped on 33,333.
        const int n = tree.size();
        std::vector<TitleNode*> titles{tree.nodeAt(n / 4), tree.nodeAt(n / 2), tree.nodeAt(n - 2)};
        TitleNode* target = tree.nodeAt(n / 3);
        state.ResumeTiming();
        lib.ops.dropTitles(titles, target);
    }
}

void SortAll(benchmark::State& state) {
    Library lib(state.range(0) != 0);
    TitleTree& tree = *lib.open.tree();
    auto reversed = [](const TitleNode& a, const TitleNode& b) { return TreeViewCompare(b, a) < 0; };
    for (auto _ : state) {
        // Untimed, every sibling list is sorted in reverse, so the timed sortAll starts from the
        // same unsorted order in each iteration.
        state.PauseTiming();
        tree.sortChildren(nullptr, reversed);
        tree.forEachPreOrder([&](TitleNode* n, int) { tree.sortChildren(n, reversed); });
        state.ResumeTiming();
        lib.ops.sortAll();
    }
}

void PasteCopy(benchmark::State& state) {
    Library lib(state.range(0) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        TitleNode* source = lib.middle();
        lib.ops.copyTitle(source);
        // Flat pastes with a null target, deep into the second top-level folder.
        TitleNode* target = state.range(0) ? nullptr : lib.open.tree()->topLevelNode(1);
        state.ResumeTiming();
        lib.ops.pasteTitle(target);
    }
}

void SaveAfterMove(benchmark::State& state) {
    Library lib(state.range(0) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        // The untimed move gives the timed save a change to write.
        if (!lib.ops.moveDown(lib.middle()))
            lib.ops.moveUp(lib.middle());
        state.ResumeTiming();
        lib.open.save();
    }
}

// Arg 0 is the deep tree and Arg 1 the flat one, shown as flat:0 and flat:1 in the benchmark
// names.
BENCHMARK(DeleteIntoRecycleBin)->ArgName("flat")->Arg(0)->Arg(1)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(MoveDown)->ArgName("flat")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DropThreeTitles)->ArgName("flat")->Arg(0)->Arg(1)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(SortAll)->ArgName("flat")->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(PasteCopy)->ArgName("flat")->Arg(0)->Arg(1)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveAfterMove)->ArgName("flat")->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ovk

// No rows are passed, so no closing table is printed.
int main(int argc, char** argv) { return ovk::bench::runBenchmarks(argc, argv); }

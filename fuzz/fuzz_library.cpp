// Opens a library from arbitrary bytes and reads everything its tree reaches.
#include "store/ovk_object.h"
#include "tests/store/cursor_rules_reference.h"

#include <cstdint>
#include <string>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One in-memory file, rewritten for every input and opened by its /proc path.
    static const int fd = ::memfd_create("fuzz_library", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ::ftruncate(fd, 0) != 0) return 0;
    if (size && ::pwrite(fd, data, size, 0) != ssize_t(size)) return 0;
    try {
        auto lib = ovk::TOvkObject::OpenLibrary(path, false);
        if (!lib->valid()) return 0;
        lib->LoadTitleTree("bin");
        // Titles reached by index before the walk makes them all: the index must lead
        // back to them, and the last title in pre-order has no children.
        const int count = lib->Tree.size();
        for (int at : {count / 2, count - 1}) {
            ovk::TitleNode* n = lib->Tree.nodeAt(at);
            if (at >= 0 && at < count && (!n || lib->Tree.absoluteIndex(n) != at)) __builtin_trap();
        }
        if (count > 0 && lib->Tree.nodeAt(count - 1)->childCount() != 0) __builtin_trap();
        // Every title where the cursor rules put it.
        std::string text;
        std::vector<ovk::NodeEntry> entries;
        lib->ReadTitleTree(text, entries);
        const auto expected = ovk::reference::titlesOf(text);
        if (expected.size() != size_t(count)) __builtin_trap();
        size_t at = 0;
        lib->Tree.forEachPreOrder([&](ovk::TitleNode* n, int depth) {
            if (expected[at].depth != depth ||
                (n != lib->RecycleBinNode && expected[at].text != n->text.view()))
                __builtin_trap();
            ++at;
        });
        bool withArticle = false;  // both ways of reading a title, in turn
        lib->Tree.forEachPreOrder([&](ovk::TitleNode* n, int) {
            try {
                withArticle = !withArticle;
                lib->ReadRecord(n->recordOffset(), withArticle);
                lib->ReadRecordPassword(n->recordOffset());
                lib->ReadArticleText(text);
                lib->LoadAttachmentList(lib->Current.AttachmentTableOffset);
                for (int i = 0; i < lib->Attachments.size(); ++i) {
                    const auto& it = lib->Attachments.at(i);
                    lib->ReadAttachmentContent(it.BlobOffset, it.Key);
                }
            } catch (const ovk::StoreError&) {
            }
        });
        std::string treeText;
        std::vector<ovk::NodeEntry> table;
        lib->Tree.serialize(treeText, table);
    } catch (const ovk::StoreError&) {
    }
    return 0;
}

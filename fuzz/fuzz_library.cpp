// Opens a library from arbitrary bytes and reads everything its tree reaches: once as the
// file itself (a library, or an e-book when the bytes start as an ELF program), once
// behind a small program as an e-book. Both must read the same.
#include "publish/ebook.h"
#include "store/ovk_object.h"
#include "tests/store/cursor_rules_reference.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Everything read from the library, folded into one line per title.
std::string readEverything(ovk::TOvkObject& lib) {
    lib.LoadTitleTree("bin");
    // Titles reached by index before the walk makes them all: the index must lead
    // back to them, and the last title in pre-order has no children.
    const int count = lib.Tree.size();
    for (int at : {count / 2, count - 1}) {
        ovk::TitleNode* n = lib.Tree.nodeAt(at);
        if (at >= 0 && at < count && (!n || lib.Tree.absoluteIndex(n) != at)) __builtin_trap();
    }
    if (count > 0 && lib.Tree.nodeAt(count - 1)->childCount() != 0) __builtin_trap();
    // Every title where the cursor rules put it.
    std::string text;
    std::vector<ovk::NodeEntry> entries;
    lib.ReadTitleTree(text, entries);
    const auto expected = ovk::reference::titlesOf(text);
    if (expected.size() != size_t(count)) __builtin_trap();
    size_t at = 0;
    lib.Tree.forEachPreOrder([&](ovk::TitleNode* n, int depth) {
        if (expected[at].depth != depth ||
            (n != lib.RecycleBinNode && expected[at].text != n->text.view()))
            __builtin_trap();
        ++at;
    });
    std::string digest;
    bool withArticle = false;  // both ways of reading a title, in turn
    lib.Tree.forEachPreOrder([&](ovk::TitleNode* n, int depth) {
        digest += std::to_string(depth) + " " + n->text.str() + ":";
        try {
            withArticle = !withArticle;
            lib.ReadRecord(n->recordOffset(), withArticle);
            digest += lib.ReadRecordPassword(n->recordOffset());
            lib.ReadArticleText(text);
            digest += std::to_string(std::hash<std::string>{}(text));
            lib.LoadAttachmentList(lib.Current.AttachmentTableOffset);
            for (int i = 0; i < lib.Attachments.size(); ++i) {
                const auto& it = lib.Attachments.at(i);
                digest += " " + std::to_string(std::hash<std::string>{}(
                                    lib.ReadAttachmentContent(it.BlobOffset, it.Key)));
            }
        } catch (const ovk::StoreError&) {
            digest += " damaged";
        }
        digest += "\n";
    });
    std::string treeText;
    std::vector<ovk::NodeEntry> table;
    lib.Tree.serialize(treeText, table);
    return digest;
}

// What the file at `path` gives: its digest, or "refused".
std::string openAndRead(const std::string& path, int64_t& base) {
    try {
        auto lib = ovk::OpenLibraryOrEbook(path);
        if (!lib->valid()) return "refused";
        base = lib->BaseOffset;
        return readEverything(*lib);
    } catch (const ovk::StoreError&) {
        return "refused";
    }
}

// The smallest program: a 64-bit ELF header and nothing else.
std::string programStub() {
    std::string elf(64, '\0');
    elf.replace(0, 7, "\x7f" "ELF\2\1\1");
    elf[52] = 64;  // header size
    return elf;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One in-memory file, rewritten for every input and opened by its /proc path.
    static const int fd = ::memfd_create("fuzz_library", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    static const std::string stub = programStub();
    auto fill = [&](const std::string& prefix) {
        return ::ftruncate(fd, 0) == 0 &&
               ::pwrite(fd, prefix.data(), prefix.size(), 0) == ssize_t(prefix.size()) &&
               (size == 0 || ::pwrite(fd, data, size, off_t(prefix.size())) == ssize_t(size));
    };
    if (fd < 0 || !fill({})) return 0;
    int64_t base = -1;
    const std::string alone = openAndRead(path, base);
    const bool plainLibrary = base == 0;
    if (!fill(stub)) return 0;
    base = -1;
    const std::string inBook = openAndRead(path, base);
    // A library reads the same at any base offset.
    if (plainLibrary && (inBook != alone || base != int64_t(stub.size()))) __builtin_trap();
    return 0;
}

// Small helpers shared by the store tests: a scratch folder per test and a few ways to
// fill a library.
#pragma once

#include "store/ovk_object.h"
#include "tests/scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>
#include <string>

namespace ovk::test {

inline std::filesystem::path scratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return freshScratch(std::filesystem::path("store") /
                        (std::string(info->test_suite_name()) + "." + info->name()));
}

inline void writeBytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Stores a new title with `article` (kind 3) as the last child of `parent`, the way the
// editor stores a title: record, then article.
inline TitleNode* addTitle(TOvkObject& lib, TitleNode* parent, const std::string& title,
                           const std::string& article, const std::string& author = {}) {
    lib.Current = TitleRecord{};
    lib.Current.HasText = article.empty() ? 0 : 1;
    setFieldText(lib.Current.Author, author);
    lib.Current.AttachmentTableOffset = lib.Attachments.empty() ? 0 : lib.WriteAttachmentTable();
    int32_t offset = lib.AppendRecord(-1);
    std::string buf = article;
    if (!article.empty()) lib.AppendArticleText(buf, 2);
    lib.Attachments.clear();
    return lib.Tree.insert(parent, -1, title, uint32_t(offset), IconText);
}

// Appends by hand a record of an old kind (0 to 2) whose article is scrambled, not
// compressed, and returns its offset. Nothing reaches it until a tree does.
inline int32_t appendOldRecord(const std::filesystem::path& path, const std::string& article,
                               int32_t kind = KindPlainOld) {
    std::string file = fileBytes(path);
    TitleRecord r;
    r.RecordKind = kind;
    r.RecordKey = 0x1234567u;
    r.HasText = 1;
    char image[kRecordSize];
    r.encode(image);
    std::string block(4, '\0');
    putU32(block.data(), uint32_t(article.size()));
    std::string scrambled = article;
    WordScramble(r.RecordKey, scrambled.data(), scrambled.size() / 4);
    const auto at = int32_t(file.size());
    writeBytes(path, file + std::string(image, kRecordSize) + block + scrambled);
    return at;
}

// Saves as the editor does: tree block, pending rewrites, header.
inline void save(TOvkObject& lib) {
    lib.WriteTitleTree();
    lib.CommitPendingRecords();
    lib.WriteHeader();
}

inline std::string articleOf(TOvkObject& lib, const TitleNode* n) {
    lib.ReadRecord(n->recordOffset());
    std::string text;
    lib.ReadArticleText(text);
    return text;
}

// A saved library at `path` whose records read but are not sound: "A" with HasText 2 and
// an icon the format does not have, then the sound "F". With `unreadable` also, between
// them: "B" whose article is damaged with its sound child "C", "D" whose attachment is
// damaged and "E" of record kind 7.
inline void makeDamagedLibrary(const std::filesystem::path& path, bool unreadable) {
    std::vector<std::pair<int64_t, std::function<void(char*)>>> patches;
    {
        auto lib = TOvkObject::CreateLibrary(path.string(), "", "");
        TitleNode* a = addTitle(*lib, nullptr, "A", "a");
        a->icon = 9;
        patches.push_back({a->recordOffset() + 32, [](char* p) { putU32(p, 2); }});
        if (unreadable) {
            TitleNode* b = addTitle(*lib, nullptr, "B", std::string(3000, 'b'));
            patches.push_back({b->recordOffset() + kRecordSize + 12, [](char* p) { *p ^= 0x33; }});
            addTitle(*lib, b, "C", "c");
            std::string content(3000, 'z');
            const int32_t blob = lib->AddAttachment(content, "d.bin", 2);
            addTitle(*lib, nullptr, "D", "d");
            patches.push_back({blob + 12, [](char* p) { *p ^= 0x33; }});
            TitleNode* e = addTitle(*lib, nullptr, "E", "e");
            patches.push_back({e->recordOffset(), [](char* p) { putI32(p, 7); }});
        }
        addTitle(*lib, nullptr, "F", "f");
        save(*lib);
    }
    std::string bytes = fileBytes(path);
    for (auto& [at, patch] : patches) patch(bytes.data() + at);
    writeBytes(path, bytes);
}

}  // namespace ovk::test

// An open library driven without a window, with files on disk to import and a folder to
// export into. Library text is written in the tests as UTF-8 and converted with g().
#pragma once

#include "tests/library/buffer_editor.h"
#include "tests/scratch.h"

#include "base/codec.h"
#include "library/tree_operations.h"
#include "transfer/import.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ovk::testing {

namespace fs = std::filesystem;

// UTF-8 as library text.
inline std::string g(std::string_view utf8) { return utf8ToGbk(utf8); }

inline void writeFile(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Answers library password prompts from a list and counts what it was asked.
class ScriptedImportHost : public ImportHost {
public:
    std::deque<std::optional<std::string>> passwords;
    int passwordPrompts = 0, wrongPasswords = 0, libraryImports = 0;

    std::optional<std::string> askPassword() override {
        ++passwordPrompts;
        if (passwords.empty())
            return std::nullopt;
        auto p = passwords.front();
        passwords.pop_front();
        return p;
    }
    void wrongPassword() override { ++wrongPasswords; }
    void libraryImported() override { ++libraryImports; }
};

class TransferFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = caseScratch("transfer_");
        path_ = (dir_ / "lib.ovk").string();
        open_.create(path_, "", "");
    }
    void TearDown() override { open_.close(); }

    Importer importer(ImportOptions options = {}) {
        return Importer(open_, ops_, host_, std::move(options));
    }
    // Saves, closes and opens the library again, so that what is checked is in the file.
    void reopen() {
        open_.save();
        open_.close();
        ASSERT_EQ(open_.open(path_, true), OpenResult::Opened);
    }
    TOvkObject& lib() { return *open_.library(); }
    TitleTree& tree() { return lib().Tree; }

    // The texts (as UTF-8) of the children of `parent` (null: the top level).
    std::vector<std::string> titles(const TitleNode* parent = nullptr) {
        std::vector<std::string> out;
        for (const NodeLink& n : tree().childrenOf(parent))
            out.push_back(gbkToUtf8(n->text));
        return out;
    }
    TitleNode* child(const TitleNode* parent, int row) {
        return tree().childrenOf(parent)[size_t(row)].get();
    }
    // The stored article of `node`, library text.
    std::string article(const TitleNode* node) {
        lib().ReadRecord(node->recordOffset(), true);
        std::string text;
        if (lib().Current.HasText)
            lib().ReadArticleText(text);
        return text;
    }
    int32_t kind(const TitleNode* node) {
        lib().ReadRecord(node->recordOffset());
        return lib().Current.RecordKind;
    }
    // A stored title with `text` (UTF-8) and an article, as the user would make it.
    TitleNode* addStored(TitleNode* parent, const std::string& text, const std::string& article,
                         int32_t kind = KindPlain, int32_t icon = IconText) {
        TitleNode* node = ops_.insertTitle(parent, -1, g(text), kNeverStored, icon);
        ops_.select(node);
        open_.setRecordKind(kind);
        editor_.type(article);
        ops_.select(nullptr);
        return node;
    }

    fs::path dir_;
    std::string path_;
    BufferEditor editor_;
    NoPrompts prompts_;
    OpenLibrary open_{editor_, prompts_};
    TreeOperations ops_{open_};
    ScriptedImportHost host_;
};

}  // namespace ovk::testing

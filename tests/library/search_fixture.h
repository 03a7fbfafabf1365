// A saved library built from a table of titles, opened through the open-library model
// with a byte buffer in place of the editor: the fixture of the search tests.
#pragma once

#include "tests/library/buffer_editor.h"
#include "library/open_library.h"
#include "store/format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace ovk::testing {

// One title of a fixture library; byte text.
struct TitleSpec {
    int depth;
    std::string title;
    std::string article;  // RTF when it starts with "{\rtf"
    std::string keywords = {};
    std::string password = {};
};

class SearchLibrary {
public:
    BufferEditor editor;
    NoPrompts prompts{LibraryPrompts::SaveAnswer::No};
    OpenLibrary model{editor, prompts};

    // Creates `name`.ovk under the test scratch folder from `titles` (pre-order, depths
    // step down by at most one), saves it and opens it again with nothing selected.
    void build(const std::string& name, const std::vector<TitleSpec>& titles) {
        const char* tmp = std::getenv("OVK_TEST_TMP");
        dir_ = std::filesystem::path(tmp ? tmp : "/tmp") /
               ("search_" + name + "_" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        const std::string path = (dir_ / "lib.ovk").string();
        model.create(path, "", "me");
        std::vector<TitleNode*> parents;
        for (const TitleSpec& t : titles) {
            ASSERT_TRUE(model.leaveTitle(nullptr));
            parents.resize(size_t(t.depth));
            TitleNode* node =
                model.tree()->insert(t.depth ? parents.back() : nullptr, -1, t.title);
            parents.push_back(node);
            model.showTitle(node);
            model.setRecordKind(t.article.rfind("{\\rtf", 0) == 0 ? KindRtf : KindPlain);
            model.titleFields = {"", t.password, t.keywords};
            editor.text = t.article;
            editor.isModified = true;
        }
        model.save();
        model.close();
        ASSERT_EQ(model.open(path, true), OpenResult::Opened);
    }
    ~SearchLibrary() {
        model.close();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    // Selects `node` the way the tree does: leave, then show.
    void select(TitleNode* node) {
        ASSERT_TRUE(model.leaveTitle(node));
        model.showTitle(node);
    }
    TitleNode* at(int index) const { return model.tree()->nodeAt(index); }

private:
    std::filesystem::path dir_;
};

}  // namespace ovk::testing

// Stand-ins for the window in tests of the open-library model: the article editor as a
// byte buffer, and prompts that never ask.
#pragma once

#include "library/open_library.h"

#include <optional>
#include <string>
#include <utility>

namespace ovk::testing {

class BufferEditor : public ArticleEditor {
public:
    std::string text;
    bool isModified = false;
    bool rtf = false;

    std::string articleBytes() const override { return text; }
    bool articleEmpty() const override { return text.empty(); }
    bool modified() const override { return isModified; }
    void setModified(bool on) override { isModified = on; }
    void loadArticle(const std::string& bytes) override { text = bytes; }
    void clearArticle() override { text.clear(); }
    bool rtfOutput() const override { return rtf; }
    void setRtfOutput(bool on) override { rtf = on; }
    // The user types a new text.
    void type(std::string t) {
        text = std::move(t);
        isModified = true;
    }
};

// No password is ever given; the save question gets a fixed answer.
class NoPrompts : public LibraryPrompts {
public:
    explicit NoPrompts(SaveAnswer answer = SaveAnswer::Yes) : answer_(answer) {}
    std::optional<std::string> askPassword() override { return std::nullopt; }
    void wrongPassword() override {}
    SaveAnswer askSaveChanges() override { return answer_; }

private:
    SaveAnswer answer_;
};

}  // namespace ovk::testing

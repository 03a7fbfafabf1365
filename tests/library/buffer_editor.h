// Stand-ins for the window in tests of the open-library model: the article editor as a
// byte buffer, and prompts that never ask.
#pragma once

#include "library/article_buffer.h"

#include <optional>
#include <string>
#include <utility>

namespace ovk::testing {

class BufferEditor : public ArticleBuffer {
public:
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

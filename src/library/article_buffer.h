// The article editor as a byte buffer: what the command line edits with, and where the
// window keeps the article while a command makes many titles in a row.
#pragma once

#include "library/open_library.h"

#include <string>

namespace ovk {

struct ArticleBuffer : ArticleEditor {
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
};

}  // namespace ovk

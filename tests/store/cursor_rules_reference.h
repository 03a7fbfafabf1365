// The titles of a title text found the slow, plain way: the lines split one byte at a
// time, each placed by the cursor rules. Tests and the library fuzz target compare the
// title tree with it.
#pragma once

#include <string>
#include <vector>

namespace ovk::reference {

struct Title {
    int depth;  // the place in the tree: 0 for the top level
    std::string text;
};

inline std::vector<Title> titlesOf(const std::string& text) {
    std::vector<Title> out;
    std::vector<int> parentOf;
    int lastTabs = 0;
    size_t i = 0;
    while (i < text.size()) {
        int tabs = 0;
        while (i < text.size() && text[i] == '\t') ++tabs, ++i;
        size_t stop = i;
        while (stop < text.size() && text[stop] != '\r' && text[stop] != '\n') ++stop;
        std::string title = text.substr(i, stop - i);
        i = stop;
        if (i < text.size())
            i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        int parent = -1;
        if (!parentOf.empty()) {
            parent = int(parentOf.size()) - 1;
            if (tabs <= lastTabs)
                for (int up = lastTabs - tabs + 1; up > 0 && parent >= 0; --up)
                    parent = parentOf[size_t(parent)];
        }
        parentOf.push_back(parent);
        out.push_back({parent < 0 ? 0 : out[size_t(parent)].depth + 1, std::move(title)});
        lastTabs = tabs;
    }
    return out;
}

}  // namespace ovk::reference

// What the verbs that work on a library share: their arguments, opening a library with
// its password, finding a title, saving as the editor saves.
#pragma once

#include "verbs.h"

#include "store/ovk_object.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ovktool {

// Parsed arguments: positional ones, options with a value, repeated options.
struct Args {
    std::vector<std::string> positional;
    std::multimap<std::string, std::string> options;
    std::set<std::string> flags;

    bool has(const std::string& k) const { return options.count(k) > 0; }
    std::string get(const std::string& k, std::string def = {}) const {
        auto it = options.find(k);
        return it == options.end() ? def : it->second;
    }
    std::vector<std::string> all(const std::string& k) const {
        std::vector<std::string> v;
        for (auto [it, end] = options.equal_range(k); it != end; ++it) v.push_back(it->second);
        return v;
    }
};

// Splits `raw` into positional arguments, `--opt VALUE` for the names in `valued` and
// `--flag` for the names in `flags`. Returns false with `error` set on anything else.
bool parse(const std::vector<std::string>& raw, const std::set<std::string>& valued,
           const std::set<std::string>& flags, Args& out, std::string& error);
// A whole decimal number within [lo, hi].
bool parseInt(const std::string& s, long lo, long hi, long& out);
// Runs a verb body, turning store errors into a message with their detail and a busy
// library into kBusy; `undo` runs first when the body fails.
int guarded(const std::function<int()>& body, const std::function<void()>& undo = {});
// Opens a library; throws StoreError when it cannot (busy: locked by another program).
// Read-only, the library inside an e-book is opened too; an e-book is never written.
std::unique_ptr<ovk::TOvkObject> openFile(const std::string& path, bool writable);
// Opens a library and checks the library password (`--password`) when it has one.
// Throws when it cannot be opened (openFile); returns null after printing the reason
// when it is missing or the password is wrong.
std::unique_ptr<ovk::TOvkObject> openChecked(const std::string& path, bool writable, const Args& args);
// The title at an absolute index, or null after printing the reason.
ovk::TitleNode* titleAt(ovk::TOvkObject& lib, const std::string& indexText);
// The title at a path of titles from the top level, separated by "/" (UTF-8), or null
// after printing the reason. The first title of that name wins at each level.
ovk::TitleNode* titleByPath(ovk::TOvkObject& lib, const std::string& path);
// Reads the title's record, refusing a title with a password unless --title-password
// gives it.
bool readUnlocked(ovk::TOvkObject& lib, const ovk::TitleNode& node, const Args& args);
// Saves the way the editor does: tree block, pending rewrites, header.
void save(ovk::TOvkObject& lib);

}  // namespace ovktool

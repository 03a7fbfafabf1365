/*
 * Implements the shared verb helpers declared in library_args.h: argument and number parsing,
 * turning StoreError into exit codes, opening libraries, finding titles and saving. openChecked is
 * the usual way in: it checks that the file exists, opens it, checks the library password and only
 * then loads the title tree. titleAt and titleByPath both depend on that tree. readUnlocked leaves
 * the title's record in lib.Current for whatever the verb reads next.
 */
#include "library_args.h"

#include "base/codec.h"
#include "frame/catalogue.h"
#include "publish/ebook.h"
#include "transfer/title_text.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace ovktool {

using ovk::StoreError;
using ovk::TOvkObject;

namespace {

int storeFailure(const StoreError& e) {
    // A failed system call: its detail says what was done to which file and why it failed.
    if (e.osError() != 0 && !e.busy()) return fail(e.detail());
    std::string text = terminalText(e.what());
    // The detail is added only when it says more than the message.
    if (!e.detail().empty() && e.detail() != e.what()) text += " (" + e.detail() + ")";
    fail(text);
    return e.busy() ? kBusy : kFailure;
}

}  // namespace

bool parse(const std::vector<std::string>& raw, const std::set<std::string>& valued,
           const std::set<std::string>& flags, Args& out, std::string& error) {
    for (size_t i = 0; i < raw.size(); ++i) {
        const std::string& a = raw[i];
        // The length check makes a bare "--" and single-dash arguments positional. A name listed
        // in both sets is taken as a flag.
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            std::string name = a.substr(2);
            if (flags.count(name)) {
                out.flags.insert(name);
            } else if (valued.count(name)) {
                if (i + 1 >= raw.size()) {
                    error = "option " + a + " needs a value";
                    return false;
                }
                // The next argument is taken as the value even when it starts with "--".
                out.options.emplace(name, raw[++i]);
            } else {
                error = "unknown option " + a;
                return false;
            }
        } else {
            out.positional.push_back(a);
        }
    }
    return true;
}

bool parseInt(const std::string& s, long lo, long hi, long& out) {
    // Without this, strtol would return 0 for "" with end at the start, and *end would be '\0'.
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    // Resetting errno catches ERANGE, and *end rejects trailing text such as "12a". strtol still
    // accepts leading blanks and a sign, so " +5" parses as 5.
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    out = v;
    return true;
}

int guarded(const std::function<int()>& body, const std::function<void()>& undo) {
    try {
        return body();
    } catch (const StoreError& e) {
        // The undo runs before the message is printed; any other exception is undone and then
        // rethrown up to main.
        if (undo) undo();
        return storeFailure(e);
    } catch (...) {
        if (undo) undo();
        throw;
    }
}

std::unique_ptr<TOvkObject> openFile(const std::string& path, bool writable) {
    if (writable && ovk::IsProgramFile(path))
        throw StoreError(StoreError::kNoMessage, path + " is a program or an e-book: its library cannot be changed");
    auto lib = writable ? TOvkObject::OpenLibrary(path, true) : ovk::OpenLibraryOrEbook(path);
    // A lock held by another program shows as EWOULDBLOCK and becomes the busy error, which
    // storeFailure maps to kBusy.
    if (lib->OpenError == EWOULDBLOCK) throw StoreError::locked(path);
    if (!lib->valid())
        throw StoreError::system(StoreError::kNoMessage,
                                 "cannot open " + path + (writable ? " for writing" : ""), path,
                                 lib->OpenError);
    return lib;
}

std::unique_ptr<TOvkObject> openChecked(const std::string& path, bool writable, const Args& args) {
    struct stat st{};
    // Checking first gives "no such library" instead of a system error from openFile.
    if (::stat(path.c_str(), &st) != 0) {
        fail(path + ": no such library");
        return nullptr;
    }
    auto lib = openFile(path, writable);
    std::string stored = ovk::fieldText(lib->Header.Password);
    // Without --password, get returns an empty string, which never equals a non-empty stored
    // password.
    if (!stored.empty() && libraryText(args.get("password")) != stored) {
        fail(args.has("password") ? "wrong library password" : "the library has a password: give --password");
        return nullptr;
    }
    // The recycle bin's name comes from the catalogue, already set to the session language by
    // main.
    lib->LoadTitleTree(ovk::msg(ovk::MsgRecycleBin));
    return lib;
}

ovk::TitleNode* titleAt(TOvkObject& lib, const std::string& indexText) {
    long index;
    // With an empty tree, hi is -1, so every index is refused.
    if (!parseInt(indexText, 0, long(lib.Tree.size()) - 1, index)) {
        fail("no title with index " + indexText + " (the library has " +
             std::to_string(lib.Tree.size()) + " titles)");
        return nullptr;
    }
    return lib.Tree.nodeAt(int(index));
}

bool readUnlocked(TOvkObject& lib, const ovk::TitleNode& node, const Args& args) {
    lib.ReadRecord(node.recordOffset());
    std::string pw = ovk::fieldText(lib.Current.Password);
    // Recycle-bin titles are let through even when their record holds a password.
    if (pw.empty() || node.icon == ovk::IconRecycleEmpty || node.icon == ovk::IconRecycleFull) return true;
    if (libraryText(args.get("title-password")) == pw) return true;
    fail(args.has("title-password") ? "wrong title password" : "the title has a password: give --title-password");
    return false;
}

void save(TOvkObject& lib) {
    // The header is written last, after the tree block and the pending records.
    lib.WriteTitleTree();
    lib.CommitPendingRecords();
    lib.WriteHeader();
}

ovk::TitleNode* titleByPath(TOvkObject& lib, const std::string& path) {
    const ovk::TitleNode* parent = nullptr;
    ovk::TitleNode* found = nullptr;
    size_t from = 0;
    // Using <= means a trailing "/" leads to one more lookup, for an empty name. For "a/b", the
    // first pass reads "a" (slash at 1), the second reads "b" (slash at 3), and then from is 4 >
    // 3, so the loop stops. An empty path looks up one empty name.
    while (from <= path.size()) {
        const size_t slash = std::min(path.find('/', from), path.size());
        const std::string name = libraryText(path.substr(from, slash - from));
        found = nullptr;
        for (const ovk::NodeLink& n : lib.Tree.childrenOf(parent)) {
            // Stored titles are compared after CleanTitleText, so their surrounding blanks and
            // control characters do not affect the match.
            if (ovk::CleanTitleText(n->text.view()) == name) {
                found = n.get();
                break;
            }
        }
        if (!found) {
            // The message shows the path only up to the level that failed.
            fail("no title \"" + path.substr(0, slash) + "\"");
            return nullptr;
        }
        parent = found;
        from = slash + 1;
    }
    return found;
}

}  // namespace ovktool

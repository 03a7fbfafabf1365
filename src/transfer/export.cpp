/*
 * Writes library titles out as files and folders on disk, or copies them into a new library file.
 * BranchWriter walks the tree depth first: folder titles become directories made with mkdirat and
 * opened by descriptor, other titles become .txt or .rtf files written through FolderFile under a
 * temporary name and then committed under a free name, never over an existing entry. The entry
 * points open the target folder, clear stale temporaries and hold a CurrentRecordKeeper while
 * writing, as each ReadRecord replaces lib.Current. Problems are collected in ExportReport;
 * exportToLibrary instead builds a ".part" library and renames it onto the target.
 */
#include "transfer/export.h"

#include "base/codec.h"
#include "base/file_replace.h"
#include "frame/catalogue.h"
#include "transfer/record_keeper.h"
#include "transfer/text_files.h"
#include "transfer/title_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ovk {

namespace fs = std::filesystem;

namespace {

// Deeper folders than this are not made: no file manager reaches them.
constexpr int kMaxFolderDepth = 255;
// "title (2)" up to this number, then the title is reported as not written.
constexpr int kMaxNameTries = 100000;

// No second slash is added when the folder already ends in one.
std::string joinPath(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + '/' + name;
}

// fpathconf gives -1 when there is no limit or it cannot tell; 255 is used then. The limit is in
// bytes.
size_t nameLimit(int dirfd) {
    const long n = ::fpathconf(dirfd, _PC_NAME_MAX);
    return n > 0 ? size_t(n) : 255;
}

class BranchWriter {
public:
    BranchWriter(TOvkObject& lib, ExportReport& report, MessagePump pump)
        : lib_(lib), report_(report), pump_(std::move(pump)) {}

    // The children of `title` (null: the top level) into the folder open as `dirfd`.
    void children(int dirfd, const std::string& dirPath, const TitleNode* title, int depth) {
        // The limit is asked once per folder; pump runs before each child so the caller can handle
        // messages during a long export.
        const size_t limit = nameLimit(dirfd);
        for (const NodeLink& link : lib_.Tree.childrenOf(title)) {
            if (pump_)
                pump_();
            entry(dirfd, dirPath, *link, depth, limit);
        }
    }

    // One title into the folder open as `dirfd`: a folder title as a folder of its
    // children, any other as a file.
    void entry(int dirfd, const std::string& dirPath, const TitleNode& title, int depth,
               size_t limit) {
        if (title.icon == IconFolder)
            folder(dirfd, dirPath, title, depth, limit);
        else
            file(dirfd, dirPath, title, limit);
    }

private:
    // The `n`th name tried for `title` in a folder: the title's own, then "title (n)".
    static std::string candidate(std::string_view title, std::string_view suffix, int n,
                                 size_t limit) {
        // n 1 gives the title and suffix, n 3 "title (3).txt"; the number goes in with the suffix,
        // so only the title part is shortened to fit.
        const std::string tail =
            (n == 1 ? std::string() : " (" + std::to_string(n) + ")") + std::string(suffix);
        return exportFileName(title, tail, limit);
    }

    // Makes a new folder named after `title` in `dirfd` and returns its descriptor; -1
    // with errno set when it cannot be made.
    static int makeFolder(int dirfd, std::string_view title, size_t limit, std::string& name) {
        // Numbered names are tried until mkdirat succeeds; any other error, or 100000 tries, gives
        // -1. O_NOFOLLOW keeps a symbolic link at that name from being followed.
        for (int n = 1;; ++n) {
            name = candidate(title, {}, n, limit);
            if (::mkdirat(dirfd, name.c_str(), 0777) == 0)
                return ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (errno != EEXIST || n >= kMaxNameTries)
                return -1;
        }
    }

    // Names the finished `file` after `title` in its folder, never over anything already
    // there (a link included); false with errno set when no name can be had.
    static bool nameFile(FolderFile& file, std::string_view title, std::string_view suffix,
                         size_t limit, std::string& name) {
        for (int n = 1;; ++n) {
            name = candidate(title, suffix, n, limit);
            // A taken name fails with EEXIST and the next number is tried.
            if (file.commit(name, false))
                return true;
            if (errno != EEXIST || n >= kMaxNameTries)
                return false;
        }
    }

    void folder(int dirfd, const std::string& dirPath, const TitleNode& title, int depth,
                size_t limit) {
        std::string name;
        // Too deep: the title and everything below it are reported with the ELOOP text and not
        // written.
        if (depth >= kMaxFolderDepth) {
            fail(joinPath(dirPath, exportFileName(title.text, {}, limit)), std::strerror(ELOOP));
            return;
        }
        // On failure name holds the last candidate tried, so the report names that path.
        const int fd = makeFolder(dirfd, title.text, limit, name);
        const std::string path = joinPath(dirPath, name);
        if (fd < 0) {
            fail(path, std::strerror(errno));
            return;
        }
        ++report_.folders;
        children(fd, path, &title, depth + 1);
        ::close(fd);
    }

    void file(int dirfd, const std::string& dirPath, const TitleNode& title, size_t limit) {
        std::string article;
        bool rtf = false;
        try {
            lib_.ReadRecord(title.recordOffset(), true);
            // The password check comes first, so a protected title is counted even without text; a
            // title without text gives no file and no failure.
            if (!fieldText(lib_.Current.Password).empty()) {
                ++report_.protectedTitles;
                return;
            }
            if (!lib_.Current.HasText)
                return;
            // Both RTF kinds are written byte for byte as .rtf; other kinds go through
            // libraryToTextFile.
            rtf = lib_.Current.RecordKind == KindRtf || lib_.Current.RecordKind == KindRtfOld;
            lib_.ReadArticleText(article);
        } catch (const StoreError& e) {
            fail(joinPath(dirPath, exportFileName(title.text, {}, limit)),
                 gbkToUtf8(e.what()) + " (" + e.detail() + ")");
            return;
        }
        // Written under a temporary name and named when whole: a failed or killed export
        // leaves no cut file under a title's name.
        const std::string_view suffix = rtf ? ".rtf" : ".txt";
        // The first candidate, so a failure before naming reports that path.
        std::string name = candidate(title.text, suffix, 1, limit);
        FolderFile out(dirfd);
        // The first failing step stops the chain, and its errno gives the reason.
        if (out.fd() < 0 || !writeFully(out.fd(), rtf ? article : libraryToTextFile(article)) ||
            !nameFile(out, title.text, suffix, limit, name)) {
            fail(joinPath(dirPath, name), std::strerror(errno));
            return;
        }
        ++report_.files;
    }

    void fail(const std::string& path, const std::string& reason) {
        report_.failures.push_back({path, reason});
    }

    TOvkObject& lib_;
    ExportReport& report_;
    MessagePump pump_;
};

int openFolder(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

std::string exportFileName(std::string_view title, std::string_view suffix, size_t limit) {
    std::string name = gbkToUtf8(SafeFileName(title));
    // Room is limit less the suffix, at least 1: limit 255 with ".txt" gives 251, limit 5 with
    // ".txt" gives 1.
    const size_t room = limit > suffix.size() + 1 ? limit - suffix.size() : 1;
    if (name.size() > room) {
        size_t cut = room;
        // Back to the first byte of a character.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return name + std::string(suffix);
}

void ExportBranch(TOvkObject& lib, const TitleNode* title, const std::string& folder,
                  ExportReport& report, const MessagePump& pump) {
    const int fd = openFolder(folder);
    if (fd < 0) {
        report.failures.push_back({folder, std::strerror(errno)});
        return;
    }
    removeStaleTemporaries(folder);
    CurrentRecordKeeper keep(lib);
    // The top-level titles are written at depth 0.
    BranchWriter(lib, report, pump).children(fd, folder, title, 0);
    ::close(fd);
}

void exportTitle(TOvkObject& lib, const TitleNode& title, const std::string& folder,
                 ExportReport& report) {
    const int fd = openFolder(folder);
    if (fd < 0) {
        report.failures.push_back({folder, std::strerror(errno)});
        return;
    }
    removeStaleTemporaries(folder);
    CurrentRecordKeeper keep(lib);
    // No pump here; entry makes the title itself a file or folder.
    BranchWriter(lib, report, {}).entry(fd, folder, title, 0, nameLimit(fd));
    ::close(fd);
}

ExportFolderResult exportBranchFolder(TOvkObject& lib, const TitleNode& title,
                                      const std::string& parent, ExportReport& report,
                                      std::string* made, const MessagePump& pump) {
    const int parentFd = openFolder(parent);
    if (parentFd < 0) {
        report.failures.push_back({parent, std::strerror(errno)});
        return ExportFolderResult::CannotCreate;
    }
    // The folder gets the title's name without a number; an existing one gives FolderExists and
    // nothing is written into it.
    const std::string name = exportFileName(title.text, {}, nameLimit(parentFd));
    const std::string path = joinPath(parent, name);
    ExportFolderResult result = ExportFolderResult::Done;
    if (::mkdirat(parentFd, name.c_str(), 0777) != 0) {
        if (errno == EEXIST) {
            result = ExportFolderResult::FolderExists;
        } else {
            report.failures.push_back({path, std::strerror(errno)});
            result = ExportFolderResult::CannotCreate;
        }
    } else if (const int fd = ::openat(parentFd, name.c_str(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
               fd < 0) {
        report.failures.push_back({path, std::strerror(errno)});
        result = ExportFolderResult::CannotCreate;
    } else {
        ++report.folders;
        CurrentRecordKeeper keep(lib);
        // The children start at depth 1, the made folder being one level already.
        BranchWriter(lib, report, pump).children(fd, path, &title, 1);
        ::close(fd);
    }
    ::close(parentFd);
    // made is set whenever the parent opened, also when the folder was not made.
    if (made)
        *made = path;
    return result;
}

bool writeArticleFile(const std::string& path, std::string_view article, bool rtf,
                      std::string& reason) {
    try {
        // The whole file is replaced; the error code of a system_error becomes the reason text.
        replaceFileContents(path, rtf ? std::string(article) : libraryToTextFile(article));
    } catch (const std::system_error& e) {
        reason = std::strerror(e.code().value());
        return false;
    }
    return true;
}

std::vector<TransferFailure> exportToLibrary(TOvkObject& lib, const std::vector<const TitleNode*>& roots,
                                            const std::string& path, int contentLevel,
                                            const std::function<void(int, int)>& progress) {
    std::error_code ec;
    // With an error_code, a target that does not exist compares as not equivalent, so a new path
    // passes.
    if (fs::equivalent(path, lib.FilePath, ec))
        throw StoreError(MsgCannotCreateLibrary, path + ": the library itself");
    // Made beside the target and put in its place when complete, so that a failure
    // leaves a file that was there as it was.
    const std::string partial = path + ".part";
    try {
        std::unique_ptr<TOvkObject> out = TOvkObject::CreateLibrary(partial, {}, {});
        CurrentRecordKeeper keep(lib);
        int total = 0;
        // total counts every title in the roots' subtrees, for progress and the table's size.
        for (const TitleNode* r : roots)
            total += TitleTree::subtreeSize(r);
        std::string text;
        std::vector<NodeEntry> table;
        table.reserve(size_t(total));
        int k = 0;
        std::vector<TransferFailure> unreadable;
        std::string damage;
        for (const TitleNode* root : roots) {
            // Children are pushed in reverse, so they come off the stack in order: a preorder
            // walk, the order of the tree's text lines and table entries.
            std::vector<std::pair<const TitleNode*, int>> stack{{root, 0}};
            while (!stack.empty()) {
                const auto [node, depth] = stack.back();
                stack.pop_back();
                if (progress)
                    progress(k, total);
                ++k;
                int childDepth = depth + 1;
                if (out->CopyTitleFrom(lib, *node, table, contentLevel, &damage)) {
                    // One tab per level of depth before the title's text.
                    text.append(size_t(depth), '\t');
                    text.append(node->text.view());
                    text += "\r\n";
                } else {
                    // Left out and named; what lies below it takes its place.
                    unreadable.push_back({gbkToUtf8(node->text.view()), damage});
                    // The children of a failed title take its depth: a failed root at 0 has its
                    // children written at 0.
                    childDepth = depth;
                }
                const ChildList& kids = node->children();
                for (size_t i = kids.size(); i-- > 0;)
                    stack.emplace_back(kids[i].get(), childDepth);
            }
        }
        const int32_t treeAt = out->Header.TreeOffset;
        // The source header is taken as a whole, keeping only the new file's tree offset.
        out->Header = lib.Header;
        out->Header.TreeOffset = treeAt;
        out->WriteTitleTree(text, table);
        out->WriteHeader();
        // The new library is closed before it is renamed.
        out.reset();
        // rename puts the finished file in the place of any file at path.
        if (std::rename(partial.c_str(), path.c_str()) != 0)
            throw StoreError(MsgCannotCreateLibrary, path + ": " + std::strerror(errno));
        if (progress)
            progress(total, total);
        return unreadable;
    } catch (...) {
        std::remove(partial.c_str());
        throw;
    }
}

}  // namespace ovk

/*
 * Brings files, folders and other library files into the open library as titles. importRule
 * decides from the extension what a file becomes. ImportFile reads only what becomes article text,
 * makes a new selected title through newTitle, fills it through the article editor, adds any
 * attachment and commits at once; if storing throws, it takes the title away again. ImportFolder
 * walks sorted folder listings and recurses through importFolderTitle, while ImportSubLibrary
 * copies another library's titles in pre-order. Counters, failure and skip lists and progress
 * state add up across calls, and every editor call relies on newTitle having selected the title it
 * fills.
 */
#include "transfer/import.h"

#include "base/codec.h"
#include "frame/catalogue.h"
#include "rtf/rtf_text.h"
#include "transfer/byte_text.h"
#include "transfer/html_to_text.h"
#include "transfer/record_keeper.h"
#include "transfer/text_files.h"
#include "transfer/title_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace ovk {

namespace fs = std::filesystem;

namespace {

// An extension with its dot and the rule it selects; extensionOf lowers what it compares, so an
// entry written with capitals would never match.
struct ExtensionRule {
    std::string_view extension;
    ImportRule rule;
};

// The rules by extension, looked at before the ImportAsText entries.
constexpr ExtensionRule kExtensionRules[] = {
    {".txt", ImportRule::Text},
    {".rtf", ImportRule::Rtf},
    {".htm", ImportRule::Html},
    {".html", ImportRule::Html},
    {".gif", ImportRule::AttachmentOnly},
    {".jpg", ImportRule::AttachmentOnly},
    {".jpeg", ImportRule::AttachmentOnly},
    {".swf", ImportRule::AttachmentOnly},
    {".mht", ImportRule::AttachmentOnly},
    {".eml", ImportRule::AttachmentOnly},
    {".doc", ImportRule::AttachmentOnly},
    // The picture formats and plain-text files of today.
    {".png", ImportRule::AttachmentOnly},
    {".webp", ImportRule::AttachmentOnly},
    {".svg", ImportRule::AttachmentOnly},
    {".bmp", ImportRule::AttachmentOnly},
    {".log", ImportRule::Text},
    {".csv", ImportRule::Text},
    {".json", ImportRule::Text},
    {".xml", ImportRule::Text},
};

// The text after the last '/', or the whole path when there is none; a path ending in '/' gives an
// empty name.
std::string_view fileNameOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The extension from the last dot, lower case, with its dot; empty without one.
std::string extensionOf(std::string_view fileName) {
    // Taken from the last dot, so "notes.tar.gz" gives ".gz", and a name like ".profile" whose
    // only dot is its first character is all extension.
    const size_t dot = fileName.rfind('.');
    return dot == std::string_view::npos ? std::string() : asciiLower(fileName.substr(dot));
}

// A title made from a file or folder name (UTF-8): one clean line of library text.
std::string titleFromName(std::string_view name) {
    // The catalogue's new-title text stands in when cleaning leaves nothing, so a title made here
    // never has an empty text.
    std::string text = CleanTitleText(utf8ToGbk(name));
    return text.empty() ? msg(MsgNewTitleText) : text;
}

// Entries of a folder by name: plain files (also through links) apart from library
// files, and real subfolders (a link to a folder is not followed, so no loop is made).
bool listFolder(const std::string& folder, std::vector<std::string>& files,
                std::vector<std::string>& folders, std::string& reason) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    // A folder that cannot be opened fails as a whole, with the system's message as reason.
    if (ec) {
        reason = ec.message();
        return false;
    }
    for (; it != end; it.increment(ec)) {
        // An error while stepping discards the listing; both callers then import or count nothing
        // from that folder.
        if (ec) {
            reason = ec.message();
            return false;
        }
        std::string name = it->path().filename().string();
        std::error_code e2;
        // A link is never taken as a folder, but is_regular_file follows links, so a link to a
        // plain file lands in `files`; devices, sockets and broken links go in neither list.
        if (it->is_symlink(e2) ? false : it->is_directory(e2)) {
            folders.push_back(std::move(name));
        } else if (it->is_regular_file(e2)) {
            files.push_back(std::move(name));
        }
    }
    // Sorted byte-wise, so the import order does not depend on the order the system lists entries
    // in.
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    return true;
}

std::string joinPath(const std::string& folder, const std::string& name) {
    // Avoids a doubled separator: ("a/", "b") and ("a", "b") both give "a/b".
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + '/' + name;
}

// The number of files ImportFolder will step progress for: every listed file here and in
// subfolders, library files included since ImportFolder steps for them as skipped; an unreadable
// folder adds 0.
int countFolderFiles(const std::string& folder) {
    std::vector<std::string> files, folders;
    std::string reason;
    if (!listFolder(folder, files, folders, reason))
        return 0;
    int n = int(files.size());
    for (const std::string& f : folders)
        n += countFolderFiles(joinPath(folder, f));
    return n;
}

bool isDirectory(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

}  // namespace

// Sizes the buffer from fstat, then reads until read returns 0, growing the buffer when the file
// proves longer and trimming it to what was read when shorter; EINTR retries the read.
bool readWholeFile(const std::string& path, std::string& out, std::string& reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a plain file";
        ::close(fd);
        return false;
    }
    out.clear();
    out.resize(size_t(st.st_size));
    size_t got = 0;
    for (;;) {
        // Grows once the buffer is full so the next read can see end of file; an empty file passes
        // here too: size 0, grown to 4096, read returns 0, trimmed back to 0.
        if (got == out.size())
            out.resize(out.size() + 4096);  // the file grew since fstat
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            reason = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        got += size_t(n);
    }
    out.resize(got);
    ::close(fd);
    return true;
}

// No extension means no rule; ".ovk" is checked before the table and the ImportAsText list, so
// neither can turn a library file into text.
ImportRule importRule(std::string_view fileName, std::string_view importAsText) {
    const std::string ext = extensionOf(fileName);
    if (ext.empty())
        return ImportRule::None;
    if (ext == ".ovk")
        return ImportRule::Library;
    for (const ExtensionRule& r : kExtensionRules)
        if (r.extension == ext)
            return r.rule;
    // Entries keep their dot and are separated by ";": a match is a whole entry.
    const std::string list = ';' + std::string(importAsText) + ';';
    // For ".c;.cpp" the list becomes ";.c;.cpp;", so ".c" matches as ".c;" while ".cp" does not;
    // an entry in capitals never matches the lowered extension.
    return list.find(ext + ';') != std::string::npos ? ImportRule::Text : ImportRule::None;
}

std::string LastPathComponent(std::string_view path) {
    // Only one trailing '/' is dropped: "/a/b/" gives "b", but "a//" gives an empty text.
    if (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    return std::string(fileNameOf(path));
}

Importer::Importer(OpenLibrary& open, TreeOperations& tree, ImportHost& host,
                   ImportOptions options)
    : open_(open), tree_(tree), host_(host), options_(std::move(options)) {}

void Importer::fail(const std::string& path, const std::string& reason) {
    failures_.push_back({path, reason});
}

void Importer::stepProgress() {
    // Nothing is reported without a total; done_ is capped at total_ so a count that came out too
    // low never shows more than all files done.
    if (total_ > 0)
        host_.progress(std::min(++done_, total_), total_);
}

TitleNode* Importer::newTitle(const std::string& text, int32_t icon, TitleNode* anchor,
                              int asChild) {
    if (!open_.writable())
        return nullptr;
    // Nothing goes into the recycle bin this way: next to it instead.
    if (anchor && anchor == tree_.recycleBin())
        asChild = 0;
    // asChild 1 makes `anchor` the parent; any other value places the title among anchor's
    // siblings, and a null anchor means the top level. Index 0 puts it first either way.
    TitleNode* parent = asChild == 1 ? anchor : (anchor ? anchor->parent() : nullptr);
    TitleNode* node = tree_.insertTitle(parent, 0, text, kNeverStored, icon);
    // Selecting makes the new title the one setRecordKind and the editor act on, which ImportFile
    // and importFolderTitle rely on right after.
    tree_.select(node);
    return node;
}

bool Importer::ImportFile(const std::string& path, TitleNode* anchor, int asChild) {
    host_.pump();
    const std::string_view name = fileNameOf(path);
    const ImportRule rule = importRule(name, options_.ImportAsText);
    // Library files leave before the progress step; ImportSubLibrary adds none of its own.
    if (rule == ImportRule::Library)
        return ImportSubLibrary(path);
    stepProgress();
    // A file no rule takes still counts as one progress step and is listed as skipped, not failed.
    if (rule == ImportRule::None) {
        skipped_.push_back(path);
        return false;
    }
    if (!open_.writable())
        return false;

    if (!mayImport(path))
        return false;
    const bool rtf = rule == ImportRule::Rtf;
    // HtmlImportAction 0 gives text only, 1 the attachment only, 2 both: asText holds for 0 and 2,
    // asAttachment for 1 and 2 and for every AttachmentOnly file.
    const bool asText = rule == ImportRule::Html && options_.HtmlImportAction != 1;
    const bool asAttachment = rule == ImportRule::AttachmentOnly ||
                              (rule == ImportRule::Html && options_.HtmlImportAction != 0);
    // An attachment goes from the file into the library piece by piece; only an
    // article is read whole.
    std::string content, reason;
    // Attachment-only files, and pages imported with action 1, are not read here.
    if ((rule == ImportRule::Text || rtf || asText) && !readWholeFile(path, content, reason)) {
        fail(path, reason);
        return false;
    }
    std::string article;
    if (rule == ImportRule::Text) {
        // A text file that holds RTF gives the text the RTF shows.
        article = startsWithFolded(content, "{\\rtf") ? rtf::rtfToPlainTextGbk(content)
                                                      : textFileToLibrary(content);
    } else if (rtf) {
        article = std::move(content);
    } else if (asText) {
        // The page is first brought into library text, then reduced to plain text with link
        // targets kept, pumping the window during a long conversion.
        article = HtmlToText(htmlFileToLibrary(content), /*keepLinks=*/true,
                             [this] { host_.pump(); });
    }

    // A large file takes a while to convert, and storing the title before it too.
    host_.pump();
    // The title is the name without its last suffix: "a.b.txt" gives "a.b", a name without a dot
    // stays whole, and ".profile", whose stem would be empty, keeps its full name.
    const size_t dot = name.rfind('.');
    const std::string_view stem = name.substr(0, dot);
    // Remembered so that a failed commit can put the selection back.
    TitleNode* const before = open_.selected();
    TitleNode* node = newTitle(titleFromName(stem.empty() ? name : stem), IconText, anchor, asChild);
    if (!node)
        return false;
    // Set only after newTitle, so the kind belongs to the new title, not to the one selected
    // before.
    open_.setRecordKind(rtf ? KindRtf : KindPlain);
    ArticleEditor& editor = open_.editor();
    // The raw file and, below, the article text are released once the editor has them, so a large
    // file is not held twice while it is stored.
    content.clear();
    content.shrink_to_fit();
    if (article.empty())
        editor.clearArticle();
    else
        editor.loadArticle(article);
    article.clear();
    article.shrink_to_fit();
    // Marked modified so that commitCurrentTitle writes the article even when it is empty.
    editor.setModified(true);
    // Stored at once, so that a file that cannot be stored (a full disk) leaves no
    // title behind; what was appended for it is reached by nothing and never saved.
    try {
        if (asAttachment) {
            TOvkObject& lib = *open_.library();
            lib.SetAttachmentsDirty(true);
            lib.AddAttachmentFile(path, utf8ToGbk(name), options_.CompressLevel);
        }
        open_.commitCurrentTitle();
    } catch (const StoreError& e) {
        // Unmarked first, then the title is removed and the previous selection restored, leaving
        // the tree as before this file; the reason joins the store's message and detail in UTF-8.
        editor.setModified(false);
        tree_.removeTitle(node);
        tree_.select(before);
        fail(path, gbkToUtf8(e.what()) + " (" + e.detail() + ")");
        return false;
    }
    ++titles_;
    return true;
}

// Uses stat, which follows links, before anything is read; each refusal is recorded as a failure.
bool Importer::mayImport(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        fail(path, std::strerror(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        fail(path, S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a plain file");
        return false;
    }
    const TOvkObject& lib = *open_.library();
    // The limit is the smaller of the option and what the library can still grow by: with
    // MaxFileSize at 10 MB and 3 MB of room left, a 4 MB file is refused.
    const int64_t room = std::min(options_.MaxFileSize, kMaxLibrarySize - lib.LibrarySize());
    if (st.st_size > room) {
        std::string text = msg(MsgFileTooLarge);
        if (const size_t at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, utf8ToGbk(fileNameOf(path)));
        fail(path, gbkToUtf8(text));
        return false;
    }
    return true;
}

TitleNode* Importer::importFolderTitle(const std::string& folder, TitleNode* anchor, int asChild) {
    host_.pump();
    // Placed like a file's title; ImportFolder then fills it, relying on this title still being
    // selected.
    TitleNode* node = newTitle(titleFromName(LastPathComponent(folder)), IconFolder, anchor, asChild);
    if (!node)
        return nullptr;
    // Marked modified, so that the folder's title is stored with an empty article.
    open_.setRecordKind(KindPlain);
    // Counted even when the folder turns out empty or unreadable.
    ++titles_;
    ImportFolder(folder);
    return node;
}

void Importer::ImportFolder(const std::string& folder) {
    // The folder's title, selected by the caller; everything is placed relative to it and it is
    // selected again at the end.
    TitleNode* start = open_.selected();
    std::vector<std::string> files, folders;
    std::string reason;
    if (!listFolder(folder, files, folders, reason)) {
        fail(folder, reason);
        return;
    }
    // `first` stays true until a file really makes a title, so the first success becomes a child
    // of the folder's title and each later one the first sibling of the title before it: files a,
    // b, c end up as c, b, a.
    bool first = true;
    for (const std::string& f : files) {
        // A library inside a folder is not copied in with the folder.
        if (extensionOf(f) == ".ovk") {
            // Stepped as well, matching countFolderFiles, which counts it.
            skipped_.push_back(joinPath(folder, f));
            stepProgress();
            continue;
        }
        if (ImportFile(joinPath(folder, f), open_.selected(), first ? 1 : 0))
            first = false;
    }
    // After the files the last file's title is selected, and its parent is the folder's title,
    // under which the first subfolder then goes; with no file made the folder's title is still
    // selected.
    if (!first && open_.selected())
        tree_.select(open_.selected()->parent());
    first = true;
    for (const std::string& f : folders) {
        // Each call leaves the new subfolder's title selected, as ImportFolder reselects its
        // start, so the next subfolder goes in before it; `first` clears even when no title could
        // be made.
        importFolderTitle(joinPath(folder, f), open_.selected(), first ? 1 : 0);
        first = false;
    }
    tree_.select(start);
}

bool Importer::ImportSubLibrary(const std::string& path) {
    TOvkObject* lib = open_.library();
    if (!lib || !open_.writable())
        return false;
    std::error_code ec;
    // A library cannot import itself; when the comparison itself errors, the import goes on.
    if (fs::equivalent(path, lib->FilePath, ec)) {
        fail(path, "the library is the one open");
        return false;
    }
    std::unique_ptr<TOvkObject> source;
    try {
        source = TOvkObject::OpenLibrary(path, /*writable=*/false);
        if (!source->valid()) {
            fail(path, std::strerror(errno ? errno : EACCES));
            return false;
        }
        const std::string password = fieldText(source->Header.Password);
        // A password on the source library must be typed; cancelling ends quietly, and a wrong one
        // is told to the host, neither recorded as a failure.
        if (!password.empty()) {
            const std::optional<std::string> typed = host_.askPassword();
            if (!typed)
                return false;
            if (*typed != password) {
                host_.wrongPassword();
                return false;
            }
        }
        // Stored inside the try, before any record is copied, so a store error ends the import
        // with nothing copied.
        open_.commitCurrentTitle();
        source->LoadTitleTree();
    } catch (const StoreError& e) {
        fail(path, gbkToUtf8(e.what()) + " (" + e.detail() + ")");
        return false;
    }

    {
        // The copies go through the record buffer of the title shown.
        CurrentRecordKeeper keep(*lib);
        // `parents[d]` is the title made, or stood in for, at depth d; resizing to the current
        // depth drops finished deeper branches. After A at 0, B at 1 and C at 2, a title at depth
        // 1 resizes to [A] and gets A as parent.
        std::vector<TitleNode*> parents;
        std::vector<NodeEntry> table;
        const int level = open_.settings.contentCompressLevel;
        std::string damage;
        source->Tree.forEachPreOrder([&](TitleNode* n, int depth) {
            host_.pump();
            parents.resize(size_t(depth));
            TitleNode* parent = depth ? parents[size_t(depth) - 1] : nullptr;
            // A title that cannot be read is named and left out; what lies below it
            // takes its place.
            if (!lib->CopyTitleFrom(*source, *n, table, level, &damage)) {
                fail(path + ": " + gbkToUtf8(n->text), damage);
                // The failed title's parent stands in for it at its depth, so its children attach
                // one level up.
                parents.push_back(parent);
                return;
            }
            // A second recycle bin would take the place of the library's own.
            const int32_t icon = isRecycleIcon(table.back().IconIndex) ? IconFolder : table.back().IconIndex;
            // Index -1 appends, so copied titles keep their order after the existing top-level
            // ones.
            parents.push_back(tree_.insertTitle(parent, -1, n->text.str(),
                                                uint32_t(table.back().RecordOffset), icon));
            ++titles_;
        });
    }
    lib->SetTreeDirty(true);
    source.reset();
    if (lib->Tree.topLevelCount() > 0)
        tree_.select(lib->Tree.topLevelNode(0));
    host_.libraryImported();
    // False on success as on failure; the copied titles show in titlesMade.
    return false;
}

// Each file is anchored on the title selected when it comes, the one just made for the file
// before; with asChild 1 each file nests under the previous one, with 0 each goes before it.
void Importer::importFiles(const std::vector<std::string>& paths, int asChild) {
    for (const std::string& p : paths)
        ImportFile(p, open_.selected(), asChild);
    if (TOvkObject* lib = open_.library())
        lib->SetStructureDirty(true);
}

void Importer::importDropped(const std::vector<std::string>& paths, TitleNode* anchor,
                             int asChild) {
    // Every item uses the same anchor and goes in first, so dropped items stand in reverse order
    // until AutoSortSiblings runs.
    for (const std::string& p : paths) {
        if (isDirectory(p))
            importFolderTitle(p, anchor, asChild);
        else
            ImportFile(p, anchor, asChild);
    }
    // The anchor takes the folder icon only when it received children; titles aimed into the
    // recycle bin went beside it, so the bin is left alone.
    if (asChild == 1 && anchor && anchor != tree_.recycleBin() && anchor->hasChildren())
        tree_.setIcon(anchor, IconFolder);
    if (TOvkObject* lib = open_.library())
        lib->SetStructureDirty(true);
    tree_.AutoSortSiblings();
}

// Sums what progress will step: folders through countFolderFiles, any other path as one file.
int Importer::countFiles(const std::vector<std::string>& paths) {
    int n = 0;
    for (const std::string& p : paths)
        n += isDirectory(p) ? countFolderFiles(p) : 1;
    return n;
}

}  // namespace ovk

// Verbs over the library store: create, tree, show, add, extract, compact, check.
#include "library_args.h"

#include "base/codec.h"
#include "base/file_replace.h"
#include "frame/catalogue.h"
#include "store/compaction.h"
#include "store/ovk_object.h"
#include "store/validation.h"
#include "transfer/title_text.h"

#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sys/stat.h>

namespace ovktool {
namespace {

using ovk::StoreError;
using ovk::TOvkObject;

// Implements the store verbs of ovktool: create, tree, show, add, extract, compact and check. Each
// run function first parses its arguments, checks the positional count and the option ranges, and
// reports any mistake through usage before a file is touched. The library work runs inside the
// callable given to guarded, where openChecked opens the library (add alone passes true) and
// titleAt turns a positional argument into a title. Output is collected into one string and
// written with a single writeAll. Each verb is registered at static initialization by a
// VerbRegistrar holding its name, summary, help text and run function, and kindName supplies the
// label show prints beside a record kind.
const char* kindName(int32_t kind) {
    switch (kind) {
    case ovk::KindNone: return "none (old)";
    case ovk::KindPlainOld: return "plain text (old)";
    case ovk::KindRtfOld: return "RTF (old)";
    case ovk::KindPlain: return "plain text";
    case ovk::KindRtf: return "RTF";
    }
    return "unknown";
}

// ---- create ----

int runCreate(const std::vector<std::string>& raw) {
    Args a;
    std::string err;
    // The first set lists options that take a value, read with has and get; the second lists bare
    // flags, read through a.flags.
    if (!parse(raw, {"password", "author"}, {}, a, err)) return usage("create", err);
    if (a.positional.size() != 1) return usage("create", "give one library path");
    // libraryText converts the options to library bytes, so the limits below count converted
    // bytes: a Chinese character takes two bytes in code page 936, so at most five fit in an
    // 11-byte password.
    std::string pw = libraryText(a.get("password")), author = libraryText(a.get("author"));
    if (pw.size() > 11) return usage("create", "the password holds at most 11 bytes");
    if (author.size() > 15) return usage("create", "the author holds at most 15 bytes");
    // Every check above runs before this callable, so a rejected argument never creates or
    // replaces the file.
    return guarded([&] {
        TOvkObject::CreateLibrary(a.positional[0], pw, author);
        return int(kOk);
    });
}

// ---- tree ----

int runTree(const std::vector<std::string>& raw) {
    Args a;
    std::string err;
    if (!parse(raw, {"password"}, {}, a, err)) return usage("tree", err);
    if (a.positional.size() != 1) return usage("tree", "give one library path");
    return guarded([&] {
        // Opened with false here; add is the only verb in this file that passes true.
        auto lib = openChecked(a.positional[0], false, a);
        if (!lib) return int(kFailure);
        std::string out;
        // Counts nodes in pre-order, so the first column is the title's position in tree order,
        // the absolute index that show, extract and add --parent take.
        int index = 0;
        lib->Tree.forEachPreOrder([&](ovk::TitleNode* n, int depth) {
            char head[64];
            // Writes three ints and three tabs, at most 36 characters plus the terminating zero,
            // so 64 bytes always suffice.
            std::snprintf(head, sizeof head, "%d\t%d\t%d\t", index++, n->icon, n->recordOffset());
            out += head;
            // The indent is two spaces per level: a title at depth 2 gets four spaces and a
            // top-level title gets none.
            out.append(size_t(depth) * 2, ' ');
            out += terminalText(n->text);
            out += '\n';
        });
        // Slots are printed 1-based and an empty slot prints nothing. absoluteIndex uses the same
        // numbering as the first column above.
        for (int i = 0; i < ovk::kBookmarkSlots; ++i)
            if (lib->BookmarkNodes[size_t(i)])
                out += "bookmark " + std::to_string(i + 1) + ": " +
                       std::to_string(lib->Tree.absoluteIndex(lib->BookmarkNodes[size_t(i)])) + "\n";
        // Any write error on standard output becomes a failure rather than a silently truncated
        // listing.
        return writeAll(stdout, out) ? int(kOk) : fail("cannot write to standard output");
    });
}

// ---- show ----

int runShow(const std::vector<std::string>& raw) {
    Args a;
    std::string err;
    if (!parse(raw, {"password", "title-password"}, {"article-only"}, a, err)) return usage("show", err);
    if (a.positional.size() != 2) return usage("show", "give a library path and a title index");
    return guarded([&] {
        auto lib = openChecked(a.positional[0], false, a);
        if (!lib) return int(kFailure);
        ovk::TitleNode* node = titleAt(*lib, a.positional[1]);
        // A title that cannot be resolved or read, for example because of a title password, ends
        // the verb with kFailure.
        if (!node || !readUnlocked(*lib, *node, a)) return int(kFailure);
        // Taken by value, so every property printed below comes from this copy of the record.
        const ovk::TitleRecord r = lib->Current;
        std::string article;
        // The article stays in library bytes here; it is converted for the terminal only in the
        // full view.
        lib->ReadArticleText(article);
        std::string out;
        if (!a.flags.count("article-only")) {
            out += "title: " + terminalText(node->text) + "\n";
            out += "icon: " + std::to_string(node->icon) + "\n";
            out += "record: " + std::to_string(node->recordOffset()) + "\n";
            out += std::string("kind: ") + std::to_string(r.RecordKind) + " " + kindName(r.RecordKind) + "\n";
            out += "author: " + terminalText(ovk::fieldText(r.Author)) + "\n";
            out += "keywords: " + terminalText(ovk::fieldText(r.Keywords)) + "\n";
            // Only whether a title password is set is shown, never its text.
            out += std::string("password: ") + (ovk::fieldText(r.Password).empty() ? "no" : "yes") + "\n";
            out += "stored: " + ovk::formatOleDate(r.StoredAt) + "\n";
            // The attachment table is loaded only for the full view, so --article-only never reads
            // it.
            lib->LoadAttachmentList(r.AttachmentTableOffset);
            for (const ovk::AttachmentItem& it : lib->Attachments.items())
                out += "attachment: " + terminalText(it.Name) + "\t" + it.SizeText + "\t" +
                       ovk::formatOleDate(it.SavedAt) + "\n";
            // The byte count is taken before the conversion on the next line, so it counts library
            // bytes and can differ from the length printed.
            out += "article: " + std::to_string(article.size()) + " bytes\n\n";
            article = terminalText(article);
        }
        // With --article-only the article goes out unconverted, as the library's bytes.
        out += article;
        return writeAll(stdout, out) ? int(kOk) : fail("cannot write to standard output");
    });
}

// ---- add ----

int runAdd(const std::vector<std::string>& raw) {
    Args a;
    std::string err;
    if (!parse(raw, {"password", "title", "parent", "file", "author", "keywords", "title-password",
                     "attach", "level", "attach-level", "icon"},
               {"rtf", "raw"}, a, err))
        return usage("add", err);
    if (a.positional.size() != 1) return usage("add", "give one library path");
    if (!a.has("title")) return usage("add", "give --title");
    // Defaults when the options are absent: compression level 2 for articles and attachments, and
    // IconText as the icon.
    long level = 2, attachLevel = 2, icon = ovk::IconText;
    // parseInt rejects values outside the given bounds, so --level 4 or --icon 0 ends in usage
    // before any file is read.
    if (a.has("level") && !parseInt(a.get("level"), 0, 3, level)) return usage("add", "--level is 0 to 3");
    if (a.has("attach-level") && !parseInt(a.get("attach-level"), 0, 3, attachLevel))
        return usage("add", "--attach-level is 0 to 3");
    if (a.has("icon") && !parseInt(a.get("icon"), 1, 3, icon)) return usage("add", "--icon is 1, 2 or 3");
    std::string author = libraryText(a.get("author")), keywords = libraryText(a.get("keywords"));
    std::string titlePw = libraryText(a.get("title-password"));
    // These byte limits apply to the converted text: 15 for the author, 51 for the keywords and 11
    // for the title password.
    if (author.size() > 15) return usage("add", "the author holds at most 15 bytes");
    if (keywords.size() > 51) return usage("add", "the keywords hold at most 51 bytes");
    if (titlePw.size() > 11) return usage("add", "the title password holds at most 11 bytes");
    std::string title = libraryText(a.get("title"));
    // A title stays on one line: "a\tb\nc" is stored as "a b c".
    for (char& c : title)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';

    std::string article;
    // Without --file the title is stored with HasText 0 and no article is appended.
    bool hasText = a.has("file");
    if (hasText) {
        std::string bytes;
        // The article file is read before the library is opened, so a missing file leaves the
        // library untouched.
        if (!readFile(a.get("file"), bytes, err)) return fail(err);
        // With --raw the bytes are kept as they are; otherwise the file is converted from UTF-8 to
        // library text.
        article = a.flags.count("raw") ? bytes : libraryText(bytes);
        if (!a.flags.count("rtf")) {  // plain text lines end in CR LF
            std::string crlf;
            // Reserves about one extra byte per 16 for the CRs that will be inserted.
            crlf.reserve(article.size() + article.size() / 16);
            for (size_t i = 0; i < article.size(); ++i) {
                // A CR goes in only before a bare LF: "a\nb\r\n" becomes "a\r\nb\r\n". A lone CR
                // is copied unchanged.
                if (article[i] == '\n' && (i == 0 || article[i - 1] != '\r')) crlf += '\r';
                crlf += article[i];
            }
            article.swap(crlf);
        }
    }
    // Declared outside the callable so the failure callable below can reach the opened library.
    std::unique_ptr<TOvkObject> lib;
    return guarded([&] {
        lib = openChecked(a.positional[0], true, a);
        if (!lib) return int(kFailure);
        ovk::TitleNode* parent = nullptr;
        // Without --parent the title goes to the top level; a --parent that cannot be resolved
        // fails the verb.
        if (a.has("parent") && !(parent = titleAt(*lib, a.get("parent")))) return int(kFailure);
        // Each --attach is added under the part of its path after the last '/': "pics/a.png" is
        // stored as "a.png".
        for (const std::string& path : a.all("attach")) {
            size_t slash = path.find_last_of('/');
            lib->AddAttachmentFile(path, libraryText(slash == std::string::npos ? path : path.substr(slash + 1)),
                                   int(attachLevel));
        }
        ovk::TitleRecord& r = lib->Current;
        // Starting from an empty TitleRecord means no field is carried over from whatever record
        // was current.
        r = ovk::TitleRecord{};
        r.RecordKind = a.flags.count("rtf") ? ovk::KindRtf : ovk::KindPlain;
        ovk::setFieldText(r.Author, author);
        ovk::setFieldText(r.Keywords, keywords);
        ovk::setFieldText(r.Password, titlePw);
        r.StoredAt = ovk::nowOleDate();
        r.HasText = hasText ? 1 : 0;
        // The attachment table is written before the record so that the record can hold its
        // offset; 0 means the title has no attachments.
        r.AttachmentTableOffset = lib->Attachments.empty() ? 0 : lib->WriteAttachmentTable();
        // The record is written next, then the article. The record's offset is what the tree node
        // stores.
        int32_t offset = lib->AppendRecord(-1);
        if (hasText) lib->AppendArticleText(article, int(level));
        // As the help text says, the title becomes the last child of parent, or goes at the top
        // level when parent is null.
        ovk::TitleNode* node = lib->Tree.insert(parent, -1, title, uint32_t(offset), int32_t(icon));
        // Saved only once the table, the record, the article and the node all exist; any earlier
        // throw leads to the failure callable.
        save(*lib);
        // Prints the new title's absolute index in the numbering that tree prints.
        std::printf("%d\n", lib->Tree.absoluteIndex(node));
        return int(kOk);
    }, [&] {
        // A failed add leaves the library as it was (a full disk gets its space back).
        try {
            // A null or invalid library means the open failed, so there is nothing to truncate.
            if (lib && lib->valid()) lib->TruncateToCommitted();
        } catch (const StoreError&) {
            // the failure reported is the first one
        }
    });
}

// ---- extract ----

// A file name from an attachment name: a plain name inside the folder.
std::string safeName(const std::string& gbk, int index) {
    // An empty name gets a 1-based placeholder, so attachment 0 becomes "attachment-1"; any other
    // name goes through SafeFileName after terminal conversion.
    return gbk.empty() ? "attachment-" + std::to_string(index + 1) : ovk::SafeFileName(terminalText(gbk));
}

int runExtract(const std::vector<std::string>& raw) {
    Args a;
    std::string err;
    if (!parse(raw, {"password", "title-password", "out"}, {}, a, err)) return usage("extract", err);
    if (a.positional.size() != 2) return usage("extract", "give a library path and a title index");
    // Without --out the attachments go to the current folder.
    std::string dir = a.get("out", ".");
    struct stat st{};
    // The target folder is checked before the library is opened; a path that is missing or is a
    // plain file fails at once.
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail(dir + ": not a folder");
    return guarded([&] {
        auto lib = openChecked(a.positional[0], false, a);
        if (!lib) return int(kFailure);
        ovk::TitleNode* node = titleAt(*lib, a.positional[1]);
        if (!node || !readUnlocked(*lib, *node, a)) return int(kFailure);
        // Uses the attachment table of the title that readUnlocked just made current.
        lib->LoadAttachmentList(lib->Current.AttachmentTableOffset);
        ovk::removeStaleTemporaries(dir);
        for (int i = 0; i < lib->Attachments.size(); ++i) {
            std::string path = dir + "/" + safeName(lib->Attachments.at(i).Name, i);
            lib->ExtractAttachment(i, path);
            // Each path is printed right after its file is written, so a failure partway leaves
            // the earlier paths listed.
            std::printf("%s\n", path.c_str());
        }
        return int(kOk);
    });
}

// ---- compact ----

int runCompact(const std::vector<std::string>& raw) {
    Args a;
    std::string err;
    if (!parse(raw, {"password", "level"}, {}, a, err)) return usage("compact", err);
    if (a.positional.size() != 1) return usage("compact", "give one library path");
    long level = 2;
    if (a.has("level") && !parseInt(a.get("level"), 0, 3, level)) return usage("compact", "--level is 0 to 3");
    return guarded([&] {
        {
            auto lib = openChecked(a.positional[0], false, a);
            if (!lib) return int(kFailure);
        }
        struct stat before{};
        ::stat(a.positional[0].c_str(), &before);
        // The result is the new size, printed against the old one as in "5120 -> 3072 bytes".
        int64_t after = ovk::CompactLibraryFile(a.positional[0], int(level));
        std::printf("%lld -> %lld bytes\n", (long long)before.st_size, (long long)after);
        return int(kOk);
    });
}

// ---- check ----

int runCheck(const std::vector<std::string>& raw) {
    Args a;
    std::string err;
    // check has no value options, so --password is rejected here; openFile below opens the library
    // without one.
    if (!parse(raw, {}, {"quiet"}, a, err)) return usage("check", err);
    if (a.positional.size() != 1) return usage("check", "give one library path");
    const std::string& path = a.positional[0];
    return guarded([&] {
        auto lib = openFile(path, false);
        const std::vector<ovk::Finding> findings = ovk::ValidateLibrary(*lib);
        for (const ovk::Finding& f : findings) {
            std::string where = "library";
            // A finding with a title index that resolves is named as title 3 "Name"; any other
            // finding is placed on the library.
            if (const ovk::TitleNode* n = f.title >= 0 ? lib->Tree.nodeAt(f.title) : nullptr)
                where = "title " + std::to_string(f.title) + " \"" + terminalText(n->text) + "\"";
            if (!f.attachment.empty()) where += ", attachment \"" + terminalText(f.attachment) + "\"";
            std::fprintf(stderr, "ovktool: %s: %s\n", where.c_str(), f.detail.c_str());
        }
        // Any finding, whatever its kind, makes the exit status a failure, with the number of
        // problems in the message.
        if (!findings.empty())
            return fail(terminalText(ovk::msg(ovk::MsgNotALibrary)) + ": " +
                        std::to_string(findings.size()) + " problems in " + path);
        // --quiet suppresses only this summary line; the findings are still printed to standard
        // error.
        if (!a.flags.count("quiet"))
            std::printf("%s: %d titles, %lld bytes, sound\n", path.c_str(), lib->Tree.size(),
                        (long long)lib->LibrarySize());
        return int(kOk);
    });
}

// Runs at static initialization; the help text is what the tool shows for this verb.
const VerbRegistrar kCreate({"create", "create an empty library",
    "usage: ovktool create LIBRARY [--password P] [--author A]\n"
    "Creates (or replaces) LIBRARY as an empty library of 140 bytes.\n"
    "  --password P  library open password, at most 11 bytes in code page 936\n"
    "  --author A    library author, at most 15 bytes\n", runCreate});

const VerbRegistrar kTree({"tree", "list the titles of a library",
    "usage: ovktool tree LIBRARY [--password P]\n"
    "Prints one line per title in tree order: absolute index, icon, record offset (-1 for\n"
    "a title never stored), then the title indented by two spaces per level; then the\n"
    "bookmarks as \"bookmark SLOT: INDEX\". LIBRARY may be an e-book.\n"
    "  --password P  the library password, when it has one\n", runTree});

const VerbRegistrar kShow({"show", "show a title's properties and article",
    "usage: ovktool show LIBRARY INDEX [--password P] [--title-password P] [--article-only]\n"
    "Prints the properties, attachments and article (as UTF-8) of the title with the\n"
    "absolute index INDEX (see `ovktool tree`).\n"
    "  --password P        the library password\n"
    "  --title-password P  the title's password, when it has one\n"
    "  --article-only      print only the article, as the library's bytes\n", runShow});

const VerbRegistrar kAdd({"add", "add a title with an article and attachments",
    "usage: ovktool add LIBRARY --title TITLE [options]\n"
    "Stores a new title as the last child of --parent (or at the top level), then saves.\n"
    "Prints the new title's absolute index.\n"
    "  --parent INDEX          absolute index of the parent title\n"
    "  --file PATH             the article; UTF-8 text converted to code page 936\n"
    "  --raw                   store the file's bytes unconverted\n"
    "  --rtf                   the article is RTF (default: plain text, lines in CR LF)\n"
    "  --author A, --keywords K, --title-password P   the title's properties\n"
    "  --attach PATH           add a file as an attachment (repeatable)\n"
    "  --icon N                1 folder, 2 text (default), 3 HTML\n"
    "  --level N               article compression 0 none, 1 fastest, 2 default, 3 best\n"
    "  --attach-level N        attachment compression, as --level\n"
    "  --password P            the library password\n", runAdd});

const VerbRegistrar kExtract({"extract", "extract a title's attachments into a folder",
    "usage: ovktool extract LIBRARY INDEX [--out DIR] [--password P] [--title-password P]\n"
    "Writes every attachment of the title into DIR (default: the current folder) and prints\n"
    "the paths. Names never leave DIR; a file there of the same name is replaced whole, a\n"
    "symbolic link is replaced itself and what it points to is left alone.\n", runExtract});

const VerbRegistrar kCompact({"compact", "rewrite a library with only what its tree reaches",
    "usage: ovktool compact LIBRARY [--level N] [--password P]\n"
    "Writes a compacted copy beside LIBRARY and puts it in its place with one rename; on any\n"
    "failure the old library stays as it was. Articles are recompressed at --level (0-3,\n"
    "default 2); attachments are copied as they are. A title that cannot be read keeps the\n"
    "old library in place: the message names each one (export --to-library copies the rest).\n",
    runCompact});

const VerbRegistrar kCheck({"check", "validate everything a library's tree reaches",
    "usage: ovktool check LIBRARY [--quiet]\n"
    "Reads the header, the tree block, and every title's record, article, attachment table\n"
    "and attachment contents, and reports everything the file format rules out, also where\n"
    "a reader could read past it: record kinds outside 0-4, HasText other than 0 or 1,\n"
    "blocks that overlap each other or the header, names without their zero, negative\n"
    "offsets other than -1, unknown icons, sizes that disagree. Problems go to standard\n"
    "error, each with the title (absolute index and text) it concerns; the exit status is\n"
    "1 when there is any, 0 when the library is sound. The library password is not needed.\n"
    "LIBRARY may be an e-book: the library inside it is checked.\n",
    runCheck});

}  // namespace
}  // namespace ovktool

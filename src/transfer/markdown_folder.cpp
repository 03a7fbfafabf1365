/*
 * Writes a library branch, or every top-level title except recycle bins, as a folder tree of
 * Markdown notes with YAML front matter, and reads such a folder back as titles. MarkdownWriter
 * walks titles depth first: each note gets a name free in its folder and is written whole through
 * writeNewFile, so nothing present is replaced. Its children go in a folder of the same name, its
 * pictures and attachments under assets/<name>. MarkdownImport, working through the Importer's
 * private members, pairs notes with folders of their stem and orders them by front matter. It
 * makes titles last to first, so they end up in that order, and attaches the local files notes
 * link to once those resolve inside the root.
 */
#include "transfer/markdown_folder.h"

#include "base/codec.h"
#include "base/file_replace.h"
#include "base/utf8.h"
#include "frame/catalogue.h"
#include "rtf/rtf_reader.h"
#include "rtf/rtf_text.h"
#include "rtf/rtf_writer.h"
#include "transfer/byte_text.h"
#include "transfer/import.h"
#include "transfer/markdown_text.h"
#include "transfer/record_keeper.h"
#include "transfer/text_files.h"
#include "transfer/title_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace ovk {

namespace fs = std::filesystem;

namespace {

// The assets folder's name, reserved in each folder's used names so no note takes it.
constexpr std::string_view kAssets = "assets";
constexpr int kMaxDepth = 255;  // deeper folders are not made: no file manager reaches them

std::string joinPath(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + '/' + name;
}

size_t nameLimit(int dirfd) {
    // The longest name the folder's file system allows; 255 when fpathconf cannot tell.
    const long n = ::fpathconf(dirfd, _PC_NAME_MAX);
    return n > 0 ? size_t(n) : 255;
}

// A title as a file name: SafeFileName's, without control characters either.
std::string noteName(std::string_view title, std::string_view suffix, size_t limit) {
    std::string name = exportFileName(title, suffix, limit);
    // Bytes below 0x20 and DEL become '_', so a title holding a tab or line break still gives a
    // one-line name.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
    return name;
}

bool exists(int dirfd, const std::string& name) {
    struct stat st {};
    // Checks the name itself, not a link's target, and treats any error but ENOENT, no permission
    // say, as taken, so only a name known to be free is used.
    return ::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// Writes a new file `name` in `dirfd` whole: made under a temporary name of its own and
// linked into place, which fails rather than replace anything already there. False with
// errno set.
bool writeNewFile(int dirfd, const std::string& name, std::string_view bytes) {
    // The counter is shared by every call in the process and joined with the process id, and
    // O_EXCL refuses an existing file of that name, so two writes never share a temporary file.
    static unsigned counter = 0;
    const std::string temporary =
        ".ovk-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".part";
    const int fd = ::openat(dirfd, temporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = writeFully(fd, bytes);
    // Saved at once, since close and unlinkat below may overwrite errno.
    int error = errno;
    // A failed close counts only after a good write, so the first error is the one reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // linkat fails with EEXIST when `name` already exists, which callers use to try the next name.
    if (ok && ::linkat(dirfd, temporary.c_str(), dirfd, name.c_str(), 0) != 0) {
        ok = false;
        error = errno;
    }
    ::unlinkat(dirfd, temporary.c_str(), 0);
    errno = error;
    return ok;
}

// The kind of picture `bytes` hold by their first bytes, as a file suffix; empty when
// they are no picture a browser shows.
std::string_view pictureSuffix(std::string_view bytes) {
    if (bytes.starts_with("\x89PNG\r\n\x1A\n")) return ".png";
    if (bytes.starts_with("\xFF\xD8\xFF")) return ".jpg";
    if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return ".gif";
    if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP")
        return ".webp";
    // A BMP must be longer than 26 bytes to count; SVG, being text, is found by "<svg" anywhere in
    // the first 1024 bytes.
    if (bytes.starts_with("BM") && bytes.size() > 26) return ".bmp";
    const std::string_view head = bytes.substr(0, 1024);
    if (head.find("<svg") != std::string_view::npos) return ".svg";
    return {};
}

// YAML's double-quoted form of `text` (UTF-8).
std::string yamlQuoted(std::string_view text) {
    // Escapes '"' and '\' with a backslash and control bytes and DEL as \xHH, a tab as \x09; bytes
    // from 0x80 up pass unchanged, so UTF-8 stays as it is.
    std::string out = "\"";
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (b < 0x20 || b == 0x7F) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out.append("\\x").push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 15]);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
    return out;
}

// -1 for anything but a hex digit in either case.
int hexValue(char c) {
    c = asciiLower(c);
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// A YAML scalar as one line holds it: quoted in either way, or plain (a comment after
// " #" left out).
std::string scalar(std::string_view v) {
    v = trimControls(v);
    std::string out;
    // Double-quoted: read up to the closing quote, or to the end when there is none; anything
    // after the quote is ignored.
    if (v.starts_with('"')) {
        for (size_t i = 1; i < v.size() && v[i] != '"'; ++i) {
            // A backslash as the last character is kept as an ordinary one.
            if (v[i] != '\\' || i + 1 >= v.size()) {
                out.push_back(v[i]);
                continue;
            }
            const char e = v[++i];
            const size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : e == 'U' ? 8 : 0;
            if (digits) {
                char32_t c = 0;
                size_t k = 0;
                for (; k < digits && i + 1 < v.size() && hexValue(v[i + 1]) >= 0; ++k)
                    c = c * 16 + char32_t(hexValue(v[++i]));
                // Values beyond the Unicode range become U+FFFD.
                appendUtf8(out, c > 0x10FFFF ? 0xFFFD : c);
                continue;
            }
            switch (e) {
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            // \0 is read as a space, so no NUL byte enters the text; any other escaped character,
            // such as \" or \\, stands for itself.
            case '0': out.push_back(' '); break;
            default: out.push_back(e); break;
            }
        }
        return out;
    }
    // Single-quoted: '' is one quote and the next lone quote ends the value.
    if (v.starts_with('\'')) {
        for (size_t i = 1; i < v.size(); ++i) {
            if (v[i] == '\'') {
                if (i + 1 < v.size() && v[i + 1] == '\'') {
                    out.push_back('\'');
                    ++i;
                    continue;
                }
                break;
            }
            out.push_back(v[i]);
        }
        return out;
    }
    // Plain: cut at " #" and trimmed, so "5 # first" gives "5".
    const size_t comment = v.find(" #");
    return std::string(trimControls(v.substr(0, comment)));
}

// ---- Writing ----

class MarkdownWriter {
public:
    // The library, report and pump are held by reference and must outlive the writer.
    MarkdownWriter(TOvkObject& lib, ExportReport& report, const MessagePump& pump)
        : lib_(lib), report_(report), pump_(pump) {}

    // `titles` into the folder open as `dirfd`.
    void folder(int dirfd, const std::string& dirPath, const std::vector<const TitleNode*>& titles,
                int depth) {
        // Each folder gets its own used-name set, seeded with "assets", and opens its assets
        // folder only when a first picture or attachment needs it; order counts from 1 in each
        // folder.
        Folder f{dirfd, dirPath, nameLimit(dirfd), {std::string(kAssets)}, -1};
        long order = 0;
        for (const TitleNode* t : titles) {
            if (pump_) pump_();
            note(f, *t, ++order, depth);
        }
        // The caller keeps and closes dirfd; only the assets descriptor is owned here.
        if (f.assetsFd >= 0) ::close(f.assetsFd);
    }

private:
    struct Folder {
        int fd;
        std::string path;
        size_t limit;
        std::set<std::string> used;  // names taken by this export
        int assetsFd;
    };

    void note(Folder& f, const TitleNode& title, long order, int depth) {
        // A name free for the note, its folder and its assets.
        std::string base;
        // Tries "Title", "Title (2)", "Title (3)" and so on until the base is free as note, as
        // folder and within this export; three bytes of the limit are kept for ".md".
        for (int n = 1;; ++n) {
            const std::string tail = n == 1 ? std::string() : " (" + std::to_string(n) + ")";
            base = noteName(title.text, tail, f.limit - 3);
            if (!f.used.count(base) && !exists(f.fd, base + ".md") && !exists(f.fd, base)) break;
            // After 100000 taken names the title and its children are left out with EEXIST.
            if (n > 100000) return fail(joinPath(f.path, base), std::strerror(EEXIST));
        }
        f.used.insert(base);

        NoteHeader header;
        header.title = gbkToUtf8(title.text);
        header.order = order;
        header.icon = title.icon;
        std::string body;
        // A store error while reading leaves the body empty, but the note is still written with
        // its front matter.
        try {
            body = article(f, title, base, header);
        } catch (const StoreError& e) {
            fail(joinPath(f.path, base + ".md"), gbkToUtf8(e.what()) + " (" + e.detail() + ")");
        }
        const std::string path = joinPath(f.path, base + ".md");
        // Front matter and body go in one write; an existing file of the name is never replaced.
        if (!writeNewFile(f.fd, base + ".md", writeFrontMatter(header) + body))
            fail(path, std::strerror(errno));
        else
            ++report_.files;

        // Children live in a folder named exactly like the note's base, which is how the import
        // pairs them again.
        if (!title.hasChildren()) return;
        const std::string folderPath = joinPath(f.path, base);
        // Past kMaxDepth the children are left out with ELOOP; the note itself is already written.
        if (depth >= kMaxDepth) return fail(folderPath, std::strerror(ELOOP));
        if (::mkdirat(f.fd, base.c_str(), 0777) != 0) return fail(folderPath, std::strerror(errno));
        // O_NOFOLLOW refuses a link standing where the new folder was made.
        const int fd = ::openat(f.fd, base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return fail(folderPath, std::strerror(errno));
        ++report_.folders;
        std::vector<const TitleNode*> children;
        for (const NodeLink& c : lib_.Tree.childrenOf(&title)) children.push_back(c.get());
        folder(fd, folderPath, children, depth + 1);
        ::close(fd);
    }

    // The note's Markdown, its pictures and attachments written into the assets.
    std::string article(Folder& f, const TitleNode& title, const std::string& base,
                        NoteHeader& header) {
        // Loads the title's record into lib_.Current, which every field read below uses.
        lib_.ReadRecord(title.recordOffset(), true);
        // A title with a password gives only its front matter, marked locked, and is counted in
        // the report.
        if (!fieldText(lib_.Current.Password).empty()) {
            ++report_.protectedTitles;
            header.locked = true;
            return {};
        }
        std::string text;
        if (lib_.Current.HasText) lib_.ReadArticleText(text);
        // Text of an RTF kind goes through the RTF reader only when it really is RTF, else its
        // plain text is taken; plainText is set only for titles not of an RTF kind, so the import
        // gives RTF titles RTF again.
        const bool rtf = lib_.Current.RecordKind == KindRtf || lib_.Current.RecordKind == KindRtfOld;
        const int32_t attachments = lib_.Current.AttachmentTableOffset;
        std::string body;
        int pictures = 0;
        if (rtf && rtf::isRtf(text)) {
            // Pictures are numbered per note, picture-1, picture-2 and on; a number is used up
            // even by a picture that fails.
            body = markdown::fromDocument(rtf::readRtf(text), [&](const rtf::Picture& p) {
                const std::string_view suffix = pictureSuffix(p.data);
                const std::string name = "picture-" + std::to_string(++pictures);
                // A picture of unknown format or with opaque data is reported and gets no file.
                if (suffix.empty() || p.isOpaque()) {
                    fail(joinPath(f.path, base + ".md") + ": " + name, "the picture does not decode");
                    return std::string();
                }
                return asset(f, base, name + std::string(suffix), p.data);
            });
        } else {
            header.plainText = !rtf;
            body = markdown::fromPlainText(rtf ? rtf::rtfToPlainText(text, "\n") : gbkToUtf8(text));
        }
        if (attachments == 0) return body;
        std::vector<AttachmentEntry> entries;
        lib_.ReadAttachmentEntries(attachments, entries);
        std::string list;
        // Each attachment is written into the note's assets; one that could not be written is left
        // out of the list.
        for (const AttachmentEntry& a : entries) {
            std::string content = lib_.ReadAttachmentContent(a.BlobOffset, a.EntryKey);
            const std::string name = gbkToUtf8(a.Name);
            const std::string link = asset(f, base, name, content);
            if (link.empty()) continue;
            const bool picture = !pictureSuffix(content).empty();
            // Attachments holding a picture are listed as images, so a Markdown viewer shows them;
            // the name is escaped and the link made a valid destination.
            list += std::string(picture ? "- ![" : "- [") + markdown::escapeText(name) + "](" +
                    markdown::linkDestination(link) + ")\n";
        }
        if (!list.empty()) body += "\n" + std::string(markdown::kAttachmentsMarker) + "\n\n" + list;
        return body;
    }

    // Writes `bytes` as assets/`base`/`name`; the link to it, empty when it failed.
    std::string asset(Folder& f, const std::string& base, const std::string& name,
                      std::string_view bytes) {
        // The folder's assets folder is made on first use; an existing one is reused, and a name
        // there that is no folder fails at openat.
        if (f.assetsFd < 0) {
            if (::mkdirat(f.fd, std::string(kAssets).c_str(), 0777) != 0 && errno != EEXIST) {
                fail(joinPath(f.path, std::string(kAssets)), std::strerror(errno));
                return {};
            }
            f.assetsFd = ::openat(f.fd, std::string(kAssets).c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (f.assetsFd < 0) {
                fail(joinPath(f.path, std::string(kAssets)), std::strerror(errno));
                return {};
            }
        }
        const std::string folderPath = joinPath(joinPath(f.path, std::string(kAssets)), base);
        // Each note's files go in assets/<base>; bases are unique in the folder, so notes never
        // share one, and EEXIST is expected for a note's later files.
        if (::mkdirat(f.assetsFd, base.c_str(), 0777) != 0 && errno != EEXIST) {
            fail(folderPath, std::strerror(errno));
            return {};
        }
        const int fd = ::openat(f.assetsFd, base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            fail(folderPath, std::strerror(errno));
            return {};
        }
        std::string fileName;
        bool written = false;
        const size_t dot = name.rfind('.');
        // Split at the last dot, a leading dot not counting: "chart.png" gives "chart" and ".png",
        // ".hidden" stays a stem. The stem goes back to library text because noteName takes a
        // title in library text.
        const std::string stem = utf8ToGbk(dot == std::string::npos || dot == 0 ? name : name.substr(0, dot));
        const std::string suffix = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
        // Up to 999 names are tried, "chart.png", "chart (2).png" and on; only EEXIST leads to
        // another try.
        for (int n = 1; n < 1000 && !written; ++n) {
            fileName = noteName(stem, (n == 1 ? "" : " (" + std::to_string(n) + ")") + suffix,
                                nameLimit(fd));
            written = writeNewFile(fd, fileName, bytes);
            if (!written && errno != EEXIST) break;
        }
        // errno saved before close can change it.
        const int error = errno;
        ::close(fd);
        if (!written) {
            fail(joinPath(folderPath, fileName), std::strerror(error));
            return {};
        }
        ++report_.files;
        return std::string(kAssets) + "/" + base + "/" + fileName;
    }

    void fail(const std::string& path, const std::string& reason) {
        report_.failures.push_back({path, reason});
    }

    TOvkObject& lib_;
    ExportReport& report_;
    const MessagePump& pump_;
};

}  // namespace

// Title always; order only when 0 or more, icon only when above 0, the flags only when set. Title
// "A" with order 2 gives "---", title: "A", order: 2, "---", then a blank line.
std::string writeFrontMatter(const NoteHeader& h) {
    std::string out = "---\ntitle: " + yamlQuoted(h.title) + "\n";
    if (h.order >= 0) out += "order: " + std::to_string(h.order) + "\n";
    if (h.icon > 0) out += "icon: " + std::to_string(h.icon) + "\n";
    if (h.plainText) out += "kind: text\n";
    if (h.locked) out += "locked: true\n";
    return out + "---\n\n";
}

// `text` is moved past the front matter only when one is found and closed; otherwise it stays
// unchanged and the defaults come back, order -1 and icon 0.
NoteHeader readFrontMatter(std::string_view& text) {
    NoteHeader h;
    std::string_view t = text;
    // A UTF-8 byte order mark before the opening line is skipped.
    if (t.starts_with("\xEF\xBB\xBF")) t.remove_prefix(3);
    if (!t.starts_with("---")) return h;
    size_t pos = t.find('\n');
    // The opening line must be "---" followed by nothing but control characters.
    if (pos == std::string_view::npos || trimControls(t.substr(3, pos - 3)).size() > 0) return h;
    ++pos;
    std::map<std::string, std::string> values;
    for (;;) {
        if (pos >= t.size()) return h;  // never closed: no front matter
        const size_t end = std::min(t.find('\n', pos), t.size());
        const std::string_view line = t.substr(pos, end - pos);
        pos = end + 1;
        const std::string_view bare = trimControls(line);
        // Either "---" or "..." closes it.
        if (bare == "---" || bare == "...") break;
        const size_t colon = line.find(':');
        // Lines without a colon and indented lines, such as items of a nested YAML value, are
        // ignored; keys match in any case and a later key overwrites an earlier one.
        if (colon == std::string_view::npos || line.starts_with(' ') || line.starts_with('\t'))
            continue;
        values[asciiLower(trimControls(line.substr(0, colon)))] = scalar(line.substr(colon + 1));
    }
    // The body starts after the closing line; a closing line ending the file leaves an empty body.
    text = t.substr(std::min(pos, t.size()));
    h.title = values["title"];
    // Only 1 to 9 decimal digits count, so the number always fits; "-3", "+3" or "1e3" fall back,
    // order -1 meaning unordered and icon 0 none chosen.
    const auto number = [](const std::string& v, long fallback) {
        if (v.empty() || v.size() > 9 || !std::all_of(v.begin(), v.end(), [](char c) {
                return c >= '0' && c <= '9';
            }))
            return fallback;
        return std::stol(v);
    };
    h.order = number(values["order"], -1);
    h.icon = int(number(values["icon"], 0));
    // Both values are matched exactly, in lower case.
    h.plainText = values["kind"] == "text";
    h.locked = values["locked"] == "true";
    return h;
}

namespace {

// Only .md and .markdown in any case; a name whose only dot is its first character, like ".md", is
// no note.
bool isNoteFile(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string ext = asciiLower(name.substr(dot));
    return ext == ".md" || ext == ".markdown";
}

std::string stemOf(std::string_view name) {
    const size_t dot = name.rfind('.');
    return std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

// The entries of a folder: plain files and real folders, never what a link points to.
void listEntries(const std::string& folder, std::vector<std::string>& files,
                 std::vector<std::string>& folders) {
    // Links are skipped entirely, to files as well; an error ends the listing quietly with what
    // was gathered so far.
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (it->is_symlink(e2)) continue;
        std::string name = it->path().filename().string();
        if (it->is_directory(e2))
            folders.push_back(std::move(name));
        else if (it->is_regular_file(e2))
            files.push_back(std::move(name));
    }
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
}

// True when a note file lies in the folder or any subfolder down to kMaxDepth, so a folder of
// pictures alone makes no title.
bool holdsNotes(const std::string& folder, int depth) {
    if (depth > kMaxDepth) return false;
    std::vector<std::string> files, folders;
    listEntries(folder, files, folders);
    if (std::any_of(files.begin(), files.end(), [](const std::string& f) { return isNoteFile(f); }))
        return true;
    return std::any_of(folders.begin(), folders.end(), [&](const std::string& f) {
        return holdsNotes(joinPath(folder, f), depth + 1);
    });
}

// Each valid %XX becomes one byte, so "my%20file.png" gives "my file.png"; a '%' without two hex
// digits after it stays as it is.
std::string percentDecoded(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out.push_back(char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

}  // namespace

// A folder of notes made into titles through the importer.
class MarkdownImport {
public:
    // The root is the folder chosen; every path kept below is relative to it.
    MarkdownImport(Importer& im, const std::string& root) : im_(im), root_(root) {}

    void notes(const std::string& relative, TitleNode* anchor, int asChild, int depth) {
        // A note file, a folder of children, or both; `file` empty means a folder holding notes
        // without a note of its name, or a note that could not be read.
        struct Note {
            std::string file, folder, stem;
            NoteHeader header;
        };
        const std::string folder = relative.empty() ? root_ : joinPath(root_, relative);
        std::vector<std::string> files, folders;
        listEntries(folder, files, folders);
        std::vector<Note> list;
        for (const std::string& f : files) {
            if (!isNoteFile(f)) continue;
            Note n{f, {}, stemOf(f), {}};
            list.push_back(std::move(n));
        }
        // A folder whose name equals a note's stem, case counting, holds that note's children; any
        // other folder becomes a title of its own only if notes lie somewhere inside it.
        for (const std::string& d : folders) {
            auto paired = std::find_if(list.begin(), list.end(), [&](const Note& n) {
                return n.stem == d && n.folder.empty();
            });
            if (paired != list.end())
                paired->folder = d;
            else if (depth < kMaxDepth && holdsNotes(joinPath(folder, d), depth + 1))
                list.push_back({{}, d, d, {}});
        }
        std::vector<std::string> bodies(list.size());
        for (size_t k = 0; k < list.size(); ++k) {
            if (list[k].file.empty()) continue;
            std::string reason;
            const std::string path = joinPath(folder, list[k].file);
            // An unreadable note is reported and keeps its place as a title with an empty article.
            if (!readWholeFile(path, bodies[k], reason)) {
                im_.fail(path, reason);
                list[k].file.clear();
                continue;
            }
            // The front matter is read off, and only the rest is kept as the body.
            std::string_view body = bodies[k];
            list[k].header = readFrontMatter(body);
            bodies[k] = std::string(body);
        }
        std::vector<size_t> order(list.size());
        for (size_t k = 0; k < order.size(); ++k) order[k] = k;
        // Notes with an order come first by order, then the others by stem: a (order 1), b (none),
        // c (order 3) sort as a, c, b. Stable, so "x.md" and "x.markdown" keep their listing
        // order.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            const long oa = list[a].header.order, ob = list[b].header.order;
            if ((oa >= 0) != (ob >= 0)) return oa >= 0;
            if (oa != ob) return oa < ob;
            return list[a].stem < list[b].stem;
        });
        // Each title goes first among its siblings: the last one is made first.
        for (size_t k = order.size(); k-- > 0;) {
            // For a, c, b the titles are made b, c, a, each at index 0 under the same anchor,
            // leaving a, c, b.
            const Note& n = list[order[k]];
            im_.host_.pump();
            // Each title is one progress step.
            im_.stepProgress();
            // The front matter's title wins over the file or folder name; an empty result takes
            // the catalogue's new-title text.
            std::string text = CleanTitleText(utf8ToGbk(n.header.title.empty() ? n.stem : n.header.title));
            if (text.empty()) text = msg(MsgNewTitleText);
            int icon = n.header.icon;
            // A missing, non-positive or recycle-bin icon gives the text icon to a note and the
            // folder icon to a title with children.
            if (icon <= 0 || isRecycleIcon(icon)) icon = n.folder.empty() ? IconText : IconFolder;
            TitleNode* node = im_.newTitle(text, icon, anchor, asChild);
            // A read-only library ends this folder, and with it the rest of the import below it.
            if (!node) return;
            ++im_.titles_;
            // Links are resolved from the folder holding the note, relative to the root.
            const std::string noteFolder = relative;
            // The article goes into the new title while it is selected, before its children are
            // made and selected in turn.
            article(n.file.empty() ? std::string() : joinPath(folder, n.file), bodies[order[k]],
                    n.header, noteFolder);
            // Children go in as first children of the title just made.
            if (!n.folder.empty())
                notes(relative.empty() ? n.folder : joinPath(relative, n.folder), node, 1, depth + 1);
        }
    }

private:
    // The selected title's article and attachments from a note's Markdown.
    void article(const std::string& path, std::string_view body, const NoteHeader& header,
                 const std::string& noteFolder) {
        OpenLibrary& open = im_.open_;
        std::vector<std::pair<std::string, bool>> references;
        // The Markdown becomes a document while each link target in it is collected with its
        // by-name flag.
        const rtf::Document doc = markdown::toDocument(
            std::string(body), [&](const std::string& target, bool byName) {
                references.emplace_back(target, byName);
            });
        // A title without a note file always gets a plain, empty article.
        const bool plain = header.plainText || path.empty();
        open.setRecordKind(plain ? KindPlain : KindRtf);
        ArticleEditor& editor = open.editor();
        // Plain text that converts to nothing clears the article rather than loading an empty one.
        if (path.empty() || (plain && rtf::plainText(doc).empty()))
            editor.clearArticle();
        else
            editor.loadArticle(plain ? utf8ToGbk(rtf::plainText(doc)) : rtf::writeRtf(doc));
        // Within one note a file is attached once, however often it is linked.
        std::set<std::string> attached;
        for (const auto& [target, byName] : references) {
            // By-name targets are looked up anywhere under the root; others must resolve from the
            // note's folder.
            const std::string file = byName ? findByName(target) : resolve(noteFolder, target);
            if (file.empty() || !attached.insert(file).second) continue;
            std::string content, reason;
            const std::string full = joinPath(root_, file);
            if (!readWholeFile(full, content, reason)) {
                im_.fail(full, reason);
                continue;
            }
            const size_t slash = file.rfind('/');
            // The attachment name is the file's last component in library text, cut by
            // cutOnCharacter at 254.
            const std::string name(cutOnCharacter(
                utf8ToGbk(slash == std::string::npos ? file : file.substr(slash + 1)), 254));
            try {
                open.library()->AddAttachment(content, name, im_.options_.CompressLevel);
                open.library()->SetAttachmentsDirty(true);
            } catch (const StoreError& e) {
                // A store error is reported and the remaining attachments still go in.
                im_.fail(full, gbkToUtf8(e.what()) + " (" + e.detail() + ")");
            }
        }
        // Marked modified after all attachments, so the article is written with the title.
        editor.setModified(true);
    }

    // A link of a note in `noteFolder` as a path inside the root, or empty: only
    // relative links to files, not leaving the root, with no link on the way.
    std::string resolve(const std::string& noteFolder, std::string_view target) const {
        // Query and fragment are cut off and the rest percent-decoded; an absolute path or any
        // ':', a scheme such as https: say, gives no file.
        std::string t = percentDecoded(target.substr(0, target.find_first_of("?#")));
        if (t.empty() || t[0] == '/' || t.find(':') != std::string::npos) return {};
        std::vector<std::string> parts;
        const std::string joined = noteFolder.empty() ? t : noteFolder + "/" + t;
        size_t pos = 0;
        // Normalised part by part: empty and "." parts vanish, ".." goes back one and may not
        // leave the root. From note folder "a", "../pics/x.png" gives "pics/x.png", while
        // "../../x.png" gives nothing.
        while (pos <= joined.size()) {
            const size_t slash = std::min(joined.find('/', pos), joined.size());
            const std::string part = joined.substr(pos, slash - pos);
            pos = slash + 1;
            if (part.empty() || part == ".") continue;
            if (part == "..") {
                if (parts.empty()) return {};
                parts.pop_back();
            } else {
                parts.push_back(part);
            }
        }
        std::string path;
        // Each step is checked with lstat from the root: a link anywhere refuses, each part but
        // the last must be a folder and the last a plain file. A target of only "." parts leaves
        // nothing and gives empty.
        for (const std::string& p : parts) {
            path = path.empty() ? p : path + "/" + p;
            struct stat st {};
            if (::lstat(joinPath(root_, path).c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return {};
            if (&p != &parts.back() ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return {};
        }
        return path;
    }

    // A file named `name` anywhere inside the root (the first by path), or empty.
    std::string findByName(const std::string& name) {
        if (!indexed_) {
            indexed_ = true;
            index("", 0);
        }
        // Only the last component counts, so "img/a.png" is looked up as "a.png"; the index is
        // built once, on the first lookup.
        const auto it = byName_.find(name.substr(name.rfind('/') + 1));
        return it == byName_.end() ? std::string() : it->second;
    }

    // Lists a folder's files before descending into its subfolders in name order, and emplace
    // keeps the first path found for each name, so a root file wins over one of the same name
    // below.
    void index(const std::string& relative, int depth) {
        if (depth > kMaxDepth) return;
        std::vector<std::string> files, folders;
        listEntries(relative.empty() ? root_ : joinPath(root_, relative), files, folders);
        for (const std::string& f : files)
            byName_.emplace(f, relative.empty() ? f : relative + "/" + f);
        for (const std::string& d : folders) index(relative.empty() ? d : relative + "/" + d, depth + 1);
    }

    Importer& im_;
    std::string root_;
    bool indexed_ = false;
    std::map<std::string, std::string> byName_;
};

void Importer::importMarkdownFolder(const std::string& folder, TitleNode* anchor, int asChild) {
    // A read-only library imports nothing and records no failure.
    if (!open_.writable()) return;
    std::error_code ec;
    // A path that is no folder, or cannot be checked, fails with ENOTDIR's text.
    if (!fs::is_directory(folder, ec)) {
        fail(folder, std::strerror(ENOTDIR));
        return;
    }
    // A new MarkdownImport per call, so the by-name index reflects the folder as it is now.
    MarkdownImport(*this, folder).notes("", anchor, asChild, 0);
}

void exportMarkdown(TOvkObject& lib, const TitleNode* branch, const std::string& folder,
                    ExportReport& report, const MessagePump& pump) {
    // The target folder must exist; every note and folder below is made through descriptors
    // relative to it.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        report.failures.push_back({folder, std::strerror(errno)});
        return;
    }
    std::vector<const TitleNode*> titles;
    // A branch exports that title with everything below it; without one, all top-level titles but
    // recycle bins.
    if (branch) {
        titles.push_back(branch);
    } else {
        for (const NodeLink& n : lib.Tree.topLevel())
            if (!isRecycleIcon(n->icon)) titles.push_back(n.get());
    }
    // Kept for the whole walk, since the writer reads every record into lib.Current.
    CurrentRecordKeeper keep(lib);
    MarkdownWriter(lib, report, pump).folder(fd, folder, titles, 0);
    ::close(fd);
}

}  // namespace ovk

/*
 * Builds an EPUB archive from the titles a Walker visits. Each page and each picture is written at
 * once to a Spool temporary file, while the manifest, the spine and a list of Entry records grow
 * in memory. When the walk ends, nest turns the same entries into both the navigation document and
 * the NCX, and the package document is built from the manifest and spine. ZipWriter then creates
 * the zip under a temporary name beside the target, adds the fixed members first and the spooled
 * byte ranges after, writes it, syncs it and renames it into place. writeEpub turns any
 * std::exception into an error in the Result.
 */
#include "publish/epub.h"

#include "publish/book_html.h"

#include <zip.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ovk::book {
namespace {

// Tells a reading system where the package document lies; its full-path must match the name the
// OPF is added under in writeEpubOrThrow.
constexpr char kContainer[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
    "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>\n"
    "</container>\n";

// The stylesheet that every page and the navigation document link as book.css.
constexpr char kStyle[] =
    "body { margin: 0 4%; line-height: 1.5; }\n"
    "h1, h2, h3, h4, h5, h6 { line-height: 1.3; }\n"
    "p { margin: 0 0 0.3em; }\n"
    "p.picture { text-align: center; }\n"
    "img { max-width: 100%; }\n"
    "table { border-collapse: collapse; margin: 0.5em 0; }\n"
    "td { border: 1px solid #888; padding: 0.2em 0.4em; vertical-align: top; }\n";

// Simplified breaks out of the switch to the shared return, so any value other than Traditional or
// English also gets the simplified heading.
std::string contentsHeading(Language language) {
    switch (language) {
        case Language::Traditional: return "目錄";
        case Language::English: return "Contents";
        case Language::Simplified: break;
    }
    return "目录";
}

// The start of an XHTML page, up to and including the opening body tag. `lang` is written
// unescaped into both language attributes, while `title` is escaped. Only the navigation document
// asks for the epub namespace, which its epub:type attribute needs.
std::string xhtmlHead(std::string_view lang, std::string_view title, bool nav) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
                    "<html xmlns=\"http://www.w3.org/1999/xhtml\"";
    if (nav) s += " xmlns:epub=\"http://www.idpf.org/2007/ops\"";
    s += " xml:lang=\"";
    s += lang;
    s += "\" lang=\"";
    s += lang;
    s += "\">\n<head>\n<meta charset=\"UTF-8\"/>\n<title>";
    appendEscaped(s, title);
    s += "</title>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"book.css\"/>\n</head>\n<body>\n";
    return s;
}

// One title in the contents: where it stands and what it is called.
struct Entry {
    // Zero for the outermost titles; nest opens one more list for each step deeper.
    int depth;
    std::string title;  // escaped
};

// How the contents nest: the outermost list, the lists of children, and an entry's end.
struct Nesting {
    std::string_view outerOpen, outerClose, innerOpen, innerClose, itemClose;
};

// The entries as nested lists, `item` writing an entry's start; for the navigation
// document and the NCX alike. In tree order an entry is at most one deeper than the last.
void nest(std::string& out, const std::vector<Entry>& entries, const Nesting& n,
          const std::function<void(std::string&, size_t)>& item) {
    // Ends the open item and then the list at `level`; level 0 is the outermost list, so it gets
    // outerClose and deeper levels get innerClose.
    const auto closeList = [&](int level) {
        out += n.itemClose;
        out += level == 0 ? n.outerClose : n.innerClose;
    };
    // A depth of -1 means no list is open yet, so the first entry opens the outer list whatever
    // its own depth. Example, depths 0,1,1,0: open outer, item 0; open inner, item 1; close item
    // 1, item 2; close item 2 and the inner list, close item 0, item 3; the final loop closes item
    // 3 and the outer list.
    int depth = -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        const int d = entries[i].depth;
        // A deeper entry leaves the previous item open and starts a child list inside it.
        if (d > depth) {
            out += depth < 0 ? n.outerOpen : n.innerOpen;
        } else {
            // A shallower or equal entry closes the items and lists down to level d, then closes
            // the sibling item at d itself.
            for (; depth > d; --depth) closeList(depth);
            out += n.itemClose;
        }
        depth = d;
        item(out, i);
    }
    // Closes the last item and every list still open; with no entries depth stays -1 and nothing
    // is written.
    for (; depth >= 0; --depth) closeList(depth);
}

// The bytes of the zip's entries, written one after another to a temporary file that
// the zip library reads back when it writes the archive.
class Spool {
public:
    // mkstemp replaces the trailing X's in place, which is why path_.data() is passed. If fdopen
    // fails, the descriptor is closed here because no FILE owns it. On any failure error_ carries
    // errno's text and ok() is false.
    Spool() {
        const char* dir = std::getenv("TMPDIR");
        path_ = std::string(dir && *dir ? dir : "/tmp") + "/ovkbase-book-XXXXXX";
        const int fd = ::mkstemp(path_.data());
        if (fd >= 0) file_ = ::fdopen(fd, "wb");
        if (fd >= 0 && !file_) ::close(fd);
        if (!file_) error_ = path_ + ": " + std::strerror(errno);
    }
    // The file is removed when the Spool goes, so the zip must be written before then. In
    // writeEpubOrThrow the ZipWriter is declared after the Spool and so is destroyed first.
    ~Spool() {
        if (file_) std::fclose(file_);
        ::unlink(path_.c_str());
    }
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

    // Appends `bytes`; (offset, length) where they lie.
    std::pair<zip_uint64_t, zip_int64_t> add(std::string_view bytes) {
        // Once error_ is set no further bytes are written, but the offset still advances by the
        // requested size. Example: adding 10 bytes and then 4 returns (0,10) and (10,4).
        const zip_uint64_t at = offset_;
        if (ok() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
            error_ = path_ + ": " + std::strerror(errno);
        offset_ += bytes.size();
        return {at, zip_int64_t(bytes.size())};
    }
    // Flushes and closes the spooled file so that zip_source_file can read it from disk; an
    // earlier error is kept in preference to a close failure.
    bool close() {
        if (file_ && std::fclose(file_) != 0 && ok()) error_ = path_ + ": " + std::strerror(errno);
        file_ = nullptr;
        return ok();
    }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    zip_uint64_t offset_ = 0;
    std::string error_;
};

// Where one archive member's bytes lie in the spool: its name inside the zip, and its offset and
// length in the spool file.
struct SpooledEntry {
    std::string name;
    zip_uint64_t offset;
    zip_int64_t length;
};

// A fresh name beside `path` for the archive under construction.
std::string temporaryBeside(const std::string& path) {
    // The process id and an atomic counter keep names distinct across processes and across calls,
    // even concurrent ones, within this process; e.g. book.epub.tmp4242-0, then
    // book.epub.tmp4242-1.
    static std::atomic<unsigned> counter{0};
    return path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

std::string zipError(zip_t* zip) { return zip_strerror(zip); }

class ZipWriter {
public:
    // Unless close succeeded, the half-made archive is discarded and its temporary file removed,
    // so `path` is left as it was.
    ~ZipWriter() {
        if (zip_) zip_discard(zip_);
        if (!temp_.empty()) ::unlink(temp_.c_str());
    }

    bool open(const std::string& path, std::string& error) {
        int code = 0;
        // ZIP_EXCL makes zip_open fail on an existing file. Only that error retries with the next
        // name, up to 100 times; any other error stops at once.
        for (int attempt = 0; attempt < 100; ++attempt) {
            temp_ = temporaryBeside(path);
            zip_ = zip_open(temp_.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
            if (zip_ || code != ZIP_ER_EXISTS) break;
        }
        if (zip_) return true;
        // The code from the last attempt is turned into text through a zip_error_t, which must be
        // finished after use.
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        error = path + ": " + zip_error_strerror(&e);
        zip_error_fini(&e);
        temp_.clear();  // nothing was made
        return false;
    }

    // `bytes` stay alive until close().
    bool addBuffer(const std::string& name, std::string_view bytes, bool store, std::string& error) {
        // The final 0 tells libzip not to free the buffer, so the bytes remain the caller's and
        // must outlive zip_close, where libzip reads them.
        zip_source_t* src = zip_source_buffer(zip_, bytes.data(), bytes.size(), 0);
        return add(name, src, store, error);
    }
    bool addFile(const std::string& name, const std::string& file, zip_uint64_t offset,
                 zip_int64_t length, std::string& error) {
        // libzip reads a zero length in zip_source_file as the rest of the file, so an empty
        // member is given an empty buffer instead.
        if (length == 0) return addBuffer(name, {}, false, error);
        return add(name, zip_source_file(zip_, file.c_str(), offset, length), false, error);
    }

    // Writes the archive and renames it over `path`.
    bool close(const std::string& path, std::string& error) {
        // zip_close reads every source and writes the archive; on failure zip_ stays set, so the
        // destructor discards it.
        if (zip_close(zip_) != 0) {
            error = path + ": " + zipError(zip_);
            return false;
        }
        zip_ = nullptr;
        // The archive's data is forced to disk before it takes the final name. An open, fsync or
        // rename failure reports errno's text and leaves the temporary file for the destructor to
        // remove.
        const int fd = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        if (!synced || ::rename(temp_.c_str(), path.c_str()) != 0) {
            error = path + ": " + std::strerror(errno);
            return false;
        }
        // Cleared so that the destructor does not unlink the file that now stands at `path`.
        temp_.clear();
        return true;
    }

private:
    // A null source, which zip_source_buffer or zip_source_file return on failure, becomes index
    // -1 and reports the archive's error. A source that zip_file_add rejects is still the caller's
    // and is freed here; once added, libzip owns it.
    bool add(const std::string& name, zip_source_t* src, bool store, std::string& error) {
        const zip_int64_t index =
            src ? zip_file_add(zip_, name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (src) zip_source_free(src);
            error = name + ": " + zipError(zip_);
            return false;
        }
        // Only members added with `store` set, which here is the mimetype alone, are stored; every
        // other member is deflated.
        if (zip_set_file_compression(zip_, zip_uint64_t(index), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) != 0) {
            error = name + ": " + zipError(zip_);
            return false;
        }
        return true;
    }

    zip_t* zip_ = nullptr;
    std::string temp_;
};


// Holds one page at a time in `page`, reusing its storage, and hands every byte of pages and
// pictures to the spool; only the entries, manifest and spine stay in memory.
Result writeEpubOrThrow(TOvkObject& lib, const TitleNode* branch, const Options& options,
                        const std::string& path, const std::function<void(int, int)>& progress,
                        const std::function<void()>& pump) {
    Result result;
    Spool spool;
    // A spool that could not be created ends the run before any walking.
    if (!spool.ok()) {
        result.error = spool.error();
        return result;
    }
    const std::string lang(languageTag(options.language));
    std::vector<Entry> entries;
    std::vector<SpooledEntry> files;
    std::string manifest, spine;
    int pictures = 0;

    // Called for each picture the walker meets. Pictures are numbered 1, 2, … in the order met and
    // get png, gif or, for any other type, jpg as extension. Their bytes go to the spool, and the
    // returned relative name is what the page refers to. Example: a third picture of type
    // image/gif becomes images/3.gif, with manifest id i3.
    Walker walker(lib, [&](std::string_view bytes, std::string_view type) {
        const std::string ext = type == "image/png" ? "png" : type == "image/gif" ? "gif" : "jpg";
        const std::string name = "images/" + std::to_string(++pictures) + "." + ext;
        const auto [offset, length] = spool.add(bytes);
        files.push_back({"OEBPS/" + name, offset, length});
        manifest += "<item id=\"i" + std::to_string(pictures) + "\" href=\"" + name +
                    "\" media-type=\"" + std::string(type) + "\"/>\n";
        return name;
    });
    walker.progress = progress;
    walker.pump = pump;
    std::string page;
    // The heading level is depth + 1 capped at 6, so depth 0 gets h1 and depth 7 gets h6. Each
    // page goes to the spool at once and is listed in the manifest as t<number> and in the spine
    // in walk order. The spool's state is returned to the walker after every page.
    walker.walk(branch, [&](const Page& p) {
        const std::string number = std::to_string(p.number);
        const std::string heading = "h" + std::to_string(std::min(p.depth + 1, 6));
        page = xhtmlHead(lang, p.title, false);
        page += "<section>\n<" + heading + ">";
        appendEscaped(page, p.title);
        page += "</" + heading + ">\n";
        page += p.body;
        page += "</section>\n</body>\n</html>\n";
        const auto [offset, length] = spool.add(page);
        files.push_back({"OEBPS/" + number + ".xhtml", offset, length});
        manifest += "<item id=\"t" + number + "\" href=\"" + number +
                    ".xhtml\" media-type=\"application/xhtml+xml\"/>\n";
        spine += "<itemref idref=\"t" + number + "\"/>\n";
        entries.push_back({p.depth, escaped(p.title)});
        return spool.ok();
    });
    // Omissions and the page count are filled in before the error checks, so they reach the caller
    // even when no book is written.
    result.omitted = std::move(walker.omitted);
    result.pages = int(entries.size());
    if (!spool.close()) {
        result.error = spool.error();
        return result;
    }
    // With no filled pages no archive is made at all, and the caller learns this through
    // result.empty.
    if (walker.filledPages() == 0) {
        result.empty = true;
        return result;
    }

    const std::string id = bookIdentifier(lib, branch);
    // With no title option given, the first page's title names the book.
    const std::string title = escaped(options.title.empty() ? entries.front().title : options.title);
    // Links point to (i + 1).xhtml, so they name the same files as the walk only while page
    // numbers run from 1 in walk order.
    const auto link = [&](std::string& out, size_t i) {
        out += "<li><a href=\"" + std::to_string(i + 1) + ".xhtml\">" + entries[i].title + "</a>";
    };
    std::string nav = xhtmlHead(lang, contentsHeading(options.language), true);
    nav += "<nav epub:type=\"toc\" id=\"toc\">\n<h1>" + contentsHeading(options.language) + "</h1>\n";
    nest(nav, entries, {"<ol>\n", "</ol>\n", "<ol>\n", "</ol>\n", "</li>\n"}, link);
    nav += "</nav>\n</body>\n</html>\n";

    // dtb:depth counts nesting levels, which is one more than the deepest entry's depth; depths 0,
    // 1 and 2 give 3.
    int depth = 0;
    for (const Entry& e : entries) depth = std::max(depth, e.depth + 1);
    std::string ncx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\" xml:lang=\"" +
                      lang + "\">\n<head>\n<meta name=\"dtb:uid\" content=\"" + id +
                      "\"/>\n<meta name=\"dtb:depth\" content=\"" + std::to_string(depth) +
                      "\"/>\n<meta name=\"dtb:totalPageCount\" content=\"0\"/>\n"
                      "<meta name=\"dtb:maxPageNumber\" content=\"0\"/>\n</head>\n<docTitle><text>" +
                      title + "</text></docTitle>\n";
    // Children are navPoints inside their parent's navPoint; only the top is a navMap.
    nest(ncx, entries, {"<navMap>\n", "</navMap>\n", "", "", "</navPoint>\n"},
         [&](std::string& out, size_t i) {
             // The id and playOrder both use the entry's position counted from 1, so the NCX
             // follows the spine's reading order.
             const std::string n = std::to_string(i + 1);
             out += "<navPoint id=\"n" + n + "\" playOrder=\"" + n + "\"><navLabel><text>" +
                    entries[i].title + "</text></navLabel><content src=\"" + n + ".xhtml\"/>\n";
         });
    ncx += "</ncx>\n";

    std::string opf = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
                      "unique-identifier=\"uid\" xml:lang=\"" + lang + "\">\n"
                      "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
                      "<dc:identifier id=\"uid\">" + id + "</dc:identifier>\n"
                      "<dc:title>" + title + "</dc:title>\n";
    // An author that is empty or made only of spaces is left out of the metadata.
    if (options.author.find_first_not_of(' ') != std::string::npos)
        opf += "<dc:creator>" + escaped(options.author) + "</dc:creator>\n";
    // The nav, ncx and css items are fixed. Picture and page items come from the walk, and the
    // spine lists only the pages.
    opf += "<dc:language>" + lang + "</dc:language>\n<meta property=\"dcterms:modified\">" +
           modifiedTime(lib) + "</meta>\n</metadata>\n<manifest>\n"
           "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n"
           "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
           "<item id=\"css\" href=\"book.css\" media-type=\"text/css\"/>\n" +
           manifest + "</manifest>\n<spine toc=\"ncx\">\n" + spine + "</spine>\n</package>\n";

    ZipWriter zip;
    std::string& error = result.error;
    // EPUB requires the mimetype as the first member, stored uncompressed, so it is added first
    // with store set. The other buffers are strings and constants that stay alive until zip.close.
    // The chain stops at the first failure, whose message is already in result.error.
    if (!zip.open(path, error) || !zip.addBuffer("mimetype", "application/epub+zip", true, error) ||
        !zip.addBuffer("META-INF/container.xml", kContainer, false, error) ||
        !zip.addBuffer("OEBPS/content.opf", opf, false, error) ||
        !zip.addBuffer("OEBPS/nav.xhtml", nav, false, error) ||
        !zip.addBuffer("OEBPS/toc.ncx", ncx, false, error) ||
        !zip.addBuffer("OEBPS/book.css", kStyle, false, error))
        return result;
    // The spooled pages and pictures follow in the order they were produced, each as a byte range
    // of the spool file, which is closed by now.
    for (const SpooledEntry& f : files)
        if (!zip.addFile(f.name, spool.path(), f.offset, f.length, error)) return result;
    // ok becomes true only once the archive has been written, synced and renamed over `path`.
    result.ok = zip.close(path, error);
    return result;
}

}  // namespace

// Anything thrown while building becomes the Result's error text instead of leaving writeEpub.
Result writeEpub(TOvkObject& lib, const TitleNode* branch, const Options& options,
                 const std::string& path, const std::function<void(int, int)>& progress,
                 const std::function<void()>& pump) {
    try {
        return writeEpubOrThrow(lib, branch, options, path, progress, pump);
    } catch (const std::exception& e) {
        Result result;
        result.error = e.what();
        return result;
    }
}

}  // namespace ovk::book

#include "publish/chm_project.h"

#include "base/codec.h"
#include "base/file_replace.h"
#include "base/utf8.h"
#include "frame/ini_file.h"
#include "publish/book_html.h"
#include "publish/chm_templates.h"
#include "rtf/rtf_reader.h"
#include "rtf/rtf_text.h"
#include "transfer/chinese_tables.h"
#include "transfer/chinese_text.h"
#include "transfer/html_to_text.h"
#include "transfer/record_keeper.h"
#include "transfer/title_text.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace ovk::chm {
namespace {

constexpr std::string_view kCrLf = "\r\n";

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

std::string extensionOf(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : lower(name.substr(dot));
}

void appendReference(std::string& out, char32_t c) {
    out += "&#";
    out += std::to_string(uint32_t(c));
    out += ';';
}

// A two-byte character of library text in Big5 when the tables know a traditional
// form for it; false otherwise.
bool appendTraditional(std::string& out, std::string_view gb) {
    const int index = gb.size() == 2 ? gbIndex(static_cast<unsigned char>(gb[0]),
                                               static_cast<unsigned char>(gb[1]))
                                     : -1;
    if (index < 0) return false;
    const unsigned char* big5 = GbToBig5Table[index];
    if (big5[0] == ' ') return false;
    out += char(big5[0]);
    out += char(big5[1]);
    return true;
}

// One character (UTF-8) outside ASCII as a page of `language` holds it when its charset
// has it: Latin-1 on English pages, Big5 on Traditional ones, GB2312 (two bytes of 0xA1
// to 0xFE in code page 936) on the others. Else a numeric character reference: what the
// charset lacks (镕, €, 𠀀 or 😀 on a gb2312 page) would show as another character or none.
void appendOutsideAscii(std::string& out, std::string_view utf8Char, char32_t c,
                        PageLanguage language) {
    const size_t at = out.size();
    switch (language) {
        case PageLanguage::English:
            if (c <= 0xFF) {
                out += char(c);
                return;
            }
            break;
        case PageLanguage::Traditional:
            if (appendExactly(utf8Char, 950, out)) return;
            break;
        default: {
            const auto byte = [&out, at](size_t k) { return static_cast<unsigned char>(out[at + k]); };
            if (appendExactly(utf8Char, 936, out) && out.size() == at + 2 && byte(0) >= 0xA1 &&
                byte(0) <= 0xF7 && byte(1) >= 0xA1 && byte(1) <= 0xFE)
                return;
        }
    }
    out.resize(at);
    appendReference(out, c);
}

// `utf8` as a page of `language` holds it, character by character.
void appendInPage(std::string& out, std::string_view utf8, PageLanguage language) {
    for (size_t at = 0; at < utf8.size();) {
        const size_t from = at;
        const char32_t c = nextCodePoint(utf8, at);
        if (c < 0x80)
            out += char(c);
        else
            appendOutsideAscii(out, utf8.substr(from, at - from), c, language);
    }
}

}  // namespace

PageLanguage languageForLanguageFile(std::string_view fileName) {
    const std::string name = lower(fileName);
    if (name == "ovkeng.ini") return PageLanguage::English;
    if (name == "ovkchs.ini") return PageLanguage::Simplified;
    if (name == "ovkcht.ini") return PageLanguage::Traditional;
    return PageLanguage::None;
}

std::string_view pageCharset(PageLanguage language) {
    switch (language) {
        case PageLanguage::English: return "ISO-8859-1";
        case PageLanguage::Traditional: return "big5";
        default: return "gb2312";
    }
}

std::string projectLanguage(PageLanguage language) {
    switch (language) {
        case PageLanguage::English: return "0x809 " + utf8ToGbk("英语(英国)");
        case PageLanguage::Simplified: return "0x804 " + utf8ToGbk("中文(中国)");
        case PageLanguage::Traditional: return "0x404 " + utf8ToGbk("中文(台湾)");
        default: return {};
    }
}

int fontSizePoints(int position) {
    static constexpr int kPoints[] = {9, 10, 12, 15, 18};
    return kPoints[std::clamp(position, 1, 5) - 1];
}

std::string htmlColour(uint32_t colour) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%.6X",
                  unsigned(((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF)));
    return buf;
}

std::string windowDefinition(const Options& o) {
    const std::string start = o.startPage.empty() ? std::string("start.htm") : o.startPage;
    return ",\"ovk.hhc\",\"OVK.hhk\",\"" + start + "\",\"" + start + "\",,,,,0x2" +
           (o.bookmarks ? "3" : "2") + (o.fullText ? "5" : "1") + "20,,0x3046,,0x1000000,,,0,,,";
}

std::string pageText(std::string_view text, PageLanguage language) {
    // Character by character through the tables: ASCII as it is, simplified characters
    // straight to their traditional forms, the rest through Unicode.
    std::string out, utf8;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const std::string_view ch = text.substr(i, characterLength(text, i));
        i += ch.size();
        if (static_cast<unsigned char>(ch[0]) < 0x80) {
            out += ch[0];
            continue;
        }
        if (language == PageLanguage::Traditional && appendTraditional(out, ch)) continue;
        utf8.clear();
        appendToUtf8(ch, kLibraryCodePage, utf8);
        appendInPage(out, utf8, language);
    }
    return out;
}

std::string linkText(std::string_view utf8, PageLanguage language) {
    std::string out;
    appendInPage(out, utf8, language);
    return out;
}

std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    // Byte by byte: no byte of a multi-byte character of the library's code page (nor of
    // Big5 or Latin-1) is one of these.
    for (char c : text) {
        if (const std::string_view entity = book::markupEntity(c); !entity.empty())
            out += entity;
        else
            out += c;
    }
    return out;
}

ProjectWriter::ProjectWriter(TOvkObject& library, Options options, std::string folder)
    : lib_(library), options_(std::move(options)), folder_(std::move(folder)) {
    wrap = [](std::string_view text, const LineSink& emit) {
        for (std::string_view line : splitLines(text)) {
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.remove_suffix(1);
            emit(line);
        }
    };
}

std::string ProjectWriter::projectFile() const { return folder_ + "/ovk.hhp"; }

void ProjectWriter::fail(const std::string& what) {
    if (error_.empty()) error_ = what;
}

bool ProjectWriter::writeFile(const std::string& name, std::string_view bytes) {
    const std::string path = folder_ + "/" + name;
    // A new file in the project's own folder, never through a link.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    bool ok = fd >= 0 && writeFully(fd, bytes);
    int err = ok ? 0 : errno;
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) fail(path + ": " + std::strerror(err ? err : EIO));
    return ok;
}

std::string ProjectWriter::entry(std::string_view name, std::string_view local) const {
    std::string e = "<LI> <OBJECT type=\"text/sitemap\">\r\n<param name=\"Name\" value=\"";
    e += pageText(escapeHtml(name), options_.language);
    e += " \">\r\n<param name=\"Local\" value=\"";
    e += local;
    e += "\">\r\n</OBJECT>\r\n";
    return e;
}

bool ProjectWriter::begin(int progressMaximum) {
    // The page template, filled with what is the same on every page, split around the
    // title and the content so that neither can be taken for a placeholder.
    std::string page(kPageTemplate);
    std::string colour = htmlColour(options_.textColour);
    if (options_.language == PageLanguage::Simplified)
        colour += "; font-family: \"" + utf8ToGbk("宋体") + "\"";
    page = ReplaceAllText(page, "%fontsize", std::to_string(fontSizePoints(options_.fontSizePosition)));
    page = ReplaceAllText(page, "%color", colour);
    page = ReplaceAllText(page, "%bgcolor", htmlColour(options_.backColour));
    page = ReplaceAllText(page, "%charset", pageCharset(options_.language));
    const size_t title = page.find("%title");
    const size_t content = page.find("%content");
    page_[0] = page.substr(0, title);
    page_[1] = page.substr(title + 6, content - title - 6);
    page_[2] = page.substr(content + 8);

    if (!writeFile("empty.htm", kEmptyPage) || !writeFile("start.htm", kStartPage) ||
        !writeFile("banner.gif", std::string_view(reinterpret_cast<const char*>(kBannerGif),
                                                  kBannerGifSize)))
        return false;

    IniFile project = IniFile::fromBytes(kProjectTemplate);
    project.writeString("OPTIONS", "Language", projectLanguage(options_.language));
    // One line of text, as the pages hold titles.
    project.writeString("OPTIONS", "Title",
                        pageText(escapeHtml(CleanTitleText(options_.title)), options_.language));
    project.writeString("OPTIONS", "Compiled file", options_.chmFile);
    if (options_.fullText) project.writeString("OPTIONS", "Full-text search", "Yes");
    project.writeString("WINDOWS", "1", windowDefinition(options_));
    project_ = project.toBytes();

    // The project names its index "OVK.hhk"; on a file system that tells case apart
    // that name must find the index too.
    std::error_code ec;
    std::filesystem::create_symlink("ovk.hhk", folder_ + "/OVK.hhk", ec);

    contents_ = index_ = "<HTML><HEAD></HEAD><BODY>\r\n<UL>\r\n";
    visited_ = 0;
    maximum_ = progressMaximum;
    if (progress) progress(0, maximum_);
    return true;
}

bool ProjectWriter::finish() {
    if (!error_.empty()) return false;
    contents_ += "</UL>\r\n</BODY></HTML>";
    index_ += "</UL>\r\n</BODY></HTML>";
    // [FILES], the project's last section, names every attachment file.
    for (const std::string& file : files_) {
        project_ += file;
        project_ += kCrLf;
    }
    return writeFile("ovk.hhp", project_) && writeFile("ovk.hhc", contents_) &&
           writeFile("ovk.hhk", index_);
}

bool ProjectWriter::writeLibrary() {
    CurrentRecordKeeper keep(lib_);
    if (!begin(int(std::lround(1.1 * lib_.Tree.size())))) return false;
    for (const NodeLink& top : lib_.Tree.topLevel()) {
        if (top.get() == lib_.RecycleBinNode) continue;
        visit(*top);
        if (!error_.empty()) break;
    }
    return finish();
}

bool ProjectWriter::writeBranch(const TitleNode& node) {
    CurrentRecordKeeper keep(lib_);
    if (!begin(int(std::lround(1.5 * node.childCount())))) return false;
    visit(node);
    return finish();
}

void ProjectWriter::visit(const TitleNode& top) {
    // Pre-order without recursion: a tree of any depth publishes.
    struct Frame {
        const TitleNode* node;
        size_t next;  // the child to visit next
    };
    std::vector<Frame> stack;
    if (!visitOne(top)) return;
    if (top.hasChildren()) {
        contents_ += "<UL>\r\n";
        stack.push_back({&top, 0});
    }
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next == f.node->children().size()) {
            contents_ += "</UL>\r\n";
            stack.pop_back();
            continue;
        }
        const TitleNode& child = *f.node->children()[f.next++];
        if (!visitOne(child)) return;
        if (child.hasChildren()) {
            contents_ += "<UL>\r\n";
            stack.push_back({&child, 0});
        }
    }
}

bool ProjectWriter::visitOne(const TitleNode& node) {
    const int n = ++visited_;
    if (progress) progress(std::min(n, maximum_), maximum_);
    const std::string number = std::to_string(n);
    const std::string name = CleanTitleText(node.text.view());

    // Reading records moves the library's current record; the title the editor shows
    // keeps its own.
    lib_.ReadRecord(node.recordOffset(), true);
    const TitleRecord record = lib_.Current;
    const bool locked = record.Password[0] != '\0';
    std::string local = "empty.htm";

    if (!locked && record.HasText) {
        std::string article;
        lib_.ReadArticleText(article);
        if (rtf::isRtf(article)) article = rtf::rtfToPlainTextGbk(article);
        local = number + ".htm";
        std::string page = page_[0];
        page += pageText(escapeHtml(name), options_.language);
        page += page_[1];
        // Line by line into the page: a large article is held about twice, no more.
        page.reserve(page.size() + article.size() + article.size() / 8 + page_[2].size());
        bool first = true;
        wrap(article, [&](std::string_view line) {
            if (!first) page += kCrLf;
            first = false;
            page += pageText(escapeHtml(line), options_.language);
        });
        article = {};
        page += page_[2];
        if (writeFile(local, page)) ++pages_;
        if (pump) pump();
    } else if (!locked && record.AttachmentTableOffset > 0) {
        std::vector<AttachmentEntry> attachments;
        lib_.ReadAttachmentEntries(record.AttachmentTableOffset, attachments);
        const std::string ext = attachments.empty() ? std::string() : extensionOf(attachments[0].Name);
        const bool page = ext == ".htm" || ext == ".html";
        if (page || ext == ".jpg" || ext == ".gif") {
            const std::string dir = folder_ + "/" + number;
            std::error_code ec;
            std::filesystem::create_directory(dir, ec);
            if (ec) fail(dir + ": " + ec.message());
            const size_t count = page ? attachments.size() : 1;
            for (size_t i = 0; i < count && error_.empty(); ++i) {
                // Names come from the library: each stays a plain name inside the folder.
                const std::string file = gbkToUtf8(SafeFileName(attachments[i].Name));
                try {
                    lib_.ExtractAttachmentAt(dir + "/" + file, attachments[i].BlobOffset,
                                             attachments[i].EntryKey);
                } catch (const std::exception& e) {
                    fail(dir + "/" + file + ": " + e.what());
                }
                // The compiler takes the file by its name on disk; the contents name it
                // in their own charset, as a viewer reads them.
                files_.push_back(number + "/" + file);
                if (i == 0) local = number + "/" + linkText(file, options_.language);
            }
        }
    }
    if (!error_.empty()) return false;

    const std::string e = entry(name, local);
    index_ += e;
    contents_ += e;
    return true;
}

}  // namespace ovk::chm

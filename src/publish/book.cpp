/*
 * Walks the library's title tree for publishing, building one Page per node and handing it to a
 * sink. walk visits a branch, or every top-level node except the recycle bin, in pre-order on an
 * explicit stack. visitOne reads the node's record and builds an HTML body and a plain text from
 * its RTF or plain article and from its page and picture attachments. Only one page_ is filled,
 * over and over, so a sink must copy what it keeps; omitted collects what could not be placed. The
 * remaining functions give book metadata: author, a UUID URN for the library and branch, and the
 * modification time in UTC.
 */
#include "publish/book.h"

#include "base/codec.h"
#include "base/digest.h"
#include "rtf/rtf_reader.h"
#include "transfer/html_to_text.h"
#include "transfer/record_keeper.h"
#include "transfer/text_files.h"
#include "transfer/title_text.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace ovk::book {
namespace {

// Only ASCII letters are lowered after the last dot: "Photo.JPG" gives "jpg", "a.tar.gz" gives
// "gz", a name without a dot gives "".
std::string lowerExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    std::string ext(dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
}

bool isPageName(std::string_view ext) { return ext == "htm" || ext == "html"; }
bool isPictureName(std::string_view ext) {
    return ext == "jpg" || ext == "jpeg" || ext == "gif" || ext == "png";
}

// Text of a page attachment, without the blank lines around it: UTF-8 when its bytes
// are, else library text.
std::string pageAttachmentText(std::string_view html) {
    std::string text = HtmlToText(html, false);
    // The validity test is made on the raw HTML bytes, not on the converted text.
    if (!isValidUtf8(html)) text = gbkToUtf8(text);
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    text.erase(text.find_last_not_of(" \t\r\n") + 1);
    // Keep the indent of the first line: cut only whole blank lines before it.
    const size_t lineStart = text.find_last_of("\r\n", first);
    text.erase(0, lineStart == std::string::npos ? 0 : lineStart + 1);
    return text;
}

}  // namespace

// Simplified, and any value outside the cases, falls through to "zh-CN".
std::string_view languageTag(Language language) {
    switch (language) {
        case Language::Traditional: return "zh-TW";
        case Language::English: return "en";
        case Language::Simplified: break;
    }
    return "zh-CN";
}

Walker::Walker(TOvkObject& lib, PictureSource pictures) : lib_(lib), pictures_(std::move(pictures)) {}

void Walker::walk(const TitleNode* branch, const std::function<bool(const Page&)>& sink) {
    CurrentRecordKeeper keep(lib_);
    visited_ = filled_ = 0;
    // A branch counts its childCount plus one for itself; the whole library counts the tree's
    // size.
    maximum_ = branch ? int(branch->childCount()) + 1 : lib_.Tree.size();
    if (progress) progress(0, maximum_);
    // Pre-order without recursion: a tree of any depth publishes.
    struct Frame {
        const TitleNode* node;
        size_t next;
    };
    std::vector<Frame> stack;
    // A node's depth is the stack height when it is entered: top-level nodes get 0 and their
    // children 1. Only nodes with children push a frame, and the lambda returns false once the
    // sink has asked to stop.
    const auto enter = [&](const TitleNode& node) {
        if (!visitOne(node, int(stack.size()), sink)) return false;
        if (node.hasChildren()) stack.push_back({&node, 0});
        return true;
    };
    // With A holding B and C, A is entered and pushed, then B and C are entered at depth 1, and
    // A's frame is popped once next reaches 2.
    const auto drain = [&] {
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.next == f.node->children().size()) stack.pop_back();
            else if (!enter(*f.node->children()[f.next++])) return false;
        }
        return true;
    };
    if (branch) {
        if (enter(*branch)) drain();
        return;
    }
    // A false result from the sink ends the whole walk, not just the current top-level node.
    for (const NodeLink& top : lib_.Tree.topLevel())
        if (top.get() != lib_.RecycleBinNode && !(enter(*top) && drain())) return;
}

bool Walker::visitOne(const TitleNode& node, int depth, const std::function<bool(const Page&)>& sink) {
    Page& p = page_;
    p.number = ++visited_;
    p.depth = depth;
    p.title = gbkToUtf8(CleanTitleText(node.text.view()));
    // A blank title becomes the page number in brackets: the fifth page gets "(5)".
    if (p.title.find_first_not_of(" \t") == std::string::npos) p.title = "(" + std::to_string(p.number) + ")";
    p.body.clear();
    p.text.clear();

    lib_.ReadRecord(node.recordOffset(), true);
    const TitleRecord record = lib_.Current;
    // A password makes the page locked: neither article nor attachments are read, so it keeps only
    // its title.
    p.locked = record.Password[0] != '\0';
    if (!p.locked) {
        if (record.HasText) {
            std::string article;
            lib_.ReadArticleText(article);
            if (rtf::isRtf(article)) {
                const rtf::Document doc = rtf::readRtf(article);
                appendDocument(p.body, doc, [&](std::string_view bytes, std::string_view type) {
                    if (type.empty()) {
                        // A picture of unknown type is recorded without an attachment name and
                        // left out of the body.
                        omitted.push_back({p.title, {}});
                        return std::string();
                    }
                    return pictures_(bytes, type);
                });
                p.text = rtf::rtfToPlainText(article, "\n");
            } else {
                p.text = gbkToUtf8(article);
                appendTextParagraphs(p.body, p.text);
            }
        }
        if (record.AttachmentTableOffset > 0) appendAttachments(record);
    }
    // filled_ counts only pages whose body holds something other than spaces and newlines.
    if (p.body.find_first_not_of(" \n") != std::string::npos) ++filled_;
    // visited_ is clamped so that the reported progress never passes maximum_.
    if (progress) progress(std::min(visited_, maximum_), maximum_);
    if (pump) pump();
    return sink(p);
}

void Walker::appendAttachments(const TitleRecord& record) {
    Page& p = page_;
    std::vector<AttachmentEntry> entries;
    lib_.ReadAttachmentEntries(record.AttachmentTableOffset, entries);
    for (const AttachmentEntry& e : entries) {
        const std::string ext = lowerExtension(e.Name);
        const bool page = isPageName(ext);
        if (!page && !isPictureName(ext)) continue;
        const std::string name = gbkToUtf8(e.Name);
        std::string content;
        // An attachment that fails to read is recorded in omitted, and the loop goes on with the
        // next one.
        try {
            content = lib_.ReadAttachmentContent(e.BlobOffset, e.EntryKey);
        } catch (const std::exception&) {
            omitted.push_back({p.title, name});
            continue;
        }
        if (page) {
            const std::string text = pageAttachmentText(content);
            appendTextParagraphs(p.body, text);
            if (!p.text.empty()) p.text += '\n';
            p.text += text;
            continue;
        }
        const std::string_view type = pictureMediaType(content);
        if (type.empty()) {
            omitted.push_back({p.title, name});
            continue;
        }
        const std::string src = pictures_(content, type);
        // A picture for which pictures_ returns no source is dropped without an entry in omitted.
        if (src.empty()) continue;
        p.body += "<p class=\"picture\"><img alt=\"";
        appendEscaped(p.body, name);
        p.body += "\" src=\"";
        p.body += src;
        p.body += "\"/></p>\n";
    }
}

std::string libraryAuthor(const TOvkObject& lib) { return gbkToUtf8(fieldText(lib.Header.Author)); }

std::string bookIdentifier(const TOvkObject& lib, const TitleNode* branch) {
    // The key is the raw bytes of CreatedAt followed, from the root down, by a zero byte and each
    // title, so the same library and branch always give the same identifier.
    std::string key(reinterpret_cast<const char*>(&lib.Header.CreatedAt), sizeof lib.Header.CreatedAt);
    std::vector<const TitleNode*> path;
    for (const TitleNode* n = branch; n; n = n->parent()) path.push_back(n);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        key += '\0';
        key += (*it)->text.view();
    }
    auto d = sha256(key);
    d[6] = std::uint8_t((d[6] & 0x0F) | 0x80);  // version 8: made by this program's own rule
    d[8] = std::uint8_t((d[8] & 0x3F) | 0x80);  // the RFC 4122 variant
    std::string out = "urn:uuid:";
    char hex[3];
    // The first 16 digest bytes are printed in the 8-4-4-4-12 hex groups of a UUID.
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        std::snprintf(hex, sizeof hex, "%02x", d[i]);
        out += hex;
    }
    return out;
}

std::string modifiedTime(const TOvkObject& lib) {
    const double ole = lib.Header.ModifiedAt;
    // Only a finite header time strictly between 1 and 2958466 is used: ModifiedAt 0 gives the
    // current time.
    const std::time_t t = ole > 1 && std::isfinite(ole) && ole < 2958466 ? std::time_t(fromOleDate(ole))
                                                                        : std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

}  // namespace ovk::book

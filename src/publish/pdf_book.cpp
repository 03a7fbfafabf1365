/*
 * Builds a book PDF from the library or from one branch. collect gathers the titles in tree order,
 * leaving out the recycle bin and any title with a password, together with its branch. printBook
 * first lays out each title on a new page: its heading, its RTF or GBK text, and its picture
 * attachments. It registers a named destination for each title and numbers the body pages after
 * space kept for the contents. Once every page number is known, printContents writes the linked
 * contents pages and printOutline writes the nested bookmarks. The Entry fields page and
 * pageNumber are filled only by that first loop.
 */
#include "publish/pdf_book.h"

#include "base/codec.h"
#include "publish/pdf_layout.h"
#include "rtf/rtf_reader.h"
#include "store/ovk_object.h"
#include "transfer/record_keeper.h"

#include <algorithm>
#include <unordered_map>

namespace ovk {

namespace {

// Contents lines per page. 120 titles need 3 contents pages, and no titles still get 1.
constexpr int kContentsLines = 50;
// Attachments larger than 64 MiB are skipped with a warning, before their content is read.
constexpr uint32_t kMaxPictureBytes = 64u << 20;
// Point sizes for the contents: font size, line spacing, and indent per tree level.
constexpr double kContentsSize = 11, kContentsLeading = 14.5, kContentsIndent = 12;

struct Entry {
    const TitleNode* node;
    int depth;
    std::string title;  // UTF-8
    int page = 0;       // its first page: object number and number in the book
    int pageNumber = 0;
};

// Gives 1-based names, so index 0 is "t1". The Dests dictionary, the contents links and
// flow.destinationOf all use these names, so they must agree.
std::string destination(size_t index) { return "t" + std::to_string(index + 1); }

// Only the text after the last dot is checked, lower-cased in ASCII. "Photo.JPG" matches; "photo"
// and "a.jpg.txt" do not.
bool isPictureName(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string ext(name.substr(dot + 1));
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == "jpg" || ext == "jpeg" || ext == "png" || ext == "gif" || ext == "bmp";
}

// The titles to print in tree order, those under a title password left out with their
// branches, each with its record.
void collect(TOvkObject& lib, const TitleNode* branch, std::vector<Entry>& entries,
             std::vector<TitleRecord>& records) {
    // An explicit stack walks the tree without recursion. Children are pushed in reverse, so they
    // pop in order and the result is preorder.
    struct Frame {
        const TitleNode* node;
        int depth;
    };
    std::vector<Frame> stack;
    // The chosen branch's root is depth 0, so its contents and outline start at the left margin.
    if (branch) {
        stack.push_back({branch, 0});
    } else {
        const auto& top = lib.Tree.topLevel();
        for (auto it = top.end(); it != top.begin();) {
            --it;
            // The recycle bin is skipped only at the top level, and its whole subtree goes with
            // it.
            if (it->get() != lib.RecycleBinNode) stack.push_back({it->get(), 0});
        }
    }
    std::vector<Entry> all;
    while (!stack.empty()) {
        const Frame f = stack.back();
        stack.pop_back();
        all.push_back({f.node, f.depth, gbkToUtf8(f.node->text.view())});
        const auto& kids = f.node->children();
        for (auto it = kids.end(); it != kids.begin();) {
            --it;
            stack.push_back({it->get(), f.depth + 1});
        }
    }
    std::vector<int32_t> offsets;
    offsets.reserve(all.size());
    for (const Entry& e : all) offsets.push_back(e.node->recordOffset());
    std::vector<TitleRecord> read;
    // Every record is read in one batch, including those of titles that are later skipped. read[i]
    // is used only when offsets[i] is not negative.
    lib.ReadRecords(offsets, read);
    int skipBelow = -1;  // depth of a locked title whose branch is being skipped
    for (size_t i = 0; i < all.size(); ++i) {
        // Skipping ends at the first title no deeper than the locked one, and that title is itself
        // checked. With depths 0 locked, 1, 2, 1, 0, only the last title is kept.
        if (skipBelow >= 0 && all[i].depth > skipBelow) continue;
        skipBelow = -1;
        if (offsets[i] >= 0 && read[i].Password[0] != '\0') {
            skipBelow = all[i].depth;
            continue;
        }
        entries.push_back(std::move(all[i]));
        // A title with no record gets an empty one, so entries and records stay index-aligned.
        records.push_back(offsets[i] >= 0 ? read[i] : TitleRecord{});
    }
}

// The contents: one line per title, indented by its depth, with its page number, each a
// link to its page.
void printContents(TPdfDoc& doc, const std::vector<Entry>& entries, int pages,
                   const PdfPageSetup& setup, const std::string& heading) {
    // The right edge of the text area; page numbers are right-aligned against it.
    const double right = setup.left + setup.textWidth;
    for (int p = 0; p < pages; ++p) {
        doc.beginPage(setup.width, setup.height, size_t(p));
        double y = setup.height - setup.top;
        if (p == 0) {
            // The heading is 16 points high, with its baseline at 0.85 of the size below the top.
            // The first page's entries start 30 points lower.
            pdfShowText(doc, setup.left, y - 16 * 0.85, 16, heading);
            y -= 30;
        }
        // Contents pages carry their own numbers from 1, centred 16 points above the bottom edge.
        const std::string footer = std::to_string(p + 1);
        pdfShowText(doc, (setup.width - pdfTextWidth(footer, 9)) / 2, 16, 9, footer);
        // Each page shows its own slice of 50 entries, so page 2 lists entries 50–99.
        const size_t first = size_t(p) * kContentsLines;
        for (size_t i = first; i < std::min(entries.size(), first + kContentsLines); ++i) {
            const Entry& e = entries[i];
            const double baseline = y - kContentsSize * 0.85;
            const std::string number = std::to_string(e.pageNumber);
            const double numberWidth = pdfTextWidth(number, kContentsSize);
            // The indent is capped at 20 levels (240 points), so deep trees still leave room for
            // the title.
            const double x = setup.left + std::min(e.depth, 20) * kContentsIndent;
            // The title is limited to stop 16 points before its page number.
            pdfShowText(doc, x, baseline, kContentsSize, e.title, right - numberWidth - 16 - x);
            pdfShowText(doc, right - numberWidth, baseline, kContentsSize, number);
            auto link = std::make_shared<TPdfDictionary>();
            link->set("Type", pdfName("Annot"));
            link->set("Subtype", pdfName("Link"));
            auto rect = std::make_shared<TPdfArray>();
            // The link covers the line from its indent to the right edge, one leading high.
            for (double v : {x, y - kContentsLeading, right, y}) rect->add(pdfReal(v));
            link->set("Rect", rect);
            link->set("Border", pdfNumbers({0, 0, 0}));
            link->set("Dest", pdfName(destination(i)));
            doc.addAnnotation(link);
            y -= kContentsLeading;
        }
    }
    doc.endPage();
}

// The outline: one item per title, nested as the tree, each closed over its children.
void printOutline(TPdfDoc& doc, const std::vector<Entry>& entries, const PdfPageSetup& setup) {
    if (entries.empty()) return;
    const int root = doc.newObject();
    std::vector<int> numbers(entries.size());
    for (int& n : numbers) n = doc.newObject();
    const size_t none = size_t(-1);
    std::vector<size_t> parent(entries.size(), none), prev(entries.size(), none),
        next(entries.size(), none), firstChild(entries.size(), none), lastChild(entries.size(), none);
    std::vector<int> children(entries.size(), 0);
    std::vector<size_t> open;  // the last item at each depth
    size_t firstTop = none, lastTop = none;
    int tops = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        // The depth is clamped to the open levels, so an item more than one level deeper than its
        // predecessor becomes that predecessor's child.
        const size_t depth = std::min(size_t(entries[i].depth), open.size());
        open.resize(depth);
        const size_t p = depth == 0 ? none : open.back();
        parent[i] = p;
        // last refers either to the top-level tail or to the parent's last child, so each new item
        // is linked after its previous sibling.
        size_t& last = p == none ? lastTop : lastChild[p];
        if (last != none) {
            prev[i] = last;
            next[last] = i;
        } else if (p == none) {
            firstTop = i;
        } else {
            firstChild[p] = i;
        }
        last = i;
        if (p == none) ++tops; else ++children[p];
        open.push_back(i);
    }
    auto ref = [&](size_t i) { return pdfRef(numbers[i]); };
    for (size_t i = 0; i < entries.size(); ++i) {
        TPdfDictionary item;
        item.set("Title", pdfText(entries[i].title));
        item.set("Parent", parent[i] == none ? pdfRef(root) : ref(parent[i]));
        if (prev[i] != none) item.set("Prev", ref(prev[i]));
        if (next[i] != none) item.set("Next", ref(next[i]));
        if (firstChild[i] != none) {
            item.set("First", ref(firstChild[i]));
            item.set("Last", ref(lastChild[i]));
            // A negative Count marks an item as closed over its direct children.
            item.set("Count", pdfNumber(-children[i]));
        }
        auto dest = std::make_shared<TPdfArray>();
        // The item jumps to the title's first page at the top of the text area. The null zoom
        // keeps the viewer's zoom.
        dest->add(pdfRef(entries[i].page));
        dest->add(pdfName("XYZ"));
        dest->add(pdfNumber(0));
        dest->add(pdfReal(setup.height - setup.top));
        dest->add(std::make_shared<TPdfNull>());
        item.set("Dest", dest);
        doc.writeObject(numbers[i], item);
    }
    TPdfDictionary outlines;
    outlines.set("Type", pdfName("Outlines"));
    outlines.set("First", ref(firstTop));
    outlines.set("Last", ref(lastTop));
    // A positive count means the top level is shown open.
    outlines.set("Count", pdfNumber(tops));
    doc.writeObject(root, outlines);
    doc.Catalog().set("Outlines", pdfRef(root));
}

}  // namespace

int printBook(TPdfDoc& doc, TOvkObject& lib, const TitleNode* branch, const PdfBookOptions& options) {
    CurrentRecordKeeper keep(lib);
    std::vector<Entry> entries;
    std::vector<TitleRecord> records;
    collect(lib, branch, entries, records);
    // The contents needs ceil(titles / 50) pages, and at least one.
    const int contentsPages =
        std::max(1, int((entries.size() + kContentsLines - 1) / kContentsLines));

    // Links name a title by its text or by its path from the top ("Top/Child").
    std::unordered_map<std::string, size_t> targets;
    {
        // path keeps the ancestors' titles up to this depth. With "Top" at 0 and "Child" at 1, the
        // keys are "Top", "Top/Child" and "Child". try_emplace means that for duplicate titles or
        // paths the first in tree order wins.
        std::vector<std::string> path;
        for (size_t i = 0; i < entries.size(); ++i) {
            path.resize(size_t(entries[i].depth));
            path.push_back(entries[i].title);
            std::string joined;
            for (const std::string& part : path) joined += (joined.empty() ? "" : "/") + part;
            targets.try_emplace(joined, i);
            targets.try_emplace(entries[i].title, i);
        }
    }

    PdfPageSetup setup;
    setup.pageNumbers = true;
    PdfFlow flow(doc, setup);
    // Body pages are numbered after the contents pages, which are printed later but numbered
    // first.
    flow.pageNumberOffset = contentsPages;
    flow.destinationOf = [&](std::string_view target) {
        const auto it = targets.find(std::string(target));
        // A link to an unknown title gets an empty destination.
        return it == targets.end() ? std::string() : destination(it->second);
    };
    std::string current;  // the title being printed, for warnings
    flow.warning = [&](const std::string& what) {
        // Warnings are prefixed with the title being printed.
        if (options.warning) options.warning(current + ": " + what);
    };

    // The object is reserved now and written only after every title has a destination.
    const int dests = doc.newObject();
    TPdfDictionary destinations;
    std::string article;
    for (size_t i = 0; i < entries.size(); ++i) {
        Entry& e = entries[i];
        current = e.title;
        // Each title starts on a new page. Its page object and its number in the book are taken
        // from that page.
        flow.breakPage();
        e.page = flow.pageObject();
        e.pageNumber = flow.pageNumber() + contentsPages;
        auto dest = std::make_shared<TPdfArray>();
        dest->add(pdfRef(e.page));
        dest->add(pdfName("XYZ"));
        dest->add(pdfNumber(0));
        dest->add(pdfReal(setup.height - setup.top));
        dest->add(std::make_shared<TPdfNull>());
        destinations.set(destination(i), dest);
        flow.heading(e.title);

        const TitleRecord& record = records[i];
        if (record.HasText) {
            // The record is loaded with its text before ReadArticleText is called.
            lib.ReadRecord(e.node->recordOffset(), true);
            lib.ReadArticleText(article);
            if (rtf::isRtf(article)) {
                const rtf::Document document = rtf::readRtf(article);
                // The article buffer is cleared and shrunk after each title, so one large
                // article's memory is not kept for the rest.
                article.clear();
                for (const rtf::Paragraph& p : document.paragraphs) flow.paragraph(p);
            } else {
                const std::string text = gbkToUtf8(article);
                article.clear();
                size_t start = 0;
                while (start < text.size()) {
                    size_t end = text.find_first_of("\r\n", start);
                    if (end == std::string::npos) end = text.size();
                    flow.plainParagraph(std::string_view(text).substr(start, end - start));
                    // As in printArticle, CR LF is one break, while a lone CR or LF is one break
                    // each.
                    if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++end;
                    start = end + 1;
                }
            }
            article.shrink_to_fit();
        }
        if (record.AttachmentTableOffset > 0) {
            std::vector<AttachmentEntry> attachments;
            lib.ReadAttachmentEntries(record.AttachmentTableOffset, attachments);
            for (const AttachmentEntry& a : attachments) {
                // Attachments that are not pictures are skipped without a warning.
                if (!isPictureName(a.Name)) continue;
                if (a.ContentSize > kMaxPictureBytes) {
                    flow.warning(gbkToUtf8(a.Name) + ": picture too large");
                    continue;
                }
                const std::string bytes = lib.ReadAttachmentContent(a.BlobOffset, a.EntryKey);
                PdfImage image;
                std::string why;
                // Pictures are drawn at 0.75 of their stored size, so 800 wide becomes 600 points.
                // A picture that cannot be written gives a warning with its reason.
                if (writePdfImage(doc, bytes, image, why))
                    flow.picture(image, image.width * 0.75, image.height * 0.75);
                else
                    flow.warning(gbkToUtf8(a.Name) + ": " + why);
            }
        }
        // Progress is reported once per title, counted from 1.
        if (options.progress) options.progress(int(i + 1), int(entries.size()));
    }
    // Ends the last title's page.
    flow.breakPage();
    doc.writeObject(dests, destinations);
    doc.Catalog().set("Dests", pdfRef(dests));

    // The contents and the outline come last, because they need every entry's page fields.
    printContents(doc, entries, contentsPages, setup, options.contentsHeading);
    printOutline(doc, entries, setup);
    // The result is the number of titles printed, after locked branches have been removed.
    return int(entries.size());
}

}  // namespace ovk

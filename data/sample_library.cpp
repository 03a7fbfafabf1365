// Writes the sample library that ships with Ovkbase and shows what a library holds:
// folders, plain and formatted articles, a protected title, keywords, a bookmark and
// the recycle bin. With --titles N it writes N plain titles instead (for benchmarks).
#include "base/codec.h"
#include "store/ovk_object.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using ovk::utf8ToGbk;

// Library text of `utf8` in RTF: bytes above 127 as \'xx escapes.
std::string rtfText(const std::string& utf8) {
    // Each byte of the GBK form of `utf8` that is 0x80 or above becomes \' and two lowercase hex
    // digits, high nibble first: 0xB0 gives \'b0 (0xB0 >> 4 = 11 → 'b', 0xB0 & 15 = 0 → '0').
    // ASCII bytes, braces and backslashes included, are copied unchanged.
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : utf8ToGbk(utf8)) {
        if (c < 0x80) {
            out += char(c);
        } else {
            out += "\\'";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Builds one library file: the constructor creates it with a GBK author, add and plain append
// titles, and finish writes the title tree and then the header, so finish must come after the last
// title.
class Writer {
public:
    explicit Writer(const std::string& path)
        : lib_(ovk::TOvkObject::CreateLibrary(path, "", utf8ToGbk("Ovkbase 开发组"))) {}

    // A title with an article of `kind` (bytes as stored), appended under `parent`.
    ovk::TitleNode* add(ovk::TitleNode* parent, const std::string& titleUtf8, int icon, int kind,
                        std::string article, const std::string& password = {},
                        const std::string& keywordsUtf8 = {}) {
        ovk::TitleNode* node = lib_->Tree.insert(parent, -1, utf8ToGbk(titleUtf8), ovk::kNeverStored, icon);
        // Starts from an empty record so that fields set for the previous title do not carry over.
        lib_->Current = ovk::TitleRecord{};
        // Attachments queued by attach since the last title are written as one table, its offset
        // goes into this record, and the queue is cleared so they belong to this title only.
        if (lib_->Attachments.size() > 0) {
            lib_->Current.AttachmentTableOffset = lib_->WriteAttachmentTable();
            lib_->Attachments.clear();
        }
        lib_->Current.RecordKind = kind;
        lib_->Current.StoredAt = ovk::nowOleDate();
        // An empty article, as for the web-page title, is marked as having no text and no article
        // bytes are appended below.
        lib_->Current.HasText = article.empty() ? 0 : 1;
        ovk::setFieldText(lib_->Current.Author, utf8ToGbk("示例"));
        ovk::setFieldText(lib_->Current.Password, password);
        ovk::setFieldText(lib_->Current.Keywords, utf8ToGbk(keywordsUtf8));
        // The value AppendRecord returns, narrowed to 32 bits, links the tree node to the record
        // just written.
        node->data = uint32_t(lib_->AppendRecord(-1));
        if (!article.empty())
            lib_->AppendArticleText(article, 2);
        return node;
    }
    ovk::TitleNode* plain(ovk::TitleNode* parent, const std::string& title, const std::string& text,
                          int icon = ovk::IconText) {
        // The text is converted to GBK here; titles given to add are converted inside add.
        return add(parent, title, icon, ovk::KindPlain, utf8ToGbk(text));
    }
    // An attachment for the title added next.
    void attach(const std::string& nameUtf8, std::string content) {
        // Queued only; the next add or plain call writes it with its record.
        lib_->AddAttachment(content, utf8ToGbk(nameUtf8), 2);
    }
    // `slot` indexes BookmarkNodes directly; the sample uses slot 0.
    void bookmark(int slot, ovk::TitleNode* node) { lib_->BookmarkNodes[size_t(slot)] = node; }
    void finish() {
        lib_->WriteTitleTree();
        lib_->WriteHeader();
    }

private:
    std::unique_ptr<ovk::TOvkObject> lib_;
};

// Fills the demo tree: top-level titles, one folder whose children show each kind of article, and
// a last top-level title that holds one child.
void writeSample(Writer& w) {
    w.plain(nullptr, "欢迎使用 Ovkbase",
            "欢迎使用 Ovkbase 电子图书馆！\r\n\r\n"
            "一个书库文件（.ovk）里保存着一棵标题树。每个标题带有一篇文章（纯文本或 RTF 格式）、"
            "附件以及属性：作者、口令、索引关键字、图标类型和收录时间。\r\n\r\n"
            "左边的“索引”页是标题树，右边是所选标题的文章；下方的“属性”页显示标题的属性。"
            "用上方的两个按钮可以在纯文本和 RTF 格式之间转换文章。\r\n\r\n"
            "改动会在选择另一个标题时写入书库，保存（Ctrl+S）后成为书库的一部分。");
    ovk::TitleNode* folder = w.plain(nullptr, "资料分类示例",
                                     "一个目录标题：它的子标题按主题归类。", ovk::IconFolder);
    // The RTF header declares code page 936 and a GBK font, and every Chinese run goes through
    // rtfText, so the stored RTF is ASCII with \' escapes.
    const std::string rtf =
        "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}"
        "{\\f1\\fswiss Arial;}}{\\colortbl;\\red192\\green0\\blue0;\\red0\\green96\\blue160;}"
        "\\f0\\fs24{\\b\\fs32\\cf2 " + rtfText("格式文本文章") + "}\\par\\par "
        + rtfText("RTF 文章可以使用") + "{\\b " + rtfText("粗体") + "}" + rtfText("、")
        + "{\\i " + rtfText("斜体") + "}" + rtfText("、") + "{\\ul " + rtfText("下划线") + "}"
        + rtfText("和") + "{\\cf1 " + rtfText("彩色文字") + "}" + rtfText("。") + "\\par\\par "
        "{\\f1 Rich text keeps fonts, colours and paragraph alignment.}\\par "
        "\\qc " + rtfText("居中的段落") + "\\par\\ql "
        "}";
    // Kept as the target of bookmark 0 at the end.
    ovk::TitleNode* rich = w.add(folder, "格式文本文章 (RTF)", ovk::IconText, ovk::KindRtf, rtf,
                                 {}, "RTF&格式");
    w.plain(folder, "纯文本文章",
            "纯文本文章只保存文字本身。\r\n选中一段文字后，用右键菜单可以把它设为标题、作者或关键字。");
    // The password "ovk" is stored as given, without conversion to GBK.
    w.add(folder, "带口令的标题（口令：ovk）", ovk::IconText, ovk::KindPlain,
          utf8ToGbk("这篇文章有自己的口令。输入一次口令后，在书库关闭之前不会再问。"), "ovk");
    // A saved web page with its picture beside it; with no article of its own, the title
    // opens in the HTML view.
    w.attach("网页.htm",
             utf8ToGbk("<html><head><title>收藏的网页</title></head><body>"
                       "<h2>收藏的网页</h2><p>HTML 标题用来收藏网页：网页和它的图片作为附件"
                       "保存在书库里，选中标题时在这里显示。</p>"
                       "<p><img src=\"logo.svg\" width=96 height=96></p></body></html>"));
    // Both attachments are queued before the title on the next line, so that title gets the page
    // and its picture.
    w.attach("logo.svg",
             "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 96 96'>"
             "<rect x='8' y='14' width='80' height='68' rx='6' fill='#2f6fb0'/>"
             "<rect x='18' y='24' width='28' height='48' fill='#fff'/>"
             "<rect x='50' y='24' width='28' height='48' fill='#dfe9f5'/></svg>");
    w.add(folder, "网页资料", ovk::IconHtml, ovk::KindPlain, {});
    w.plain(nullptr, "English notes",
            "Ovkbase keeps articles, web pages and files in one library file.\r\n"
            "Select a title to read it; edit the text and save with Ctrl+S.");
    ovk::TitleNode* bin = w.plain(nullptr, "回收站", "", 71);
    w.plain(bin, "已删除的旧笔记", "删除的标题先放进回收站。");
    w.bookmark(0, rich);
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage = "usage: ovk_sample_gen [--titles N] LIBRARY\n"
                        "Writes the sample library, or N plain titles in folders of 100.\n";
    const char* path = nullptr;
    int titles = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        // `--titles` with no value after it is not taken here; it then starts with '-' and is
        // rejected as an unknown option.
        if (arg == "--titles" && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            // The end pointer rejects trailing characters, so "12x" is refused; the accepted range
            // is 0 to 10,000,000.
            if (*end != '\0' || n < 0 || n > 10'000'000) {
                std::fprintf(stderr, "ovk_sample_gen: --titles takes a count, not \"%s\"\n", argv[i]);
                return 2;
            }
            titles = int(n);
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "ovk_sample_gen: unknown option \"%s\"\n%s", argv[i], usage);
            return 2;
        } else if (!path) {
            path = argv[i];
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (!path) {
        std::fputs(usage, stderr);
        return 2;
    }
    try {
        Writer w(path);
        // `titles` stays -1 unless --titles was given; --titles 0 writes a library with no titles.
        if (titles >= 0) {
            ovk::TitleNode* folder = nullptr;
            for (int i = 0; i < titles; ++i) {
                // Indices that are multiples of 100 become folders and the rest go under the
                // latest folder. With 250: folders at 0, 100 and 200, 247 plain titles, and no
                // "Title 100" or "Title 200".
                if (i % 100 == 0)
                    folder = w.plain(nullptr, "Folder " + std::to_string(i / 100), "", ovk::IconFolder);
                else
                    w.plain(folder, "Title " + std::to_string(i), "Article " + std::to_string(i));
            }
        } else {
            writeSample(w);
        }
        // Reached only when every write succeeded; any exception skips the tree and header and
        // exits with 1.
        w.finish();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

/*
 * Holds the program's interface texts in two indexed catalogues, one for the editor and one for
 * the reader. Each is built once from UTF-8 literals converted with utf8ToGbk, and its entries can
 * then be replaced by index. A catalogue keeps its converted defaults apart from its current
 * texts, so setText can overwrite entries and restoreDefaults can bring every one back. Callers
 * ask for a text by its editor index through msg. Once setReaderTexts(true) has been called, msg
 * looks that index up in a table of editor/reader pairs and answers from the reader catalogue,
 * falling back to the editor catalogue for indices that have no pair.
 */
#include "frame/catalogue.h"

#include "base/codec.h"

#include <utility>

namespace ovk {

// Every default is converted once here, so later lookups hand out ready byte text; the order of
// defaultsUtf8 fixes each text's index.
Catalogue::Catalogue(const std::vector<std::string_view>& defaultsUtf8) {
    defaults_.reserve(defaultsUtf8.size());
    for (std::string_view text : defaultsUtf8) defaults_.push_back(utf8ToGbk(text));
    // The current texts start as a copy of the defaults. The defaults themselves stay untouched so
    // restoreDefaults has something to return to.
    texts_ = defaults_;
}

const std::string& Catalogue::text(int index) const {
    // Any index outside 0 to size()-1, negative ones included, yields a reference to this
    // function-local empty string instead of failing. Callers therefore always get a valid string,
    // even for an unknown index.
    static const std::string empty;
    return index >= 0 && index < size() ? texts_[size_t(index)] : empty;
}

void Catalogue::setText(int index, std::string text) {
    // Out-of-range indices are silently ignored, so a set of replacement texts with more entries
    // than the catalogue cannot grow it or write past its end.
    if (index >= 0 && index < size()) texts_[size_t(index)] = std::move(text);
}

// Undoes every earlier setText at once by copying the converted defaults back over the current
// texts.
void Catalogue::restoreDefaults() { texts_ = defaults_; }

Catalogue& editorCatalogue() {
    // Built on first call as a function-local static, so the conversion happens once and only when
    // editor texts are first asked for. The three empty entries after the all-files filter keep
    // every later entry at its position.
    static Catalogue catalogue({
        "Ovkbase文档",  // 0 MsgDocTypeName
        "Ovkbase ",  // 1 MsgAppTitle
        "Chm文件(*.chm)|*.chm",  // 2 MsgChmFilter
        "书库文件(*.ovk)|*.ovk",  // 3 MsgLibraryFilter
        "新建",  // 4 MsgDlgNew
        "另存为",  // 5 MsgDlgSaveAs
        "打开",  // 6 MsgDlgOpen
        "附件",  // 7 MsgAttachTab
        "所有支持的格式|*.txt;*.rtf;*.ovk;*.htm;*.html;*.mht;*.eml;*.swf;*.gif;*.jpg;*.jpeg;*.doc",  // 8 MsgImportFilter
        "文本文件(*.txt)|*.txt",  // 9 MsgTextFilter
        "Rtf 文件(*.rtf)|*.rtf",  // 10 MsgRtfFilter
        "Web 文件(*.htm,*.html,*.mht,*.eml;*.swf)|*.htm;*.html;*.mht;*.eml;*.swf",  // 11 MsgWebFilter
        "所有支持的格式|*.txt;*.rtf;*.doc",  // 12 MsgInsertFileFilter
        "Word文件(*.doc)|*.doc",  // 13 MsgWordFilter
        "所有支持的格式|*.bmp;*.jpg;*.jpeg;*.wmf;*.gif;*.emf",  // 14 MsgPictureFilter
        "位图文件(*.bmp)|*.bmp",  // 15 MsgBmpFilter
        "Gif文件(*.gif)|*.gif",  // 16 MsgGifFilter
        "Jpg文件(*.jpg,*.jpeg)|*.jpg;*.jpeg",  // 17 MsgJpgFilter
        "图元文件(*.wmf,*.emf)|*.wmf;*.emf",  // 18 MsgMetafileFilter
        "声音文件(*.wav)|*.wav",  // 19 MsgWavFilter
        "所有文件|*.*",  // 20 MsgAllFilesFilter
        "",  // 21 reserved
        "",  // 22 reserved
        "",  // 23 reserved
        "记录数：",  // 24 MsgRecordCount
        "记录长度：",  // 25 MsgRecordLength
        "行:",  // 26 MsgLine
        "列:",  // 27 MsgColumn
        "标题检索：",  // 28 MsgSearchTitle
        "局部检索：",  // 29 MsgSearchPartial
        "全文检索：",  // 30 MsgSearchFullText
        "关键字检索",  // 31 MsgSearchKeyword
        "无法打开Doc文件，请确认已经安装Word.",  // 32 MsgCannotOpenDoc
        "正在查找 ",  // 33 MsgSearching
        "(只读)",  // 34 MsgReadOnlySuffix
        "请输入密码：",  // 35 MsgEnterPassword
        "新标题",  // 36 MsgNewTitleText
        "数据库已改动，是否保存？",  // 37 MsgSaveChanges
        "是否删除所选记录？",  // 38 MsgDeleteRecord
        "是否删除所选的附件？",  // 39 MsgDeleteAttachment
        "请选择目录：",  // 40 MsgChooseFolder
        "Ovkbase，你收集资料的好帮手",  // 41 MsgShortcutDescription
        "书库已经改动，必须先保存才能进行压缩，你要不要现在就保存？",  // 42 MsgSaveBeforeCompress
        "书库已经改动，必须先保存才能制作EXE文件，你要不要现在就保存？",  // 43 MsgSaveBeforeMakeExe
        "压缩数据库",  // 44 MsgCompressTitle
        "检索出错",  // 45 MsgSearchError
        "你选择的节点必须有子节点",  // 46 MsgNeedChildren
        "你必须选择一个节点",  // 47 MsgNeedSelection
        "是否保存剪贴板内容",  // 48 MsgSaveClipboard
        "回收站",  // 49 MsgRecycleBin
        "确实要清空回收站吗?",  // 50 MsgEmptyRecycleBin
        "文件名不能为空！",  // 51 MsgEmptyFileName
        "出错日期",  // 52 MsgErrorDate
        "书库版本",  // 53 MsgErrorVersion
        "出错信息",  // 54 MsgErrorText
        "当前用法",  // 55 MsgErrorUsage
        "Ovkbase已经运行",  // 56 MsgAlreadyRunning
        "未发现匹配文本",  // 57 MsgNotFound
        "书库打开密码错误!",  // 58 MsgWrongPassword
        "警告",  // 59 MsgWarning
        "以快捷方式存入",  // 60 MsgStoreAsShortcut
        "可执行文件(*.exe)|*.exe",  // 61 MsgExeFilter
        "关键字总共只能有50个字符，此串太长",  // 62 MsgKeywordsTooLong
        "成功完成全文本的替换",  // 63 MsgReplaceAllDone
        "要导出的目录已存在",  // 64 MsgExportFolderExists
        "Ovkbase技术支持正在积极筹备，很快您就能看到，请稍稍等一等吧!",  // 65 MsgSupportPending
        "此文件不是OVK数据库或数据库已损坏",  // 66 MsgNotALibrary
        "不能建立OVK文件",  // 67 MsgCannotCreateLibrary
        "打开书库失败，请检查书库是否已经打开?",  // 68 MsgOpenFailed
        "书库不存在，可能是书库已经移走或删除!",  // 69 MsgLibraryMissing
        "%s 创建失败，可能是空间不足!",  // 70 MsgCreateFailed
        "附件已经改变，你是否要存入书库?",  // 71 MsgAttachmentChanged
        "从Rtf格式向普通文本格式转变会丢失原有的格式信息，是否继续?",  // 72 MsgRtfToPlain
        "EXE文件已经产生成功，是否现在要运行?",  // 73 MsgExeDone
        "生成EXE时发生错误?",  // 74 MsgExeError
        "更新附件失败!",  // 75 MsgAttachUpdateFailed
        "PDF 文件(*.pdf)|*.pdf",  // 76 MsgPdfFilter
        "%s 已经存在，新建的书库将替换它。要继续吗？",  // 77 MsgReplaceLibrary
        "没有可以打开这类文件的程序：%s",  // 78 MsgNoProgram
        "找不到使用帮助：%s",  // 79 MsgGuideMissing
        "无法读取这个图象文件：%s",  // 80 MsgPictureUnreadable
        "这个系统不能显示图元文件(WMF/EMF)：%s",  // 81 MsgMetafileUnsupported
        "EPUB 电子书(*.epub)|*.epub",  // 82 MsgEpubFilter
        "网页书(*.html)|*.html",  // 83 MsgWebBookFilter
        "没有可以发布的内容：这些标题都没有文章、网页或图片。",  // 84 MsgNothingToPublish
        "%s 已经生成。以下图片或网页无法显示，已略过：",  // 85 MsgPublishedWithOmissions
        "目录",  // 86 MsgPdfContents
        "相关度检索：",  // 87 MsgSearchRanked
        "正在建立全文索引：%d%%",  // 88 MsgIndexing
        "%s 太大，书库放不下",  // 89 MsgFileTooLarge
        "无法建立与以后启动的联系（%s）：再次启动编辑器将打开另一个窗口。",  // 90 MsgNoInstanceChannel
    });
    return catalogue;
}

Catalogue& readerCatalogue() {
    // The reader texts form a shorter list with their own numbering. msg reaches them only through
    // the pairs in kReaderEntries, never by an editor index directly.
    static Catalogue catalogue({
        "Ovkbase文档",  // 0 ReaderMsgDocTypeName
        "Ovkbase 阅读器",  // 1 ReaderMsgAppTitle
        "书库文件(*.ovk)|*.ovk",  // 2 ReaderMsgLibraryFilter
        "另存为",  // 3 ReaderMsgDlgSaveAs
        "打开",  // 4 ReaderMsgDlgOpen
        "附件",  // 5 ReaderMsgAttachTab
        "文本文件(*.txt)|*.txt",  // 6 ReaderMsgTextFilter
        "Rtf 文件(*.rtf)|*.rtf",  // 7 ReaderMsgRtfFilter
        "所有文件|*.*",  // 8 ReaderMsgAllFilesFilter
        "记录数：",  // 9 ReaderMsgRecordCount
        "记录长度：",  // 10 ReaderMsgRecordLength
        "行:",  // 11 ReaderMsgLine
        "列:",  // 12 ReaderMsgColumn
        "标题检索：",  // 13 ReaderMsgSearchTitle
        "局部检索：",  // 14 ReaderMsgSearchPartial
        "全文检索：",  // 15 ReaderMsgSearchFullText
        "关键字检索",  // 16 ReaderMsgSearchKeyword
        "正在查找 ",  // 17 ReaderMsgSearching
        "(只读)",  // 18 ReaderMsgReadOnlySuffix
        "请输入密码：",  // 19 ReaderMsgEnterPassword
        "请选择目录：",  // 20 ReaderMsgChooseFolder
        "Ovkbase，你收集资料的好帮手",  // 21 ReaderMsgShortcutDescription
        "检索出错",  // 22 ReaderMsgSearchError
        "你选择的节点必须有子节点",  // 23 ReaderMsgNeedChildren
        "你必须选择一个节点",  // 24 ReaderMsgNeedSelection
        "回收站",  // 25 ReaderMsgRecycleBin
        "出错日期",  // 26 ReaderMsgErrorDate
        "书库版本",  // 27 ReaderMsgErrorVersion
        "出错信息",  // 28 ReaderMsgErrorText
        "当前用法",  // 29 ReaderMsgErrorUsage
        "未发现匹配文本",  // 30 ReaderMsgNotFound
        "书库打开密码错误！",  // 31 ReaderMsgWrongPassword
        "警告",  // 32 ReaderMsgWarning
        "要导出的目录已存在",  // 33 ReaderMsgExportFolderExists
        "打开书库失败，请检查书库是否已经打开？",  // 34 ReaderMsgOpenFailed
        "书库不存在，可能是书库已经移走或删除！",  // 35 ReaderMsgLibraryMissing
        "EXE文件已经存在，是否要覆盖它？",  // 36 ReaderMsgExeExists
        "生成EXE时发生错误！",  // 37 ReaderMsgExeError
        "EXE文件已经产生成功，是否现在要运行？",  // 38 ReaderMsgExeDone
        "EPUB 电子书(*.epub)|*.epub",  // 39 ReaderMsgEpubFilter
        "网页书(*.html)|*.html",  // 40 ReaderMsgWebBookFilter
        "没有可以发布的内容：这些标题都没有文章、网页或图片。",  // 41 ReaderMsgNothingToPublish
        "%s 已经生成。以下图片或网页无法显示，已略过：",  // 42 ReaderMsgPublishedWithOmissions
        "相关度检索：",  // 43 ReaderMsgSearchRanked
        "正在建立全文索引：%d%%",  // 44 ReaderMsgIndexing
        "此文件不是OVK数据库或数据库已损坏",  // 45 ReaderMsgNotALibrary
    });
    return catalogue;
}

namespace {

// Chooses which catalogue msg consults first. It is false until setReaderTexts is called, so the
// editor texts are used by default.
bool readerTextsOn = false;

// Editor entry and the reader's entry of the same use.
constexpr std::pair<int, int> kReaderEntries[] = {
    {MsgDocTypeName, ReaderMsgDocTypeName},
    {MsgAppTitle, ReaderMsgAppTitle},
    {MsgLibraryFilter, ReaderMsgLibraryFilter},
    {MsgDlgSaveAs, ReaderMsgDlgSaveAs},
    {MsgDlgOpen, ReaderMsgDlgOpen},
    {MsgAttachTab, ReaderMsgAttachTab},
    {MsgTextFilter, ReaderMsgTextFilter},
    {MsgRtfFilter, ReaderMsgRtfFilter},
    {MsgAllFilesFilter, ReaderMsgAllFilesFilter},
    {MsgRecordCount, ReaderMsgRecordCount},
    {MsgRecordLength, ReaderMsgRecordLength},
    {MsgLine, ReaderMsgLine},
    {MsgColumn, ReaderMsgColumn},
    {MsgSearchTitle, ReaderMsgSearchTitle},
    {MsgSearchPartial, ReaderMsgSearchPartial},
    {MsgSearchFullText, ReaderMsgSearchFullText},
    {MsgSearchKeyword, ReaderMsgSearchKeyword},
    {MsgSearching, ReaderMsgSearching},
    {MsgReadOnlySuffix, ReaderMsgReadOnlySuffix},
    {MsgEnterPassword, ReaderMsgEnterPassword},
    {MsgChooseFolder, ReaderMsgChooseFolder},
    {MsgShortcutDescription, ReaderMsgShortcutDescription},
    {MsgSearchError, ReaderMsgSearchError},
    {MsgNeedChildren, ReaderMsgNeedChildren},
    {MsgNeedSelection, ReaderMsgNeedSelection},
    {MsgRecycleBin, ReaderMsgRecycleBin},
    {MsgErrorDate, ReaderMsgErrorDate},
    {MsgErrorVersion, ReaderMsgErrorVersion},
    {MsgErrorText, ReaderMsgErrorText},
    {MsgErrorUsage, ReaderMsgErrorUsage},
    {MsgNotFound, ReaderMsgNotFound},
    {MsgWrongPassword, ReaderMsgWrongPassword},
    {MsgWarning, ReaderMsgWarning},
    {MsgExportFolderExists, ReaderMsgExportFolderExists},
    {MsgOpenFailed, ReaderMsgOpenFailed},
    {MsgLibraryMissing, ReaderMsgLibraryMissing},
    {MsgExeDone, ReaderMsgExeDone},
    {MsgExeError, ReaderMsgExeError},
    {MsgEpubFilter, ReaderMsgEpubFilter},
    {MsgWebBookFilter, ReaderMsgWebBookFilter},
    {MsgNothingToPublish, ReaderMsgNothingToPublish},
    {MsgPublishedWithOmissions, ReaderMsgPublishedWithOmissions},
    {MsgSearchRanked, ReaderMsgSearchRanked},
    {MsgIndexing, ReaderMsgIndexing},
    {MsgNotALibrary, ReaderMsgNotALibrary},
};

}  // namespace

// msg reads this flag on every call, so a change takes effect on the next lookup. Strings already
// fetched keep their text.
void setReaderTexts(bool reader) { readerTextsOn = reader; }

bool readerTexts() { return readerTextsOn; }

// Linear search through kReaderEntries for the pair whose editor index matches. An index with no
// reader counterpart, such as MsgChmFilter, gives -1.
int readerEntryFor(int index) {
    for (const auto& [editor, reader] : kReaderEntries)
        if (editor == index) return reader;
    return -1;
}

// Example with reader texts on: msg(MsgAppTitle) finds its pair and returns the reader catalogue's
// title. msg(MsgChmFilter) has no pair, so it falls through and returns the editor catalogue's
// filter text. An index that neither catalogue holds returns the empty string from text().
const std::string& msg(int index) {
    if (readerTextsOn) {
        // For a paired index the text comes from the reader catalogue. A replacement applied only
        // to the editor catalogue therefore does not change what the reader shows for that index.
        if (const int entry = readerEntryFor(index); entry >= 0) return readerCatalogue().text(entry);
    }
    // Reached when reader texts are off, or when the editor index has no reader entry. In the
    // latter case the editor catalogue is built on its first use even while reader texts are on.
    return editorCatalogue().text(index);
}

}  // namespace ovk

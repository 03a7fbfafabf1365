// The message catalogue: the numbered texts every window and operation shows.
// Texts are byte text in code page 936 (or the code page of the language file
// that replaced them); an entry is read at the moment it is shown, so a language
// change takes effect at once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ovk {

// Entries of the editor's catalogue by name.
enum EditorMessage : int {
    MsgDocTypeName = 0,
    MsgAppTitle = 1,
    MsgChmFilter = 2,
    MsgLibraryFilter = 3,
    MsgDlgNew = 4,
    MsgDlgSaveAs = 5,
    MsgDlgOpen = 6,
    MsgAttachTab = 7,
    MsgImportFilter = 8,
    MsgTextFilter = 9,
    MsgRtfFilter = 10,
    MsgWebFilter = 11,
    MsgInsertFileFilter = 12,
    MsgWordFilter = 13,
    MsgPictureFilter = 14,
    MsgBmpFilter = 15,
    MsgGifFilter = 16,
    MsgJpgFilter = 17,
    MsgMetafileFilter = 18,
    MsgWavFilter = 19,
    MsgAllFilesFilter = 20,
    MsgRecordCount = 24,
    MsgRecordLength = 25,
    MsgLine = 26,
    MsgColumn = 27,
    MsgSearchTitle = 28,
    MsgSearchPartial = 29,
    MsgSearchFullText = 30,
    MsgSearchKeyword = 31,
    MsgCannotOpenDoc = 32,
    MsgSearching = 33,
    MsgReadOnlySuffix = 34,
    MsgEnterPassword = 35,
    MsgNewTitleText = 36,
    MsgSaveChanges = 37,
    MsgDeleteRecord = 38,
    MsgDeleteAttachment = 39,
    MsgChooseFolder = 40,
    MsgShortcutDescription = 41,
    MsgSaveBeforeCompress = 42,
    MsgSaveBeforeMakeExe = 43,
    MsgCompressTitle = 44,
    MsgSearchError = 45,
    MsgNeedChildren = 46,
    MsgNeedSelection = 47,
    MsgSaveClipboard = 48,
    MsgRecycleBin = 49,
    MsgEmptyRecycleBin = 50,
    MsgEmptyFileName = 51,
    MsgErrorDate = 52,
    MsgErrorVersion = 53,
    MsgErrorText = 54,
    MsgErrorUsage = 55,
    MsgAlreadyRunning = 56,
    MsgNotFound = 57,
    MsgWrongPassword = 58,
    MsgWarning = 59,
    MsgStoreAsShortcut = 60,
    MsgExeFilter = 61,
    MsgKeywordsTooLong = 62,
    MsgReplaceAllDone = 63,
    MsgExportFolderExists = 64,
    MsgSupportPending = 65,
    MsgNotALibrary = 66,
    MsgCannotCreateLibrary = 67,
    MsgOpenFailed = 68,
    MsgLibraryMissing = 69,
    MsgCreateFailed = 70,
    MsgAttachmentChanged = 71,
    MsgRtfToPlain = 72,
    MsgExeDone = 73,
    MsgExeError = 74,
    MsgAttachUpdateFailed = 75,
    MsgPdfFilter = 76,
    // Beyond the designed catalogue: messages that name the file they concern.
    MsgReplaceLibrary = 77,
    MsgNoProgram = 78,
    MsgGuideMissing = 79,
    MsgPictureUnreadable = 80,
    MsgMetafileUnsupported = 81,
    MsgEpubFilter = 82,
    MsgWebBookFilter = 83,
    MsgNothingToPublish = 84,
    MsgPublishedWithOmissions = 85,
    MsgPdfContents = 86,
    MsgSearchRanked = 87,
    MsgIndexing = 88,
    MsgFileTooLarge = 89,
    MsgNoInstanceChannel = 90,
};

// Entries of the reader's catalogue by name (its own numbering).
enum ReaderMessage : int {
    ReaderMsgDocTypeName = 0,
    ReaderMsgAppTitle = 1,
    ReaderMsgLibraryFilter = 2,
    ReaderMsgDlgSaveAs = 3,
    ReaderMsgDlgOpen = 4,
    ReaderMsgAttachTab = 5,
    ReaderMsgTextFilter = 6,
    ReaderMsgRtfFilter = 7,
    ReaderMsgAllFilesFilter = 8,
    ReaderMsgRecordCount = 9,
    ReaderMsgRecordLength = 10,
    ReaderMsgLine = 11,
    ReaderMsgColumn = 12,
    ReaderMsgSearchTitle = 13,
    ReaderMsgSearchPartial = 14,
    ReaderMsgSearchFullText = 15,
    ReaderMsgSearchKeyword = 16,
    ReaderMsgSearching = 17,
    ReaderMsgReadOnlySuffix = 18,
    ReaderMsgEnterPassword = 19,
    ReaderMsgChooseFolder = 20,
    ReaderMsgShortcutDescription = 21,
    ReaderMsgSearchError = 22,
    ReaderMsgNeedChildren = 23,
    ReaderMsgNeedSelection = 24,
    ReaderMsgRecycleBin = 25,
    ReaderMsgErrorDate = 26,
    ReaderMsgErrorVersion = 27,
    ReaderMsgErrorText = 28,
    ReaderMsgErrorUsage = 29,
    ReaderMsgNotFound = 30,
    ReaderMsgWrongPassword = 31,
    ReaderMsgWarning = 32,
    ReaderMsgExportFolderExists = 33,
    ReaderMsgOpenFailed = 34,
    ReaderMsgLibraryMissing = 35,
    ReaderMsgExeExists = 36,
    ReaderMsgExeError = 37,
    ReaderMsgExeDone = 38,
    ReaderMsgEpubFilter = 39,
    ReaderMsgWebBookFilter = 40,
    ReaderMsgNothingToPublish = 41,
    ReaderMsgPublishedWithOmissions = 42,
    ReaderMsgSearchRanked = 43,
    ReaderMsgIndexing = 44,
    ReaderMsgNotALibrary = 45,
};

class Catalogue {
public:
    // `defaultsUtf8`: the default texts, in entry order, as UTF-8.
    explicit Catalogue(const std::vector<std::string_view>& defaultsUtf8);

    int size() const { return int(texts_.size()); }
    // Entry `index` as byte text; an index outside the catalogue gives "".
    const std::string& text(int index) const;
    // Replaces entry `index` (byte text); an index outside the catalogue is ignored.
    void setText(int index, std::string text);
    // Puts every entry back to its default.
    void restoreDefaults();

private:
    std::vector<std::string> defaults_;
    std::vector<std::string> texts_;
};

// The editor's catalogue (80 entries), filled with its defaults on first use.
Catalogue& editorCatalogue();

// The reader's catalogue (46 entries), filled with its defaults on first use.
Catalogue& readerCatalogue();

// Which program's texts msg() gives. The reader shows the windows and operations it
// shares with the editor in its own catalogue: an editor entry that the reader has an
// entry of the same use for is read from the reader's catalogue.
void setReaderTexts(bool reader);
bool readerTexts();
// The reader's entry used for editor entry `index`, or -1 when the reader has none.
int readerEntryFor(int index);

// Editor entry `index`, or the reader's entry of the same use while readerTexts() is on.
const std::string& msg(int index);

}  // namespace ovk

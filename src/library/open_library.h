// The editor's open library without a window: the library object with its title tree,
// the selected title, committing it back into the file, saving, closing with or
// without cutting the file back, switching to another library and compaction.
// The window drives it; tests and tools drive it with a buffer in place of the editor.
#pragma once

#include "store/ovk_object.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ovk {

// What the model needs of the article editor.
class ArticleEditor {
public:
    virtual ~ArticleEditor() = default;
    // The article in the current output format (plain text or RTF), byte text.
    virtual std::string articleBytes() const = 0;
    virtual bool articleEmpty() const = 0;
    virtual bool modified() const = 0;
    virtual void setModified(bool on) = 0;
    // Shows a stored article: RTF when it is RTF, else plain text. Not a modification.
    virtual void loadArticle(const std::string& bytes) = 0;
    virtual void clearArticle() = 0;
    virtual bool rtfOutput() const = 0;
    virtual void setRtfOutput(bool rtf) = 0;
};

// The questions the model must ask the user.
class LibraryPrompts {
public:
    enum class SaveAnswer { Yes, No, Cancel };
    virtual ~LibraryPrompts() = default;
    // A password prompt; nothing when the user cancelled.
    virtual std::optional<std::string> askPassword() = 0;
    virtual void wrongPassword() = 0;
    // A title's password typed wrongly: the same message unless the window tells it apart.
    virtual void wrongTitlePassword() { wrongPassword(); }
    // "Save the changed library?"
    virtual SaveAnswer askSaveChanges() = 0;
    // Around every change of the library object (open, create, close), so that views of
    // its tree can let go of it and take the new one.
    virtual void beforeLibraryChange() {}
    virtual void afterLibraryChange() {}
};

// The texts of a title's properties page, byte text.
struct TitleFields {
    std::string author;
    std::string password;
    std::string keywords;
};

// The texts of the library properties page, byte text.
struct LibraryFields {
    std::string author;
    std::string password;
};

struct LibrarySettings {
    bool saveDbQuery = true;
    bool autoCompress = false;
    int contentCompressLevel = 2;
};

enum class OpenResult {
    Opened,
    Missing,            // no file at the path
    CannotOpen,         // exists but cannot be opened (locked, ...): lastError() says why
    NotALibrary,        // not a library, or damaged
    PasswordCancelled,  // the library password prompt was cancelled
    WrongPassword,
};

// Field limits of titles and libraries, in bytes.
inline constexpr std::size_t kAuthorLimit = 15;
inline constexpr std::size_t kPasswordLimit = 11;
inline constexpr std::size_t kKeywordsLimit = 51;

// `bytes` cut to at most `limit` bytes without splitting a double-byte character.
std::string cutText(const std::string& bytes, std::size_t limit);

class OpenLibrary {
public:
    OpenLibrary(ArticleEditor& editor, LibraryPrompts& prompts);
    ~OpenLibrary();

    LibrarySettings settings;
    // Kept equal to the properties pages by the window.
    TitleFields titleFields;
    LibraryFields libraryFields;

    bool isOpen() const { return lib_ != nullptr; }
    bool readOnly() const { return lib_ && lib_->ReadOnly; }
    bool writable() const { return lib_ && !lib_->ReadOnly; }
    TOvkObject* library() const { return lib_.get(); }
    TitleTree* tree() const { return lib_ ? &lib_->Tree : nullptr; }
    // The article editor the selected title is shown in.
    ArticleEditor& editor() const { return editor_; }
    std::string path() const { return lib_ ? lib_->FilePath : std::string(); }
    // The message of the last NotALibrary or CannotOpen (byte text).
    const std::string& lastError() const { return lastError_; }
    // The last open failed because another program holds the library's lock.
    bool busy() const { return busy_; }
    // Counts the libraries opened, created and closed: code that lets other commands run
    // while it holds titles or the library object (a search) goes on only while this and
    // the tree's revision stay the same.
    uint64_t generation() const { return generation_; }

    // ---- Lifecycle ----
    // Opens a library (closing nothing: callers close first). Read-only when `writable`
    // is false, the file has no write permission or this user may not write it; then an
    // e-book opens too, at the library it carries. Asks for the library password.
    OpenResult open(const std::string& path, bool writable);
    // Creates a library (replacing a file at the path); throws StoreError.
    void create(const std::string& path, const std::string& password, const std::string& author);
    // Forgets the library without writing anything.
    void close();
    // Something a save would write: a change flag, the editor's modification or a
    // selected title never stored. The save command's enabled rule.
    bool canSave() const;
    // The question before unsaved changes are lost; false: the user cancelled.
    // Yes saves (and compacts with autoCompress, which closes the library); No cuts the
    // file back to its last saved size.
    bool querySave();
    // Stores the selected title, the tree, the pending records and the header.
    void save();
    // Writes the tree block when it changed, after giving every title that was never
    // stored a record of its own, then commits the pending record rewrites.
    void saveTitleTree();
    // What opening `path` (`writable` as open() takes it) would meet, without taking it:
    // Missing, CannotOpen, NotALibrary (lastError() says why) or Opened. Asks no password.
    OpenResult check(const std::string& path, bool writable = true);
    // Checks `path`, then querySave, close and open. A path that is no library leaves
    // the open one as it is and gives check's answer. Nothing when the question was
    // cancelled.
    std::optional<OpenResult> switchTo(const std::string& path, bool writable = true);
    // Saves, compacts the library into its own place and leaves no library open. False
    // when the old file could not be replaced: it stays, saved. A read-only library is
    // left as it is (false).
    bool compact();
    // Told (index, count) before compaction copies title `index`, and (count, count)
    // when the copy is complete.
    std::function<void(int, int)> compactProgress;

    // ---- The selected title ----
    TitleNode* selected() const { return selected_; }
    // The title's record, article and attachment table reach the file if anything changed.
    void commitCurrentTitle();
    // Before the selection moves to `next` (may be null): commits, then asks for the
    // password of a protected title. False refuses the change.
    bool leaveTitle(TitleNode* next);
    // True when `node` has a password that was not given since the library was opened.
    bool locked(const TitleNode* node) const;
    // Before `node` expands: false refuses (password cancelled or wrong). A title
    // without children has nothing to guard.
    bool mayExpand(TitleNode* node);
    // Shows `node` (null: nothing selected): reads its record and article, fills
    // titleFields, the editor and the attachment list, and clears the title's flags.
    void showTitle(TitleNode* node);
    // The kind buttons: 3 plain text, 4 RTF. The article is marked modified.
    void setRecordKind(int32_t kind);
    // The user edited the title's properties: RecordDirty, and the title must be
    // unlocked again next time.
    void titlePropertiesEdited();
    bool isRecycleBin(const TitleNode* node) const;

private:
    // Asks for a protected title's password unless it is unlocked or the recycle bin.
    bool unlock(TitleNode* node);
    // Makes `lib` the open library, nothing selected.
    void adopt(std::unique_ptr<TOvkObject> lib);
    void giveRecordsToNeverStored();

    ArticleEditor& editor_;
    LibraryPrompts& prompts_;
    std::unique_ptr<TOvkObject> lib_;
    TitleNode* selected_ = nullptr;
    std::string lastError_;
    bool busy_ = false;
    uint64_t generation_ = 0;
};

}  // namespace ovk

/*
 * The editor's library model without a window: it opens, creates, saves, compacts and closes one
 * library held in `lib_`, and tracks the selected title. `open` and `create` end in `adopt`, which
 * swaps the library between the prompts' before and after hooks and resets the selection, fields
 * and editor. Moving the selection runs `leaveTitle` (commit the old title, unlock the next), then
 * `showTitle`, which reads the record into `lib.Current` and the editor. `commitCurrentTitle`
 * writes that state back. `save` commits the title, then the tree and pending records, then the
 * header.
 */
#include "library/open_library.h"

#include "base/codec.h"
#include "frame/catalogue.h"
#include "publish/ebook.h"
#include "store/compaction.h"

#include <cerrno>
#include <filesystem>

namespace ovk {

namespace fs = std::filesystem;

namespace {

// The read-only attribute of a file: nobody may write it.
bool writePermitted(const std::string& path) {
    // A failed status call counts as not writable, so the caller opens read-only.
    std::error_code ec;
    const fs::perms p = fs::status(path, ec).permissions();
    return !ec && (p & (fs::perms::owner_write | fs::perms::group_write |
                        fs::perms::others_write)) != fs::perms::none;
}

// Permission refusals and read-only file systems. A held lock (EWOULDBLOCK) is not among them, so
// a locked file gets no read-only retry.
bool deniedWriting(int err) {
    return err == EACCES || err == EPERM || err == EROFS;
}

}  // namespace

// For example, with limit 11 a 12-byte password keeps 11 bytes, or 10 when byte 11 would split a
// double-byte character.
std::string cutText(const std::string& bytes, std::size_t limit) {
    return std::string(cutOnCharacter(bytes, limit));
}

OpenLibrary::OpenLibrary(ArticleEditor& editor, LibraryPrompts& prompts)
    : editor_(editor), prompts_(prompts) {}

OpenLibrary::~OpenLibrary() = default;

bool OpenLibrary::isRecycleBin(const TitleNode* node) const {
    return lib_ && node && node == lib_->RecycleBinNode;
}

// Both are reset first, so an earlier failure's message or busy state never survives this call.
OpenResult OpenLibrary::open(const std::string& path, bool writable) {
    lastError_.clear();
    busy_ = false;
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec))
        return OpenResult::Missing;
    std::unique_ptr<TOvkObject> lib;
    // The writable open is tried only when asked for and the file has a write bit. If it then
    // fails with a permission error, a read-only open (library or e-book) is tried instead.
    try {
        // Read-only, an e-book's library opens too.
        lib = writable && writePermitted(path) ? TOvkObject::OpenLibrary(path, true)
                                               : OpenLibraryOrEbook(path);
        // A file this user may not write (another user's, on a read-only mount) is
        // still there to be read.
        if (!lib->valid() && !lib->ReadOnly && deniedWriting(lib->OpenError))
            lib = OpenLibraryOrEbook(path);
        if (!lib->valid()) {
            // Another program's lock gets a fixed message; any other error gets the system message
            // for `OpenError`.
            busy_ = lib->OpenError == EWOULDBLOCK;
            lastError_ = busy_
                             ? msg(MsgOpenFailed)
                             : StoreError::system(StoreError::kNoMessage, {}, path, lib->OpenError).what();
            return OpenResult::CannotOpen;
        }
        // A plain comparison with the header field. On cancel or mismatch, `lib` is destroyed on
        // return and the library already open is untouched.
        const std::string password = fieldText(lib->Header.Password);
        if (!password.empty()) {
            const std::optional<std::string> typed = prompts_.askPassword();
            if (!typed)
                return OpenResult::PasswordCancelled;
            if (*typed != password) {
                prompts_.wrongPassword();
                return OpenResult::WrongPassword;
            }
        }
        // The tree is loaded only once the password was accepted.
        lib->LoadTitleTree(msg(MsgRecycleBin));
    } catch (const StoreError& e) {
        lastError_ = e.what();
        return OpenResult::NotALibrary;
    }
    adopt(std::move(lib));
    return OpenResult::Opened;
}

void OpenLibrary::create(const std::string& path, const std::string& password,
                         const std::string& author) {
    // Both texts are cut to their field limits. If creation throws, `adopt` is never reached and
    // the open library stays.
    adopt(TOvkObject::CreateLibrary(path, cutText(password, kPasswordLimit),
                                    cutText(author, kAuthorLimit)));
}

// `beforeLibraryChange` runs before `lib_` is replaced, because the move destroys the old library
// and views must let go of its tree first.
void OpenLibrary::adopt(std::unique_ptr<TOvkObject> lib) {
    prompts_.beforeLibraryChange();
    ++generation_;
    lib_ = std::move(lib);
    selected_ = nullptr;
    libraryFields = {fieldText(lib_->Header.Author), fieldText(lib_->Header.Password)};
    titleFields = {};
    editor_.clearArticle();
    editor_.setModified(false);
    prompts_.afterLibraryChange();
}

// Without an open library this returns early: no prompts run and `generation_` stays the same.
// Nothing is written, so unsaved changes are lost unless `querySave` ran first.
void OpenLibrary::close() {
    if (!lib_)
        return;
    prompts_.beforeLibraryChange();
    ++generation_;
    selected_ = nullptr;
    lib_.reset();
    editor_.clearArticle();
    editor_.setModified(false);
    titleFields = {};
    libraryFields = {};
    prompts_.afterLibraryChange();
}

// A selected title never stored counts, because committing it would append a record.
bool OpenLibrary::canSave() const {
    if (!lib_ || lib_->ReadOnly)
        return false;
    return lib_->LibraryDirty || lib_->TreeDirty || lib_->RecordDirty || lib_->StructureDirty ||
           lib_->AttachmentsDirty || editor_.modified() || (selected_ && selected_->neverStored());
}

bool OpenLibrary::querySave() {
    // A read-only library is never written: what changed there (bookmarks) lives in
    // memory only and is not worth a question.
    if (!lib_ || lib_->ReadOnly || !settings.saveDbQuery)
        return true;
    // Unlike `canSave`, a selected title never stored does not count here.
    if (!editor_.modified() && !lib_->StructureDirty && !lib_->RecordDirty && !lib_->TreeDirty &&
        !lib_->LibraryDirty && !lib_->AttachmentsDirty)
        return true;
    switch (prompts_.askSaveChanges()) {
    case LibraryPrompts::SaveAnswer::Cancel:
        return false;
    case LibraryPrompts::SaveAnswer::Yes:
        save();
        // `compact` closes the library after saving it.
        if (settings.autoCompress)
            compact();
        break;
    case LibraryPrompts::SaveAnswer::No:
        // Records appended since the last commit are dropped.
        lib_->TruncateToCommitted();
        break;
    }
    return true;
}

void OpenLibrary::save() {
    if (!lib_ || lib_->ReadOnly)
        return;
    // Committing first matters: it may append a record and mark the tree dirty, which
    // `saveTitleTree` then writes.
    commitCurrentTitle();
    saveTitleTree();
    TOvkObject& lib = *lib_;
    if (lib.LibraryDirty) {
        setFieldText(lib.Header.Author, cutText(libraryFields.author, kAuthorLimit));
        setFieldText(lib.Header.Password, cutText(libraryFields.password, kPasswordLimit));
        lib.WriteHeader();
        lib.SetTreeDirty(false);
        lib.SetLibraryDirty(false);
    }
}

void OpenLibrary::saveTitleTree() {
    TOvkObject& lib = *lib_;
    // The tree block stores each node's record offset in `node->data`. A node never stored has no
    // record yet, so it must get one before the block is written.
    if (lib.TreeDirty) {
        // A tree block must never point past the end of the file.
        giveRecordsToNeverStored();
        lib.WriteTitleTree();
        lib.SetTreeDirty(false);
    }
    // Runs whether or not the tree changed.
    lib.CommitPendingRecords();
}

// `lib.Current` serves as the scratch record for `AppendRecord`, so the shown title's record and
// offset are saved here and restored after the walk.
void OpenLibrary::giveRecordsToNeverStored() {
    TOvkObject& lib = *lib_;
    const TitleRecord shown = lib.Current;
    const int32_t shownOffset = lib.CurrentOffset;
    lib.Tree.forEachPreOrder([&](TitleNode* node, int) {
        if (!node->neverStored())
            return;
        lib.Current = TitleRecord{};
        lib.Current.RecordKind = KindPlain;
        lib.Current.StoredAt = nowOleDate();
        node->data = uint32_t(lib.AppendRecord(-1));
    });
    lib.Current = shown;
    lib.CurrentOffset = shownOffset;
}

// The opened object lives only in this scope and is never adopted, so the open library and its
// fields stay as they are.
OpenResult OpenLibrary::check(const std::string& path, bool writable) {
    lastError_.clear();
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec))
        return OpenResult::Missing;
    try {
        // Read-only takes no lock: the open library itself may be checked. An e-book
        // is a library only for a read-only open.
        const std::unique_ptr<TOvkObject> lib = writable && writePermitted(path)
                                                    ? TOvkObject::OpenLibrary(path, false)
                                                    : OpenLibraryOrEbook(path);
        if (!lib->valid())
            return OpenResult::CannotOpen;
        lib->LoadTitleTree();
    } catch (const StoreError& e) {
        lastError_ = e.what();
        return OpenResult::NotALibrary;
    }
    return OpenResult::Opened;
}

std::optional<OpenResult> OpenLibrary::switchTo(const std::string& path, bool writable) {
    // A path that fails the check returns before any question or close.
    if (const OpenResult found = check(path, writable); found != OpenResult::Opened)
        return found;
    if (!querySave())
        return std::nullopt;
    close();
    // If this open fails, no library is open any longer.
    return open(path, writable);
}

// Saving first makes the compacted copy include every change.
bool OpenLibrary::compact() {
    if (!lib_ || lib_->ReadOnly)
        return false;
    save();
    const int count = lib_->Tree.size();
    std::function<void(int)> progress;
    if (compactProgress)
        progress = [this, count](int index) { compactProgress(index, count); };
    const std::string copy = WriteCompactedCopy(*lib_, settings.contentCompressLevel, progress);
    if (compactProgress)
        compactProgress(count, count);
    // A StoreError from writing the copy is not caught here. Only a failed replacement is turned
    // into false.
    bool replaced = true;
    try {
        // Still holding the library's lock, so that no writer comes between.
        ReplaceWithCompacted(copy, *lib_);
    } catch (const StoreError&) {
        std::error_code ec;
        fs::remove(copy, ec);
        replaced = false;  // the old library stays in place, saved
    }
    // The library is closed whether or not it was replaced.
    close();
    return replaced;
}

void OpenLibrary::commitCurrentTitle() {
    if (!lib_ || !selected_)
        return;
    TOvkObject& lib = *lib_;
    TitleNode* node = selected_;
    const bool neverStored = node->neverStored();
    const bool textPresent = !isRecycleBin(node) && !editor_.articleEmpty();
    // The property texts go into the record only when they were edited or the title has no record
    // yet.
    if (lib.RecordDirty || neverStored) {
        setFieldText(lib.Current.Author, cutText(titleFields.author, kAuthorLimit));
        setFieldText(lib.Current.Password, cutText(titleFields.password, kPasswordLimit));
        setFieldText(lib.Current.Keywords, cutText(titleFields.keywords, kKeywordsLimit));
    }
    // Offset 0 marks a title with no attachment table.
    if (lib.AttachmentsDirty || neverStored)
        lib.Current.AttachmentTableOffset = lib.Attachments.empty() ? 0 : lib.WriteAttachmentTable();
    const bool modified = editor_.modified();
    // A changed article gets a new record appended, with the old offset passed along. The node
    // then points at the new record, which dirties the tree, and the article text follows the
    // record.
    if (modified || neverStored) {
        lib.Current.HasText = textPresent ? 1 : 0;
        lib.Current.StoredAt = nowOleDate();
        const bool wasUnlocked = (node->data & UnlockedMark) != 0;
        // Assigning `node->data` also wipes its flag bits, so the unlocked mark is restored when
        // the article was edited.
        node->data = uint32_t(lib.AppendRecord(node->recordOffset()));
        if (modified)
            node->setUnlocked(wasUnlocked);
        lib.SetTreeDirty(true);
        if (textPresent) {
            std::string buffer = editor_.articleBytes();
            lib.AppendArticleText(buffer, settings.contentCompressLevel);
        }
    }
    // With only the properties changed, the existing record is rewritten in place rather than
    // appended.
    if (lib.RecordDirty && !lib.StructureDirty && !modified)
        lib.UpdateRecord(node->recordOffset());
    editor_.setModified(false);
    lib.SetRecordDirty(false);
    lib.SetStructureDirty(false);
    lib.SetAttachmentsDirty(false);
}

// The recycle bin, unlocked titles and titles never stored are never locked. Otherwise the
// password is read from the file on every call.
bool OpenLibrary::locked(const TitleNode* node) const {
    return lib_ && node && !isRecycleBin(node) && !node->unlocked() && !node->neverStored() &&
           !lib_->ReadRecordPassword(node->recordOffset()).empty();
}

bool OpenLibrary::unlock(TitleNode* node) {
    if (!locked(node))
        return true;
    const std::string password = lib_->ReadRecordPassword(node->recordOffset());
    const std::optional<std::string> typed = prompts_.askPassword();
    if (!typed)
        return false;
    if (*typed != password) {
        prompts_.wrongTitlePassword();
        return false;
    }
    // The mark lasts until `titlePropertiesEdited` clears it.
    node->setUnlocked(true);
    return true;
}

bool OpenLibrary::leaveTitle(TitleNode* next) {
    if (!lib_)
        return true;
    // A read-only library is never written to, so nothing is committed.
    if (!lib_->ReadOnly)
        commitCurrentTitle();
    return !next || unlock(next);
}

bool OpenLibrary::mayExpand(TitleNode* node) {
    return !lib_ || !node || !node->hasChildren() || unlock(node);
}

// `selected_` is set even without a library. With no library open, nothing else changes.
void OpenLibrary::showTitle(TitleNode* node) {
    selected_ = node;
    if (!lib_)
        return;
    TOvkObject& lib = *lib_;
    lib.Attachments.clear();
    editor_.clearArticle();
    if (node && !node->neverStored()) {
        lib.ReadRecord(node->recordOffset(), true);
        const int32_t kind = lib.Current.RecordKind;
        // Other kinds leave the editor's output format as it was.
        if (kind == KindPlainOld || kind == KindPlain)
            editor_.setRtfOutput(false);
        else if (kind == KindRtfOld || kind == KindRtf)
            editor_.setRtfOutput(true);
        if (lib.Current.HasText) {
            std::string article;
            lib.ReadArticleText(article);
            editor_.loadArticle(article);
        }
        if (lib.Current.AttachmentTableOffset != 0)
            lib.LoadAttachmentList(lib.Current.AttachmentTableOffset);
        titleFields = {fieldText(lib.Current.Author), fieldText(lib.Current.Password),
                       fieldText(lib.Current.Keywords)};
        editor_.setModified(false);
        lib.SetRecordDirty(false);
        lib.SetStructureDirty(false);
        lib.SetAttachmentsDirty(false);
        return;
    }
    // For a null node or one never stored, the fields start empty. A new node gets a fresh record
    // of the editor's current kind and is marked dirty, so the next commit stores it.
    titleFields = {};
    editor_.setModified(false);
    if (node) {
        lib.Current = TitleRecord{};
        lib.Current.RecordKind = editor_.rtfOutput() ? KindRtf : KindPlain;
        lib.SetRecordDirty(true);
        lib.SetStructureDirty(true);
    }
}

void OpenLibrary::setRecordKind(int32_t kind) {
    if (!lib_)
        return;
    lib_->Current.RecordKind = kind;
    editor_.setRtfOutput(kind == KindRtf || kind == KindRtfOld);
    // Marking the article modified makes the next commit append a new record of this kind.
    editor_.setModified(true);
}

void OpenLibrary::titlePropertiesEdited() {
    // The recycle bin's properties are never marked dirty.
    if (!lib_ || !selected_ || isRecycleBin(selected_))
        return;
    lib_->SetRecordDirty(true);
    selected_->setUnlocked(false);
}

}  // namespace ovk

/*
 * Provides the article editor's edit commands: undo, clipboard, find and replace, inserting
 * pictures, files and objects, and printing. createActions builds one action per row of kCommands;
 * in reader mode only rows with a reader caption are built, and those use that caption.
 * ActionListUpdate enables them on idle, stopping after select-all, copy and print in reader mode,
 * because the other actions do not exist there. The find and replace dialogs are created once, and
 * findDialogOpen_ stops a second one from opening while either is shown. Pictures and converted
 * documents are inserted by putting them on the clipboard and running the editor's paste.
 */
#include "editor/edit_commands.h"

#include "capture/capture_commands.h"
#include "editor/find_dialogs.h"
#include "editor/gbk_text.h"
#include "editor/ovk_form.h"
#include "editor/rich_edit.h"
#include "editor/search_page.h"
#include "editor/tree_commands.h"
#include "frame/app_frame.h"
#include "frame/catalogue.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

namespace ovk {

namespace {

// One row per action. A null `run` means the action gets no slot here; undo and redo are wired
// straight to the editor instead.
struct CommandDesign {
    const char* name;
    const char* caption;
    const char* hint;  // "short|long", or one text for both
    QKeyCombination key;
    int tag;
    const char* icon;
    void (EditCommands::*run)();
    const char* readerCaption;  // the reader's caption; null: the reader has no such command
};

// An empty combination, so the action has no shortcut.
constexpr QKeyCombination kNoKey{};

// Undo and redo have no reader caption, so they are never created in reader mode; the connects in
// createActions rely on that order of checks.
const CommandDesign kCommands[] = {
    {"UndoAction", "恢复(&U)", "撤消|恢复上一次操作", Qt::CTRL | Qt::Key_Z, 0, "undo", nullptr,
     nullptr},
    {"RedoAction", "重做(&R)", "重复|重做上一次的恢复", Qt::CTRL | Qt::SHIFT | Qt::Key_Z, 0, "redo",
     nullptr, nullptr},
    {"CutAction", "剪切(&X)", "剪切|剪切到粘贴板", Qt::CTRL | Qt::Key_X, 0, "cut",
     &EditCommands::CutActionExecute, nullptr},
    {"CopyAction", "复制(&C)", "复制|复制到粘贴板", Qt::CTRL | Qt::Key_C, 0, "copy",
     &EditCommands::CopyActionExecute, "拷贝(&C)"},
    {"PasteAction", "粘贴(&P)", "粘贴|粘贴到粘贴板", kNoKey, 0, "paste",
     &EditCommands::PasteActionExecute, nullptr},
    {"PasteSpecialAction", "选择性粘贴(&S)...", "", kNoKey, 0, nullptr,
     &EditCommands::PasteSpecialActionExecute, nullptr},
    {"SelAllAction", "全选(&A)", "全选|选择全部文本", kNoKey, 2, nullptr,
     &EditCommands::SelAllActionExecute, "全选(&A)"},
    {"FindAction", "查找(&F)...", "查找|在当前文本中查找", Qt::CTRL | Qt::Key_F, 2, "find",
     &EditCommands::FindMenuItemClick, "查找(&F)..."},
    {"FindNextAction", "查找/替换下一个(&N)", "在当前文本中进行", QKeyCombination(Qt::Key_F3), 2,
     nullptr, &EditCommands::FindNextMenuItemClick, "查找下一个(&N)"},
    {"ReplaceAction", "替换(&R)...", "替换|在当前文本中替换", Qt::CTRL | Qt::Key_R, 0, nullptr,
     &EditCommands::ReplaceMenuItemClick, nullptr},
    {"InsertPictureAction", "图象(&P)...", "在文章中插入图象", kNoKey, 0, nullptr,
     &EditCommands::InsertPictureActionExecute, nullptr},
    {"InsertFileAction", "文件(&F)...", "在文章中插入文件", kNoKey, 0, nullptr,
     &EditCommands::InsertFileActionExecute, nullptr},
    {"InsertObjectAction", "对象(&O)...", "在文章插入对象", kNoKey, 0, nullptr,
     &EditCommands::InsertObjectActionExecute, nullptr},
    {"PrintAction", "打印(&P)...", "打印|打印当前文本内容", Qt::CTRL | Qt::Key_P, 0, "print",
     &EditCommands::PrintMenuItemClick, "打印(&P)..."},
};

// Modal; it returns only after the box is closed. onTop keeps it above other windows.
void tell(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text,
          bool onTop) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    if (onTop)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

// Pictures larger than this are not read.
constexpr qint64 kPictureFileLimit = qint64(256) << 20;

// The hourglass for the life of the object.
struct BusyCursor {
    // Override cursors stack, so each one set here is popped by the destructor on every way out of
    // the scope.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// officeProgram is looked up on PATH once and is empty when it is not found; insertDoc checks it.
// Both dialogs are children of the form. The replace dialog's three signals share one handler that
// takes a step, and either dialog's close clears findDialogOpen_.
EditCommands::EditCommands(TOvkForm& form)
    : QObject(&form),
      officeProgram(QStandardPaths::findExecutable(QStringLiteral("soffice"))),
      form_(form),
      findDialog_(new TFindDialog(TFindDialog::Kind::Find, &form)),
      replaceDialog_(new TFindDialog(TFindDialog::Kind::Replace, &form)) {
    createActions();
    connect(findDialog_, &TFindDialog::findNext, this, &EditCommands::FindDialogFind);
    connect(replaceDialog_, &TFindDialog::findNext, this,
            [this] { ReplaceDialogReplace(ReplaceStep::FindNext); });
    connect(replaceDialog_, &TFindDialog::replaceOne, this,
            [this] { ReplaceDialogReplace(ReplaceStep::Replace); });
    connect(replaceDialog_, &TFindDialog::replaceAll, this,
            [this] { ReplaceDialogReplace(ReplaceStep::ReplaceAll); });
    for (TFindDialog* d : {findDialog_, replaceDialog_})
        connect(d, &TFindDialog::closed, this, &EditCommands::ReplaceDialogClose);
    // Every key the editor reports comes here first, for Ctrl+Y and the status bar.
    connect(edit(), &TRichEdit::keyDown, this, &EditCommands::RichEditKeyDown);
}

EditCommands::~EditCommands() = default;

// The result is dereferenced without a check by every caller, so `name` must be an action that
// exists in the current mode.
QAction* EditCommands::act(const char* name) const {
    return form_.action(QLatin1String(name));
}

TRichEdit* EditCommands::edit() const { return form_.richEdit(); }

void EditCommands::createActions() {
    const bool reader = form_.reader();
    for (const CommandDesign& c : kCommands) {
        if (reader && !c.readerCaption)
            continue;
        QAction* a = form_.makeAction(c.name, QString::fromUtf8(reader ? c.readerCaption : c.caption),
                                      QString::fromUtf8(c.hint), QKeySequence(c.key), c.tag,
                                      c.icon);
        if (c.run)
            connect(a, &QAction::triggered, this, c.run);
    }
    if (reader)
        return;
    // Reached only outside reader mode, where both actions exist.
    connect(act("UndoAction"), &QAction::triggered, edit(), &TRichEdit::undo);
    connect(act("RedoAction"), &QAction::triggered, edit(), &TRichEdit::redo);
}

// ---- Enabled rules ----

void EditCommands::ActionListUpdate() {
    TRichEdit* e = edit();
    const OpenLibrary& library = form_.library();
    const bool writable = library.writable();
    // Print and paste special both need exactly one title selected in the tree of an open library.
    const bool single = library.isOpen() && form_.treeCommands() &&
                        form_.treeCommands()->singleSelection();
    // Without this toolbar button the state counts as up, which disables paste special and the
    // three insert commands.
    const auto* rtf = form_.findChild<QToolButton*>(QStringLiteral("RtfSpeedBtn"));
    const bool rtfDown = rtf && rtf->isChecked();

    const int selected = e->selectionLength();
    // Disabled once everything is selected; an empty editor (length 0, selection 0) disables it
    // too.
    act("SelAllAction")->setEnabled(selected < e->length());
    act("CopyAction")->setEnabled(selected > 0);
    act("PrintAction")->setEnabled(single);
    if (form_.reader())
        return;
    act("UndoAction")->setEnabled(writable && e->canUndo());
    act("RedoAction")->setEnabled(writable && e->canRedo());
    act("PasteAction")->setEnabled(writable && e->canPaste());
    act("CutAction")->setEnabled(selected > 0 && writable);
    // Asked for only now: each question to the clipboard (canPaste too) may hear that another
    // program took it over, and then the data asked for before is gone.
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    act("PasteSpecialAction")
        ->setEnabled(clip && !clip->formats().isEmpty() && single && writable && rtfDown);
    // Inserting also needs the ReadOnlyAction toggle to be unchecked, on top of a writable
    // library.
    const bool insert = library.selected() && rtfDown &&
                        !act("ReadOnlyAction")->isChecked() && writable;
    for (const char* name : {"InsertPictureAction", "InsertFileAction", "InsertObjectAction"})
        act(name)->setEnabled(insert);
}

// Unlike the idle rule, this also requires the editor to be enabled, so a disabled editor shows
// select-all greyed when the menu opens.
void EditCommands::EditMenuItemClick() {
    TRichEdit* e = edit();
    act("SelAllAction")->setEnabled(e->selectionLength() < e->length() && e->isEnabled());
}

// ---- Clipboard ----

bool EditCommands::editorActive() const { return form_.focusWidget() == edit(); }

// Runs only while the editor has focus; with focus elsewhere, for example in the tree, nothing
// happens.
void EditCommands::CutActionExecute() {
    if (editorActive())
        edit()->cut();
}

void EditCommands::CopyActionExecute() {
    // The editor's copy puts on the clipboard what a cut would (text, formatting, pictures
    // and objects), read-only or not, and changes nothing.
    if (editorActive())
        edit()->copy();
}

// Pastes with no focus check, unlike cut and copy.
void EditCommands::PasteActionExecute() { edit()->paste(); }

void EditCommands::PasteSpecialActionExecute() { edit()->pasteSpecialDialog(); }

void EditCommands::SelAllActionExecute() { edit()->selectAll(); }

// ---- Find and replace ----

void EditCommands::showDialog(TFindDialog* dialog) {
    // Cleared again only by the dialogs' closed signal.
    findDialogOpen_ = true;
    // Switches F3 (FindNextMenuItemClick) to repeating this dialog's search rather than the search
    // page's.
    form_.searchPage()->setSearchMode(SearchMethod::FindDialog);
    // In the language chosen now, which may have changed since the last time.
    if (AppFrame* frame = AppFrame::instance())
        frame->applyLanguage(dialog);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void EditCommands::FindMenuItemClick() {
    if (findDialogOpen_)
        return;
    // An empty replace text makes the next F3 find rather than replace, since
    // FindNextMenuItemClick replaces whenever replace text is present.
    replaceDialog_->setReplaceText(QString());
    if (edit()->selectionLength() > 0)
        findDialog_->setFindText(edit()->selectedText());
    showDialog(findDialog_);
}

void EditCommands::ReplaceMenuItemClick() {
    if (findDialogOpen_)
        return;
    // The replace text is cleared only when a selection seeds the find text; otherwise both texts
    // stay from the last use.
    if (edit()->selectionLength() > 0) {
        replaceDialog_->setFindText(edit()->selectedText());
        replaceDialog_->setReplaceText(QString());
    }
    showDialog(replaceDialog_);
}

void EditCommands::ReplaceDialogClose() { findDialogOpen_ = false; }

// Focus moves to the editor only when the article tab (DrawTabSheet) is current, so a search from
// another tab leaves focus where it is.
void EditCommands::focusEditor() {
    const auto* pages = form_.findChild<QTabWidget*>(QStringLiteral("RightPageControl"));
    if (pages && pages->currentWidget() &&
        pages->currentWidget()->objectName() == QLatin1String("DrawTabSheet"))
        edit()->setFocus();
}

void EditCommands::notFound() {
    tell(QApplication::activeWindow(), QMessageBox::Warning, msgText(MsgAppTitle),
         msgText(MsgNotFound), true);
}

// Searches forward from `from` to the end (-1). It returns the hit's position, or -1 after the
// not-found message. A hit of "ab" at 10 selects 10 to 12.
int EditCommands::findAndSelect(const TFindDialog& options, const QString& what, int from) {
    TRichEdit* e = edit();
    const int at = e->find(what, from, -1, options.matchCase(), options.wholeWord());
    if (at < 0) {
        notFound();
        return -1;
    }
    focusEditor();
    e->select(at, int(what.size()));
    return at;
}

// Searching starts at the end of the current selection, so a repeated find moves on. For example,
// with "ab" selected at 10, the next search starts at 12.
void EditCommands::FindDialogFind() {
    const TRichEdit* e = edit();
    findAndSelect(*findDialog_, findDialog_->findText(),
                  e->selectionStart() + e->selectionLength());
}

// Replacing collapses the selection to the caret after the new text, so a length of 0 means the
// change was made.
bool EditCommands::replaceSelection(const QString& by) {
    TRichEdit* e = edit();
    e->replaceSelection(by);
    // A refused change (protected text) leaves the hit selected.
    return e->selectionLength() == 0;
}

void EditCommands::ReplaceDialogReplace(ReplaceStep step) {
    TFindDialog& d = *replaceDialog_;
    const QString what = d.findText();
    TRichEdit* e = edit();
    // Copies text and options into the find dialog, so a later F3 repeats the same search.
    if (step == ReplaceStep::FindNext) {
        findDialog_->setFindText(what);
        findDialog_->setMatchCase(d.matchCase());
        findDialog_->setWholeWord(d.wholeWord());
        FindDialogFind();
        return;
    }
    // A read-only article is searched but never changed.
    if (e->isReadOnly()) {
        // Replace then only moves to the next hit; Replace All does nothing.
        if (step == ReplaceStep::Replace)
            findAndSelect(d, what, e->selectionStart());
        return;
    }
    if (step == ReplaceStep::Replace) {
        // Searching from the selection start lets a hit already selected by an earlier find be the
        // one replaced.
        const int at = findAndSelect(d, what, e->selectionStart());
        if (at >= 0 && replaceSelection(d.replaceText()))
            e->select(at, e->selectionStart() - at);  // the inserted text
        return;
    }
    // An empty find text replaces nothing and shows no message.
    if (what.isEmpty())
        return;
    replaceAll(d, what, d.replaceText());
    tell(QApplication::activeWindow(), QMessageBox::Information, msgText(MsgAppTitle),
         msgText(MsgReplaceAllDone), true);
}

void EditCommands::replaceAll(const TFindDialog& options, const QString& what,
                              const QString& by) {
    // Every hit of the article as it was is replaced once: each search goes on after the
    // inserted text, where the article is still as it was. So the hits are looked for in
    // the text as it was, `delta` apart from the article, with `before` the article's
    // character in front of the next search where a replacement changed it.
    TRichEdit* e = edit();
    const QString hay = e->text();
    const int length = int(what.size());
    QChar before;
    int delta = 0;
    focusEditor();
    QTextCursor block(e->document());
    block.beginEditBlock();  // all of it is one undo step
    e->beginUpdate();
    {
        // The selection feedback waits for the end: it would lay out the text at every hit.
        const QSignalBlocker quiet(e);
        // Example: hay "aXbX", X replaced by "YY". The hit at 1 leaves the caret at 3, so delta =
        // 3 - 2 = 1. The next hit at 3 is then selected at 4 in "aYYbX".
        for (int from = 0;;) {
            const int at = TRichEdit::findIn(hay, what, from, -1, options.matchCase(),
                                             options.wholeWord(), before);
            if (at < 0)
                break;
            // The character now standing before the hit in the article. A replacement's last
            // character applies when the hit starts right after it; at position 0 a line break
            // stands for the start of the text.
            const QChar last = at == from && !before.isNull() ? before
                               : at == 0                      ? QChar(u'\n')
                                                              : hay[at - 1];
            e->select(at + delta, length);
            if (replaceSelection(by)) {
                delta = e->selectionStart() - (at + length);
                // Removing a hit (empty replacement) leaves the character in front of it as the
                // neighbour of the next search.
                before = by.isEmpty() ? last : by.back();
            } else {
                // A refused replacement leaves the article as it was there, so delta stays and the
                // next search uses hay's own characters.
                before = QChar();
            }
            // Moving past the hit even when it was refused keeps a protected hit from being found
            // again, so the loop always ends.
            from = at + length;
        }
    }
    e->endUpdate();
    block.endEditBlock();
    // The selection signal was blocked during the loop, so it is sent once here for the final
    // selection.
    emit e->selectionChange();
}

// F3 repeats the last search. After a search-page search, the page's text (library encoding) is
// looked for in the article. In find-dialog mode it replaces if there is replace text, else finds
// if there is find text, else opens the Find dialog. Any other mode does nothing.
void EditCommands::FindNextMenuItemClick() {
    TSearchPage* page = form_.searchPage();
    switch (page->searchMode()) {
    case SearchMethod::Partial:
    case SearchMethod::FullText:
        findDialog_->setFindText(fromGbk(page->lastSearchText()));
        FindDialogFind();
        break;
    case SearchMethod::FindDialog:
        if (!replaceDialog_->replaceText().isEmpty())
            ReplaceDialogReplace(ReplaceStep::Replace);
        else if (!findDialog_->findText().isEmpty())
            FindDialogFind();
        else
            FindMenuItemClick();
        break;
    default:
        break;
    }
}

// ---- Keys ----

void EditCommands::RichEditKeyDown(QKeyEvent* event, bool* handled) {
    // The keypad flag is masked out, so Ctrl+Y matches on either key set.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Y && mods == Qt::ControlModifier) {
        *handled = true;
        TRichEdit* e = edit();
        if (!e->isReadOnly()) {
            // From the start of the caret's line to the start of the next one, or to the
            // end of the text on the last line.
            const int start = e->lineFirstChar(e->caretLine());
            const int next = e->lineFirstChar(e->caretLine() + 1);
            // For example, a caret line starting at 20 with the next line at 35 gives the range 20
            // to 35, including the line break; on the last line the range runs to the text's end.
            e->select(start, (next < 0 ? e->length() : next) - start);
            e->clearSelection();
        }
    }
    // Runs for every key, handled or not.
    form_.refreshStatusBar();
}

// ---- Insert ----

void EditCommands::pasteThroughClipboard(QMimeData* data, bool clearAfter) {
    // The clipboard takes ownership of `data`, and the user's clipboard content is replaced.
    // clearAfter empties the clipboard again after the paste.
    QClipboard* clipboard = QGuiApplication::clipboard();
    bool& ignore = form_.captureCommands()->IgnoreClipboardChange;
    // Raised for exactly the span of the clipboard change and the paste, then lowered.
    ignore = true;
    clipboard->setMimeData(data);
    edit()->paste();
    if (clearAfter)
        clipboard->clear();
    ignore = false;
}

// The first line offers every pattern QImageReader can read, under the description of
// MsgPictureFilter. Each fixed filter line, plus PNG, is kept only when Qt can read all its
// patterns. The lines are joined with ";;" as QFileDialog expects.
QString EditCommands::pictureFilter() {
    QStringList decoded;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        decoded << QStringLiteral("*.") + QString::fromLatin1(format).toLower();
    decoded.removeDuplicates();
    decoded.sort();
    // "description (*.a *.b)": the description and the patterns.
    auto patternsOf = [](const QString& line) {
        // For "JPEG (*.jpg *.jpeg)" this gives "*.jpg" and "*.jpeg": the text after the last " (",
        // without the closing bracket, split at spaces.
        const qsizetype open = line.lastIndexOf(QLatin1String(" ("));
        return line.mid(open + 2).chopped(1).split(u' ', Qt::SkipEmptyParts);
    };
    const QString all = dialogFilter({MsgPictureFilter});
    QStringList lines{all.left(all.lastIndexOf(QLatin1String(" ("))) + QStringLiteral(" (") +
                      decoded.join(u' ') + u')'};
    QStringList single = dialogFilter({MsgBmpFilter, MsgJpgFilter, MsgGifFilter, MsgMetafileFilter})
                             .split(QStringLiteral(";;"));
    single << QStringLiteral("PNG (*.png)");
    for (const QString& line : single) {
        const QStringList patterns = patternsOf(line);
        if (std::all_of(patterns.begin(), patterns.end(),
                        [&](const QString& p) { return decoded.contains(p); }))
            lines << line;
    }
    return lines.join(QStringLiteral(";;"));
}

void EditCommands::InsertPictureActionExecute() {
    const QString path = QFileDialog::getOpenFileName(&form_, QString(), QString(), pictureFilter());
    if (!path.isEmpty())
        insertPictureFile(path);
}

// The whole file is read into memory and decoded from a buffer; a file that cannot be opened or is
// over the limit decodes as null. The warning text depends on the suffix only, with "%s" replaced
// by the native path.
bool EditCommands::insertPictureFile(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly) && file.size() <= kPictureFileLimit)
        bytes = file.readAll();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage image = reader.read();
    if (image.isNull()) {
        const bool metafile = suffix == QLatin1String("wmf") || suffix == QLatin1String("emf");
        tell(&form_, QMessageBox::Warning, msgText(MsgWarning),
             msgText(metafile ? MsgMetafileUnsupported : MsgPictureUnreadable)
                 .replace(QStringLiteral("%s"), QDir::toNativeSeparators(path)),
             false);
        return false;
    }
    auto* data = new QMimeData;
    // A JPEG stays as its own bytes; other pictures go in as pictures.
    if (bytes.startsWith("\xFF\xD8\xFF"))
        data->setData(QStringLiteral("image/jpeg"), bytes);
    data->setImageData(image);
    pasteThroughClipboard(data, false);
    return true;
}

void EditCommands::InsertFileActionExecute() {
    QFileDialog dialog(&form_);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setNameFilter(
        dialogFilter({MsgInsertFileFilter, MsgWordFilter, MsgRtfFilter, MsgTextFilter}));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        insertFile(dialog.selectedFiles().constFirst());
}

// A .doc file goes through the office conversion; any other file is loaded by the editor itself,
// with its error text shown on failure.
bool EditCommands::insertFile(const QString& path) {
    if (QFileInfo(path).suffix().toLower() == QLatin1String("doc"))
        return insertDoc(path);
    QString error;
    if (!edit()->loadFromFile(path, &error)) {
        tell(&form_, QMessageBox::Warning, msgText(MsgWarning),
             QDir::toNativeSeparators(path) + u'\n' + error, false);
        return false;
    }
    // The article is new: it must be stored when the title is left.
    edit()->setModified(true);
    return true;
}

// Converts the document to RTF with a headless office program inside a temporary directory, then
// pastes the RTF. It waits at most officeTimeoutMs. A timeout or a conversion that made no RTF
// returns false without a message.
bool EditCommands::insertDoc(const QString& path) {
    const QFileInfo program(officeProgram);
    if (officeProgram.isEmpty() || !program.isFile() || !program.isExecutable()) {
        tell(&form_, QMessageBox::Critical, msgText(MsgWarning),
             QDir::toNativeSeparators(path) + u'\n' + msgText(MsgCannotOpenDoc), false);
        return false;
    }
    // A private profile: an office program the user has open would otherwise take the job
    // and return at once.
    QTemporaryDir work;
    // The directory and everything in it are removed when `work` goes out of scope.
    if (!work.isValid())
        return false;
    const QString out = work.filePath(QStringLiteral("out"));
    QProcess office;
    office.setProgram(officeProgram);
    office.setArguments({QStringLiteral("-env:UserInstallation=") +
                             QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toString(),
                         QStringLiteral("--headless"), QStringLiteral("--norestore"),
                         QStringLiteral("--convert-to"), QStringLiteral("rtf"),
                         QStringLiteral("--outdir"), out, QFileInfo(path).absoluteFilePath()});
    office.setStandardOutputFile(QProcess::nullDevice());
    office.setStandardErrorFile(QProcess::nullDevice());
    {
        BusyCursor busy;
        QEventLoop wait;
        // The loop ends on whichever comes first: the process finishing, a process error, or the
        // timeout.
        connect(&office, &QProcess::finished, &wait, &QEventLoop::quit);
        connect(&office, &QProcess::errorOccurred, &wait, &QEventLoop::quit);
        QTimer::singleShot(officeTimeoutMs, &wait, &QEventLoop::quit);
        office.start();
        // A process that failed to start is already stopped, so there is nothing to wait for. User
        // input is excluded while waiting, but the window still repaints.
        if (office.state() != QProcess::NotRunning)
            wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (office.error() == QProcess::FailedToStart) {
        tell(&form_, QMessageBox::Critical, msgText(MsgWarning),
             QDir::toNativeSeparators(path) + u'\n' + msgText(MsgCannotOpenDoc), false);
        return false;
    }
    // Still running means the timeout ended the wait.
    if (office.state() != QProcess::NotRunning) {
        office.kill();
        office.waitForFinished();
        return false;
    }
    // Any failure of the conversion itself is not reported.
    const QStringList made = QDir(out).entryList({QStringLiteral("*.rtf")}, QDir::Files);
    QFile rtf(out + u'/' + made.value(0));
    // The empty check is evaluated first, so a missing result never gets opened.
    if (made.isEmpty() || !rtf.open(QIODevice::ReadOnly))
        return false;
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/rtf"), rtf.readAll());
    // The converted RTF is removed from the clipboard after pasting.
    pasteThroughClipboard(data, true);
    return true;
}

void EditCommands::InsertObjectActionExecute() { edit()->insertObjectDialog(); }

// ---- Print ----

void EditCommands::PrintMenuItemClick() {
    QPrinter printer;
    QPrintDialog dialog(&printer, &form_);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const auto* title = form_.findChild<QLabel*>(QStringLiteral("TitleLabel"));
    // The title label's text is passed with the printout; it is empty when no label is found.
    edit()->print(printer, title ? title->text() : QString());
}

}  // namespace ovk

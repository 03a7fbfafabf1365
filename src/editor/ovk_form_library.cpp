// TOvkForm: opening, saving, closing, switching and compacting libraries.
#include "editor/ovk_form.h"

#include "editor/attachment_pane.h"
#include "editor/frame_forms.h"
#include "editor/gbk_text.h"
#include "editor/new_wizard_form.h"
#include "editor/ovk_application.h"
#include "editor/rich_edit.h"
#include "editor/search_page.h"
#include "editor/title_tree_model.h"
#include "editor/tree_commands.h"
#include "frame/app_frame.h"
#include "frame/catalogue.h"
#include "platform/locations.h"
#include "store/format.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLayout>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeView>

namespace ovk {

namespace {

// Only the date part, in the system's short format, of an OLE date turned into seconds since the
// epoch.
QString shortDate(double oleDate) {
    return QLocale::system().toString(QDateTime::fromSecsSinceEpoch(fromOleDate(oleDate)).date(),
                                      QLocale::ShortFormat);
}

}  // namespace

// ---- Prompts of the model ----

std::optional<std::string> TOvkForm::askPassword() {
    return TInPwForm::ask(this);
}

void TOvkForm::wrongPassword() {
    QMessageBox::critical(this, msgText(MsgAppTitle), msgText(MsgWrongPassword));
}

// The reader warns about a title's password; the editor shows the library's error.
void TOvkForm::wrongTitlePassword() {
    if (reader())
        QMessageBox::warning(this, msgText(MsgAppTitle), msgText(MsgWrongPassword));
    else
        wrongPassword();
}

LibraryPrompts::SaveAnswer TOvkForm::askSaveChanges() {
    // A window hidden in the notification area is shown first, so the question has a visible
    // owner.
    if (isHidden())
        show();
    const int answer = warn(MsgSaveChanges, MsgAppTitle,
                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Yes)
        return SaveAnswer::Yes;
    if (answer == QMessageBox::No)
        return SaveAnswer::No;
    // Any answer other than Yes or No counts as Cancel.
    return SaveAnswer::Cancel;
}

void TOvkForm::beforeLibraryChange() {
    if (searchPage_) searchPage_->libraryChanging();
    // The guard is set before the selection is cleared and stays set until afterLibraryChange.
    // Clearing and resetting the tree therefore never reach leaveTitle through treeCurrentChanged.
    selectionGuard_ = true;
    tree_->selectionModel()->clear();
    treeModel_->beginTreeReset();
}

void TOvkForm::afterLibraryChange() {
    TOvkObject* lib = model_.library();
    // The new tree and its bookmark nodes go to the model before the guard is lifted; both are
    // null when no library is open.
    treeModel_->endTreeReset(model_.tree(), lib ? &lib->BookmarkNodes : nullptr);
    selectionGuard_ = false;
    if (lib) {
        ShowOpenLibraryState();
        fillLibraryProperties();
    } else {
        // With no library the library property edits are emptied, and TreeViewChange(nullptr)
        // clears what the article showed.
        for (QLineEdit* e : {dbAuthorEdit_, dbPasswordEdit_, dbBuildDateEdit_, dbEditDateEdit_})
            e->clear();
        TreeViewChange(nullptr);
        ShowNoLibraryState();
    }
    attachments_->libraryChanged();
    if (searchPage_) searchPage_->libraryChanged();
    setCaption();
    refreshStatusBar();
}

// Needs an open library: its header is read for the two dates, and afterLibraryChange and
// SaveLibrary call this only with one open.
void TOvkForm::fillLibraryProperties() {
    TOvkObject* lib = model_.library();
    // Filled by the program, which changes nothing, even with the page showing.
    const QSignalBlocker authorQuiet(dbAuthorEdit_), passwordQuiet(dbPasswordEdit_);
    dbAuthorEdit_->setText(fromGbk(model_.libraryFields.author));
    dbPasswordEdit_->setText(fromGbk(model_.libraryFields.password));
    dbBuildDateEdit_->setText(shortDate(lib->Header.CreatedAt));
    dbEditDateEdit_->setText(shortDate(lib->Header.ModifiedAt));
    showFromStart({dbAuthorEdit_, dbPasswordEdit_, dbBuildDateEdit_, dbEditDateEdit_});
}

void TOvkForm::showFromStart(std::initializer_list<QLineEdit*> edits) {
    // Position 0 scrolls each edit back to its first character.
    for (QLineEdit* edit : edits)
        edit->setCursorPosition(0);
}

// ---- Lifecycle ----

bool TOvkForm::OpenLibraryFile(const QString& path, bool writable) {
    // The reader asks for read-only whatever the caller passes.
    const OpenResult result = model_.open(path.toStdString(), writable && !reader());
    reportOpenResult(result, path);
    // CannotOpen and NotALibrary still return true; only a missing file and a password cancelled
    // or wrong return false.
    return result != OpenResult::Missing && result != OpenResult::PasswordCancelled &&
           result != OpenResult::WrongPassword;
}

void TOvkForm::reportOpenResult(OpenResult result, const QString& path) {
    // Each message names the file, above what went wrong with it.
    auto tell = [&](const QString& what) {
        QMessageBox::warning(this, msgText(MsgWarning), QDir::toNativeSeparators(path) + u'\n' + what);
    };
    switch (result) {
    case OpenResult::Missing:
        tell(msgText(MsgLibraryMissing));
        break;
    case OpenResult::CannotOpen:  // held by another program, or what the system says
        // The general message when the model gave no reason or reports itself busy; otherwise the
        // system's text alone.
        if (model_.lastError().empty() || model_.busy())
            tell(msgText(MsgOpenFailed));
        else  // the system's reason, after the file's name
            QMessageBox::warning(this, msgText(MsgWarning), fromGbk(model_.lastError()));
        break;
    case OpenResult::NotALibrary:
        tell(fromGbk(model_.lastError()));
        break;
    // No message: the password prompt has spoken, or the file opened.
    case OpenResult::PasswordCancelled:
    case OpenResult::WrongPassword:
    case OpenResult::Opened:
        break;
    }
}

void TOvkForm::CloseLibrary() {
    model_.close();
}

bool TOvkForm::QuerySaveLibrary() {
    return model_.querySave();
}

void TOvkForm::SaveLibrary() {
    model_.save();
    // Header dates may change on save, so the properties page is filled again while a library
    // stays open.
    if (model_.isOpen())
        fillLibraryProperties();
}

void TOvkForm::SwitchToLibrary(const QString& path, bool writable) {
    // The reader's caption says read-only for a library the user chose.
    readOnlyMarked_ = true;
    const std::optional<OpenResult> result =
        model_.switchTo(path.toStdString(), writable && !reader());
    // Without a result nothing is reported, and neither the recent list nor the caption changes.
    if (!result)
        return;
    reportOpenResult(*result, path);
    // Only a successful open goes into the recent list, under the path the model holds.
    if (*result == OpenResult::Opened)
        mru_.add(model_.path());
    setCaption();
}

void TOvkForm::instanceMessage(const QByteArray& path) {
    // A start without a path only restores the window: it does not cancel a switch.
    if (!path.isEmpty() || !pendingHandOver_)
        pendingHandOver_ = path;
    // Before the first library is open the message only waits; openFirstLibrary starts the timer
    // at its end.
    if (firstLibraryOpened_)
        handOverTimer_->start(0);
}

void TOvkForm::takeHandOver() {
    if (!pendingHandOver_)
        return;
    if (!OvkApplication::atRest()) {
        // Asked again every 100 ms until the program is at rest.
        handOverTimer_->start(100);
        return;
    }
    // The pending hand-over is cleared before it is acted on. One arriving during
    // SwitchToLibrary's dialogs is therefore kept as the next, not lost.
    const QByteArray path = *std::exchange(pendingHandOver_, std::nullopt);
    bringToFront();
    if (!path.isEmpty())
        SwitchToLibrary(QString::fromUtf8(path));
    emit handOverTaken();
}

void TOvkForm::openFirstLibrary(const QString& argument, const QString& fallback,
                                const QString& ownLibrary) {
    // True when there is no near file and every recent entry is empty, which an empty FileList
    // also satisfies.
    const bool neverOpened =
        ini_->NearFile.empty() && std::all_of(ini_->FileList.begin(), ini_->FileList.end(),
                                              [](const std::string& s) { return s.empty(); });
    // Libraries opened at start are not marked read-only in the reader's caption; SwitchToLibrary
    // sets the mark again.
    readOnlyMarked_ = false;
    if (!argument.isEmpty()) {
        // A path given on the command line goes into the recent list only if it opened.
        OpenLibraryFile(argument, true);
        if (model_.isOpen())
            mru_.add(model_.path());
    } else {
        // A library the reader's own file carries that does not open (its password not
        // given, damaged) lets start-up go on as for a plain reader.
        if (!ownLibrary.isEmpty())
            OpenLibraryFile(ownLibrary, false);
        const bool wantNear = ini_->LoadNearFile && !ini_->NearFile.empty();
        // The near file is tried only when the reader's own library did not open. The sample copy
        // is tried only when LoadNearFile is off or NearFile is empty, and nothing was ever
        // opened.
        if (!model_.isOpen() && wantNear)
            OpenLibraryFile(QString::fromStdString(ini_->NearFile), true);
        else if (!model_.isOpen() && !fallback.isEmpty() && neverOpened) {
            // A new user's first library is theirs to change: a copy of the sample in
            // the documents folder (the sample may lie in a read-only installation).
            const std::string copy = copyIntoDocumentsFolder(fallback.toStdString());
            // An empty copy path means no copy could be made, so the sample itself is opened.
            OpenLibraryFile(copy.empty() ? fallback : QString::fromStdString(copy), true);
        }
    }
    setCaption();
    firstLibraryOpened_ = true;
    // A hand-over that came in during start-up is taken now.
    if (pendingHandOver_)
        handOverTimer_->start(0);
}

// ---- Commands ----

void TOvkForm::NewMenuItemClick() {
    TNewWizardForm wizard(this);
    if (wizard.exec() != QDialog::Accepted)
        return;
    // The wizard comes first; a Cancel in the save question afterwards drops the new library.
    if (!QuerySaveLibrary())
        return;
    // Kept so the library open before can be opened again if creating fails.
    const QString previous = QString::fromStdString(model_.path());
    const bool previousWritable = model_.writable();
    try {
        model_.create(wizard.libraryPath().toStdString(), wizard.password(), wizard.author());
    } catch (const StoreError& e) {
        // The library that was open stays open, as it was last saved.
        QString why = QString::fromStdString(e.detail());
        // The new file's name is put in front of the reason unless the reason already contains it.
        if (!why.contains(wizard.libraryPath()))
            why = wizard.libraryPath() + u'\n' + why;
        QMessageBox::warning(this, msgText(MsgWarning),
                             msgText(MsgCannotCreateLibrary) + u'\n' + why);
        // The previous library is closed and opened again from its path, with its old writability,
        // when it was closed by the failure or can still be saved.
        if (!previous.isEmpty() && (!model_.isOpen() || model_.canSave())) {
            CloseLibrary();
            OpenLibraryFile(previous, previousWritable);
        }
        setCaption();
        return;
    }
    mru_.add(model_.path());
    setCaption();
    if (wizard.addRecycleBin())
        createRecycleBin();
}

void TOvkForm::prepareOpenDialog(QFileDialog& dialog) {
    dialog.setWindowTitle(msgText(MsgDlgOpen));
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setDefaultSuffix(QStringLiteral("ovk"));
    // The filter is the catalogue text up to its first '|'.
    dialog.setNameFilter(msgText(MsgLibraryFilter).section(u'|', 0, 0));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // A non-native dialog has a layout, which the read-only box below is added to.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
}

void TOvkForm::OpenMenuItemClick() {
    QFileDialog dialog(this);
    prepareOpenDialog(dialog);
    // The editor's dialog has its own read-only box; the reader opens only for reading.
    dialog.setOption(QFileDialog::ReadOnly, false);
    QCheckBox* readOnlyBox = nullptr;
    if (!reader()) {
        readOnlyBox = new QCheckBox(QStringLiteral("以只读方式打开(&R)"), &dialog);
        readOnlyBox->setObjectName(QStringLiteral("ReadOnlyBox"));
        if (auto* layout = dialog.layout())
            layout->addWidget(readOnlyBox);
    }
    if (const AppFrame* frame = AppFrame::instance())
        frame->applyLanguage(&dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Writable only in the editor with the box unchecked; the reader has no box and passes false.
    SwitchToLibrary(dialog.selectedFiles().first(), readOnlyBox && !readOnlyBox->isChecked());
}

void TOvkForm::SaveMenuItemClick() {
    SaveLibrary();
}

void TOvkForm::CloseMenuItemClick() {
    // A Cancel in the save question keeps the library open; the caption is set again either way.
    if (QuerySaveLibrary())
        CloseLibrary();
    setCaption();
}

void TOvkForm::ListMenuItemClick(int tag) {
    // Menu tags count from 1 and the recent list from 0, so tag 1 reads entry 0. An empty entry,
    // or the library already open, does nothing.
    const std::string path = mru_.get(tag - 1);
    if (path.empty() || (model_.isOpen() && model_.path() == path))
        return;
    SwitchToLibrary(QString::fromStdString(path));
}

void TOvkForm::MyLoveMenuItemClick() {
    const std::string& path = ini_->MyLoveFile;
    // Nothing happens without a favourite or when it is already the open library.
    if (path.empty() || (model_.isOpen() && model_.path() == path))
        return;
    SwitchToLibrary(QString::fromStdString(path));
}

void TOvkForm::SaveTimerTimer() {
    // Not while a dialog is open or a command lets events through: the library may hold
    // a change half made, or the user may be about to refuse the changes.
    if (!OvkApplication::atRest()) {
        // Tried again after 500 ms on its own timer, so the automatic save's regular interval is
        // not disturbed.
        saveRetryTimer_->start(500);
        return;
    }
    // The commands' availability is brought up to date first, so the Save command's enabled state
    // decides whether anything is saved.
    ActionListUpdate();
    QAction* save = action(QStringLiteral("SaveAction"));
    if (!save->isEnabled())
        return;
    try {
        SaveLibrary();
    } catch (const std::exception&) {
        // The automatic save never interrupts the user.
    }
}

void TOvkForm::CompressMenuItemClick() {
    if (!model_.writable())
        return;
    const QString path = QString::fromStdString(model_.path());
    // Unsaved changes are saved first; Cancel stops before anything is compacted.
    if (model_.canSave()) {
        if (warn(MsgSaveBeforeCompress, MsgCompressTitle, QMessageBox::Ok | QMessageBox::Cancel) !=
            QMessageBox::Ok)
            return;
        SaveLibrary();
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The wait cursor is restored before an exception goes on to the caller.
    try {
        model_.compact();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // Afterwards the library is opened again, writable, from the path taken before compacting.
    OpenLibraryFile(path, true);
    setCaption();
    refreshStatusBar();
}

void TOvkForm::createRecycleBin() {
    treeCommands_->createRecycleBin();
    // The status bar is refreshed after the tree command.
    refreshStatusBar();
}

}  // namespace ovk

// The commands that work inside the shown article: clipboard, undo and redo, select all,
// find, find next and replace with their modeless dialogs, deleting the caret's line
// (Ctrl+Y), inserting a picture, a file or an object, paste special and printing.
//
// The actions are children of the main window, so that TOvkForm::action(), the language
// files and the availability classes reach them; the window puts them into its menus and
// tool bars by name.
#pragma once

#include <QObject>
#include <QString>

class QAction;
class QKeyEvent;
class QMimeData;

namespace ovk {

class TFindDialog;
class TOvkForm;
class TRichEdit;

class EditCommands : public QObject {
    Q_OBJECT
public:
    explicit EditCommands(TOvkForm& form);
    ~EditCommands() override;

    // The enabled rules of the commands, run when the application is idle.
    void ActionListUpdate();
    // The edit menu opens: select all follows the selection and the editor.
    void EditMenuItemClick();

    // ---- Clipboard, undo, select all ----
    void CutActionExecute();
    void CopyActionExecute();
    void PasteActionExecute();
    void PasteSpecialActionExecute();
    void SelAllActionExecute();

    // ---- Find and replace ----
    void FindMenuItemClick();
    void ReplaceMenuItemClick();
    void FindNextMenuItemClick();  // F3
    // The find dialog's find button: from the end of the selection downwards.
    void FindDialogFind();
    enum class ReplaceStep { FindNext, Replace, ReplaceAll };
    // The replace dialog's buttons.
    void ReplaceDialogReplace(ReplaceStep step);
    // Either dialog closed.
    void ReplaceDialogClose();
    bool findDialogOpen() const { return findDialogOpen_; }
    TFindDialog* findDialog() const { return findDialog_; }
    TFindDialog* replaceDialog() const { return replaceDialog_; }

    // ---- Keys in the editor ----
    // Ctrl+Y deletes the caret's line; every key refreshes the status bar.
    void RichEditKeyDown(QKeyEvent* event, bool* handled);

    // ---- Insert ----
    void InsertPictureActionExecute();
    // The picture dialog's filter: every format this platform decodes under the catalogue's
    // "all supported" description, then the single formats among them (PNG included).
    static QString pictureFilter();
    // Loads the picture at `path`, puts it on the clipboard and pastes it at the caret.
    // False (after telling the user) when it cannot be read.
    bool insertPictureFile(const QString& path);
    void InsertFileActionExecute();
    // ".doc" is converted by the office program and inserted at the caret; any other file
    // replaces the article (".rtf" as RTF, anything else as text). False when nothing was
    // inserted.
    bool insertFile(const QString& path);
    void InsertObjectActionExecute();

    void PrintMenuItemClick();

    // The office program that converts ".doc" files to RTF (LibreOffice's soffice, looked
    // up on PATH at start; empty when there is none).
    QString officeProgram;
    // How long a conversion may take, in milliseconds.
    int officeTimeoutMs = 120000;

private:
    QAction* act(const char* name) const;
    TRichEdit* edit() const;
    void createActions();
    // True when the editor is the window's focused control.
    bool editorActive() const;
    // Focus to the editor when the content page is the one shown.
    void focusEditor();
    void notFound();
    // Finds `what` from `from`; on a hit focuses the editor, selects the hit and returns
    // its position, else tells the user and returns -1.
    int findAndSelect(const TFindDialog& options, const QString& what, int from);
    // Replaces the selection by `by`, caret behind it; false when the editor refused.
    bool replaceSelection(const QString& by);
    void replaceAll(const TFindDialog& options, const QString& what, const QString& by);
    void showDialog(TFindDialog* dialog);
    // Puts `data` on the clipboard (flagged as the program's own meanwhile), pastes it at
    // the caret and, when asked, leaves the clipboard empty.
    void pasteThroughClipboard(QMimeData* data, bool clearAfter);
    bool insertDoc(const QString& path);

    TOvkForm& form_;
    TFindDialog* findDialog_;
    TFindDialog* replaceDialog_;
    bool findDialogOpen_ = false;
};

}  // namespace ovk

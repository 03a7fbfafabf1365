// The import and export commands of the main window: file and folder import, the drop
// import (files and folders dropped on the drop box or the window), export of a branch
// to files or to a new library. The work is the transfer core (Importer, export); this
// runs it with the window's dialogs, busy cursor and status-bar progress.
#pragma once

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;

namespace ovk {

class TOvkForm;
struct TransferFailure;

// The dialogs of these commands; tests answer them.
class TransferPrompts {
public:
    // The answer of TSelectImportForm.
    struct ImportChoice {
        bool asChild = false;
        int htmlImportAction = 0;
        bool dontAsk = false;
    };
    virtual ~TransferPrompts() = default;
    // The files to import; empty when cancelled.
    virtual QStringList filesToImport() = 0;
    // A folder (the folder-browse dialog, starting at `start`); empty when cancelled.
    virtual QString folder(const QString& start) = 0;
    // TSelectImportForm; nothing when cancelled.
    virtual std::optional<ImportChoice> importChoice(bool childAllowed) = 0;
    // The save dialog of a one-title export (`rtf` set when the RTF filter was chosen) or
    // of a library export; empty when cancelled.
    virtual QString articleFile(const QString& name, bool& rtf) = 0;
    virtual QString libraryFile(const QString& name) = 0;
    virtual std::optional<std::string> password() = 0;
    // A message box: catalogue entry `message`, with `argument` in place of %s; an entry
    // without %s comes after `argument`, the file or folder it concerns.
    virtual void message(int message, const QString& argument = {}) = 0;
    // What could not be imported or written, and the files an import skipped for their
    // type, listed at the end.
    virtual void failures(bool importing, const std::vector<TransferFailure>& failed,
                          const std::vector<std::string>& skipped) = 0;
};

class TransferCommands : public QObject {
    Q_OBJECT
public:
    // Creates the actions (children of `form`), puts them into the File menu and the
    // tree's right-button menu.
    explicit TransferCommands(TOvkForm& form);
    ~TransferCommands() override;

    // The enabled rules, run when the application is idle.
    void ActionListUpdate();

    void FImportActionExecute();
    void DImportActionExecute();
    // The drop import of `paths` (files and folders), asking first with
    // TSelectImportForm when FileImportAsk is on.
    void dropImport(const QStringList& paths);
    void ExportActionExecute();
    void ExporttoOvkActionExecute();
    // The selected title's branch (the whole library when no single title is selected)
    // as a folder of Markdown notes: into the chosen folder when it is empty, else into a
    // new folder in it named after the branch or the library.
    void MarkdownExportActionExecute();
    // A chosen folder of Markdown notes, placed as a file import places its titles.
    void MarkdownImportActionExecute();

    // ChooseFolder: the folder-browse dialog, starting at the folder chosen last in this
    // run; the folder chosen (empty when cancelled), remembered.
    QString ChooseFolder();

    std::unique_ptr<TransferPrompts> prompts;

private:
    class Host;
    // Runs an import between busy cursor, frozen views and status-bar progress.
    template <class Body>
    void runImport(const std::vector<std::string>& paths, bool treeFrozen, Body body);

    TOvkForm& form_;
    QAction* export_;
    // The editor's only (null in the reader).
    QAction* fileImport_ = nullptr;
    QAction* folderImport_ = nullptr;
    QAction* exportToLibrary_ = nullptr;
    QAction* exportPopupItem_ = nullptr;
    QAction* markdownExport_ = nullptr;
    QAction* markdownImport_ = nullptr;
};

// The drop import of the main window `form` (for the drop box and drops on the window).
void DropImport(TOvkForm& form, const QStringList& paths);

}  // namespace ovk

// The attachments of the title shown in the main window: the list ListView on the page
// AttachFileTabSheet or in the attachment bar AttachMentPanel under the article, and
// every attachment command (add by dialog or drop, delete, open and store back a changed
// file, save as, properties, drag out, view styles, the bar itself).
//
// The main window creates one pane, puts tabSheet() into RightPageControl with
// attachTo(), puts contentSplitter() where the article goes on DrawTabSheet, adds the
// actions to its menus, and tells the pane libraryChanged() after a library was opened
// or closed and titleShown() after another title was shown.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QActionGroup;
class QMenu;
class QMimeData;
class QSplitter;
class QTabWidget;
class QToolButton;
class QWidget;

namespace ovk {

class AttachmentList;
class AttachmentModel;
class AttachmentTempFiles;
class LaunchedProgram;
class OpenLibrary;
class TAppIni;
class TAttachmentListView;

// The questions and dialogs of the attachment commands; tests answer them.
class AttachmentPrompts {
public:
    // What the monitor dialog ended with; NotOpened: no program took the file.
    enum class MonitorResult { Cancel, ProgramEnded, ManualUpdate, NotOpened };

    virtual ~AttachmentPrompts() = default;
    // The open dialog for files to add; empty when cancelled.
    virtual QStringList filesToAdd() = 0;
    // The save dialog for one attachment; empty when cancelled.
    virtual QString savePath(const QString& fileName) = 0;
    // A folder for several attachments; empty when cancelled.
    virtual QString folder() = 0;
    virtual bool confirmDelete() = 0;
    // "The attachment changed: store it into the library?"
    virtual bool confirmStoreBack() = 0;
    // An attachment could not be written out; `message` says why, as the system put it.
    virtual void createFailed(const QString& message) = 0;
    // The changed attachment `name` could not be stored back.
    virtual void updateFailed(const QString& name) = 0;
    // Other failures (a file that cannot be read), with the system's text.
    virtual void failed(const QString& text) = 0;
    // Shows the monitor dialog for `program` (null: nothing can be waited for).
    virtual MonitorResult monitor(LaunchedProgram* program) = 0;
};

class AttachmentPane : public QObject {
    Q_OBJECT
public:
    AttachmentPane(OpenLibrary& library, TAppIni& settings, QWidget* window);
    ~AttachmentPane() override;

    // ---- Placing it in the main window ----
    TAttachmentListView* listView() const { return ListView; }
    QWidget* tabSheet() const { return AttachFileTabSheet; }
    // Adds tabSheet() to `pages` and keeps its caption and visibility there.
    void attachTo(QTabWidget* pages);
    // Splitter1: `content` (editor and HTML view) above the attachment bar.
    QSplitter* contentSplitter(QWidget* content);
    // "附件" or "附件(n)".
    QString tabCaption() const;

    // ---- Told by the main window ----
    // A library was opened or closed: follow its attachment list.
    void libraryChanged();
    // Another title was shown (or none): drops are taken only in a writable library with
    // a title selected.
    void titleShown();
    // Availability of the commands for the library, the title and the selection.
    void updateActions();

    // ---- Commands ----
    void AddAttachmentActionExecute();
    // Adds `paths` (files; folders are skipped) to the selected title.
    void addFiles(const QStringList& paths);
    void DelAttachmentActionExecute();
    void OpenAttachmentActionExecute();
    void SaveAsAttachmentActionExecute();
    void PropertyAttachmentActionExecute();
    void ShowAttachMentActionExecute();
    // Shows or hides the attachment bar (the list moves between page and bar).
    void setBarShown(bool shown);
    bool barShown() const;
    void startDragOut();
    // The drag source's data for entries `rows`: their temporary paths, extracted only
    // when a drop target asks for them.
    QMimeData* dragData(const QList<int>& rows);

    // The attachment list shown (null without a library).
    AttachmentList* attachments() const;
    // Extracts entry `row` to its temporary path and returns that path (UTF-8); a
    // failure is reported with the path, which is returned all the same.
    std::string extractToTemp(int row);
    // Removes the temporary copies made for the title shown.
    void removeTempFiles();

    // ---- Replaceable parts (dialogs, the desktop opener, the status-bar progress) ----
    std::unique_ptr<AttachmentPrompts> prompts;
    std::function<LaunchedProgram*(const QString& path)> opener;
    std::function<void(int wParam, int lParam)> progressMessage;

    // ---- Components under their designed names ----
    TAttachmentListView* ListView;
    QWidget* AttachFileTabSheet;
    QWidget* AttachMentPanel;
    QSplitter* Splitter1 = nullptr;
    QMenu* AttachMentPopMenu;
    QToolButton* HideAttachSpeedbtn;
    QAction* AddAttachmentAction;
    QAction* AddattachmentAction2;
    QAction* DelAttachmentAction;
    QAction* OpenAttachmentAction;
    QAction* OpenAttachmentAction2;
    QAction* SaveAsAttachmentAction;
    QAction* SaveAsAttachmentAction2;
    QAction* PropertyAttachmentAction;
    QAction* BigIconAction;
    QAction* SmallIconAction;
    QAction* ListShowAction;
    QAction* DetailAction;
    QAction* ShowAttachMentAction;
    // The Insert menu's item "附件(&A)...", running AddAttachmentAction.
    QAction* AttachMenuitem;

signals:
    void tabCaptionChanged(const QString& caption);

private:
    QAction* makeAction(const char* name, const QString& caption, const QString& hint, int tag);
    void buildPanel();
    void setViewStyle(int style);
    void refreshCaption();
    bool titleWritable() const;
    // Extracts entry `row` to `path`; false (reported) on failure.
    bool extractTo(int row, const std::string& path);
    void storeBack(int row, uint32_t key, const std::string& path);
    // Tells the user that no program opens the extracted attachment `path`.
    void noProgramFor(const std::string& path);
    void progress(int wParam, int lParam);

    OpenLibrary& library_;
    TAppIni& settings_;
    QWidget* window_;
    AttachmentModel* model_;
    std::unique_ptr<AttachmentTempFiles> temp_;
    QActionGroup* viewGroup_;
    QPointer<QTabWidget> pages_;
    QWidget* barListPlace_;
    bool draggingOut_ = false;  // DraggingOut
};

}  // namespace ovk

// TOvkForm: the main window of the editor and of the reader. The title tree on the left,
// the selected title's article and properties on the right, tool bars above, the status
// bar below; the open library behind it is an OpenLibrary, which this window drives and
// shows.
//
// The reader's window is the same class made on the reader's settings (reader() true):
// every library opens read-only, the commands that change a library, capture, publish
// or load plug-ins are not made, and there is no notification-area icon. The reader's
// own commands and start-up are added by TReaderForm (reader/reader_form.h).
//
// The class is split over files by concern: ovk_form.cpp (layout, commands, tool bars,
// status bar, tray and closing), ovk_form_library.cpp (opening, saving, closing,
// switching and compacting libraries), ovk_form_article.cpp (the selected title).
#pragma once

#include "frame/app_ini.h"
#include "frame/mru.h"
#include "library/open_library.h"
#include "platform/desktop_integration.h"

#include <QByteArray>
#include <QMainWindow>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

class QAction;
class QButtonGroup;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;

namespace ovk {

class AttachmentPane;
class CaptureCommands;
class EditCommands;
class FormatCommands;
class THtmlView;
class TRichEdit;
class TSearchPage;
class TStatusBar;
class TitleTreeModel;
class TreeCommands;
class PlugInHost;
struct TitleNode;

class TOvkForm : public QMainWindow, private LibraryPrompts, private MruView {
    Q_OBJECT
public:
    // `settings` has been read; the window applies it and writes it back at a real exit.
    explicit TOvkForm(std::unique_ptr<TAppIni> settings, QWidget* parent = nullptr);
    ~TOvkForm() override;

    // The reader's window (made on the reader's settings) rather than the editor's.
    bool reader() const { return ini_->program() == TAppIni::Program::Reader; }

    // The first library at start-up: `argument` when given; else `ownLibrary` (the
    // reader's own file when it carries a library) when given and it opens; else
    // NearFile when LoadNearFile is on, else, when the program has never had a library
    // open, a copy of `fallback` (the sample library) made in the documents folder, or
    // `fallback` itself when no copy can be made.
    void openFirstLibrary(const QString& argument, const QString& fallback = {},
                          const QString& ownLibrary = {});

    // ---- Open-library lifecycle ----
    // Opens a library and shows it; false when the file is missing or the password was
    // not given. Reports failures in message boxes. The reader opens every library
    // read-only.
    bool OpenLibraryFile(const QString& path, bool writable);
    void CloseLibrary();
    bool QuerySaveLibrary();
    void SaveLibrary();
    // QuerySaveLibrary, CloseLibrary and OpenLibraryFile, after making sure that `path`
    // names a library: a file that is none is reported and the open library stays.
    void SwitchToLibrary(const QString& path, bool writable = true);
    // The second-start hand-over (`path` empty: none given). Taken once the first
    // library is open and the program is at rest, so never inside a dialog or a running
    // command: a minimised window is restored and the library switched to `path`. Of
    // several waiting, the last path given wins.
    void instanceMessage(const QByteArray& path);
    // Shows the window, not minimised, in front of the others.
    void bringToFront();

    // ---- Commands ----
    void NewMenuItemClick();
    void OpenMenuItemClick();
    void SaveMenuItemClick();
    void CloseMenuItemClick();
    void ListMenuItemClick(int tag);
    void MyLoveMenuItemClick();
    void CompressMenuItemClick();
    void ExitMenuItemClick();
    void SaveTimerTimer();
    void ToolsMenuItemClick();
    // OptionAction: the options dialog, applied on OK (ovk_form_options.cpp).
    void OptionsMenuItemClick();
    // FullScreen: checked hides the tool bars and maximises the window; unchecked shows
    // them again and makes the window state normal.
    void FullScreenExecute(bool on);
    // The editor as the desktop starts it.
    DesktopProgram desktopProgram() const;
    // Opens the user guide with the desktop's program for web pages; says so when the
    // guide or such a program is missing.
    void ReadMeMenuItemClick();
    QString userGuidePath() const;
    // The same at the section `section` (an id of the guide's page); empty: its top.
    void openUserGuide(const QString& section);
    // The guide's section about `dialog`, which F1 opens while the dialog has the focus
    // (the options dialog: the section of the page shown); empty for other windows.
    static QString guideSection(const QWidget* dialog);

    // ---- Window states and idle updates ----
    void ShowNoLibraryState();
    void ShowOpenLibraryState();
    void EnableFormatting(bool isRtf, bool rulerWanted);
    void ActionListUpdate();
    // The progress bar of the status bar: (1,1) create, (n,2) maximum, (i,0) position,
    // (-1,1) free.
    void ProgressMessage(int wParam, int lParam);
    void refreshStatusBar();
    // A command's hint in the status bar's third panel, shown at once; without one
    // (empty) the panel shows the caret's row and column in the article.
    void setStatusHint(const QString& hint);
    // Captions built from catalogue entries, after the language changed.
    void languageChanged();
    // The window caption for the open library (the reader marks it read-only only when
    // the user chose the library: open dialog, recent files, favourite).
    void setCaption();

    // The selected title's record is written back if it changed.
    void CommitCurrentTitle();
    // Puts the recycle bin at the end of the top level and selects it.
    void createRecycleBin();
    // Selects `node` as a click would (commit, password, show).
    void selectTitle(TitleNode* node);
    // Around a command that makes many titles in a row (import): in between, selecting a
    // title commits and shows it in the open library only, with the article kept in a
    // buffer, while the editor and the tree's selection stay as they were. The end
    // stores the title selected last and shows it as a click would. Begin stores what
    // the editor holds first.
    void beginTitleBatch();
    void endTitleBatch();
    bool inTitleBatch() const;
    // The shown title changed in place: the article view is decided again when idle.
    void setTitleChangePending() { titleChangePending_ = true; }

    OpenLibrary& library() { return model_; }
    TAppIni& settings() { return *ini_; }
    const TMru& recentFiles() const { return mru_; }
    bool exitRequested() const { return exitRequested_; }
    // Whether the desktop has a notification area now; closing and minimising hide the
    // window there only then. Tests replace it.
    std::function<bool()> trayAvailable;
    QAction* action(const QString& name) const;
    // A command of this window: `hint` is "short|long" or one text for both, `tag` its
    // availability class, `icon` a picture name of icons.h or null.
    QAction* makeAction(const char* name, const QString& caption, const QString& hint,
                        const QKeySequence& shortcut, int tag, const char* icon);
    TRichEdit* richEdit() const { return edit_; }
    QTreeView* treeView() const { return tree_; }
    TitleTreeModel* treeModel() const { return treeModel_; }
    TreeCommands* treeCommands() const { return treeCommands_; }
    EditCommands* editCommands() const { return editCommands_; }
    FormatCommands* formatCommands() const { return formatCommands_; }
    TStatusBar* statusBarPanels() const { return status_; }
    TSearchPage* searchPage() const { return searchPage_; }
    QWidget* leftForm() const { return leftForm_; }
    AttachmentPane* attachmentPane() const { return attachments_; }
    THtmlView* htmlView() const { return htmlView_; }
    // Null in the reader, which captures nothing.
    CaptureCommands* captureCommands() const { return captureCommands_; }

    // The open dialog for one library file: title, filter and default extension.
    static void prepareOpenDialog(QFileDialog& dialog);

signals:
    // A hand-over from a second start has been acted on.
    void handOverTaken();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // "Row:r  Column:c" of the caret in the article; empty when no article is shown.
    QString caretPlace() const;
    // LibraryPrompts
    std::optional<std::string> askPassword() override;
    void wrongPassword() override;
    void wrongTitlePassword() override;
    SaveAnswer askSaveChanges() override;
    void beforeLibraryChange() override;
    void afterLibraryChange() override;
    // MruView
    void setEntryCaption(int position, const std::string& caption) override;
    void setEntryVisible(int position, bool visible) override;
    void setMenuVisible(bool visible) override;

    // Building the window (ovk_form.cpp).
    void createActions();
    void createMenus();
    void createToolBars();
    void createCentre();
    void createTray();
    QString trayToolTip() const;
    // The tray icon is shown in a notification area: closing and minimising hide.
    bool trayInUse() const;
    void placeToolBars(bool useSettings);
    // Shown, or hidden only while the window is full screen.
    bool toolBarShown(const QToolBar* bar) const;
    // Whether this program's window has the tool bar `name`.
    bool hasToolBar(const QString& name) const;
    void applySettings();
    // The settings the open-library model keeps a copy of.
    void applyLibrarySettings();
    // Colours and fonts of the title tree and the article editor from the settings.
    void applyLooks();
    void storeSettings();
    void loadPlugIns();
    void relabelPlugIns();
    // The title's and the library's property edits, and the icon type choice.
    void setPropertiesReadOnly(bool readOnly);
    int warn(int message, int captionMessage, int buttons = 0x400 /* OK */,
             const QString& argument = {});
    // The message of a library that could not be opened from `path`; none for Opened or a
    // password not given (the prompt has spoken).
    void reportOpenResult(OpenResult result, const QString& path);
    void takeHandOver();

    // The selected title (ovk_form_article.cpp).
    void treeCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    void treeExpanded(const QModelIndex& index);
    void TreeViewChange(TitleNode* node);
    void setKindButtons(int kind);
    void PlainTxtSpeedBtnClick();
    void RtfSpeedBtnClick();
    void ContextAuthorEditChange();
    void ContextTypeRadioGroupClick(int item);
    void DbAuthorEditChange();
    void fillLibraryProperties();
    // Property edits filled by the program show their texts' beginnings, not their ends.
    static void showFromStart(std::initializer_list<QLineEdit*> edits);
    void stepTitle(int direction);
    TitleNode* currentNode() const;
    // RecordKind of the title shown (KindNone without one).
    int recordKind();

    std::unique_ptr<TAppIni> ini_;
    TRichEdit* edit_;  // RichEdit; before the model, which reaches it through EditorLink
    class EditorLink;
    std::unique_ptr<EditorLink> editorLink_;
    OpenLibrary model_;
    TMru mru_;
    bool exitRequested_ = false;
    bool selectionGuard_ = false;
    bool expandGuard_ = false;
    bool titleChangePending_ = false;
    bool firstLibraryOpened_ = false;
    // The reader: the open library was chosen by the user, so its caption says read-only.
    bool readOnlyMarked_ = false;
    std::optional<QByteArray> pendingHandOver_;
    QString statusHint_;

    // Components, under their designed object names.
    QTreeView* tree_ = nullptr;
    TitleTreeModel* treeModel_ = nullptr;
    TreeCommands* treeCommands_ = nullptr;
    // The plug-ins of the program folder and their menu (hidden without any).
    PlugInHost* plugIns_ = nullptr;
    QMenu* plugInMenu_ = nullptr;
    EditCommands* editCommands_ = nullptr;
    FormatCommands* formatCommands_ = nullptr;
    CaptureCommands* captureCommands_ = nullptr;
    TStatusBar* status_ = nullptr;
    QWidget* leftForm_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QTabWidget* leftPages_ = nullptr;
    TSearchPage* searchPage_ = nullptr;  // SearchTabSheet
    QTabWidget* rightPages_ = nullptr;
    QWidget* propertiesPage_ = nullptr;      // PropertiyTabSheet
    QWidget* titlePropertiesPage_ = nullptr; // ProTabSheet
    AttachmentPane* attachments_ = nullptr;
    THtmlView* htmlView_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QToolButton* plainBtn_ = nullptr;
    QToolButton* rtfBtn_ = nullptr;
    QLineEdit* dbAuthorEdit_ = nullptr;
    QLineEdit* dbPasswordEdit_ = nullptr;
    QLineEdit* dbBuildDateEdit_ = nullptr;
    QLineEdit* dbEditDateEdit_ = nullptr;
    QLineEdit* contextAuthorEdit_ = nullptr;
    QLineEdit* contextPasswordEdit_ = nullptr;
    QLineEdit* contextPubDateEdit_ = nullptr;
    QLineEdit* contextIndexEdit_ = nullptr;
    QGroupBox* contextTypeGroup_ = nullptr;
    QButtonGroup* contextTypeButtons_ = nullptr;
    QMenu* controlPop_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QMenu* recentPopup_ = nullptr;
    QList<QAction*> recentEntries_;
    QList<QAction*> recentPopupEntries_;
    QList<QToolBar*> toolBars_;
    QList<QToolBar*> fullScreenBars_;  // the tool bars full screen hid
    QSystemTrayIcon* tray_ = nullptr;
    QTimer* saveTimer_ = nullptr;
    QTimer* idleTimer_ = nullptr;
    QTimer* handOverTimer_ = nullptr;
    QTimer* saveRetryTimer_ = nullptr;  // an automatic save that waits for a dialog to close
};

}  // namespace ovk

/*
 * Connects the attachment list of the shown title to the commands, dialogs and main-window layout.
 * The constructor builds the model, the list view, the actions and the context menu, and wires
 * them to the Execute methods. It then builds the bar panel and applies the saved view style and
 * bar visibility. Each command reads the selected rows from ListView and fetches the library from
 * library_ when it runs, and it asks every question through prompts. The list view moves between
 * the tab page and the bar. Temporary copies made by opening or dragging stay in temp_ until the
 * model reports that its list was replaced.
 */
#include "editor/attachment_pane.h"

#include "base/codec.h"
#include "editor/attachment_files.h"
#include "editor/attachment_list_view.h"
#include "editor/attachment_model.h"
#include "editor/attachment_property_form.h"
#include "editor/file_monitor_form.h"
#include "editor/gbk_text.h"
#include "editor/icons.h"
#include "frame/app_ini.h"
#include "frame/catalogue.h"
#include "frame/language_apply.h"
#include "library/open_library.h"
#include "platform/file_types.h"
#include "platform/file_watcher.h"
#include "platform/open_file.h"
#include "store/format.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace ovk {
namespace {

// Converts a Qt path into the local 8-bit encoding that the store calls take; qtPath below turns
// such a path back into Qt text.
std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString qtPath(const std::string& path) { return QFile::decodeName(path.c_str()); }

// The hourglass for the life of the object.
struct BusyCursor {
    // Qt stacks override cursors, so each BusyCursor pushes exactly one and its destructor pops it
    // on every way out of the enclosing scope, exceptions included.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

// Lets the window repaint between files without taking the user's input, which could
// show another title in the middle of the loop.
void letWindowsPaint() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// The default AttachmentPrompts: each question is a modal dialog over window_. pane_ is kept only
// to read the current caption of AddAttachmentAction.
class DialogPrompts : public AttachmentPrompts {
public:
    DialogPrompts(QWidget* window, const AttachmentPane& pane) : window_(window), pane_(pane) {}

    // The ampersand is removed because an action caption may carry a mnemonic marker, and a dialog
    // title would show it literally.
    QStringList filesToAdd() override {
        // Titled as the command, in the language it shows.
        return QFileDialog::getOpenFileNames(window_, pane_.AddAttachmentAction->text().remove(u'&'),
                                             QString(), dialogFilter({MsgAllFilesFilter}));
    }
    QString savePath(const QString& fileName) override {
        return QFileDialog::getSaveFileName(window_, msgText(MsgDlgSaveAs), fileName,
                                            dialogFilter({MsgAllFilesFilter}));
    }
    QString folder() override {
        return QFileDialog::getExistingDirectory(window_, msgText(MsgChooseFolder));
    }
    // Only the Ok button confirms; Cancel, or closing the box, gives false.
    bool confirmDelete() override {
        return QMessageBox::warning(window_, msgText(MsgAppTitle), msgText(MsgDeleteAttachment),
                                    QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    }
    bool confirmStoreBack() override {
        return QMessageBox::information(window_, msgText(MsgWarning),
                                        msgText(MsgAttachmentChanged),
                                        QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    }
    void createFailed(const QString& message) override {
        QMessageBox::warning(window_, msgText(MsgWarning), message);
    }
    void updateFailed(const QString& name) override {
        QMessageBox::warning(window_, msgText(MsgWarning), name + u'\n' + msgText(MsgAttachUpdateFailed));
    }
    void failed(const QString& text) override {
        QMessageBox::warning(window_, msgText(MsgWarning), text);
    }
    // The dialog runs modally. Its result decides in OpenAttachmentActionExecute whether the
    // changed file goes back into the library.
    MonitorResult monitor(LaunchedProgram* program) override {
        TFileMonitorForm form(program, window_);
        form.exec();
        return form.monitorResult();
    }

private:
    QWidget* window_;
    const AttachmentPane& pane_;
};

// The drag source's data: file paths that are extracted only when a target asks for
// them on the drop.
class ExtractingMimeData : public QMimeData {
public:
    // The rows are copied when the drag starts, and the pane must outlive the drag because
    // extraction calls back into it.
    ExtractingMimeData(AttachmentPane& pane, QList<int> rows) : pane_(pane), rows_(std::move(rows)) {}

    // Only the uri-list format is offered, so a drop target can ask for nothing but file URLs, and
    // that request triggers the extraction.
    QStringList formats() const override { return {QStringLiteral("text/uri-list")}; }
    bool hasFormat(const QString& mimeType) const override {
        return mimeType == QLatin1String("text/uri-list");
    }

protected:
    // On the first uri-list request, every row is extracted to its temporary path and the URLs are
    // stored with setUrls. The base class then answers this request and any later one from that
    // stored data, so files are written at most once per drag. Progress follows the same sequence
    // as addFiles; three rows give (1,1), (3,2), (0,0), (1,0), (2,0), (-1,1).
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        if (mimeType == QLatin1String("text/uri-list") && !extracted_) {
            extracted_ = true;
            auto progress = [this](int wParam, int lParam) {
                if (pane_.progressMessage)
                    pane_.progressMessage(wParam, lParam);
            };
            QList<QUrl> urls;
            progress(1, 1);
            progress(int(rows_.size()), 2);
            for (int i = 0; i < rows_.size(); ++i) {
                progress(i, 0);
                urls << QUrl::fromLocalFile(qtPath(pane_.extractToTemp(rows_.at(i))));
            }
            progress(-1, 1);
            // The const_cast is needed because retrieveData is const while setUrls stores the data
            // in this object.
            const_cast<ExtractingMimeData*>(this)->setUrls(urls);
        }
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    AttachmentPane& pane_;
    QList<int> rows_;
    // Mutable so that the const retrieveData can set it after the single extraction.
    mutable bool extracted_ = false;
};

}  // namespace

// prompts receives a reference to the pane while the pane is still being built; DialogPrompts only
// keeps that reference and uses it later, when a dialog opens.
AttachmentPane::AttachmentPane(OpenLibrary& library, TAppIni& settings, QWidget* window)
    : QObject(window),
      prompts(std::make_unique<DialogPrompts>(window, *this)),
      opener(openWithDesktop),
      library_(library),
      settings_(settings),
      window_(window),
      temp_(std::make_unique<AttachmentTempFiles>(
          settings.TempFolder, settings.program() == TAppIni::Program::Reader)) {
    setObjectName(QStringLiteral("AttachmentPane"));
    // The getter asks library_ again on every call and gives null while no library is open.
    model_ = new AttachmentModel(
        [this]() -> AttachmentList* {
            TOvkObject* lib = library_.library();
            return lib ? &lib->Attachments : nullptr;
        },
        this);
    ListView = new TAttachmentListView;
    ListView->setModel(model_);

    AddAttachmentAction = makeAction("AddAttachmentAction", QStringLiteral("插入附件..."),
                                     QStringLiteral("插入附件"), 0);
    AddAttachmentAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    AddAttachmentAction->setIcon(actionIcon("add"));
    AddattachmentAction2 = makeAction("AddattachmentAction2", {}, QStringLiteral("插入附件"), 0);
    AddattachmentAction2->setIcon(actionIcon("add"));
    DelAttachmentAction = makeAction("DelAttachmentAction", QStringLiteral("删除"), {}, 0);
    DelAttachmentAction->setIcon(actionIcon("delete"));
    OpenAttachmentAction = makeAction("OpenAttachmentAction", QStringLiteral("打开附件"), {}, 2);
    OpenAttachmentAction2 =
        makeAction("OpenAttachmentAction2", {}, QStringLiteral("打开所选的附件"), 2);
    OpenAttachmentAction2->setIcon(actionIcon("open"));
    SaveAsAttachmentAction = makeAction("SaveAsAttachmentAction", QStringLiteral("另存为..."), {}, 2);
    SaveAsAttachmentAction2 =
        makeAction("SaveAsAttachmentAction2", {}, QStringLiteral("将附件另存为文件"), 2);
    SaveAsAttachmentAction2->setIcon(actionIcon("save"));
    PropertyAttachmentAction =
        makeAction("PropertyAttachmentAction", QStringLiteral("属性..."), {}, 2);
    BigIconAction = makeAction("BigIconAction", QStringLiteral("大图标"), {}, 2);
    SmallIconAction = makeAction("SmallIconAction", QStringLiteral("小图标"), {}, 2);
    ListShowAction = makeAction("ListShowAction", QStringLiteral("列表"), {}, 2);
    DetailAction = makeAction("DetailAction", QStringLiteral("详细资料"), {}, 2);
    ShowAttachMentAction = makeAction("ShowAttachMentAction", QStringLiteral("附件栏(&A)"),
                                      QStringLiteral("显示/隐藏附件栏"), 3);
    ShowAttachMentAction->setCheckable(true);
    // Unlike the others, this action is built directly and has no tag or category property. It
    // copies the status tip and shortcut of AddAttachmentAction, and the connection below copies
    // the tip again whenever that action changes.
    AttachMenuitem = new QAction(QStringLiteral("附件(&A)..."), this);
    AttachMenuitem->setObjectName(QStringLiteral("AttachMenuitem"));
    AttachMenuitem->setStatusTip(AddAttachmentAction->statusTip());
    connect(AddAttachmentAction, &QAction::changed, AttachMenuitem,
            [this] { AttachMenuitem->setStatusTip(AddAttachmentAction->statusTip()); });
    AttachMenuitem->setShortcut(AddAttachmentAction->shortcut());
    AttachMenuitem->setShortcutContext(Qt::WidgetShortcut);  // shown only; the action has it
    for (QAction* a : {AddattachmentAction2, OpenAttachmentAction2, SaveAsAttachmentAction2})
        markAsAction(a);
    // The reader adds and deletes nothing: those commands are not offered there.
    const bool reader = settings_.program() == TAppIni::Program::Reader;
    // An action added to the window has its shortcut active window-wide, so Ctrl+H works even when
    // no visible menu holds the action.
    if (window_ && !reader)
        window_->addAction(AddAttachmentAction);

    // The group is exclusive, and the position of each view action in it is the view style number:
    // 0 big icons, 1 small icons, 2 list, 3 details. setViewStyle indexes the group with that
    // number, so this order must match the styles of ListView.
    viewGroup_ = new QActionGroup(this);
    const QList<QAction*> views = {BigIconAction, SmallIconAction, ListShowAction, DetailAction};
    for (int i = 0; i < views.size(); ++i) {
        views[i]->setCheckable(true);
        viewGroup_->addAction(views[i]);
        connect(views[i], &QAction::triggered, this, [this, i] { setViewStyle(i); });
    }

    connect(AddAttachmentAction, &QAction::triggered, this,
            &AttachmentPane::AddAttachmentActionExecute);
    connect(AddattachmentAction2, &QAction::triggered, this,
            &AttachmentPane::AddAttachmentActionExecute);
    connect(AttachMenuitem, &QAction::triggered, this, &AttachmentPane::AddAttachmentActionExecute);
    connect(DelAttachmentAction, &QAction::triggered, this,
            &AttachmentPane::DelAttachmentActionExecute);
    for (QAction* a : {OpenAttachmentAction, OpenAttachmentAction2})
        connect(a, &QAction::triggered, this, &AttachmentPane::OpenAttachmentActionExecute);
    for (QAction* a : {SaveAsAttachmentAction, SaveAsAttachmentAction2})
        connect(a, &QAction::triggered, this, &AttachmentPane::SaveAsAttachmentActionExecute);
    connect(PropertyAttachmentAction, &QAction::triggered, this,
            &AttachmentPane::PropertyAttachmentActionExecute);
    // This uses toggled rather than triggered, so a setChecked from code also moves the list and
    // shows or hides the bar.
    connect(ShowAttachMentAction, &QAction::toggled, this, &AttachmentPane::setBarShown);

    AttachMentPopMenu = new QMenu(ListView);
    AttachMentPopMenu->setObjectName(QStringLiteral("AttachMentPopMenu"));
    // The reader's menu has only open and save as, matching the commands it offers.
    if (reader)
        AttachMentPopMenu->addActions({OpenAttachmentAction, SaveAsAttachmentAction});
    else
        AttachMentPopMenu->addActions({AddAttachmentAction, OpenAttachmentAction,
                                       SaveAsAttachmentAction, DelAttachmentAction});
    AttachMentPopMenu->addSeparator();
    AttachMentPopMenu->addAction(PropertyAttachmentAction);
    AttachMentPopMenu->addActions(views);
    AttachMentPopMenu->setDefaultAction(OpenAttachmentAction);

    connect(ListView, &TAttachmentListView::openRequested, this,
            &AttachmentPane::OpenAttachmentActionExecute);
    // updateActions runs first because the enabled state may be stale when the key arrives;
    // deletion then happens only in a writable library.
    connect(ListView, &TAttachmentListView::deleteKeyPressed, this, [this] {
        updateActions();
        if (DelAttachmentAction->isEnabled())
            DelAttachmentActionExecute();
    });
    connect(ListView, &TAttachmentListView::menuRequested, this, [this](const QPoint& pos) {
        updateActions();
        // With a selection, the menu opens with the open command under the cursor; without one,
        // that command is hidden and no item is placed there.
        AttachMentPopMenu->popup(pos, OpenAttachmentAction->isVisible() ? OpenAttachmentAction
                                                                        : nullptr);
    });
    connect(ListView, &TAttachmentListView::dragOutRequested, this, &AttachmentPane::startDragOut);
    // Added after the drop event returned, so that the file manager is not kept waiting.
    connect(ListView, &TAttachmentListView::filesDropped, this, &AttachmentPane::addFiles,
            Qt::QueuedConnection);
    connect(ListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AttachmentPane::updateActions);
    // Temporary copies are removed whenever the list is replaced as a whole, which ties their life
    // to the title shown.
    connect(model_, &AttachmentModel::listReset, this, &AttachmentPane::removeTempFiles);
    connect(model_, &AttachmentModel::countChanged, this, [this] {
        refreshCaption();
        updateActions();
    });

    // The list starts on the tab page. setBarShown moves it into the bar when the bar is on.
    AttachFileTabSheet = new QWidget;
    AttachFileTabSheet->setObjectName(QStringLiteral("AttachFileTabSheet"));
    auto* pageLayout = new QVBoxLayout(AttachFileTabSheet);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(ListView);
    buildPanel();

    // The style ListView reports back is what gets saved and checked, not necessarily the stored
    // value.
    setViewStyle(settings_.ListViewStyle);
    // setChecked emits toggled only when the state changes. With the bar saved as hidden, nothing
    // is emitted, so the explicit setBarShown call below is what hides the panel and places the
    // list.
    ShowAttachMentAction->setChecked(settings_.OvkForm.attachmentBarShown());
    setBarShown(ShowAttachMentAction->isChecked());
    // Runs last, so the model follows the open library and the actions get their state once every
    // widget exists.
    libraryChanged();
}

AttachmentPane::~AttachmentPane() {
    // Without this line, the QObject base destructor would delete the child model only after the
    // pane's own destructor had finished.
    delete model_;  // while the library it follows is still reachable through this pane
}

// Tag and category are stored as dynamic properties for code that reads them by name. The status
// tip is always set, even to an empty hint.
QAction* AttachmentPane::makeAction(const char* name, const QString& caption, const QString& hint,
                                    int tag) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty())  // else the tip is the caption, in the language it shows
        a->setToolTip(hint);
    a->setStatusTip(hint);
    a->setProperty("tag", tag);
    a->setProperty("category", QStringLiteral("Attachment"));
    return a;
}

// Builds the bar: small buttons on the left (no add button in the reader), the list placeholder
// stretching in the middle, and the hide button on the right. The panel starts hidden; setBarShown
// shows it.
void AttachmentPane::buildPanel() {
    AttachMentPanel = new QWidget;
    AttachMentPanel->setObjectName(QStringLiteral("AttachMentPanel"));
    auto button = [this](QAction* action) {
        auto* b = new QToolButton(AttachMentPanel);
        b->setDefaultAction(action);
        b->setAutoRaise(true);
        b->setFixedSize(14, 14);
        b->setIconSize(QSize(12, 12));
        return b;
    };
    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(1);
    const bool reader = settings_.program() == TAppIni::Program::Reader;
    for (QAction* a : {AddattachmentAction2, SaveAsAttachmentAction2, OpenAttachmentAction2}) {
        if (a != AddattachmentAction2 || !reader)
            left->addWidget(button(a));
    }
    left->addStretch();
    HideAttachSpeedbtn = new QToolButton(AttachMentPanel);
    HideAttachSpeedbtn->setObjectName(QStringLiteral("HideAttachSpeedbtn"));
    HideAttachSpeedbtn->setAutoRaise(true);
    HideAttachSpeedbtn->setFixedSize(14, 14);
    HideAttachSpeedbtn->setIconSize(QSize(12, 12));
    HideAttachSpeedbtn->setIcon(actionIcon("down"));
    HideAttachSpeedbtn->setToolTip(QStringLiteral("隐藏附件栏"));
    // Clicking the button triggers ShowAttachMentAction, which unchecks it and so hides the bar
    // through toggled.
    connect(HideAttachSpeedbtn, &QToolButton::clicked, ShowAttachMentAction, &QAction::trigger);
    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->addWidget(HideAttachSpeedbtn);
    right->addStretch();
    barListPlace_ = new QWidget(AttachMentPanel);
    auto* place = new QVBoxLayout(barListPlace_);
    place->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QHBoxLayout(AttachMentPanel);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(2);
    layout->addLayout(left);
    layout->addWidget(barListPlace_, 1);
    layout->addLayout(right);
    AttachMentPanel->hide();
}

// The tab is hidden while the bar is shown, because the list then lives in the bar. pages_ is a
// QPointer and becomes null if the tab widget is destroyed.
void AttachmentPane::attachTo(QTabWidget* pages) {
    pages_ = pages;
    pages->addTab(AttachFileTabSheet, tabCaption());
    pages->setTabVisible(pages->indexOf(AttachFileTabSheet), !barShown());
}

// The bar gets stretch factor 0, so a window resize goes to the content. Non-collapsible children
// keep the bar from being dragged to zero.
QSplitter* AttachmentPane::contentSplitter(QWidget* content) {
    Splitter1 = new QSplitter(Qt::Vertical);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(content);
    Splitter1->addWidget(AttachMentPanel);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
        // The height is saved only while the bar is visible; a hidden panel's height would
        // overwrite the stored size.
        if (AttachMentPanel->isVisible())
            settings_.OvkForm.ShowAttachmentHeight = AttachMentPanel->height();
    });
    // This is applied again now that Splitter1 exists, so the saved bar height takes effect.
    setBarShown(barShown());
    return Splitter1;
}

QString AttachmentPane::tabCaption() const {
    // Three attachments give the tab text plus "(3)"; zero gives the tab text alone.
    const int n = model_->rowCount();
    return n > 0 ? msgText(MsgAttachTab) + QStringLiteral("(%1)").arg(n) : msgText(MsgAttachTab);
}

void AttachmentPane::refreshCaption() {
    const QString caption = tabCaption();
    // The signal is emitted whether or not a tab widget is attached.
    if (pages_)
        pages_->setTabText(pages_->indexOf(AttachFileTabSheet), caption);
    emit tabCaptionChanged(caption);
}

void AttachmentPane::libraryChanged() {
    model_->follow();
    ListView->setEnabled(library_.isOpen());
    titleShown();
}

// Adding needs a writable library, a selected title, and a title outside the recycle bin.
bool AttachmentPane::titleWritable() const {
    return library_.writable() && library_.selected() && !library_.isRecycleBin(library_.selected());
}

void AttachmentPane::titleShown() {
    // Drops stay refused during a drag-out, so the pane's own drag cannot be dropped back as new
    // files.
    ListView->setAcceptsFileDrops(titleWritable() && !draggingOut_);
    refreshCaption();
    updateActions();
}

// Visibility splits the context menu in two. With nothing selected it shows add and the view
// styles; with a selection it shows delete, open, save as and properties. Delete depends only on
// the library being writable, the bar buttons need a selection, and properties needs exactly one
// selected row.
void AttachmentPane::updateActions() {
    const bool open = library_.isOpen();
    const bool canAdd = titleWritable();
    const int selected = int(ListView->selectedRows().size());
    for (QAction* a : {AddAttachmentAction, AddattachmentAction2, AttachMenuitem})
        a->setEnabled(canAdd);
    AddAttachmentAction->setVisible(selected == 0);
    for (QAction* a : {DelAttachmentAction, OpenAttachmentAction, SaveAsAttachmentAction,
                       PropertyAttachmentAction})
        a->setVisible(selected > 0);
    DelAttachmentAction->setEnabled(library_.writable());
    OpenAttachmentAction->setEnabled(open);
    SaveAsAttachmentAction->setEnabled(open);
    OpenAttachmentAction2->setEnabled(open && selected > 0);
    SaveAsAttachmentAction2->setEnabled(open && selected > 0);
    PropertyAttachmentAction->setEnabled(open && selected == 1);
    for (QAction* a : viewGroup_->actions()) {
        a->setVisible(selected == 0);
        a->setEnabled(open);
    }
}

// The style is stored as the view reports it, and that style selects which group action is
// checked.
void AttachmentPane::setViewStyle(int style) {
    ListView->setViewStyle(style);
    settings_.ListViewStyle = ListView->viewStyle();
    viewGroup_->actions().at(ListView->viewStyle())->setChecked(true);
}

void AttachmentPane::progress(int wParam, int lParam) {
    if (progressMessage)
        progressMessage(wParam, lParam);
}

// ---- Adding ----

void AttachmentPane::AddAttachmentActionExecute() {
    // The same check is made again in addFiles, but here it also keeps the dialog from opening.
    if (!titleWritable())
        return;
    const QStringList files = prompts->filesToAdd();
    if (!files.isEmpty())
        addFiles(files);
}

void AttachmentPane::addFiles(const QStringList& paths) {
    TOvkObject* lib = library_.library();
    // Drops arrive through a queued connection, so the title may have changed or become read-only
    // by the time this runs; hence the check here.
    if (!lib || !titleWritable() || paths.isEmpty())
        return;
    BusyCursor busy;
    progress(1, 1);
    progress(int(paths.size()), 2);
    // Two paths give (1,1), (2,2), (0,0), (1,0), (-1,1), with the window repainted before each
    // file. A file that fails is reported, and the loop goes on to the next one.
    for (int i = 0; i < paths.size(); ++i) {
        progress(i, 0);
        letWindowsPaint();
        const QFileInfo info(paths.at(i));
        if (!info.isFile())
            continue;  // folders, and whatever else is not a plain file
        try {
            lib->AddAttachmentFile(localPath(info.filePath()), toGbk(info.fileName()),
                                   settings_.CompressLevel);
        } catch (const StoreError& e) {
            prompts->failed(QString::fromLocal8Bit(e.detail().c_str()));
        }
    }
    progress(-1, 1);
    // The dirty flag is set once after the loop, even if every path was skipped or failed.
    lib->SetAttachmentsDirty(true);
    refreshCaption();
}

// ---- Deleting ----

void AttachmentPane::DelAttachmentActionExecute() {
    TOvkObject* lib = library_.library();
    QList<int> rows = ListView->selectedRows();
    if (!lib || !library_.writable() || rows.isEmpty())
        return;
    // The question is asked only when the DelAttachQuery setting is on.
    if (settings_.DelAttachQuery && !prompts->confirmDelete())
        return;
    // Removing from the back keeps each remaining index on the same entry as long as rows are in
    // ascending order. For rows 1 and 3, row 3 goes first, then row 1.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        lib->Attachments.remove(*it);
    lib->SetAttachmentsDirty(true);
    refreshCaption();
}

// ---- Extracting ----

bool AttachmentPane::extractTo(int row, const std::string& path) {
    TOvkObject* lib = library_.library();
    try {
        // A missing library or an empty path becomes a StoreError, so every failure is reported
        // through createFailed. The error text is converted from GBK.
        if (!lib || path.empty())
            throw StoreError(MsgCreateFailed, "no place to extract to");
        lib->ExtractAttachment(row, path);
        return true;
    } catch (const StoreError& e) {
        prompts->createFailed(fromGbk(e.what()));
        return false;
    }
}

std::string AttachmentPane::extractToTemp(int row) {
    TOvkObject* lib = library_.library();
    // An out-of-range row gives an empty path, which callers take as nothing to open. Otherwise
    // the path is returned even when the extraction failed.
    if (!lib || row < 0 || row >= lib->Attachments.size())
        return {};
    const std::string path = temp_->pathFor(lib->Attachments.at(row).Name);
    extractTo(row, path);
    return path;
}

AttachmentList* AttachmentPane::attachments() const { return model_->list(); }

void AttachmentPane::removeTempFiles() { temp_->removeAll(); }

// ---- Opening ----

void AttachmentPane::OpenAttachmentActionExecute() {
    TOvkObject* lib = library_.library();
    const QList<int> rows = ListView->selectedRows();
    if (!lib || rows.isEmpty())
        return;
    // Several attachments, or any of a library that is only read, are opened without a
    // watch: nothing goes back into the library.
    if (rows.size() > 1 || lib->ReadOnly) {
        // Each file is extracted and handed to the opener; only a nonempty path that no program
        // takes is reported.
        for (int row : rows) {
            const std::string path = extractToTemp(row);
            if (!path.empty() && !opener(qtPath(path)))
                noProgramFor(path);
        }
        return;
    }
    const int row = rows.first();
    // The key is captured before the monitor dialog, because the same row may hold another entry
    // by the time it closes; storeBack compares it.
    const uint32_t key = lib->Attachments.at(row).Key;
    const std::string path = extractToTemp(row);
    // The file's time is read before the program gets the file, so a later change can be detected.
    // A value of -1 stops the command before anything is launched.
    const int64_t before = fileTimeStep(path);
    if (before == -1)
        return;
    LaunchedProgram* program = opener(qtPath(path));
    if (!program) {
        noProgramFor(path);
        return;
    }
    switch (prompts->monitor(program)) {
    case AttachmentPrompts::MonitorResult::Cancel:
        return;
    case AttachmentPrompts::MonitorResult::NotOpened:
        noProgramFor(path);
        return;
    case AttachmentPrompts::MonitorResult::ManualUpdate:
        storeBack(row, key, path);
        return;
    case AttachmentPrompts::MonitorResult::ProgramEnded:
        // A program that ended without changing the file's time leads to no question and no store
        // back.
        if (fileTimeStep(path) != before && prompts->confirmStoreBack())
            storeBack(row, key, path);
        return;
    }
}

void AttachmentPane::noProgramFor(const std::string& path) {
    const QString name = QFileInfo(qtPath(path)).fileName();
    // A file with a known type name fills %s as "name (type)", for example "a.doc (X)"; otherwise
    // %s becomes the name alone.
    const QString type = FileTypeName(fileExtension(name));
    prompts->failed(msgText(MsgNoProgram).replace(QStringLiteral("%s"),
                                                   type.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, type)));
}

void AttachmentPane::storeBack(int row, uint32_t key, const std::string& path) {
    TOvkObject* lib = library_.library();
    try {
        // The entry must still be the one that was opened.
        if (!lib || row >= lib->Attachments.size() || lib->Attachments.at(row).Key != key)
            throw StoreError(MsgAttachUpdateFailed, "the attachment is no longer listed");
        lib->ReplaceAttachment(path, row, settings_.CompressLevel);
        lib->SetAttachmentsDirty(true);
    } catch (const StoreError&) {
        // Any StoreError, including the check above, is reported only by the file name.
        prompts->updateFailed(QFileInfo(qtPath(path)).fileName());
    }
}

// ---- Saving ----

void AttachmentPane::SaveAsAttachmentActionExecute() {
    TOvkObject* lib = library_.library();
    const QList<int> rows = ListView->selectedRows();
    if (!lib || rows.isEmpty())
        return;
    // One row asks for a file, prefilled with the attachment's file name; several rows ask for a
    // folder.
    if (rows.size() == 1) {
        const QString path =
            prompts->savePath(qtPath(attachmentFileName(lib->Attachments.at(rows.first()).Name)));
        if (path.isEmpty())
            return;
        BusyCursor busy;
        extractTo(rows.first(), localPath(path));
        return;
    }
    QString folder = prompts->folder();
    if (folder.isEmpty())
        return;
    // The slash makes plain concatenation form the path: "/tmp" becomes "/tmp/", and entry "a.txt"
    // is written to "/tmp/a.txt".
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    BusyCursor busy;
    for (int row : rows) {
        letWindowsPaint();
        // Each failure is reported by extractTo, and the loop continues with the next row.
        extractTo(row, localPath(folder) + attachmentFileName(lib->Attachments.at(row).Name));
    }
}

// ---- Properties, views, the bar ----

void AttachmentPane::PropertyAttachmentActionExecute() {
    const QList<int> rows = ListView->selectedRows();
    // The properties form handles exactly one entry, matching the enabled state set in
    // updateActions.
    if (rows.size() != 1)
        return;
    TAttachmentpropertyForm form(*this, rows.first(), window_);
    form.exec();
}

// toggle emits toggled, which runs setBarShown.
void AttachmentPane::ShowAttachMentActionExecute() { ShowAttachMentAction->toggle(); }

bool AttachmentPane::barShown() const { return ShowAttachMentAction->isChecked(); }

void AttachmentPane::setBarShown(bool shown) {
    // Called with a state that differs from the action, it only sets the check. The toggled signal
    // then calls back with an equal state, so the work below runs once.
    if (ShowAttachMentAction->isChecked() != shown) {
        ShowAttachMentAction->setChecked(shown);  // comes back here through toggled
        return;
    }
    settings_.OvkForm.setAttachmentBarShown(shown);
    QWidget* home = shown ? barListPlace_ : AttachFileTabSheet;
    if (ListView->parentWidget() != home) {
        // addWidget reparents the list into the new layout. show is needed because a reparented
        // widget starts hidden.
        home->layout()->addWidget(ListView);
        ListView->show();
    }
    if (pages_) {
        // When the tab that is about to be hidden is current, page 0 is made current first.
        if (shown && pages_->currentWidget() == AttachFileTabSheet)
            pages_->setCurrentIndex(0);
        pages_->setTabVisible(pages_->indexOf(AttachFileTabSheet), !shown);
    }
    AttachMentPanel->setVisible(shown);
    if (shown && Splitter1) {
        // The stored height is at least 20. In a 500-pixel splitter, a stored 120 gives sizes 380
        // and 120, and a stored 5 gives 480 and 20.
        const int height = qMax(20, settings_.OvkForm.ShowAttachmentHeight);
        const int total = Splitter1->height();
        Splitter1->setSizes({qMax(0, total - height), height});
    }
}

// ---- Dragging out ----

QMimeData* AttachmentPane::dragData(const QList<int>& rows) {
    // The caller takes ownership; startDragOut hands the object to QDrag.
    return new ExtractingMimeData(*this, rows);
}

void AttachmentPane::startDragOut() {
    const QList<int> rows = ListView->selectedRows();
    // draggingOut_ blocks a second drag from starting while exec is still running.
    if (draggingOut_ || rows.isEmpty() || !library_.isOpen())
        return;
    ListView->setAcceptsFileDrops(false);
    draggingOut_ = true;
    auto* drag = new QDrag(ListView);
    drag->setMimeData(dragData(rows));
    // The drag picture is the first selected row's icon at 32 by 32.
    drag->setPixmap(model_->index(rows.first(), 0).data(Qt::DecorationRole).value<QIcon>().pixmap(32, 32));
    // exec blocks until the drop ends, and during it the mime data may call back into
    // extractToTemp. Only copying is offered.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    // The copies stay until the title is left: a file manager may still be copying
    // them after the drop has been reported.
    draggingOut_ = false;
    ListView->setAcceptsFileDrops(titleWritable());
}

}  // namespace ovk

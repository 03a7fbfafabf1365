/*
 * Ties the capture features to the main window: clipboard monitoring, the floating box with its
 * menu, and drops onto the box. The constructor makes the window's actions, points the box's
 * callbacks at this object, and restores the box's place, its visibility and the monitor switch
 * from the settings; storeSettings writes them back. A clipboard change and a text or HTML drop
 * both go through choose, which either uses the stored choice or asks with TSelectDropForm, and
 * then through StoreCapture. A drop of files goes to dropImport instead. CaptureBusy, held by
 * FlagScope while a capture runs, keeps a second one from starting.
 */
#include "capture/capture_commands.h"

#include "capture/little_box.h"
#include "capture/select_drop_form.h"
#include "editor/ovk_form.h"
#include "editor/rich_edit.h"
#include "editor/transfer_commands.h"
#include "editor/tree_commands.h"
#include "platform/captured_data.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QTreeView>
#include <QUrl>

namespace ovk {

namespace {

// Clears a flag when the scope ends.
struct FlagScope {
    // Clears the flag on every exit from the scope, early returns and exceptions included; it sets
    // false rather than the earlier value.
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    bool& flag_;
};

// The items of the box's menu: action names, null for a separator. Commands that this
// window does not have (yet) are left out.
constexpr const char* kBoxMenu[] = {"OpenHideOvkAction", nullptr,        "LittleBoxAction",
                                    "clipboardAction",   "FullScreen",   nullptr,
                                    "OptionAction",      "AboutAction",  nullptr,
                                    "ExitAction"};

}  // namespace

CaptureCommands::CaptureCommands(TOvkForm& form)
    : QObject(&form), form_(form), box_(new Tlittlebox) {
    QAction* monitor = form_.makeAction("clipboardAction", QStringLiteral("监视剪贴板"),
                                        QStringLiteral("监视剪贴板|把复制到剪贴板的内容存入书库"),
                                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M), 3, nullptr);
    monitor->setCheckable(true);
    connect(monitor, &QAction::toggled, this, &CaptureCommands::clipboardActionExecute);
    QAction* boxAction = form_.makeAction("LittleBoxAction", QStringLiteral("悬浮窗"),
                                          QStringLiteral("悬浮窗|显示/隐藏悬浮窗"),
                                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), 3, nullptr);
    boxAction->setCheckable(true);
    connect(boxAction, &QAction::toggled, this, &CaptureCommands::LittleBoxActionExecute);
    connect(form_.makeAction("OpenHideOvkAction", QStringLiteral("打开/隐藏Ovkbase"),
                             QStringLiteral("打开/隐藏Ovkbase"), {}, 3, nullptr),
            &QAction::triggered, this, &CaptureCommands::OpenHideOvkActionExecute);
    for (QAction* a : {monitor, boxAction})
        form_.addAction(a);  // the shortcuts work while the window has the focus

    // Only when the window has a menu of that name; otherwise the two commands are reached through
    // their shortcuts and the box's menu.
    if (auto* view = form_.findChild<QMenu*>(QStringLiteral("ViewMenuItem"))) {
        view->addSeparator();
        view->addAction(monitor);
        view->addAction(boxAction);
    }

    // The box's menu, which is the tray icon's menu too, holds the window's commands as
    // they are when it opens.
    connect(box_->PopupMenu1, &QMenu::aboutToShow, this, &CaptureCommands::fillBoxMenu);
    // Each callback captures this, and the destructor deletes the box, so the box never calls back
    // into a destroyed object.
    box_->acceptsDrop = [this](const QMimeData* data) { return acceptsDrop(data); };
    box_->drop = [this](const QMimeData* data) { return drop(data); };
    box_->doubleClicked = [this] { OpenHideOvkActionExecute(); };
    // Also serves as the switch that acceptsDrop tests for file drops.
    dropImport = [this](const QStringList& paths) { DropImport(form_, paths); };

    const TAppIni& ini = form_.settings();
    QPoint place(ini.csLittleBoxLeft, ini.csLittleBoxTop);
    if (!QGuiApplication::screenAt(place))
        place = QPoint(100, 100);  // a place on a screen no longer there
    box_->move(place);
    // setChecked emits toggled only when the state changes, so LittleBoxActionExecute is also
    // called directly to set the box when the stored visibility is false and the action already
    // unchecked.
    monitor->setChecked(ini.OvkForm.csClipBoard);
    boxAction->setChecked(ini.csLittleBoxVisible);
    LittleBoxActionExecute(ini.csLittleBoxVisible);

    connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        // Only the main clipboard triggers a capture; changes to the selection or find buffers are
        // ignored.
        if (mode == QClipboard::Clipboard)
            ClipboardChange();
    });
}

CaptureCommands::~CaptureCommands() {
    delete box_;
}

void CaptureCommands::fillBoxMenu() {
    QMenu* menu = box_->PopupMenu1;
    // Rebuilt each time it opens, so it always shows the current actions; names that act() cannot
    // find are skipped.
    menu->clear();
    for (const char* name : kBoxMenu) {
        if (!name) {
            menu->addSeparator();
        } else if (QAction* a = act(name)) {
            menu->addAction(a);
        }
    }
    menu->setDefaultAction(act("OpenHideOvkAction"));
}

QAction* CaptureCommands::act(const char* name) const {
    // Null when the window has no action of that name; callers that dereference it use names this
    // constructor created.
    return form_.action(QLatin1String(name));
}

// ---- Commands ----

void CaptureCommands::clipboardActionExecute(bool on) {
    // Only records the setting; ClipboardChange reads the action's checked state itself.
    form_.settings().OvkForm.csClipBoard = on;
}

void CaptureCommands::LittleBoxActionExecute(bool on) {
    box_->setVisible(on);
    if (on)
        box_->raise();
}

void CaptureCommands::OpenHideOvkActionExecute() {
    // A visible but minimized window counts as hidden, so it is brought to the front instead of
    // hidden.
    if (form_.isVisible() && !form_.isMinimized())
        form_.hide();
    else
        form_.bringToFront();
}

void CaptureCommands::storeSettings() {
    TAppIni& ini = form_.settings();
    // Read from the actions and the box themselves, so the settings match what is shown even after
    // changes made elsewhere.
    ini.OvkForm.csClipBoard = act("clipboardAction")->isChecked();
    ini.csLittleBoxVisible = act("LittleBoxAction")->isChecked();
    ini.csLittleBoxLeft = box_->x();
    ini.csLittleBoxTop = box_->y();
}

void CaptureCommands::closeBox() {
    box_->ExitRequested = true;
    box_->close();
}

// ---- The choice ----

std::optional<CaptureChoice> CaptureCommands::choose(bool ask, bool textOffered,
                                                     bool htmlOffered, bool* dontAsk) {
    TAppIni& ini = form_.settings();
    // Without asking, the stored choice is returned and *dontAsk is not written.
    if (!ask)
        return storedCaptureChoice(ini.SelectDropStyle, htmlOffered, ini.GuardCreateStyle);
    const OpenLibrary& lib = form_.library();
    TitleNode* node = lib.selected();
    // Single means a current node and at most one selected row; node is dereferenced below only
    // when single holds.
    const bool single = node && form_.treeView()->selectionModel()->selectedRows().size() <= 1;
    TSelectDropForm::Situation s;
    s.textOffered = textOffered;
    s.htmlOffered = htmlOffered;
    s.singleSelected = single;
    s.selectedIsTopLevel = single && !node->parent();
    s.articleWritable = !form_.richEdit()->isReadOnly() && !lib.isRecycleBin(node);
    s.preferHtml = ini.SelectDropStyle == 1;
    TSelectDropForm dialog(s, &form_);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The HTML/text preference is stored only when HTML was offered, so a text-only capture cannot
    // overwrite it.
    if (htmlOffered)
        ini.SelectDropStyle = dialog.format() == CaptureHtml ? 1 : 0;
    *dontAsk = dialog.dontAsk();
    return CaptureChoice{dialog.format(), dialog.placement()};
}

// ---- The clipboard monitor ----

void CaptureCommands::ClipboardChange() {
    OpenLibrary& lib = form_.library();
    if (!lib.isOpen())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
    const std::string text = capturedText(data);
    if (text.empty() || IgnoreClipboardChange || CaptureBusy || lib.readOnly())
        return;
    // Held until return, so a clipboard change raised while the choice dialog is open returns
    // early above.
    FlagScope busy(CaptureBusy);
    TAppIni& ini = form_.settings();
    if (ini.DontGuardLocal && clipboard->ownsClipboard())
        return;  // copied inside the editor
    if (!act("clipboardAction")->isChecked())
        return;
    const bool htmlOffered = offersHtml(data);
    // Taken now: the clipboard may change while the choice is asked.
    const std::string html = htmlOffered ? capturedHtmlFormat(data) : std::string();
    bool dontAsk = false;
    // Asks only while SaveClipAlert is set; once the dialog's don't-ask box is ticked,
    // SaveClipAlert becomes false and later changes use the stored choice.
    const std::optional<CaptureChoice> choice = choose(ini.SaveClipAlert, true, htmlOffered, &dontAsk);
    if (!choice)
        return;
    if (ini.SaveClipAlert)
        ini.SaveClipAlert = !dontAsk;
    if (form_.library().writable())  // the library may have been closed meanwhile
        StoreCapture(choice->format, choice->format == CaptureHtml ? html : text, choice->placement);
}

// ---- Drops ----

namespace {

// The local files and folders a drop carries.
QStringList droppedPaths(const QMimeData* data) {
    QStringList paths;
    // Null data gives an empty list, and URLs that are not local files are dropped.
    if (data && data->hasUrls())
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                paths.append(url.toLocalFile());
    return paths;
}

}  // namespace

bool CaptureCommands::acceptsDrop(const QMimeData* data) const {
    if (!form_.library().writable())
        return false;
    // Files come first: when any local file is present, the answer depends only on dropImport,
    // even if text is offered too; CaptureBusy limits only text and HTML drops.
    if (!droppedPaths(data).isEmpty())
        return bool(dropImport);
    return !CaptureBusy && (offersText(data) || offersHtml(data));
}

bool CaptureCommands::drop(const QMimeData* data) {
    // Checked again at drop time, because the library or the capture state may have changed during
    // the drag.
    if (!acceptsDrop(data))
        return false;
    if (const QStringList paths = droppedPaths(data); !paths.isEmpty()) {
        dropImport(paths);
        return true;
    }
    return dropCapture(data);
}

bool CaptureCommands::dropCapture(const QMimeData* data) {
    const bool htmlOffered = offersHtml(data);
    // Set before the data is read and the dialog shown, so no other drop or clipboard capture
    // starts while this one is open.
    FlagScope busy(CaptureBusy);
    const std::string text = capturedText(data);
    const std::string html = htmlOffered ? capturedHtmlFormat(data) : std::string();
    TAppIni& ini = form_.settings();
    // Starts at the stored value, so when choose does not ask it leaves this untouched and the
    // write-back below keeps the setting.
    bool dontAsk = ini.DontaskSelectDrop;
    const std::optional<CaptureChoice> choice =
        choose(!ini.DontaskSelectDrop, true, htmlOffered, &dontAsk);
    if (!choice)
        return false;
    ini.DontaskSelectDrop = dontAsk;
    const std::string& chosen = choice->format == CaptureHtml ? html : text;
    // An empty body in the chosen format stores nothing and reports the drop as not taken.
    if (chosen.empty() || !form_.library().writable())
        return false;
    StoreCapture(choice->format, chosen, choice->placement);
    return true;
}

}  // namespace ovk

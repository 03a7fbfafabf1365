/*
 * Builds and runs the main window shared by the editor and the reader; reader() drops the commands
 * that write. The constructor builds everything in a fixed order: the actions first, then the
 * panes that use them, then the menus and tool bars that group them. Command objects and plug-ins
 * are attached after that. A 150 ms timer drives ActionListUpdate, which keeps actions, buttons
 * and the editor in step with the open-library model. The model reaches the article through
 * EditorLink, which a title batch switches to a byte buffer. Settings are applied from ini_ when
 * the window is built and written back when it closes.
 */
#include "editor/ovk_form.h"

#include "capture/capture_commands.h"
#include "capture/little_box.h"
#include "capture/slider_form.h"
#include "editor/attachment_pane.h"
#include "editor/chinese_commands.h"
#include "editor/edit_commands.h"
#include "editor/format_commands.h"
#include "editor/frame_forms.h"
#include "editor/gbk_text.h"
#include "editor/html_view.h"
#include "editor/icons.h"
#include "editor/menu_keys.h"
#include "editor/rich_edit.h"
#include "editor/ruler.h"
#include "editor/search_page.h"
#include "editor/selection_commands.h"
#include "editor/status_bar.h"
#include "editor/title_tree_model.h"
#include "editor/transfer_commands.h"
#include "editor/tree_commands.h"
#include "plugins/plugin_host.h"
#include "publish/book_commands.h"
#include "publish/publish_commands.h"
#include "frame/app_frame.h"
#include "frame/catalogue.h"
#include "frame/language_apply.h"
#include "library/article_buffer.h"
#include "platform/locations.h"
#include "platform/lock_keys.h"
#include "platform/open_file.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusTipEvent>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace ovk {

namespace {

// Designed places of the tool bars: left, top, width, shown by default; whether the
// reader has the bar, and where (its bars are all shown by default).
struct ToolBarDesign {
    // The object name is used to find the bar and its stored place, and to name its toggle
    // command.
    const char* name;
    const char* caption;
    // The left, top and width values are in pixels. Each top is divided by 28 to give the row the
    // bar lands in when placed.
    int left, top, width;
    bool shown;
    bool inReader;
    // These places are used only in the reader, where every bar starts shown.
    int readerLeft, readerTop;
};
// Example rows: MenuToolBar (top 2) and ParaToolBar (2) share row 0. FileToolBar (30), EditToolBar
// (30) and FontToolBar (30) share row 1 and are ordered by left as 11, 176, 354. ViewToolBar (58)
// goes to row 2.
constexpr ToolBarDesign kToolBars[] = {
    {"MenuToolBar", "菜单", 11, 2, 416, true, true, 11, 2},
    {"EditToolBar", "编辑工具栏", 176, 30, 165, true, false, 0, 0},
    {"ViewToolBar", "查看工具栏", 11, 58, 217, false, true, 241, 30},
    {"OtherToolBar", "其它", 241, 58, 141, false, true, 470, 30},
    {"FontToolBar", "字体工具栏", 354, 30, 185, true, false, 0, 0},
    {"ParaToolBar", "格式工具栏", 440, 2, 307, true, false, 0, 0},
    {"FileToolBar", "文件工具栏", 11, 30, 152, true, true, 11, 30},
};

// The main menus in the order of their buttons on MenuToolBar: the menu's object name
// and the button's, under which language files relabel it.
constexpr std::pair<const char*, const char*> kMainMenus[] = {
    {"FileMenuItem", "FileToolButton"},         {"EditMenuItem", "EditToolButton"},
    {"ViewMenuItem", "ViewToolButton"},         {"OperatorMenuItem", "OperatorToolButton"},
    {"InsertMenuItem", "InsertToolButton"},     {"ChineseMenuItem", "ChineseToolbutton"},
    {"PlugInMenuitem", "PlugInToolButton"},     {"HelpMenuItem", "HelpToolButton"},
};

// One button per main menu the window has and shows, showing the menu's title.
QList<QToolButton*> addMenuButtons(QToolBar* bar, QWidget* form) {
    // Menus left out of the reader, or hidden, get no button. The list returned is in the order of
    // kMainMenus, minus those skipped.
    QList<QToolButton*> buttons;
    for (const auto& [menuName, buttonName] : kMainMenus) {
        auto* menu = form->findChild<QMenu*>(QLatin1String(menuName));
        if (!menu || !menu->menuAction()->isVisible())
            continue;
        auto* button = new QToolButton(bar);
        button->setObjectName(QLatin1String(buttonName));
        button->setDefaultAction(menu->menuAction());
        button->setPopupMode(QToolButton::InstantPopup);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setAutoRaise(true);
        bar->addWidget(button);
        buttons.append(button);
    }
    return buttons;
}

// The availability class of a command, its tag; -1 for anything else, so that the tags of
// menu items (a language, a bookmark slot) are not taken for classes.
int availabilityClass(const QAction* a) {
    bool ok = false;
    // A property that is missing or not a number gives ok false, and so -1.
    const int tag = a->property("tag").toInt(&ok);
    return ok && isDesignedAction(a) ? tag : -1;
}

ScreenSize screenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no screen, the size falls back to 1024 by 768.
    const QSize s = screen ? screen->size() : QSize(1024, 768);
    return {s.width(), s.height()};
}

}  // namespace

// The article editor as the open-library model sees it: the rich-text editor, or during a
// title batch a byte buffer.
class TOvkForm::EditorLink : public ArticleEditor {
public:
    // The pointer is not owned; the window owns the editor widget.
    explicit EditorLink(TRichEdit* edit) : edit_(edit) {}
    // This buffer is used only while buffered is set.
    ArticleBuffer buffer;
    bool buffered = false;

    // Each member reads from or writes to the buffer while buffered is set, and the rich-text
    // editor otherwise. The model therefore never needs to know which one it holds.
    std::string articleBytes() const override { return buffered ? buffer.text : edit_->save(); }
    bool articleEmpty() const override { return buffered ? buffer.text.empty() : edit_->length() == 0; }
    bool modified() const override { return buffered ? buffer.isModified : edit_->isModified(); }
    void setModified(bool on) override {
        if (buffered)
            buffer.isModified = on;
        else
            edit_->setModified(on);
    }
    void loadArticle(const std::string& bytes) override {
        if (buffered)
            buffer.text = bytes;
        else
            edit_->load(bytes);
    }
    // An empty article is loaded through the same switch, so a batch clears only the buffer.
    void clearArticle() override { loadArticle({}); }
    bool rtfOutput() const override {
        return buffered ? buffer.rtf : edit_->outputFormat() == TRichEdit::OutputFormat::Rtf;
    }
    void setRtfOutput(bool rtf) override {
        if (buffered)
            buffer.rtf = rtf;
        else
            edit_->setOutputFormat(rtf ? TRichEdit::OutputFormat::Rtf
                                       : TRichEdit::OutputFormat::PlainText);
    }

private:
    TRichEdit* edit_;
};

// A second call in the same batch does nothing.
void TOvkForm::beginTitleBatch() {
    if (editorLink_->buffered)
        return;
    // What the editor holds is stored now: from here on the model sees only the buffer.
    model_.commitCurrentTitle();
    editorLink_->buffer = {};
    // The buffer starts empty and unmodified, in the editor's current output format.
    editorLink_->buffer.rtf = editorLink_->rtfOutput();
    editorLink_->buffered = true;
}

bool TOvkForm::inTitleBatch() const {
    return editorLink_->buffered;
}

void TOvkForm::endTitleBatch() {
    // Calling this outside a batch does nothing.
    if (!editorLink_->buffered)
        return;
    struct Unbuffer {
        EditorLink& link;
        ~Unbuffer() { link.buffered = false; }
    };
    // The selected node is taken before the commit, so that it can be shown again afterwards.
    TitleNode* node = model_.selected();
    {
        // The guard clears buffered at the end of the block, even if the commit throws. The commit
        // itself still runs with the buffer in place.
        const Unbuffer unbuffer{*editorLink_};
        // The title selected last is stored from the buffer, then shown as a click shows it.
        model_.commitCurrentTitle();
    }
    const QModelIndex index = treeModel_->indexOf(node);
    // The guard flag is up only while the current index changes. The title is then shown by the
    // explicit TreeViewChange call below.
    selectionGuard_ = true;
    tree_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    selectionGuard_ = false;
    tree_->scrollTo(index);
    TreeViewChange(node);
}

// The members are built in the order in which they depend on each other. The editor comes first,
// then the link that wraps it, then the model that reads through the link.
TOvkForm::TOvkForm(std::unique_ptr<TAppIni> settings, QWidget* parent)
    : QMainWindow(parent),
      ini_(std::move(settings)),
      edit_(new TRichEdit),
      editorLink_(std::make_unique<EditorLink>(edit_)),
      model_(*editorLink_, *this),
      mru_(this) {
    setObjectName(QStringLiteral("OvkForm"));
    setWindowIcon(appIcon());
    status_ = new TStatusBar(this);
    setStatusBar(status_);

    // The order of these calls matters. The centre uses actions and the format ruler made in
    // createActions. The menus use the attachment pane from the centre. The tool bars use the
    // recent-file popup from the menus.
    createActions();
    createCentre();
    createMenus();
    createToolBars();
    treeCommands_ = new TreeCommands(*this);
    if (!reader()) {
        // The tray must exist before the capture commands, because its context menu is taken from
        // them below.
        createTray();
        new SelectionCommands(*this);
        new ChineseCommands(*this);
        new PublishCommands(*this);
    }
    new TransferCommands(*this);
    new BookCommands(*this);
    if (!reader()) {
        captureCommands_ = new CaptureCommands(*this);
        tray_->setContextMenu(captureCommands_->littlebox()->PopupMenu1);  // as the box's
        // Plug-ins need the plug-in menu from createMenus and the capture commands' box.
        loadPlugIns();
    }
    // Buttons are made only after every menu exists, so each menu the window shows gets one.
    new MenuKeys(this, addMenuButtons(findChild<QToolBar*>(QStringLiteral("MenuToolBar")), this));
    qApp->installEventFilter(this);  // F1 in the dialogs
    // A command's hint stays in the status bar while the command runs and goes when it
    // ends, giving the panel back to the caret's place.
    for (QAction* a : findChildren<QAction*>())
        connect(a, &QAction::triggered, this, [this] { setStatusHint({}); }, Qt::QueuedConnection);

    model_.compactProgress = [this](int index, int count) {
        // Example for count 3: index 0 starts the bar and sets its range to 3. Each later call
        // moves it to index. Index 3 also ends it, and ProgressMessage(-1, 1) then refreshes the
        // status bar.
        if (index == 0)
            ProgressMessage(1, 1), ProgressMessage(count, 2);
        ProgressMessage(index, 0);
        if (index == count)
            ProgressMessage(-1, 1);
        // User input is held back, so the bar can repaint while nothing can act on the library in
        // the middle of the operation.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };

    saveTimer_ = new QTimer(this);
    saveTimer_->setObjectName(QStringLiteral("SaveTimer"));
    // Both the regular save timer and the single-shot retry timer call SaveTimerTimer.
    connect(saveTimer_, &QTimer::timeout, this, &TOvkForm::SaveTimerTimer);
    idleTimer_ = new QTimer(this);
    idleTimer_->setInterval(150);
    connect(idleTimer_, &QTimer::timeout, this, &TOvkForm::ActionListUpdate);
    idleTimer_->start();
    handOverTimer_ = new QTimer(this);
    handOverTimer_->setSingleShot(true);
    connect(handOverTimer_, &QTimer::timeout, this, &TOvkForm::takeHandOver);
    saveRetryTimer_ = new QTimer(this);
    saveRetryTimer_->setObjectName(QStringLiteral("SaveRetryTimer"));
    saveRetryTimer_->setSingleShot(true);
    connect(saveRetryTimer_, &QTimer::timeout, this, &TOvkForm::SaveTimerTimer);

    // Settings are applied before the language, and the texts built from the language come last.
    applySettings();
    if (AppFrame* frame = AppFrame::instance())
        frame->applyMainWindowLanguage(this);
    mru_.setVisible(ini_->FileListVisible);
    mru_.addStored(ini_->FileList);
    ShowNoLibraryState();
    // Texts built from catalogue entries, now that the language file has replaced them.
    languageChanged();
}

void TOvkForm::loadPlugIns() {
    plugIns_ = new PlugInHost(this, plugInMenu_);
    PlugInContext context{qApp, this, captureCommands_->littlebox(), model_.library(),
                          &captureCommands_->IgnoreClipboardChange};
    // An empty folder gives the relative path "plug-ins".
    QString folder = QString::fromStdString(ini_->ProgramFolder);
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    plugIns_->load(folder + QStringLiteral("plug-ins"), context);
}

void TOvkForm::relabelPlugIns() {
    if (!plugIns_)
        return;
    const AppFrame* frame = AppFrame::instance();
    // Without an application frame, the plug-ins are relabelled from the fixed language file named
    // here.
    plugIns_->relabel(frame ? frame->languageFile() : std::string("ovkchs.ini"));
}

void TOvkForm::languageChanged() {
    relabelPlugIns();
    setCaption();
    if (tray_)
        tray_->setToolTip(trayToolTip());
    treeModel_->languageChanged();
    // While no library is open, the title label shows the program's name and version.
    if (!model_.isOpen())
        titleLabel_->setText(msgText(MsgAppTitle) + u' ' + versionText());
    refreshStatusBar();
    searchPage_->languageChanged();
    rightPages_->setTabText(rightPages_->indexOf(attachments_->tabSheet()),
                            attachments_->tabCaption());
}

TOvkForm::~TOvkForm() {
    // The library is closed through the model before the members are destroyed.
    model_.close();
}

QAction* TOvkForm::makeAction(const char* name, const QString& caption, const QString& hint,
                              const QKeySequence& shortcut, int tag, const char* icon) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    // A hint written as "tip|status" is split at the first bar. For example, "保存|保存当前数据库所做的改动"
    // gives the tool tip "保存" and the status tip after the bar. A hint with no bar is used for
    // both.
    const int bar = int(hint.indexOf(u'|'));
    a->setToolTip(bar < 0 ? hint : hint.left(bar));
    a->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    // The tag is the command's availability class: 0 needs a writable library, 2 needs an open
    // library, and 3 is always available.
    a->setProperty("tag", tag);
    if (icon)
        a->setIcon(actionIcon(icon));
    return a;
}

QAction* TOvkForm::action(const QString& name) const {
    // Only direct children are searched, which are the actions made by makeAction. A missing name
    // gives null, and callers test for that where the reader lacks the command.
    return findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

void TOvkForm::createActions() {
    // The slot is connected to triggered, so it runs only for the user's activation and not for a
    // programmatic setChecked.
    auto on = [this](QAction* a, void (TOvkForm::*slot)()) {
        connect(a, &QAction::triggered, this, slot);
    };
    // The editor's commands that make or change a library file.
    if (!reader()) {
        on(makeAction("NewAction", "新建(&N)...", "新建一个空的数据库", QKeySequence(Qt::CTRL | Qt::Key_N), 3, "new"),
           &TOvkForm::NewMenuItemClick);
        on(makeAction("SaveAction", "保存(&S)", "保存|保存当前数据库所做的改动", QKeySequence(Qt::CTRL | Qt::Key_S), 0, "save"),
           &TOvkForm::SaveMenuItemClick);
        on(makeAction("CompressAction", "压缩书库(&C)", "对当前打开的数据库进行压缩", {}, 0, "compress"),
           &TOvkForm::CompressMenuItemClick);
    }
    on(makeAction("OpenAction", "打开(&O)...", "打开|打开一个已存在的数据库", QKeySequence(Qt::CTRL | Qt::Key_O), 3, "open"),
       &TOvkForm::OpenMenuItemClick);
    on(makeAction("CloseAction", "关闭(&C)", reader() ? "关闭|关闭当前打开的数据库" : "关闭|保存并关闭当前打开的数据库",
                  {}, 2, nullptr),
       &TOvkForm::CloseMenuItemClick);
    on(makeAction("MyLoveAction", "我的最爱(&L)", "我的最爱|打开我的最爱数据库", QKeySequence(Qt::Key_F12), 3, "love"),
       &TOvkForm::MyLoveMenuItemClick);
    on(makeAction("ExitAction", "退出(&X)", "退出|结束应用程序", QKeySequence(Qt::ALT | Qt::Key_F4), 3, "exit"),
       &TOvkForm::ExitMenuItemClick);

    // The title and the article.
    QAction* prev = makeAction("PrevNodeAction", QString(), "上一个节点|上一个节点", {}, 2, "prev");
    connect(prev, &QAction::triggered, this, [this] { stepTitle(-1); });
    QAction* next = makeAction("NextNodeAction", QString(), "下一个节点|下一个节点", {}, 2, "next");
    connect(next, &QAction::triggered, this, [this] { stepTitle(1); });
    QAction* htmlView = makeAction("HtmlViewAction", QString(), "以Html方式查看|以Html方式查看", {},
                                   0, "htmlview");
    htmlView->setCheckable(true);
    connect(htmlView, &QAction::triggered, this,
            [this](bool on) { htmlView_->HtmlViewActionExecute(on, recordKind()); });
    if (!reader()) {
        QAction* readOnly = makeAction("ReadOnlyAction", "只读(&R)", "只读|只读/可编辑", {}, 2, "readonly");
        readOnly->setCheckable(true);
        // The editor stays read-only whenever the library is, whatever this toggle says. The
        // toggle's state is stored in the settings.
        connect(readOnly, &QAction::toggled, this, [this](bool on) {
            edit_->setReadOnly(on || model_.readOnly());
            ini_->RichEdit.Edit = on;
        });
    }

    // Editing in the article.
    editCommands_ = new EditCommands(*this);
    formatCommands_ = new FormatCommands(*this);

    // View.
    QAction* status = makeAction("StatusAction", "状态栏(&S)", "显示/隐藏状态栏", {}, 3, "statusbar");
    status->setCheckable(true);
    status->setChecked(true);
    connect(status, &QAction::toggled, status_, &QWidget::setVisible);
    QAction* title = makeAction("TitleAction", "标题栏(&L)", "标题栏|显示/隐藏标题栏", {}, 3, "titlepane");
    title->setCheckable(true);
    title->setChecked(true);
    connect(title, &QAction::toggled, this, [this](bool on) { leftForm_->setVisible(on); });
    on(makeAction("ToolsAction", "重置工具栏", "重置工具栏|恢复工具栏成缺省值", {}, 3, nullptr),
       &TOvkForm::ToolsMenuItemClick);
    on(makeAction("OptionAction", "选项(&O)...", "选项|设置Ovkbase的选项", QKeySequence(Qt::ALT | Qt::Key_N), 3,
                  nullptr),
       &TOvkForm::OptionsMenuItemClick);
    const struct {
        const char* name;
        const char* caption;
    } toolActions[] = {{"FileToolAction", "文件"}, {"ViewToolAction", "查看"},
                       {"FontToolAction", "字体"}, {"ParaToolAction", "格式"},
                       {"EditToolAction", "编辑"}, {"OtherToolAction", "其他"}};
    for (const auto& t : toolActions) {
        // FileToolAction controls FileToolBar: the name without "Action", plus "Bar".
        const QString bar = QString::fromLatin1(t.name).chopped(6) + QStringLiteral("Bar");
        if (!hasToolBar(bar))
            continue;
        QAction* a = makeAction(t.name, QString::fromUtf8(t.caption), QString(), {}, 3, nullptr);
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, bar](bool on) {
            if (auto* b = findChild<QToolBar*>(bar)) {
                // The bar is taken off the full-screen list, so that leaving full screen does not
                // show again a bar the user has just hidden.
                fullScreenBars_.removeOne(b);
                b->setVisible(on);
            }
        });
    }
    QAction* fullScreen = makeAction("FullScreen", "全屏", "全屏|隐藏工具栏，最大化窗口",
                                     QKeySequence(Qt::Key_F11), 3, "fullscreen");
    markAsAction(fullScreen);
    fullScreen->setCheckable(true);
    connect(fullScreen, &QAction::toggled, this, &TOvkForm::FullScreenExecute);
    QAction* slider = makeAction("SliderAction", "读书模式", "读书模式|全屏自动滚动阅读当前文章",
                                 QKeySequence(Qt::Key_F9), 2, "readbook");
    slider->setCheckable(true);
    connect(slider, &QAction::triggered, this,
            [this, slider] {
                // The reader has no capture commands, so it passes no little box.
                SliderActionExecute(slider, *ini_, edit_->text(), this,
                                    captureCommands_ ? captureCommands_->littlebox() : nullptr);
            });
    for (QAction* a : {fullScreen, slider})
        addAction(a);  // the shortcuts work while the tool bars are hidden

    // Help.
    on(makeAction("ReadMeAction", "使用帮助(&U)", "使用帮助", QKeySequence(Qt::Key_F1), 3, "help"),
       &TOvkForm::ReadMeMenuItemClick);
    connect(makeAction("HomePageAction", "访问作者主页(&V)", "访问作者主页", {}, 3, "home"),
            &QAction::triggered, this, [] { QDesktopServices::openUrl(QUrl(kHomePage)); });
    connect(makeAction("EMailAction", "给作者写信(&W)", "给作者写信", {}, 3, "mail"),
            &QAction::triggered, this, [] { QDesktopServices::openUrl(QUrl(kSupportMail)); });
    connect(makeAction("OtherAction", "获取技术支持(&P)", "获取技术支持", {}, 3, nullptr),
            &QAction::triggered, this, [this] {
                QMessageBox::critical(this, msgText(MsgAppTitle), msgText(MsgSupportPending));
            });
    connect(makeAction("AboutAction", "关于(&A)...", "关于", {}, 3, "about"), &QAction::triggered,
            this, [this] {
                TAboutForm about(this);
                about.exec();
            });
}

void TOvkForm::createMenus() {
    // The main menus are buttons of MenuToolBar, like the commands of every other tool bar.
    auto menu = [this](const char* title, const char* name) {
        auto* m = new QMenu(QString::fromUtf8(title), this);
        m->setObjectName(QLatin1String(name));
        return m;
    };
    // Commands this window does not have are left out, and so is a separator with
    // nothing above it.
    auto add = [this](QMenu* menu, std::initializer_list<const char*> names) {
        for (const char* n : names) {
            if (!n) {
                // Separators are never added at the top of a menu or twice in a row. A trailing
                // separator can still remain, as after CompressAction here.
                if (!menu->isEmpty() && !menu->actions().constLast()->isSeparator())
                    menu->addSeparator();
            } else if (QAction* a = action(QLatin1String(n))) {
                menu->addAction(a);
            }
        }
    };

    QMenu* file = menu("文件(&F)", "FileMenuItem");
    add(file, {"NewAction", "OpenAction", "SaveAction", "CloseAction", nullptr, "PrintAction",
               nullptr, "CompressAction", nullptr});
    recentMenu_ = file->addMenu(QStringLiteral("最近打开书库(&R)"));
    recentMenu_->setObjectName(QStringLiteral("RecentFileMenuitem"));
    recentPopup_ = new QMenu(this);
    recentPopup_->setObjectName(QStringLiteral("RecentPopupMenu"));
    // Each slot gets an entry in the menu and one in the popup. Both call ListMenuItemClick with
    // the 1-based position: slot i = 0 calls it with 1.
    for (int i = 0; i < TMru::kSize; ++i) {
        QAction* entry = recentMenu_->addAction(QStringLiteral("&%1").arg(i + 1));
        QAction* popup = recentPopup_->addAction(QString::number(i + 1));
        for (QAction* a : {entry, popup}) {
            // Tag 3 keeps the entries available whether or not a library is open.
            a->setProperty("tag", 3);
            connect(a, &QAction::triggered, this, [this, i] { ListMenuItemClick(i + 1); });
        }
        recentEntries_.append(entry);
        recentPopupEntries_.append(popup);
    }
    add(file, {"MyLoveAction", nullptr, "ExitAction"});

    QMenu* edit = menu("编辑(&E)", "EditMenuItem");
    add(edit, {"UndoAction", "RedoAction", nullptr, "CopyAction", "CutAction", "PasteAction",
               "PasteSpecialAction", nullptr, "SelAllAction", nullptr, "FindAction",
               "FindNextAction", "ReplaceAction"});
    // The edit commands update their menu each time it opens.
    connect(edit, &QMenu::aboutToShow, editCommands_, &EditCommands::EditMenuItemClick);

    if (!reader()) {
        QMenu* insert = menu("插入(&I)", "InsertMenuItem");
        add(insert, {"InsertPictureAction", "InsertFileAction", "InsertObjectAction", nullptr});
        // The attach item belongs to the attachment pane, so it is added directly rather than
        // looked up among this window's actions.
        insert->addAction(attachments_->AttachMenuitem);
    }

    QMenu* view = menu("查看(&V)", "ViewMenuItem");
    add(view, {"StatusAction", "TitleAction", "ReadOnlyAction", "WordWrapAction"});
    view->addAction(attachments_->ShowAttachMentAction);
    QMenu* tools = view->addMenu(QStringLiteral("工具栏(&T)"));
    tools->setObjectName(QStringLiteral("ToolbarsMenuitem"));
    add(tools, {"FileToolAction", "EditToolAction", "FontToolAction", "ParaToolAction",
                "ViewToolAction", "OtherToolAction", nullptr, "ToolsAction"});
    add(view, {nullptr, "BigFontAction", "SmallFontAction", nullptr, "PrevNodeAction",
               "NextNodeAction"});
    add(view, {nullptr, "FullScreen", "SliderAction"});
    // The reader's languages follow the system's.
    AppFrame* frame = AppFrame::instance();
    if (frame && !reader()) {
        view->addSeparator();
        QMenu* languages = view->addMenu(QStringLiteral("语言(&G)"));
        languages->setObjectName(QStringLiteral("LanguageMenuItem"));
        auto* languageMenu = new LanguageMenu(*frame, languages, this);
        connect(languageMenu, &LanguageMenu::languageChanged, this, &TOvkForm::languageChanged);
    }
    add(view, {nullptr, "OptionAction"});
    // These commands were created with empty captions. Their text is set only here, after they
    // have joined the view menu.
    action(QStringLiteral("PrevNodeAction"))->setText(QStringLiteral("上一个节点"));
    action(QStringLiteral("NextNodeAction"))->setText(QStringLiteral("下一个节点"));

    if (!reader())
        plugInMenu_ = menu("插件(&P)", "PlugInMenuitem");

    QMenu* help = menu("帮助(&H)", "HelpMenuItem");
    add(help, {"ReadMeAction", "HomePageAction", "EMailAction", "OtherAction", nullptr,
               "AboutAction"});

    // The control bar's right-button menu: the tool bar toggles and the reset.
    setContextMenuPolicy(Qt::NoContextMenu);
    auto* controlPop = new QMenu(this);
    controlPop->setObjectName(QStringLiteral("ControlPopMenu"));
    add(controlPop, {"FileToolAction", "EditToolAction", "FontToolAction", "ParaToolAction",
                     "ViewToolAction", "OtherToolAction", nullptr, "ToolsAction"});
    controlPop_ = controlPop;
}

bool TOvkForm::hasToolBar(const QString& name) const {
    return std::any_of(std::begin(kToolBars), std::end(kToolBars), [&](const ToolBarDesign& d) {
        // In the reader, only bars marked inReader count as present.
        return name == QLatin1String(d.name) && (d.inReader || !reader());
    });
}

void TOvkForm::createToolBars() {
    for (const ToolBarDesign& d : kToolBars) {
        if (!hasToolBar(QLatin1String(d.name)))
            continue;
        auto* bar = new QToolBar(QString::fromUtf8(d.caption), this);
        bar->setObjectName(QLatin1String(d.name));
        bar->setIconSize(QSize(16, 16));
        // The fixed height matches the 28-pixel rows that placeToolBars sorts by.
        bar->setFixedHeight(28);
        bar->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(bar, &QWidget::customContextMenuRequested, this,
                [this, bar](const QPoint& p) { controlPop_->popup(bar->mapToGlobal(p)); });
        toolBars_.append(bar);
    }
    auto bar = [this](const char* name) { return findChild<QToolBar*>(QLatin1String(name)); };
    // Commands this window does not have are left out.
    auto fill = [this](QToolBar* b, std::initializer_list<const char*> names) {
        for (const char* n : names) {
            if (!n)
                b->addSeparator();
            else if (QAction* a = action(QLatin1String(n)))
                b->addAction(a);
        }
    };
    fill(bar("ViewToolBar"), {"StatusAction", "TitleAction", "ReadOnlyAction", "WordWrapAction",
                              "BigFontAction", "SmallFontAction", "SliderAction"});
    fill(bar("OtherToolBar"), {"AboutAction", "ReadMeAction", "HomePageAction", "EMailAction",
                               nullptr, "ExitAction"});
    // The reader's file bar holds the commands it has of the editor's edit bar.
    fill(bar("FileToolBar"), {"NewAction", "OpenAction", "SaveAction", "MyLoveAction",
                              "PrintAction"});
    if (reader())
        fill(bar("FileToolBar"), {nullptr, "CopyAction", "FindAction"});
    // On the file bar, the open command's button also drops down the recent-file popup. Clicking
    // the button opens a library, and the arrow lists the recent ones.
    if (auto* open = qobject_cast<QToolButton*>(
            bar("FileToolBar")->widgetForAction(action(QStringLiteral("OpenAction"))))) {
        open->setMenu(recentPopup_);
        open->setPopupMode(QToolButton::MenuButtonPopup);
    }
    if (!reader()) {
        fill(bar("EditToolBar"), {"CutAction", "CopyAction", "PasteAction", "UndoAction",
                                  "RedoAction", "FindAction"});
        formatCommands_->fillFormatBar(bar("ParaToolBar"));
        formatCommands_->fillFontBar(bar("FontToolBar"));
    }
    // Stored places override the designed ones.
    placeToolBars(true);
}

void TOvkForm::placeToolBars(bool useSettings) {
    struct Place {
        QToolBar* bar;
        int left, top;
        bool shown;
    };
    std::vector<Place> places;
    for (const ToolBarDesign& d : kToolBars) {
        QToolBar* bar = findChild<QToolBar*>(QLatin1String(d.name));
        if (!bar)
            continue;
        Place p = reader() ? Place{bar, d.readerLeft, d.readerTop, true}
                           : Place{bar, d.left, d.top, d.shown};
        if (useSettings) {
            if (const TAppIni::ToolBarPlace* s = ini_->findToolBar(d.name)) {
                // Each stored field replaces the designed value only when it is present.
                p.left = s->Left.value_or(p.left);
                p.top = s->Top.value_or(p.top);
                p.shown = s->Visible.value_or(p.shown);
            }
        }
        // Each bar is taken out of the window here and added back below in row order.
        removeToolBar(bar);
        places.push_back(p);
    }
    // Rows of 28 pixels, each from left to right.
    std::stable_sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
        // Bars in different rows are ordered by top, and bars in the same row by left. The stable
        // sort keeps the table's order when the left values are equal.
        return a.top / 28 != b.top / 28 ? a.top < b.top : a.left < b.left;
    });
    int row = -1;
    for (const Place& p : places) {
        // A break goes before the first bar of each new row, but never before the first bar
        // placed.
        if (row >= 0 && p.top / 28 != row)
            addToolBarBreak(Qt::TopToolBarArea);
        row = p.top / 28;
        addToolBar(Qt::TopToolBarArea, p.bar);
        p.bar->setVisible(p.shown);
    }
}

void TOvkForm::ToolsMenuItemClick() {
    // Bars hidden by full screen are forgotten, so that they no longer count as shown.
    fullScreenBars_.clear();
    placeToolBars(false);
}

bool TOvkForm::toolBarShown(const QToolBar* bar) const {
    // A bar hidden only by full screen still counts as shown. This holds for the toggles' check
    // marks and for the stored Visible setting.
    return !bar->isHidden() || fullScreenBars_.contains(bar);
}

void TOvkForm::FullScreenExecute(bool on) {
    if (on) {
        for (QToolBar* bar : toolBars_) {
            // Floating bars and bars already hidden are left alone. Only the bars this step hides
            // are shown again on leaving.
            if (!bar->isHidden() && !bar->isFloating()) {
                fullScreenBars_.append(bar);
                bar->hide();
            }
        }
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    } else {
        // The list is emptied as it is walked, so a second call shows nothing twice.
        for (QToolBar* bar : std::exchange(fullScreenBars_, {}))
            bar->show();
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    }
}

namespace {

QLabel* namedLabel(const char* name, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text));
    label->setObjectName(QLatin1String(name));
    return label;
}

}  // namespace

void TOvkForm::createCentre() {
    // Left pane: the title tree, the library's properties.
    leftForm_ = new QWidget;
    leftForm_->setObjectName(QStringLiteral("LeftForm"));
    leftPages_ = new QTabWidget(leftForm_);
    leftPages_->setObjectName(QStringLiteral("LeftPageControl"));
    auto* leftLayout = new QVBoxLayout(leftForm_);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(leftPages_);

    auto* index = new QWidget;
    index->setObjectName(QStringLiteral("IndexTabSheet"));
    tree_ = new QTreeView(index);
    tree_->setObjectName(QStringLiteral("TreeView"));
    tree_->setHeaderHidden(true);
    tree_->setUniformRowHeights(true);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setIconSize(QSize(34, 16));
    tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree_->header()->setStretchLastSection(false);
    treeModel_ = new TitleTreeModel(this);
    tree_->setModel(treeModel_);
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TOvkForm::treeCurrentChanged);
    connect(tree_, &QTreeView::expanded, this, &TOvkForm::treeExpanded);
    auto* indexLayout = new QVBoxLayout(index);
    indexLayout->setContentsMargins(0, 0, 0, 0);
    indexLayout->addWidget(tree_);
    leftPages_->addTab(index, QStringLiteral("索引"));
    // The search page gets callbacks to select a found title and to tell whether the content page
    // (index 0) is the current right-hand page.
    searchPage_ = new TSearchPage({&model_, ini_.get(), edit_, [this](TitleNode* n) { selectTitle(n); },
                                   [this] { return rightPages_->currentIndex() == 0; }},
                                  leftPages_);
    leftPages_->addTab(searchPage_, QStringLiteral("查询"));

    propertiesPage_ = new QWidget;
    propertiesPage_->setObjectName(QStringLiteral("PropertiyTabSheet"));
    auto* dbForm = new QFormLayout(propertiesPage_);
    auto lineEdit = [](const char* name, std::size_t limit, QWidget* parent) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QLatin1String(name));
        // A limit of 0 means no byte limit. The two date fields use it because they are read-only.
        if (limit > 0)
            limitLibraryBytes(e, limit);
        return e;
    };
    dbAuthorEdit_ = lineEdit("DbAuthorEdit", kAuthorLimit, propertiesPage_);
    dbPasswordEdit_ = lineEdit("DbPasswordEdit", kPasswordLimit, propertiesPage_);
    dbPasswordEdit_->setEchoMode(QLineEdit::Password);
    dbBuildDateEdit_ = lineEdit("DbBuildDateEdit", 0, propertiesPage_);
    dbBuildDateEdit_->setEnabled(false);
    dbEditDateEdit_ = lineEdit("DbEditDateEdit", 0, propertiesPage_);
    dbEditDateEdit_->setEnabled(false);
    dbForm->addRow(namedLabel("DbAuthorLabel", "作者："), dbAuthorEdit_);
    dbForm->addRow(namedLabel("DbPasswordLabel", "口令："), dbPasswordEdit_);
    dbForm->addRow(namedLabel("DbBuildDateLabel", "建库日期："), dbBuildDateEdit_);
    dbForm->addRow(namedLabel("DbEditDateLabel", "修改日期："), dbEditDateEdit_);
    connect(dbAuthorEdit_, &QLineEdit::textChanged, this, &TOvkForm::DbAuthorEditChange);
    // Changes to both the author and the password go to the same handler.
    connect(dbPasswordEdit_, &QLineEdit::textChanged, this, &TOvkForm::DbAuthorEditChange);
    leftPages_->addTab(propertiesPage_, QStringLiteral("属性"));

    // Right pane: the kind buttons, the title, previous and next above the pages.
    auto* right = new QWidget;
    right->setObjectName(QStringLiteral("RightPanel"));
    auto* top = new QWidget(right);
    top->setObjectName(QStringLiteral("RightTopPanel"));
    top->setFixedHeight(26);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(2, 0, 2, 0);
    auto kindButton = [top](const char* name, const char* hint, const char* icon) {
        auto* b = new QToolButton(top);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(QString::fromUtf8(hint));
        b->setStatusTip(QString::fromUtf8(hint));
        b->setIcon(actionIcon(icon));
        b->setCheckable(true);
        b->setAutoRaise(true);
        return b;
    };
    plainBtn_ = kindButton("PlainTxtSpeedBtn", "转化为普通文件格式", "plain");
    rtfBtn_ = kindButton("RtfSpeedBtn", "转化为Rtf格式", "rtf");
    connect(plainBtn_, &QToolButton::clicked, this, &TOvkForm::PlainTxtSpeedBtnClick);
    connect(rtfBtn_, &QToolButton::clicked, this, &TOvkForm::RtfSpeedBtnClick);
    titleLabel_ = new QLabel(top);
    titleLabel_->setObjectName(QStringLiteral("TitleLabel"));
    // A title is text: "<b>" in one is shown, never obeyed.
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setAlignment(Qt::AlignCenter);
    QFont bold = titleLabel_->font();
    bold.setBold(true);
    titleLabel_->setFont(bold);
    auto stepButton = [top, this](const char* actionName, const char* name) {
        auto* b = new QToolButton(top);
        b->setObjectName(QLatin1String(name));
        b->setDefaultAction(action(QLatin1String(actionName)));
        b->setAutoRaise(true);
        return b;
    };
    topLayout->addWidget(plainBtn_);
    topLayout->addWidget(rtfBtn_);
    topLayout->addWidget(stepButton("HtmlViewAction", "HtmSpeedBtn"));
    topLayout->addWidget(titleLabel_, 1);
    topLayout->addWidget(stepButton("PrevNodeAction", "PrevSpeedBtn"));
    topLayout->addWidget(stepButton("NextNodeAction", "NextSpeedBtn"));

    rightPages_ = new QTabWidget(right);
    rightPages_->setObjectName(QStringLiteral("RightPageControl"));
    rightPages_->setTabPosition(QTabWidget::South);
    auto* draw = new QWidget;
    draw->setObjectName(QStringLiteral("DrawTabSheet"));
    edit_->setParent(draw);
    edit_->setObjectName(QStringLiteral("RichEdit"));
    auto* drawLayout = new QVBoxLayout(draw);
    drawLayout->setContentsMargins(0, 0, 0, 0);
    rightPages_->addTab(draw, QStringLiteral("内容"));
    // The Insert key is handled here and kept from the editor. Any other key, or Insert with a
    // modifier, is left to the editor.
    connect(edit_, &TRichEdit::keyDown, this, [this](QKeyEvent* key, bool* handled) {
        if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) {
            edit_->setOverwriteMode(!edit_->overwriteMode());
            *handled = true;
            refreshStatusBar();
        }
    });
    connect(edit_, &TRichEdit::urlClicked, this,
            [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); });
    connect(edit_, &TRichEdit::protectChange, this,
            [this](int, int, bool* allow) { *allow = model_.writable(); });

    titlePropertiesPage_ = new QWidget;
    titlePropertiesPage_->setObjectName(QStringLiteral("ProTabSheet"));
    auto* proForm = new QFormLayout(titlePropertiesPage_);
    contextAuthorEdit_ = lineEdit("ContextAuthorEdit", kAuthorLimit, titlePropertiesPage_);
    contextPasswordEdit_ = lineEdit("ContextPasswordEdit", kPasswordLimit, titlePropertiesPage_);
    contextPasswordEdit_->setEchoMode(QLineEdit::Password);
    contextPubDateEdit_ = lineEdit("ContextPubDateEdit", 0, titlePropertiesPage_);
    contextPubDateEdit_->setEnabled(false);
    contextIndexEdit_ = lineEdit("ContextIndexEdit", kKeywordsLimit, titlePropertiesPage_);
    proForm->addRow(namedLabel("ContextAuthorLabel", "作者："), contextAuthorEdit_);
    proForm->addRow(namedLabel("ContextPasswordLabel", "口令："), contextPasswordEdit_);
    proForm->addRow(namedLabel("ContextPubDateLabel", "收录时间："), contextPubDateEdit_);
    proForm->addRow(namedLabel("ContextIndexLabel", "索引关键字："), contextIndexEdit_);
    contextTypeGroup_ = new QGroupBox(QStringLiteral("图标类型"), titlePropertiesPage_);
    contextTypeGroup_->setObjectName(QStringLiteral("ContextTypeRadioGroup"));
    contextTypeButtons_ = new QButtonGroup(contextTypeGroup_);
    auto* typeLayout = new QHBoxLayout(contextTypeGroup_);
    const char* types[] = {"DIR", "TXT", "HTML"};
    // The button ids 0, 1 and 2 follow the order DIR, TXT, HTML. ContextTypeRadioGroupClick
    // receives that id.
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(QLatin1String(types[i]), contextTypeGroup_);
        contextTypeButtons_->addButton(r, i);
        typeLayout->addWidget(r);
    }
    proForm->addRow(contextTypeGroup_);
    for (QLineEdit* e : {contextAuthorEdit_, contextPasswordEdit_, contextIndexEdit_})
        connect(e, &QLineEdit::textChanged, this, &TOvkForm::ContextAuthorEditChange);
    connect(contextTypeButtons_, &QButtonGroup::idClicked, this,
            &TOvkForm::ContextTypeRadioGroupClick);
    rightPages_->addTab(titlePropertiesPage_, QStringLiteral("属性"));
    attachments_ = new AttachmentPane(model_, *ini_, this);
    attachments_->progressMessage = [this](int wParam, int lParam) {
        ProgressMessage(wParam, lParam);
    };
    attachments_->attachTo(rightPages_);
    // The article editor and the HTML view take turns in one place.
    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    contentLayout->addWidget(formatCommands_->ruler());
    // The editor is reparented into this layout. The ruler sits above it and the HTML view below
    // it, and the whole block is placed on the content page through the attachment pane's
    // splitter.
    contentLayout->addWidget(edit_);
    htmlView_ = new THtmlView(*attachments_, content);
    htmlView_->setEditor(edit_);
    htmlView_->showRuler = [this](bool shown) { formatCommands_->showRuler(shown); };
    contentLayout->addWidget(htmlView_);
    drawLayout->addWidget(attachments_->contentSplitter(content));

    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    rightLayout->addWidget(top);
    rightLayout->addWidget(rightPages_);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("Splitter"));
    splitter_->addWidget(leftForm_);
    splitter_->addWidget(right);
    splitter_->setStretchFactor(1, 1);
    // Neither pane can be collapsed, and the right pane keeps at least 100 pixels.
    splitter_->setCollapsible(0, false);
    splitter_->setCollapsible(1, false);
    right->setMinimumWidth(100);
    setCentralWidget(splitter_);
}

void TOvkForm::createTray() {
    // trayAvailable is set only in the editor. In the reader it stays empty, so trayInUse is false
    // there.
    trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    tray_ = new QSystemTrayIcon(appIcon(), this);
    tray_->setObjectName(QStringLiteral("NotifyIcon1"));
    tray_->setToolTip(trayToolTip());
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick || r == QSystemTrayIcon::Trigger)
            bringToFront();
    });
    tray_->show();
}

QString TOvkForm::trayToolTip() const {
    return msgText(MsgAppTitle).trimmed() + u' ' + versionText();
}

bool TOvkForm::trayInUse() const {
    // The tray counts as in use only when it is shown and the desktop reports a notification area.
    return tray_ && tray_->isVisible() && trayAvailable && trayAvailable();
}

void TOvkForm::bringToFront() {
    // The window is restored from minimised and shown, even when it had been hidden into the tray.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void TOvkForm::applySettings() {
    const auto& f = ini_->OvkForm;
    const bool designedSize = f.Width == TAppIni::MainWindowKeys::kDesignedWidth &&
                              f.Height == TAppIni::MainWindowKeys::kDesignedHeight;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (designedSize && screen) {
        // Never sized by the user: two thirds of the screen, in its middle.
        const QRect free = screen->availableGeometry();
        // Example: an available area of 1920 by 1040 gives a window of 1280 by 693. The window is
        // centred only when no position was ever stored.
        resize(free.width() * 2 / 3, free.height() * 2 / 3);
        if (f.Left == 0 && f.Top == 0)
            move(free.center() - QPoint(width() / 2, height() / 2));
    } else {
        resize(f.Width, f.Height);
    }
    // A stored position is applied whether or not the size came from the settings.
    if (f.Left != 0 || f.Top != 0)
        move(f.Left, f.Top);
    if (f.State == TAppIni::MainWindowKeys::kMaximized)
        setWindowState(Qt::WindowMaximized);
    leftForm_->setVisible(ini_->LeftForm.Visible);
    action(QStringLiteral("TitleAction"))->setChecked(ini_->LeftForm.Visible);
    // The right pane gets the rest of the window's width, but at least 100 pixels.
    splitter_->setSizes({ini_->LeftForm.Width, std::max(100, width() - ini_->LeftForm.Width)});
    const bool statusShown = ini_->StatusBar.Visible.value_or(true);
    status_->setVisible(statusShown);
    action(QStringLiteral("StatusAction"))->setChecked(statusShown);
    if (QAction* readOnly = action(QStringLiteral("ReadOnlyAction")))
        readOnly->setChecked(ini_->RichEdit.Edit.value_or(false));
    const bool love = !ini_->MyLoveFile.empty();
    action(QStringLiteral("MyLoveAction"))->setEnabled(love);
    action(QStringLiteral("MyLoveAction"))->setVisible(ini_->MyLoveVisible);
    formatCommands_->applyLineOffset(ini_->LineOffset);
    // AutoSaveSpan is in minutes and counted as at least 1. A span of 0 gives 60000 ms, and 5
    // gives 300000 ms.
    saveTimer_->setInterval(std::max(1, ini_->AutoSaveSpan) * 60 * 1000);
    if (ini_->AutoSaveChecked)
        saveTimer_->start();
    // Settings the model reads are copied into it, and the colours and fonts are applied last.
    applyLibrarySettings();
    applyLooks();
}

void TOvkForm::applyLibrarySettings() {
    model_.settings.saveDbQuery = ini_->SaveDbQuery;
    model_.settings.autoCompress = ini_->AutoCompress;
    model_.settings.contentCompressLevel = ini_->ContentCompressLevel;
}

void TOvkForm::storeSettings() {
    auto& f = ini_->OvkForm;
    f.State = isMaximized() ? TAppIni::MainWindowKeys::kMaximized : 0;
    // While maximised, the last normal size and place are kept rather than overwritten.
    if (!isMaximized()) {
        f.Width = width();
        f.Height = height();
        f.Left = x();
        f.Top = y();
    }
    f.OvkFormVisible = true;
    ini_->LeftForm.Visible = action(QStringLiteral("TitleAction"))->isChecked();
    // The width is stored only while the left pane is visible, because a hidden pane's width is
    // not its real one.
    if (leftForm_->isVisible())
        ini_->LeftForm.Width = leftForm_->width();
    ini_->StatusBar.Visible = action(QStringLiteral("StatusAction"))->isChecked();
    if (captureCommands_)
        captureCommands_->storeSettings();
    for (QToolBar* bar : toolBars_) {
        // The place is stored under the bar's object name, the same key placeToolBars looks it up
        // by.
        TAppIni::ToolBarPlace& p = ini_->toolBar(bar->objectName().toStdString());
        p.Visible = toolBarShown(bar);
        p.Left = bar->x();
        p.Top = bar->y();
        p.Width = bar->width();
        p.Height = 24;
    }
}

void TOvkForm::setCaption() {
    if (!model_.isOpen()) {
        setWindowTitle(msgText(MsgAppTitle));
        return;
    }
    QString caption = msgText(MsgAppTitle) + QStringLiteral(" - ") +
                      QString::fromStdString(model_.path());
    // The editor always marks a read-only library in the caption; the reader marks it only when
    // readOnlyMarked_ is set.
    if (model_.readOnly() && (!reader() || readOnlyMarked_))
        caption += msgText(MsgReadOnlySuffix);
    setWindowTitle(caption);
}

int TOvkForm::warn(int message, int captionMessage, int buttons, const QString& argument) {
    QString text = msgText(message);
    // "%s" in the message text is replaced only when an argument is given.
    if (!argument.isEmpty())
        text.replace(QStringLiteral("%s"), argument);
    QMessageBox box(QMessageBox::Warning, msgText(captionMessage), text,
                    QMessageBox::StandardButtons(buttons), this);
    // The return value is the standard button the user pressed.
    return box.exec();
}

// ---- Help ----

QString TOvkForm::userGuidePath() const {
    const QString folder = QString::fromStdString(programFolder()) + QStringLiteral("help/");
    const AppFrame* frame = AppFrame::instance();
    // With no application frame, the English guide is chosen.
    const std::string_view language = frame ? std::string_view(frame->languageFile()) : kLanguageEng;
    return folder + (language == kLanguageChs   ? QStringLiteral("guide_zh.html")
                     : language == kLanguageCht ? QStringLiteral("guide_zh_tw.html")
                                                : QStringLiteral("guide.html"));
}

void TOvkForm::ReadMeMenuItemClick() { openUserGuide({}); }

QString TOvkForm::guideSection(const QWidget* dialog) {
    if (!dialog)
        return {};
    // In the options dialog, the section follows its current page. A page not in the table, or no
    // tab widget, gives the general "options" section.
    if (dialog->objectName() == QLatin1String("OptionForm")) {
        // The pages by their object names: the reader's dialog has fewer.
        static const std::pair<const char*, const char*> pages[] = {
            {"TabSheet1", "options-library"},   {"TabSheet2", "options-display"},
            {"TabSheet3", "options-reading"},   {"Clipboard", "options-clipboard"},
            {"ImportSheet", "options-import"},  {"TabSheet4", "options-association"}};
        const auto* tabs = dialog->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        const QWidget* page = tabs ? tabs->currentWidget() : nullptr;
        for (const auto& [name, section] : pages)
            if (page && page->objectName() == QLatin1String(name))
                return QLatin1String(section);
        return QStringLiteral("options");
    }
    static const std::pair<const char*, const char*> dialogs[] = {
        {"NewWizardForm", "start"},         {"FindDialog", "edit"},
        {"ReplaceDialog", "edit"},          {"CompressForm", "chinese"},
        {"SelectImportForm", "capture"},    {"SelectDropForm", "capture"},
        {"AttachmentpropertyForm", "attach"}, {"FileMonitorForm", "attach"},
        {"MakeChmForm", "publish"},         {"MakePDFForm", "publish"},
        {"MakeEpubForm", "publish"},        {"MakeWebBookForm", "publish"}};
    for (const auto& [name, section] : dialogs)
        if (dialog->objectName() == QLatin1String(name))
            return QLatin1String(section);
    // Any other window, the main window included, gives an empty section. F1 then reaches the
    // guide command's own shortcut.
    return {};
}

bool TOvkForm::eventFilter(QObject* watched, QEvent* event) {
    // F1 in a dialog of the program opens the guide at that dialog's section.
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1 &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        // The filter is installed on the application, so it sees key presses for every object. The
        // section is chosen from the top-level window that holds the object.
        if (auto* w = qobject_cast<QWidget*>(watched)) {
            if (const QString section = guideSection(w->window()); !section.isEmpty()) {
                openUserGuide(section);
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TOvkForm::openUserGuide(const QString& section) {
    const QString guide = userGuidePath();
    if (!QFileInfo::exists(guide)) {
        warn(MsgGuideMissing, MsgWarning, QMessageBox::Ok, guide);
        return;
    }
    QUrl page = QUrl::fromLocalFile(guide);
    if (!section.isEmpty())
        page.setFragment(section);
    // The desktop's opener fails at once when no program shows web pages.
    QPointer<LaunchedProgram> opener =
        openWithDesktop(section.isEmpty() ? guide : page.toString(QUrl::FullyEncoded));
    if (!opener) {
        warn(MsgNoProgram, MsgWarning, QMessageBox::Ok, guide);
        return;
    }
    // A start that fails later reports through finished and is warned about then.
    connect(opener, &LaunchedProgram::finished, this, [this, guide](bool success) {
        if (!success)
            warn(MsgNoProgram, MsgWarning, QMessageBox::Ok, guide);
    });
}

// ---- Status bar ----

void TOvkForm::setStatusHint(const QString& hint) {
    statusHint_ = hint;
    // Panel 2 shows a command's hint while one is set, and the caret's line and column otherwise.
    status_->setPanelText(2, hint.isEmpty() ? caretPlace() : hint);
}

QString TOvkForm::caretPlace() const {
    // With no library open, or the editor disabled, the place is empty.
    if (!model_.isOpen() || !edit_->isEnabled())
        return {};
    return QStringLiteral("%1%2  %3%4")
        .arg(msgText(MsgLine))
        .arg(edit_->caretLine())
        .arg(msgText(MsgColumn))
        .arg(edit_->caretColumn());
}

void TOvkForm::refreshStatusBar() {
    const int titles = model_.isOpen() ? model_.tree()->size() : 0;
    status_->setPanelText(0, QStringLiteral("%1 %2").arg(msgText(MsgRecordCount)).arg(titles));
    status_->setPanelText(1, QStringLiteral("%1 %2").arg(msgText(MsgRecordLength)).arg(edit_->length()));
    status_->setPanelText(2, statusHint_.isEmpty() ? caretPlace() : statusHint_);
    // The Insert key switches the editor between inserting and overwriting.
    QString keys = edit_->overwriteMode() ? QStringLiteral("OVR ") : QStringLiteral("INS ");
    // When the lock keys' state cannot be read, only INS or OVR is shown.
    if (const std::optional<LockKeys> locks = lockKeyState()) {
        if (locks->numLock)
            keys += QStringLiteral("NUM ");
        if (locks->capsLock)
            keys += QStringLiteral("CAPS ");
    }
    status_->setPanelText(3, keys);
    status_->update();
}

void TOvkForm::ProgressMessage(int wParam, int lParam) {
    status_->progressMessage(wParam, lParam);
    // The pair (-1, 1) ends a progress run, and the panels it borrowed are then refreshed.
    if (wParam == -1 && lParam == 1)
        refreshStatusBar();
}

bool TOvkForm::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        // An empty tip, as when the pointer leaves a menu item, leaves the current hint in place.
        // Returning true keeps the base class from writing the tip into the status bar itself.
        if (!tip.isEmpty())
            setStatusHint(tip);
        return true;
    }
    return QMainWindow::event(event);
}

// ---- Window states ----

void TOvkForm::setPropertiesReadOnly(bool readOnly) {
    for (QLineEdit* e : {contextAuthorEdit_, contextPasswordEdit_, contextIndexEdit_,
                         dbAuthorEdit_, dbPasswordEdit_})
        e->setReadOnly(readOnly);
    contextTypeGroup_->setEnabled(!readOnly);
}

void TOvkForm::ShowNoLibraryState() {
    tree_->setEnabled(false);
    for (QAction* a : findChildren<QAction*>()) {
        const int tag = availabilityClass(a);
        // Commands of classes 0 and 2 are disabled and class 3 stays as it is. Tags of -1 are
        // never touched.
        if (tag >= 0 && tag % 2 == 0)
            a->setEnabled(false);
    }
    formatCommands_->enableFormatting(false, false);
    titleLabel_->setText(msgText(MsgAppTitle) + u' ' + versionText());
    plainBtn_->setEnabled(false);
    rtfBtn_->setEnabled(false);
    setPropertiesReadOnly(true);
    edit_->setReadOnly(true);
}

void TOvkForm::ShowOpenLibraryState() {
    tree_->setEnabled(true);
    titleLabel_->clear();
    const bool ro = model_.readOnly();
    const QAction* readOnly = action(QStringLiteral("ReadOnlyAction"));
    edit_->setReadOnly(ro || (readOnly && readOnly->isChecked()));
    setPropertiesReadOnly(ro);
    // The reader has only commands that read: all of them serve its libraries.
    const int limit = ro && !reader() ? 2 : 0;
    for (QAction* a : findChildren<QAction*>()) {
        const int tag = availabilityClass(a);
        if (tag >= 0)
            a->setEnabled(tag >= limit);
    }
    plainBtn_->setEnabled(true);
    rtfBtn_->setEnabled(true);
    // Both kind buttons start unchecked, and formatting is off until the selected title's kind is
    // known.
    setKindButtons(0);
    EnableFormatting(false, true);
}

void TOvkForm::EnableFormatting(bool isRtf, bool rulerWanted) {
    // Formatting needs an RTF article and a writable library. The ruler also needs one wanted and
    // is never shown in the reader.
    formatCommands_->enableFormatting(isRtf && model_.writable(),
                                      isRtf && rulerWanted && !reader());
}

void TOvkForm::ActionListUpdate() {
    // This runs every 150 ms from idleTimer_, so every state it sets is refreshed at that rate.
    const bool open = model_.isOpen();
    TitleNode* node = model_.selected();
    if (QAction* save = action(QStringLiteral("SaveAction")))
        save->setEnabled(model_.writable() && model_.canSave());
    action(QStringLiteral("MyLoveAction"))->setEnabled(!ini_->MyLoveFile.empty());
    // The editor is disabled with no library, no selected title, or the recycle bin selected.
    edit_->setEnabled(open && node && !model_.isRecycleBin(node));
    // Stepping is only offered with one title or none selected; a multiple selection disables both
    // steps. Previous is off at the first title, and next is off when no title follows in
    // pre-order.
    const bool single = open && node && tree_->selectionModel()->selectedRows().size() <= 1;
    TitleNode* first = single ? model_.tree()->nodeAt(0) : nullptr;
    action(QStringLiteral("PrevNodeAction"))->setEnabled(single && node != first);
    action(QStringLiteral("NextNodeAction"))
        ->setEnabled(single && TitleTree::nextPreOrder(node, *model_.tree()) != nullptr);
    for (const char* name : {"FileToolAction", "ViewToolAction", "FontToolAction",
                             "ParaToolAction", "EditToolAction", "OtherToolAction"}) {
        const QString bar = QString::fromLatin1(name).chopped(6) + QStringLiteral("Bar");
        if (auto* b = findChild<QToolBar*>(bar))
            action(QLatin1String(name))->setChecked(toolBarShown(b));
    }
    treeCommands_->ActionListUpdate();
    // These command objects are looked up because the reader does not create ChineseCommands.
    if (auto* transfer = findChild<TransferCommands*>(QString(), Qt::FindDirectChildrenOnly))
        transfer->ActionListUpdate();
    if (auto* chinese = findChild<ChineseCommands*>(QString(), Qt::FindDirectChildrenOnly))
        chinese->ActionListUpdate();
    if (plugIns_)
        plugIns_->update();
    formatCommands_->update();
    editCommands_->ActionListUpdate();
    attachments_->updateActions();
    htmlView_->chooseView(action(QStringLiteral("HtmlViewAction")), titleChangePending_,
                          edit_->length() == 0, recordKind());
    if (edit_->hasFocus())
        refreshStatusBar();
}

// ---- Tray and closing ----

void TOvkForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && trayInUse()) {
        // Minimising puts the window into the notification area instead.
        QTimer::singleShot(0, this, [this] {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            hide();
        });
    }
}

void TOvkForm::closeEvent(QCloseEvent* event) {
    // With a notification area the close box only hides the window; without one it is
    // the only way out, and ends the program as the exit command does.
    if (!exitRequested_ && trayInUse()) {
        hide();
        event->ignore();
        return;
    }
    // The flag is set before the save question and reset if the user cancels. A later press of the
    // close box then hides the window again.
    exitRequested_ = true;
    // The library being closed is stored before closing it.
    ini_->NearFile = model_.path();
    if (!QuerySaveLibrary()) {
        exitRequested_ = false;
        event->ignore();
        return;
    }
    // The recent-file list is taken before the library is closed, and the window's own settings
    // after. Everything is then written in one go, through the frame when there is one.
    ini_->FileList = mru_.entries();
    CloseLibrary();
    storeSettings();
    if (AppFrame* frame = AppFrame::instance())
        frame->saveSettings(*ini_);
    else
        ini_->writeFile(screenSize());
    event->accept();
    if (captureCommands_)
        captureCommands_->closeBox();
    if (tray_)
        tray_->hide();
    QCoreApplication::quit();
}

void TOvkForm::ExitMenuItemClick() {
    // The flag makes closeEvent end the program even while the tray is in use.
    exitRequested_ = true;
    close();
}

// ---- Recent files ----

void TOvkForm::setEntryCaption(int position, const std::string& caption) {
    // The position is 0-based, and the menu entry and the popup entry are kept the same.
    recentEntries_.at(position)->setText(QString::fromStdString(caption));
    recentPopupEntries_.at(position)->setText(QString::fromStdString(caption));
}

void TOvkForm::setEntryVisible(int position, bool visible) {
    recentEntries_.at(position)->setVisible(visible);
    recentPopupEntries_.at(position)->setVisible(visible);
}

void TOvkForm::setMenuVisible(bool visible) {
    // The whole submenu is hidden. The popup on the open button keeps its entries.
    recentMenu_->menuAction()->setVisible(visible);
}

}  // namespace ovk

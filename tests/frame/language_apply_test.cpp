/*
 * Checks how language files relabel Qt widgets and how the application frame picks, applies and
 * remembers a language. applyLanguageFile takes the section named after the window's object name
 * and applies keys of the form Object.Property to matching components, with the face given by
 * languageFont, while applyMainWindowExtras handles the extra keys of section OvkForm. AppFrame
 * chooses a file from the stored setting or the locale, switches the message catalogues and Qt's
 * own translations, and writes the choice back through its settings. The catalogues are shared
 * between tests, so tests that change them call restoreDefaults before ending, and the last test
 * drives MruMenus through TMru.
 */
#include "frame/app_frame.h"
#include "frame/language_apply.h"
#include "frame/mru_menus.h"

#include "base/codec.h"
#include "tests/scratch.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

using namespace ovk;
namespace fs = std::filesystem;

// Language files are stored in the settings' code page, so UTF-8 test text is converted before
// IniFile reads it as bytes.
IniFile languageFile(const char* utf8) { return IniFile::fromBytes(utf8ToGbk(utf8)); }

// Font face of a widget, used to see which widgets took the language's face.
QString family(QWidget* w) { return w->font().family(); }

// A dialog built from each kind of component a language file relabels, with designed
// texts "D...".
struct SmallWindow {
    QDialog window;
    QAction* open = new QAction("DOpen", &window);
    QAction* fullScreen = new QAction("DFull", &window);
    QAction* menuItem = new QAction("DItem", &window);
    QLabel* label = new QLabel("DLabel", &window);
    QPushButton* ok = new QPushButton("DOk", &window);
    QToolButton* browse = new QToolButton(&window);
    QToolButton* showsAction = new QToolButton(&window);
    QCheckBox* check = new QCheckBox("DCheck", &window);
    QLineEdit* edit = new QLineEdit("DEdit", &window);
    QTabWidget* tabs = new QTabWidget(&window);
    // No parent at first; addTab in the constructor puts it under the tab widget.
    QWidget* page = new QWidget;
    QGroupBox* box = new QGroupBox("DBox", &window);
    QToolBar* bar = new QToolBar("DBar", &window);
    QRadioButton* radio = new QRadioButton("DRadio", &window);
    QGroupBox* radioGroup = new QGroupBox("DGroup", &window);
    QComboBox* combo = new QComboBox(&window);
    QDialog* inner = new QDialog(&window);  // another window: not part of this one
    QLabel* innerLabel = new QLabel("DInner", inner);

    SmallWindow() {
        window.setObjectName("TestForm");
        window.setWindowTitle("DTitle");
        open->setObjectName("OpenAction");
        fullScreen->setObjectName("FullScreen");
        markAsAction(fullScreen);
        menuItem->setObjectName("ItemMenuitem");
        label->setObjectName("NameLabel");
        ok->setObjectName("OkSpeedButton");
        browse->setObjectName("BrowseButton");
        browse->setText("DBrowse");
        showsAction->setObjectName("OpenToolButton");
        // This button shows the open action, so its text is expected to follow the action rather
        // than the OpenToolButton key.
        showsAction->setDefaultAction(open);
        check->setObjectName("WrapCheckBox");
        edit->setObjectName("NameEdit");
        page->setObjectName("PageSheet");
        tabs->addTab(new QWidget, "DFirst");
        tabs->addTab(page, "DPage");
        box->setObjectName("BoxGroupBox");
        bar->setObjectName("MainToolBar");
        radio->setObjectName("OneRadioButton");
        radioGroup->setObjectName("ChoiceRadioGroup");
        for (const char* item : {"DA", "DB", "DC"}) new QRadioButton(item, radioGroup);
        combo->setObjectName("LevelCombobox");
        combo->addItems({"D0", "D1", "D2"});
        // Same object names as the outer window and its label; the test expects these to keep
        // their designed text and font.
        inner->setObjectName("TestForm");
        innerLabel->setObjectName("NameLabel");
    }
    // Text of the radio button at index i among the children of radioGroup, in findChildren order.
    QString item(int i) {
        return radioGroup->findChildren<QRadioButton*>()[i]->text();
    }
};

// Keys whose value is 不该出现 are ones the expected results show left alone; openaction.hint checks
// that key names match without case, and Items[3] points past the three radio buttons.
const char* const kTestFile =
    "; a comment\n"
    "[TestForm]\n"
    "TestForm.Caption=标题\n"
    "OpenAction.Caption=打开(&O)\n"
    "openaction.hint=打开|打开一个书库\n"
    "FullScreen.Caption=全屏\n"
    "ItemMenuitem.Caption=不该出现\n"
    "NameLabel.Caption=名称：\n"
    "OkSpeedButton.Caption=确认\n"
    "OkSpeedButton.Hint=确认\n"
    "BrowseButton.Caption=浏览\n"
    "OpenToolButton.Caption=不该出现\n"
    "WrapCheckBox.Caption=换行\n"
    "NameEdit.Caption=不该出现\n"
    "PageSheet.Caption=页\n"
    "BoxGroupBox.Caption=框\n"
    "MainToolBar.Caption=工具\n"
    "OneRadioButton.Caption=单选\n"
    "ChoiceRadioGroup.Caption=选择\n"
    "ChoiceRadioGroup.Items[0]=甲\n"
    "ChoiceRadioGroup.Items[2]=丙\n"
    "ChoiceRadioGroup.Items[3]=不该出现\n"
    "LevelCombobox.Items[1]=一\n";

TEST(LanguageApply, RelabelsEachKindOfComponent) {
    SmallWindow w;
    // Simplified Chinese file for the editor; its face, 宋体, is checked below.
    const LanguageFont chs = languageFont("ovkchs.ini", Program::Editor);
    applyLanguageFile(&w.window, languageFile(kTestFile), chs, Program::Editor);

    struct Row {
        const char* what;
        std::function<QString()> text;
        const char* expected;
    } rows[] = {
        {"window", [&] { return w.window.windowTitle(); }, "标题"},
        {"action", [&] { return w.open->text(); }, "打开(&O)"},
        {"action hint", [&] { return w.open->toolTip(); }, "打开"},
        {"action status", [&] { return w.open->statusTip(); }, "打开一个书库"},
        {"marked action", [&] { return w.fullScreen->text(); }, "全屏"},
        {"menu item", [&] { return w.menuItem->text(); }, "DItem"},
        {"label", [&] { return w.label->text(); }, "名称："},
        {"speed button", [&] { return w.ok->text(); }, "确认"},
        {"hint without |", [&] { return w.ok->statusTip(); }, "确认"},
        {"tool button", [&] { return w.browse->text(); }, "浏览"},
        // A button showing an action follows the action, not a key of its own.
        {"button of an action", [&] { return w.showsAction->text(); }, "打开(O)"},
        {"check box", [&] { return w.check->text(); }, "换行"},
        {"edit", [&] { return w.edit->text(); }, "DEdit"},
        {"tab sheet", [&] { return w.tabs->tabText(1); }, "页"},
        {"other tab", [&] { return w.tabs->tabText(0); }, "DFirst"},
        {"group box", [&] { return w.box->title(); }, "框"},
        {"tool bar", [&] { return w.bar->windowTitle(); }, "工具"},
        {"radio button", [&] { return w.radio->text(); }, "单选"},
        {"radio group", [&] { return w.radioGroup->title(); }, "选择"},
        {"radio item 0", [&] { return w.item(0); }, "甲"},
        {"radio item 1", [&] { return w.item(1); }, "DB"},
        {"radio item 2", [&] { return w.item(2); }, "丙"},
        {"combo item 0", [&] { return w.combo->itemText(0); }, "D0"},
        {"combo item 1", [&] { return w.combo->itemText(1); }, "一"},
        {"other window", [&] { return w.innerLabel->text(); }, "DInner"},
    };
    // A hint with | splits into tool tip and status tip, and without one the whole hint is the
    // status tip; the action-backed button shows 打开(O), the action's text without its &, and
    // ItemMenuitem and NameEdit keep their designed texts.
    for (const Row& r : rows) EXPECT_EQ(r.text().toStdString(), r.expected) << r.what;

    const QString song = QString::fromUtf8("宋体");
    // The face reaches these widgets whether or not their text changed, the edit included.
    for (QWidget* c : {static_cast<QWidget*>(w.label), static_cast<QWidget*>(w.ok),
                       static_cast<QWidget*>(w.edit), static_cast<QWidget*>(w.page),
                       static_cast<QWidget*>(w.combo), static_cast<QWidget*>(w.radioGroup)})
        EXPECT_EQ(family(c), song) << c->objectName().toStdString();
    // The inner dialog is another window and keeps its font.
    EXPECT_NE(family(w.innerLabel), song);

    // Another language: the face changes, texts the file lacks stay as they are.
    applyLanguageFile(&w.window, languageFile("[TestForm]\nNameLabel.Caption=Name:\n"),
                      languageFont("ovkeng.ini", Program::Editor), Program::Editor);
    // Only the keys present are applied, so the check box keeps the Chinese text from the first
    // pass rather than returning to DCheck.
    EXPECT_EQ(w.label->text().toStdString(), "Name:");
    EXPECT_EQ(w.check->text().toStdString(), "换行");
    EXPECT_EQ(family(w.label), QStringLiteral("MS Sans Serif"));
}

TEST(LanguageApply, TheReaderLeavesRadioGroupsAndComboBoxes) {
    SmallWindow w;
    // Reader program: labels still change, radio groups and combo boxes do not.
    applyLanguageFile(&w.window, languageFile(kTestFile),
                      languageFont("ovkeng.ini", Program::Reader), Program::Reader);
    EXPECT_EQ(w.label->text().toStdString(), "名称：");
    EXPECT_EQ(w.radioGroup->title().toStdString(), "DGroup");
    EXPECT_EQ(w.item(0).toStdString(), "DA");
    EXPECT_EQ(w.combo->itemText(1).toStdString(), "D1");

    // ... except the line spacing choices of its options dialog.
    QDialog options;
    options.setObjectName("OptionForm");
    auto* spacing = new QGroupBox(&options);
    // The name lacks the RadioGroup ending, yet the reader relabels its items from the file.
    spacing->setObjectName("LineBetween");
    new QRadioButton("single", spacing);
    applyLanguageFile(&options, languageFile("[OptionForm]\nLineBetween.Items[0]=Single\n"),
                      languageFont("ovkeng.ini", Program::Reader), Program::Reader);
    EXPECT_EQ(spacing->findChild<QRadioButton*>()->text().toStdString(), "Single");
}

// A main window with the components the extra keys of section OvkForm name.
struct MainWindow {
    QMainWindow window;
    QToolBar* menuBar = new QToolBar(&window);
    QToolButton* fileButton = new QToolButton(menuBar);
    QMenu* recent = new QMenu("DRecent", &window);
    QTreeWidget* list = new QTreeWidget(&window);
    QGroupBox* contextType = new QGroupBox("DType", &window);
    QWidget* colorButton = new QWidget(&window);
    QWidget* ruler = new QWidget(&window);
    QWidget* marker = new QWidget(ruler);
    // Ten bookmark and ten gobookmark actions, interleaved in the recent menu.
    QAction* bookmarks[20];

    MainWindow() {
        window.setObjectName("OvkForm");
        menuBar->setObjectName("MenuToolBar");
        fileButton->setObjectName("FileToolButton");
        fileButton->setText("DFile");
        recent->setObjectName("RecentFileMenuitem");
        window.menuBar()->addMenu(recent);
        list->setObjectName("ListView");
        list->setHeaderLabels({"D0", "D1", "D2", "D3"});
        contextType->setObjectName("ContextTypeRadioGroup");
        new QRadioButton("DIR", contextType);
        colorButton->setObjectName("ColorButton");
        ruler->setObjectName("Ruler");
        marker->setObjectName("Flmargin");
        // bookmarks[i] is bookmarkN and bookmarks[10 + i] is gobookmarkN, with N = i + 1.
        for (int i = 0; i < 10; ++i) {
            bookmarks[i] = recent->addAction("x");
            bookmarks[i]->setObjectName(QString("bookmark%1").arg(i + 1));
            bookmarks[10 + i] = recent->addAction("y");
            bookmarks[10 + i]->setObjectName(QString("gobookmark%1").arg(i + 1));
        }
    }
};

TEST(LanguageApply, MainWindowExtraKeys) {
    MainWindow w;
    applyMainWindowExtras(&w.window,
                          languageFile("[OvkForm]\n"
                                       "FileToolButton.Caption=&File\n"
                                       "RecentFileMenuitem.caption=&Recent Files\n"
                                       "BookMark=Bookmark\n"
                                       "ContextTypeRadioGroup.Caption=Format\n"
                                       "Column[0].Caption=FileName\n"
                                       "Column[3].Caption=Save Time\n"
                                       "ColorButton.hint=Colour|Text colour\n"
                                       "ColorButton.Auto=Automatic\n"
                                       "Ruler.hint=Ruler\n"
                                       "Flmargin.hint=First line\n"
                                       "FMulti.hint=Tabs\n"),
                          languageFont("ovkeng.ini", Program::Editor), Program::Editor);
    EXPECT_EQ(w.fileButton->text().toStdString(), "&File");
    EXPECT_EQ(w.recent->title().toStdString(), "&Recent Files");
    // BookMark supplies a word followed by each item's number: bookmark1 gives Bookmark1, and
    // gobookmark10 at index 19 also gives Bookmark10.
    EXPECT_EQ(w.bookmarks[0]->text().toStdString(), "Bookmark1");
    EXPECT_EQ(w.bookmarks[9]->text().toStdString(), "Bookmark10");
    EXPECT_EQ(w.bookmarks[19]->text().toStdString(), "Bookmark10");
    EXPECT_EQ(w.contextType->title().toStdString(), "Format");
    // Column[i].Caption sets header column i; column 1 has no key and keeps D1.
    EXPECT_EQ(w.list->headerItem()->text(0).toStdString(), "FileName");
    EXPECT_EQ(w.list->headerItem()->text(1).toStdString(), "D1");
    EXPECT_EQ(w.list->headerItem()->text(3).toStdString(), "Save Time");
    // Only the part before | becomes the tool tip, and ColorButton.Auto is kept as the autoCaption
    // property.
    EXPECT_EQ(w.colorButton->toolTip().toStdString(), "Colour");
    EXPECT_EQ(w.colorButton->property("autoCaption").toString().toStdString(), "Automatic");
    EXPECT_EQ(w.ruler->toolTip().toStdString(), "Ruler");
    EXPECT_EQ(w.marker->toolTip().toStdString(), "First line");
    // FMulti.hint ends up as a property of the ruler.
    EXPECT_EQ(w.ruler->property("FMultiHint").toString().toStdString(), "Tabs");
    // The menu takes the English face.
    EXPECT_EQ(family(w.recent), QStringLiteral("MS Sans Serif"));

    // Without a BookMark key the bookmark items take the designed word.
    applyMainWindowExtras(&w.window, IniFile(), languageFont("ovkchs.ini", Program::Editor),
                          Program::Editor);
    // bookmarks[12] is gobookmark3, so it reads the default word plus 3; the file button keeps
    // &File because absent keys change nothing.
    EXPECT_EQ(w.bookmarks[12]->text().toStdString(), "书签3");
    EXPECT_EQ(w.fileButton->text().toStdString(), "&File");
}

// Runs every shipped language file through one frame and window; the bin folder under
// OVK_BINARY_DIR is the frame's first folder, and the en_US locale picks ovkeng.ini.
TEST(AppFrame, MainWindowRelabelsItselfFromEachShippedFile) {
    const fs::path config = frameScratch("appframe_shipped");
    const std::string bin = std::string(OVK_BINARY_DIR) + "/bin/";
    AppFrame frame(Program::Editor, {bin, config.string() + "/", config.string() + "/"}, "en_US");
    EXPECT_EQ(frame.languageFile(), "ovkeng.ini");
    // The frame registers itself as the current instance.
    EXPECT_EQ(AppFrame::instance(), &frame);
    MainWindow w;
    // Qt's own texts follow where this system has Qt's translations.
    const bool qtTranslations =
        QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_zh_CN.qm");
    struct Row {
        const char* file;
        const char* recycleBin;
        const char* qtCancel;
    } rows[] = {{"ovkeng.ini", "Recycle Bin", "Cancel"},
                {"ovkcht.ini", "資源回收筒", "取消"},
                {"ovkchs.ini", "回收站", "取消"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        frame.setLanguageFile(r.file);
        frame.applyMainWindowLanguage(&w.window);
        EXPECT_EQ(gbkToUtf8(msg(MsgRecycleBin)), r.recycleBin);
        if (qtTranslations) {
            EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(),
                      r.qtCancel);
        }
        // The expected bookmark word comes from the file itself, with the same default the extras
        // use when the key is absent.
        const std::string bookmark = gbkToUtf8(
            frame.loadLanguageFile().readString("OvkForm", "BookMark", utf8ToGbk("书签")));
        EXPECT_EQ(w.bookmarks[12]->text().toStdString(), bookmark + "3");
    }
    // The last file applied is the simplified Chinese one, whose face is 宋体.
    EXPECT_EQ(family(w.list), QString::fromUtf8("宋体"));
    // Back to English, Qt's texts too.
    frame.setLanguageFile("ovkeng.ini");
    frame.applyMainWindowLanguage(&w.window);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    // The editor catalogue is shared by the tests, so its texts are reset.
    editorCatalogue().restoreDefaults();
}

TEST(AppFrame, StringsOverrideTheCatalogueAndTheChoiceIsWrittenBack) {
    const fs::path dir = frameScratch("appframe_strings");
    fs::create_directories(dir / "Language");
    // A traditional Chinese file in the Language subfolder whose Strings key 1 replaces the
    // application title.
    std::ofstream(dir / "Language" / "ovkcht.ini", std::ios::binary)
        << utf8ToGbk("[Strings]\n1=測試\n[OvkForm]\nOvkForm.Caption=主視窗\n");
    // ovk.ini stores traditional Chinese as the choice, against the en_US locale below.
    std::ofstream(dir / "ovk.ini") << "[File]\nLanguageIniFile=ovkcht.ini\n";
    const std::string folder = dir.string() + "/";
    {
        AppFrame frame(Program::Editor, {folder, folder, folder}, "en_US");
        EXPECT_EQ(frame.languageFile(), "ovkcht.ini");  // the stored choice wins
        QMainWindow w;
        w.setObjectName("OvkForm");
        frame.applyMainWindowLanguage(&w);
        EXPECT_EQ(gbkToUtf8(msg(MsgAppTitle)), "測試");
        EXPECT_EQ(w.windowTitle().toStdString(), "主視窗");

        // English is chosen although its file is missing (its menu item is hidden); the
        // catalogue keeps what it had, and the choice goes back into ovk.ini.
        QMenu menu;
        LanguageMenu languages(frame, &menu, &w);
        // English's item is hidden because ovkeng.ini is absent from this folder, and the checked
        // item is the stored choice.
        EXPECT_FALSE(languages.item(0)->isVisible());
        EXPECT_TRUE(languages.item(1)->isVisible());
        EXPECT_TRUE(languages.item(2)->isVisible());
        EXPECT_TRUE(languages.item(2)->isChecked());
        QSignalSpy changed(&languages, &LanguageMenu::languageChanged);
        // Choosing English emits languageChanged once and checks its item; with no English file
        // the catalogue keeps the traditional Chinese title.
        languages.SimpliedChineseMenuitemClick(0);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_TRUE(languages.item(0)->isChecked());
        EXPECT_EQ(gbkToUtf8(msg(MsgAppTitle)), "測試");
        std::unique_ptr<TAppIni> settings = frame.loadSettings();
        // Saving the settings writes the new choice into ovk.ini.
        EXPECT_TRUE(frame.saveSettings(*settings));
    }
    editorCatalogue().restoreDefaults();
    IniFile written;
    ASSERT_TRUE(written.load((dir / "ovk.ini").string()));
    EXPECT_EQ(written.value("File", "LanguageIniFile"), "ovkeng.ini");
    // Destroying the frame clears the current instance.
    EXPECT_EQ(AppFrame::instance(), nullptr);
}

TEST(AppFrame, ReaderWritesItsEnglishFileOnlyWhenEnglishIsChosen) {
    const fs::path dir = frameScratch("appframe_reader");
    const std::string folder = dir.string() + "/";
    {
        // With zh_CN the reader does not create ovkeng.ini and leaves the title alone.
        AppFrame frame(Program::Reader, {folder, folder, folder}, "zh_CN");
        EXPECT_FALSE(fs::exists(dir / "ovkeng.ini"));
        QMainWindow w;
        w.setObjectName("OvkForm");
        w.setWindowTitle("D");
        frame.applyMainWindowLanguage(&w);
        EXPECT_EQ(w.windowTitle().toStdString(), "D");
    }
    {
        // With zh_TW the reader chooses ovkeng.ini, and that file exists while the frame lives.
        AppFrame frame(Program::Reader, {folder, folder, folder}, "zh_TW");
        EXPECT_EQ(frame.languageFile(), "ovkeng.ini");
        ASSERT_TRUE(fs::exists(dir / "ovkeng.ini"));
        QMainWindow w;
        w.setObjectName("OvkForm");
        auto* slider = new QAction("D", &w);
        slider->setObjectName("SliderAction");
        frame.applyMainWindowLanguage(&w);
        EXPECT_EQ(slider->text().toStdString(), "Read &Book Mode");
        // Reader and editor catalogues are separate: only the reader's has turned English.
        EXPECT_EQ(gbkToUtf8(readerCatalogue().text(ReaderMsgRecycleBin)), "Recycle Bin");
        EXPECT_EQ(gbkToUtf8(editorCatalogue().text(MsgRecycleBin)), "回收站");
    }
    // The English file is gone once the frame is destroyed.
    EXPECT_FALSE(fs::exists(dir / "ovkeng.ini"));
    readerCatalogue().restoreDefaults();
}

TEST(MruMenus, DriveTheRecentMenuAndItsPopupMirror) {
    QMenu file;
    QMenu* recent = file.addMenu("Recent");
    QMenu popup;
    // Entries go after this action, so popup entry 0 is the popup's second action.
    popup.addAction("before");  // entries go after what the menus already hold
    MruMenus menus(recent, &popup);
    TMru mru(&menus);
    // Five stored paths, the last three empty: entries show an &number prefix, empty ones are
    // hidden, and each entry's tag is its index plus one.
    mru.addStored({"/b.ovk", "/a.ovk", "", "", ""});
    EXPECT_EQ(menus.entry(0)->text().toStdString(), "&1 /b.ovk");
    EXPECT_EQ(popup.actions()[1]->text().toStdString(), "&1 /b.ovk");
    EXPECT_TRUE(menus.popupEntry(1)->isVisible());
    EXPECT_FALSE(menus.entry(2)->isVisible());
    EXPECT_EQ(menus.entry(4)->property("tag").toInt(), 5);

    // Triggering a popup entry reports a value that mru.get turns back into the path.
    QSignalSpy picked(&menus, &MruMenus::entryTriggered);
    menus.popupEntry(1)->trigger();
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(mru.get(picked.first().first().toInt()), "/a.ovk");

    // Hiding hides the submenu's own action and the popup entries, and showing brings both back.
    mru.setVisible(false);
    EXPECT_FALSE(recent->menuAction()->isVisible());
    EXPECT_FALSE(menus.popupEntry(0)->isVisible());
    mru.setVisible(true);
    EXPECT_TRUE(recent->menuAction()->isVisible());
    EXPECT_TRUE(menus.entry(1)->isVisible());
}

}  // namespace

// Picking a language from the menu relabels the main window at once: every caption and
// hint the language file has for it, the menu titles and tab captions among them, and
// picking Chinese again brings back the designed texts.
#include "base/codec.h"
#include "capture/select_drop_form.h"
#include "editor/edit_commands.h"
#include "editor/find_dialogs.h"
#include "editor/frame_forms.h"
#include "editor/new_wizard_form.h"
#include "editor/option_form.h"
#include "editor/rich_edit.h"
#include "editor/ovk_form.h"
#include "editor/select_import_form.h"
#include "editor/status_bar.h"
#include "editor/title_tree_model.h"
#include "frame/app_frame.h"
#include "tests/editor/window_texts.h"
#include "tests/scratch.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontComboBox>
#include <QLineEdit>
#include <QSystemTrayIcon>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace ovk {
namespace {

namespace fs = std::filesystem;

// Fixture: each test gets its own scratch program folder with the installed language files and an
// empty config folder, and a main window that starts in Simplified Chinese (zh_CN).
class WindowLanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = caseScratch("window_language_");
        installLanguageFiles(dir_);
        fs::create_directories(dir_ / "config");
        // Both config locations point at the same folder, and each location ends in "/".
        frame_ = std::make_unique<AppFrame>(
            Program::Editor,
            TAppIniLocations{dir_.string() + "/", (dir_ / "config").string() + "/",
                             (dir_ / "config").string() + "/"},
            "zh_CN");
        form_ = std::make_unique<TOvkForm>(frame_->loadSettings());
    }
    // Teardown runs in the reverse order of creation: the window, then the frame its settings came
    // from, and only then is the scratch folder removed.
    void TearDown() override {
        form_.reset();
        frame_.reset();
        fs::remove_all(dir_);
    }
    // Triggers the menu item with exactly this object name, as a click would; unlike namedIn, the
    // lookup is case-sensitive. A missing item fails the test, but the ASSERT only returns from
    // pick, so the caller goes on.
    void pick(const char* item) {
        QAction* a = form_->findChild<QAction*>(QLatin1String(item));
        ASSERT_NE(a, nullptr) << item;
        a->trigger();
    }
    // Every key of the main window's section in `file` with the text it should show (a hint
    // without "|" is both the short and the long hint).
    std::map<std::string, QString> keysOf(const char* file) {
        IniFile ini;
        EXPECT_TRUE(ini.load((dir_ / "Language" / file).string()));
        std::map<std::string, QString> texts;
        for (const std::string& key : ini.keys("OvkForm")) {
            // installLanguageFiles stored the files in code page 936, so each value is turned back
            // into UTF-8 before it is compared with the window's QStrings.
            QString text = QString::fromStdString(gbkToUtf8(*ini.value("OvkForm", key)));
            const bool hint = QString::fromStdString(key).endsWith(QLatin1String(".hint"),
                                                                   Qt::CaseInsensitive);
            // This matches shownText, which joins the tooltip and the status tip with "|": a hint
            // "Open" is expected as "Open|Open", while "Open|Open a library" stays as it is. The
            // ".hint" suffix is matched case-insensitively.
            if (hint && !text.contains(u'|'))
                text += u'|' + text;
            texts[key] = text;
        }
        return texts;
    }
    // The raw action texts, accelerator markers included, in the order findChildren returns the
    // buttons, joined by single spaces so a test can compare them as one string.
    QString menuTitles() {
        QStringList titles;
        for (QToolButton* b : form_->findChild<QToolBar*>(QStringLiteral("MenuToolBar"))
                                  ->findChildren<QToolButton*>())
            if (b->defaultAction())
                titles << b->defaultAction()->text();
        return titles.join(u' ');
    }
    // The captions of every tab of the named tab widget, in index order, joined by spaces.
    QString tabCaptions(const char* pages) {
        auto* tabs = form_->findChild<QTabWidget*>(QLatin1String(pages));
        QStringList captions;
        for (int i = 0; i < tabs->count(); ++i)
            captions << tabs->tabText(i);
        return captions.join(u' ');
    }

    fs::path dir_;
    std::unique_ptr<AppFrame> frame_;
    std::unique_ptr<TOvkForm> form_;
};

TEST_F(WindowLanguageTest, EnglishRelabelsMenusTabsAndEveryKeyOfTheFile) {
    EXPECT_EQ(menuTitles(), QStringLiteral("文件(&F) 编辑(&E) 查看(&V) 操作(&O) 插入(&I) 中文(&C) 帮助(&H)"));
    pick("EnglishMenuitem");
    EXPECT_EQ(menuTitles(), QStringLiteral("&File &Edit &View &Operations &Insert &Chinese &Help"));
    EXPECT_EQ(tabCaptions("LeftPageControl"), QStringLiteral("Index Search Info"));
    EXPECT_EQ(tabCaptions("RightPageControl"), QStringLiteral("Content Properties Attachment"));

    // Every key of the English file must name something that shownText can find, and that thing
    // must show exactly the file's text. The ASSERT stops at the first key that names nothing.
    for (const auto& [key, text] : keysOf("ovkeng.ini")) {
        const std::optional<QString> shown = shownText(form_.get(), key);
        ASSERT_TRUE(shown) << key << " names nothing in the main window";
        EXPECT_EQ(*shown, text) << key;
    }
}

// Nothing Chinese is left in the English main window, nor in the windows it opens.
TEST_F(WindowLanguageTest, EnglishLeavesNoChineseAnywhere) {
    pick("EnglishMenuitem");
    // These menus get their entries only on aboutToShow, so the signal is emitted by hand first;
    // otherwise their entries would not exist yet and would escape the scan.
    for (const char* button : {"ColorButton", "BackColorBtn"})  // filled when it drops down
        emit form_->findChild<QToolButton*>(QLatin1String(button))->menu()->aboutToShow();
    EXPECT_EQ(chineseLeftIn(form_.get()).join(u'\n'), QString());
    EXPECT_EQ(form_->findChild<QSystemTrayIcon*>()->toolTip(), QStringLiteral("Ovkbase Version 3.70"));

    TAboutForm about;
    EXPECT_EQ(chineseLeftIn(&about).join(u'\n'), QString()) << "about box";
    about.makeSplash();
    // The language is applied again after makeSplash, so the splash's texts are checked in English
    // too.
    frame_->applyLanguage(&about);
    EXPECT_EQ(chineseLeftIn(&about).join(u'\n'), QString()) << "splash";
    TNewWizardForm wizard;
    EXPECT_EQ(chineseLeftIn(&wizard).join(u'\n'), QString()) << "wizard";
    TSelectDropForm drop({true, true, true, false, true, false});
    EXPECT_EQ(chineseLeftIn(&drop).join(u'\n'), QString()) << "store choice";
    EditCommands& edit = *form_->editCommands();
    // Member-function pointers pair each opening command with the dialog it shows. Each dialog is
    // opened through its command, scanned, and closed before the next.
    for (auto [open, dialog] : {std::pair{&EditCommands::FindMenuItemClick, edit.findDialog()},
                                std::pair{&EditCommands::ReplaceMenuItemClick, edit.replaceDialog()}}) {
        (edit.*open)();
        EXPECT_EQ(chineseLeftIn(dialog).join(u'\n'), QString()) << dialog->windowTitle().toStdString();
        dialog->close();
    }
    // Starts as "not shown", so the expectation fails if no file dialog ever became the active
    // modal widget.
    QStringList openDialog{QStringLiteral("not shown")};
    // OpenMenuItemClick blocks inside the modal file dialog's event loop. The zero-delay timer
    // fires within that loop, scans the dialog, and rejects it, so the call can return.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            openDialog = chineseLeftIn(dialog);
            dialog->reject();
        }
    });
    form_->OpenMenuItemClick();
    EXPECT_EQ(openDialog.join(u'\n'), QString()) << "open dialog";
    // Both modes of the options dialog are built against the English window and scanned.
    for (auto mode : {TOptionForm::Mode::Editor, TOptionForm::Mode::Reader}) {
        TOptionForm options(form_->settings(), mode,
                            TOptionForm::looksOf(form_->settings(), form_->treeView(),
                                                 form_->richEdit()),
                            form_->desktopProgram(), form_.get());
        EXPECT_EQ(chineseLeftIn(&options).join(u'\n'), QString()) << "options";
    }
}

// Texts built from catalogue entries follow a change at once: the caret's row and column
// in the status bar, the caret unmoved.
TEST_F(WindowLanguageTest, TheCaretsRowAndColumnFollowAtOnce) {
    form_->library().create((dir_ / "lib.ovk").string(), "", "");
    form_->selectTitle(form_->treeModel()->insertTitle(nullptr, -1, "T", kNeverStored, IconText));
    form_->ActionListUpdate();
    form_->richEdit()->setText(QStringLiteral("abc\ndef"));
    form_->richEdit()->moveCaretToLine(1);
    const QString chinese = form_->statusBarPanels()->panelText(2);
    EXPECT_TRUE(chinese.startsWith(QStringLiteral("行:"))) << chinese.toStdString();
    pick("EnglishMenuitem");
    // The expected text is the Chinese one with only the labels replaced, so any change in the
    // numbers, meaning a moved caret, fails the test.
    EXPECT_EQ(form_->statusBarPanels()->panelText(2),
              QString(chinese).replace(QStringLiteral("行:"), QStringLiteral("Row:"))
                  .replace(QStringLiteral("列:"), QStringLiteral("Column:")));
}

// The dialogs in English: nothing Chinese is left, and no caption is cut off.
TEST_F(WindowLanguageTest, EnglishDialogsAreWholeAndEnglish) {
    pick("EnglishMenuitem");
    TErrorShowForm report(QStringLiteral("what went wrong"));
    EXPECT_EQ(chineseLeftIn(&report).join(u'\n'), QString()) << "error report";
    TSelectImportForm import(true);
    TSelectDropForm drop({true, true, true, false, true, false});
    TNewWizardForm wizard;
    for (QDialog* dialog : std::initializer_list<QDialog*>{&report, &import, &drop, &wizard}) {
        // Each dialog is shown and its events are processed so the layout settles on real widths
        // before cutTextsIn compares each width with sizeHint.
        dialog->show();
        QApplication::processEvents();
        EXPECT_EQ(cutTextsIn(dialog).join(u'\n'), QString()) << dialog->objectName().toStdString();
        dialog->hide();
    }
}

// The texts shown before any language switch are the reference. Going back to Simplified Chinese
// must restore exactly these texts, not texts read from ovkchs.ini.
TEST_F(WindowLanguageTest, ChineseAgainBringsBackTheDesignedTexts) {
    // Designed texts, read before any language file was applied to them.
    const std::map<std::string, QString> english = keysOf("ovkeng.ini");
    std::map<std::string, QString> designed;
    for (const auto& [key, text] : english)
        if (auto shown = shownText(form_.get(), key))
            designed[key] = *shown;
    pick("EnglishMenuitem");
    pick("TraditionChineseMenuitem");
    for (const auto& [key, text] : keysOf("ovkcht.ini"))
        EXPECT_EQ(shownText(form_.get(), key), text) << key;
    pick("SimpliedChineseMenuitem");
    for (const auto& [key, text] : designed)
        EXPECT_EQ(shownText(form_.get(), key), text) << key;
    // The Chinese file carries every key the English one has, so nothing stays English.
    const std::map<std::string, QString> chinese = keysOf("ovkchs.ini");
    for (const auto& [key, text] : english)
        EXPECT_TRUE(chinese.count(key)) << key << " is missing from ovkchs.ini";
}

// Help opens the guide written in the chosen language. The guides have the same sections.
TEST_F(WindowLanguageTest, HelpOpensTheGuideOfTheLanguage) {
    // Collects the id of each "<h2 id=" heading in file order; 8 is the length of that prefix. For
    // example, <h2 id="find"> gives "find". Equal vectors mean the same sections in the same
    // order.
    auto sections = [](const char* name) {
        const std::string page = fileBytes(fs::path(OVK_SOURCE_DIR) / "data/help" / name);
        std::vector<std::string> ids;
        for (size_t at = page.find("<h2 id=\""); at != std::string::npos;
             at = page.find("<h2 id=\"", at + 1))
            ids.push_back(page.substr(at + 8, page.find('"', at + 8) - at - 8));
        return ids;
    };
    EXPECT_FALSE(sections("guide.html").empty());
    EXPECT_EQ(sections("guide_zh.html"), sections("guide.html"));
    EXPECT_EQ(sections("guide_zh_tw.html"), sections("guide.html"));

    const std::pair<const char*, const char*> guides[] = {
        {"SimpliedChineseMenuitem", "guide_zh.html"},
        {"EnglishMenuitem", "guide.html"},
        {"TraditionChineseMenuitem", "guide_zh_tw.html"}};
    // Picking each language must point Help at that language's guide, and the guide file must
    // exist.
    for (const auto& [item, guide] : guides) {
        pick(item);
        const QString path = form_->userGuidePath();
        EXPECT_TRUE(path.endsWith(QStringLiteral("/help/") + QLatin1String(guide)))
            << item << ": " << path.toStdString();
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }
}

// Only checks that each language file leaves the about box, and then the splash, with a title that
// is not empty. The language is applied both before and after makeSplash, as a fresh start does.
TEST_F(WindowLanguageTest, SplashAndAboutBoxTakeEveryLanguage) {
    // A fresh start shows the splash, the about box, relabelled before the main window.
    for (const char* file : {"ovkchs.ini", "ovkeng.ini", "ovkcht.ini"}) {
        frame_->setLanguageFile(file);
        TAboutForm about;
        frame_->applyLanguage(&about);
        about.makeSplash();
        frame_->applyLanguage(&about);
        EXPECT_FALSE(about.windowTitle().isEmpty()) << file;
    }
}

}  // namespace
}  // namespace ovk

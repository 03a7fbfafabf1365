// Picking a language from the menu relabels the main window at once: every caption and
// hint the language file has for it, the menu titles and tab captions among them, and
// picking Chinese again brings back the designed texts.
#include "base/codec.h"
#include "editor/frame_forms.h"
#include "editor/ovk_form.h"
#include "frame/app_frame.h"
#include "tests/scratch.h"

#include <QAbstractItemView>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

// Failures show the texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace ovk {
namespace {

namespace fs = std::filesystem;

// The text a key of section OvkForm relabels, as the window shows it now; nothing when
// the key names no component of the window. A hint shows as "short|long".
std::optional<QString> shownText(QWidget* form, const std::string& key) {
    const QString k = QString::fromStdString(key);
    if (k.startsWith(QLatin1String("Column["))) {
        auto* list = form->findChild<QWidget*>(QStringLiteral("ListView"));
        auto* view = list ? list->findChild<QAbstractItemView*>() : nullptr;
        if (!view)
            return std::nullopt;
        return view->model()->headerData(k.mid(7, 1).toInt(), Qt::Horizontal).toString();
    }
    if (k == QLatin1String("BookMark")) {
        auto* item = form->findChild<QAction*>(QStringLiteral("bookmark1"));
        return item ? std::optional(item->text().chopped(1)) : std::nullopt;
    }
    const qsizetype dot = k.lastIndexOf(u'.');
    const QString name = k.left(dot);
    const bool hint = k.mid(dot + 1).compare(QLatin1String("hint"), Qt::CaseInsensitive) == 0;
    QObject* o = form->findChild<QObject*>(name);
    if (k.endsWith(QLatin1String(".Auto")))  // the automatic entry of a colour button
        return o ? std::optional(o->property("autoCaption").toString()) : std::nullopt;
    if (!o && hint)  // a marker of the ruler
        if (QObject* ruler = form->findChild<QObject*>(QStringLiteral("Ruler")))
        {
            const QString v = ruler->property((name + QStringLiteral("Hint")).toLatin1()).toString();
            return v.contains(u'|') ? v : v + u'|' + v;
        }
    if (!o)
        return std::nullopt;
    auto joined = [](const QString& tip, const QString& status) { return tip + u'|' + status; };
    if (auto* a = qobject_cast<QAction*>(o))
        return hint ? joined(a->toolTip(), a->statusTip()) : a->text();
    auto* w = qobject_cast<QWidget*>(o);
    if (!w)
        return std::nullopt;
    if (hint)
        return joined(w->toolTip(), w->statusTip());
    if (auto* stack = qobject_cast<QStackedWidget*>(w->parent()))
        if (auto* tabs = qobject_cast<QTabWidget*>(stack->parent()))
            return tabs->tabText(tabs->indexOf(w));
    if (auto* m = qobject_cast<QMenu*>(w))
        return m->title();
    if (auto* b = qobject_cast<QToolButton*>(w); b && b->defaultAction())
        return b->defaultAction()->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    return w->windowTitle();
}

class WindowLanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = caseScratch("window_language_");
        fs::create_directories(dir_ / "Language");
        fs::create_directories(dir_ / "config");
        // The files as the build installs them: in code page 936.
        for (const char* name : {"ovkchs.ini", "ovkeng.ini", "ovkcht.ini"})
            std::ofstream(dir_ / "Language" / name, std::ios::binary)
                << utf8ToGbk(fileBytes(fs::path(OVK_SOURCE_DIR) / "data/Language" / name));
        frame_ = std::make_unique<AppFrame>(
            Program::Editor,
            TAppIniLocations{dir_.string() + "/", (dir_ / "config").string() + "/",
                             (dir_ / "config").string() + "/"},
            "zh_CN");
        form_ = std::make_unique<TOvkForm>(frame_->loadSettings());
    }
    void TearDown() override {
        form_.reset();
        frame_.reset();
        fs::remove_all(dir_);
    }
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
            QString text = QString::fromStdString(gbkToUtf8(*ini.value("OvkForm", key)));
            const bool hint = QString::fromStdString(key).endsWith(QLatin1String(".hint"),
                                                                   Qt::CaseInsensitive);
            if (hint && !text.contains(u'|'))
                text += u'|' + text;
            texts[key] = text;
        }
        return texts;
    }
    QString menuTitles() {
        QStringList titles;
        for (QToolButton* b : form_->findChild<QToolBar*>(QStringLiteral("MenuToolBar"))
                                  ->findChildren<QToolButton*>())
            if (b->defaultAction())
                titles << b->defaultAction()->text();
        return titles.join(u' ');
    }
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

    for (const auto& [key, text] : keysOf("ovkeng.ini")) {
        const std::optional<QString> shown = shownText(form_.get(), key);
        ASSERT_TRUE(shown) << key << " names nothing in the main window";
        EXPECT_EQ(*shown, text) << key;
    }
}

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

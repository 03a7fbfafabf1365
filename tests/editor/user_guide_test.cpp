// The user guide against the programs it describes: every command of the main menus of the
// editor and of the reader, by the caption the window shows in that language, is named in
// the guide Help opens in that language; every picture and link inside the guides resolves.
#include "capture/select_drop_form.h"
#include "editor/chinese_commands.h"
#include "editor/find_dialogs.h"
#include "editor/new_wizard_form.h"
#include "editor/option_form.h"
#include "editor/ovk_form.h"
#include "editor/rich_edit.h"
#include "editor/select_import_form.h"
#include "publish/make_book_form.h"
#include "publish/make_chm_form.h"
#include "publish/make_pdf_form.h"
#include "frame/app_frame.h"
#include "reader/reader_form.h"
#include "tests/editor/window_texts.h"
#include "tests/scratch.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTreeView>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

namespace ovk {
namespace {

namespace fs = std::filesystem;

const fs::path kHelp = fs::path(OVK_SOURCE_DIR) / "data/help";

// The text a reader of the page sees: tags dropped, the entities the guides use decoded,
// runs of blanks as one space.
QString pageText(const std::string& html) {
    QString text = QString::fromUtf8(html);
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", " "},
        {"&rarr;", "→"}, {"&mdash;", "—"}, {"&hellip;", "…"}, {"&amp;", "&"}};
    for (const auto& [entity, character] : entities)
        text.replace(QLatin1String(entity), QString::fromUtf8(character));
    return text.simplified();
}

// A menu caption as a guide names it: without the accelerator ("&New...", "新建(&N)..."),
// the dots of a command that asks more, and surrounding blanks.
QString captionOf(const QAction* a) {
    QString caption = a->text();
    caption.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    caption.replace(QLatin1String("&&"), QLatin1String("\x01"));
    caption.remove(u'&');
    caption.replace(u'\x01', u'&');
    caption = caption.simplified();
    for (const char* dots : {"...", "…"})
        if (caption.endsWith(QString::fromUtf8(dots)))
            caption.chop(QString::fromUtf8(dots).size());
    return caption.trimmed();
}

struct MenuCommand {
    QString path;     // "File > Export > Export as PDF File", for the failure message
    QString caption;  // what the guide must name
};

// The common stem of a menu of numbered entries ("Bookmark1" ... "Bookmark10"), which the
// guide names once; empty for any other menu.
QString numberedStem(const QMenu* menu) {
    const QRegularExpression numbered(QStringLiteral("^(\\D+?)\\s*\\d+$"));
    QString stem;
    int entries = 0;
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        const QRegularExpressionMatch m = numbered.match(captionOf(a));
        if (!m.hasMatch() || (entries > 0 && m.captured(1) != stem))
            return {};
        stem = m.captured(1);
        ++entries;
    }
    return entries > 1 ? stem : QString();
}

// Every command and submenu reachable from `menu`. Entries made from data (recent
// libraries, plug-ins' own commands) carry no object name and are left out.
void collect(const QMenu* menu, const QString& path, std::vector<MenuCommand>& out) {
    if (const QString stem = numberedStem(menu); !stem.isEmpty()) {
        out.push_back({path + QStringLiteral(" > ") + stem + QStringLiteral("1..."), stem});
        return;
    }
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        const QString caption = captionOf(a);
        const QMenu* sub = a->menu();
        const QString name = sub ? sub->objectName() : a->objectName();
        if (caption.isEmpty() || name.isEmpty())
            continue;
        const QString here = path + QStringLiteral(" > ") + caption;
        out.push_back({here, caption});
        if (sub)
            collect(sub, here, out);
    }
}

// The main menus are the buttons of the menu bar.
std::vector<MenuCommand> mainMenuCommands(const TOvkForm& form) {
    std::vector<MenuCommand> commands;
    const auto* bar = form.findChild<QToolBar*>(QStringLiteral("MenuToolBar"));
    for (const QToolButton* button : bar->findChildren<QToolButton*>()) {
        const QAction* top = button->defaultAction();
        if (!top || !top->menu())
            continue;
        commands.push_back({captionOf(top), captionOf(top)});
        collect(top->menu(), captionOf(top), commands);
    }
    return commands;
}

class UserGuideTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = caseScratch("user_guide_");
        installLanguageFiles(dir_);
        fs::create_directories(dir_ / "config");
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

TEST_F(UserGuideTest, EveryMainMenuCommandIsInTheGuideOfItsLanguage) {
    const struct {
        TAppIni::Program program;
        const char* locale;
    } windows[] = {{TAppIni::Program::Editor, "zh_CN"}, {TAppIni::Program::Editor, "en_US"},
                   {TAppIni::Program::Editor, "zh_TW"}, {TAppIni::Program::Reader, "zh_CN"},
                   {TAppIni::Program::Reader, "en_US"}};
    for (const auto& w : windows) {
        const bool reader = w.program == TAppIni::Program::Reader;
        const std::string program = reader ? "reader" : "editor";
        fs::remove_all(dir_ / "config");
        fs::create_directories(dir_ / "config");
        const std::string config = (dir_ / "config").string() + "/";
        AppFrame frame(w.program, {dir_.string() + "/", config, config}, w.locale);
        std::unique_ptr<TOvkForm> form =
            reader ? std::make_unique<TReaderForm>(frame.loadSettings())
                   : std::make_unique<TOvkForm>(frame.loadSettings());
        const std::string guide = QFileInfo(form->userGuidePath()).fileName().toStdString();
        const std::string page = fileBytes(kHelp / guide);
        ASSERT_FALSE(page.empty()) << guide << ", Help of the " << program << " in "
                                   << w.locale << ", cannot be read";
        const QString text = pageText(page);
        const std::vector<MenuCommand> commands = mainMenuCommands(*form);
        EXPECT_GT(commands.size(), 20u) << program << " in " << w.locale;
        for (const MenuCommand& c : commands)
            EXPECT_TRUE(text.contains(c.caption))
                << "data/help/" << guide << " does not name \"" << c.caption.toStdString()
                << "\" (" << c.path.toStdString() << ", a menu command of the " << program
                << " in " << w.locale << ")";
    }
}

// The ids of the sections of a guide.
std::set<QString> sectionsOf(const std::string& guide) {
    std::set<QString> ids;
    const QRegularExpression id(QStringLiteral("\\bid=\"([^\"]*)\""));
    for (const QRegularExpressionMatch& m :
         id.globalMatch(QString::fromUtf8(fileBytes(kHelp / guide))))
        ids.insert(m.captured(1));
    return ids;
}

// F1 in a dialog opens the guide at the dialog's section: every dialog that asks something
// has one, each page of the options dialog its own, and it exists in every guide.
TEST_F(UserGuideTest, EveryDialogOpensASectionOfEachGuide) {
    const std::string config = (dir_ / "config").string() + "/";
    AppFrame frame(TAppIni::Program::Editor, {dir_.string() + "/", config, config}, "en_US");
    TOvkForm form(frame.loadSettings());
    std::vector<std::pair<std::string, QString>> found;  // dialog, section
    for (auto mode : {TOptionForm::Mode::Editor, TOptionForm::Mode::Reader}) {
        TOptionForm options(form.settings(), mode,
                            TOptionForm::looksOf(form.settings(), form.treeView(), form.richEdit()),
                            form.desktopProgram(), &form);
        auto* pages = options.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        std::set<QString> distinct;
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            const QString section = TOvkForm::guideSection(&options);
            found.push_back({"options page " + pages->tabText(i).toStdString(), section});
            distinct.insert(section);
        }
        EXPECT_EQ(int(distinct.size()), pages->count()) << "each page has its own section";
    }
    TFindDialog find(TFindDialog::Kind::Find, &form), replace(TFindDialog::Kind::Replace, &form);
    TNewWizardForm wizard(&form);
    TCompressForm spaces(form.settings(), &form);
    TSelectImportForm import(true, &form);
    TSelectDropForm drop({true, true, true, false, true, false}, &form);
    TMakeChmForm chm(form, nullptr, QStringLiteral("chmcmd"));
    TMakePDFForm pdf(*form.richEdit(), QString::fromStdString(config), &form);
    TMakeBookForm epub(form, BookFormat::Epub, nullptr), web(form, BookFormat::WebBook, nullptr);
    for (const QWidget* d : std::initializer_list<const QWidget*>{
             &find, &replace, &wizard, &spaces, &import, &drop, &chm, &pdf, &epub, &web})
        found.push_back({d->objectName().toStdString(), TOvkForm::guideSection(d)});
    EXPECT_EQ(TOvkForm::guideSection(&form), QString()) << "the main window has Help";

    for (const char* guide : {"guide.html", "guide_zh.html", "guide_zh_tw.html"}) {
        const std::set<QString> sections = sectionsOf(guide);
        for (const auto& [dialog, section] : found)
            EXPECT_TRUE(!section.isEmpty() && sections.count(section))
                << dialog << ": section \"" << section.toStdString() << "\" is not in "
                << guide;
    }
}

// Every picture a guide shows and every link it has leads somewhere: a file of the help
// folder, and the section a "#name" names in it. Links out of the guide are not followed.
TEST(UserGuideLinks, EveryPictureAndLinkResolves) {
    const QRegularExpression reference(QStringLiteral("\\b(?:href|src)=\"([^\"]*)\""));
    int guides = 0;
    for (const auto& entry : fs::directory_iterator(kHelp)) {
        if (entry.path().extension() != ".html")
            continue;
        ++guides;
        const std::string name = entry.path().filename().string();
        const QString page = QString::fromUtf8(fileBytes(entry.path()));
        for (const QRegularExpressionMatch& m : reference.globalMatch(page)) {
            const QString target = m.captured(1);
            if (target.contains(QRegularExpression(QStringLiteral("^[a-z]+:"))))
                continue;  // https:, mailto:
            const QString file = target.section(u'#', 0, 0);
            const QString anchor = target.section(u'#', 1);
            const fs::path path = file.isEmpty() ? entry.path() : kHelp / file.toStdString();
            ASSERT_TRUE(fs::is_regular_file(path))
                << name << " names \"" << target.toStdString() << "\", which is not in data/help";
            if (!anchor.isEmpty())
                EXPECT_TRUE(QString::fromUtf8(fileBytes(path))
                                .contains(QStringLiteral("id=\"%1\"").arg(anchor)))
                    << name << " links to \"" << target.toStdString()
                    << "\", a section that does not exist";
        }
    }
    EXPECT_GE(guides, 3);
}

}  // namespace
}  // namespace ovk

/*
 * Holds the state of one program run: the constructor picks the current language file and
 * registers the frame as the one instance() returns. Settings and relabelling are built on that
 * choice. loadSettings and saveSettings stamp the language file name onto the settings object.
 * applyLanguage relabels an ordinary window; applyMainWindowLanguage also swaps Qt's own
 * translator and reloads the catalogue strings. LanguageMenu changes the file through
 * setLanguageFile and then reapplies it to the main window.
 */
#include "frame/app_frame.h"

#include "frame/language_apply.h"
#include "platform/locations.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QMenu>
#include <QTranslator>
#include <QWidget>

namespace ovk {
namespace {

// Set by the last constructor. The destructor clears it only while it still points at that frame,
// so destroying an older frame leaves a newer one registered.
AppFrame* currentFrame = nullptr;

}  // namespace

AppFrame::AppFrame(Program program)
    : AppFrame(program, appIniLocations(program), systemLocaleName()) {}

AppFrame::AppFrame(Program program, TAppIniLocations locations, const std::string& localeName)
    : program_(program), locations_(std::move(locations)) {
    // Computed for both programs; for the editor it is only the alternative handed to
    // languageFileSetting.
    const std::string fromLocale = defaultLanguageFile(localeName, program);
    if (program == Program::Editor) {
        IniFile ini;
        // A TAppIni is built here only for its IniPath (configFolder + "ovk.ini"). The load result
        // is not checked.
        ini.load(TAppIni(program, locations_).IniPath);
        languageFile_ = languageFileSetting(ini, fromLocale);
    } else {
        languageFile_ = fromLocale;
        if (languageFile_ == kLanguageEng)
            readerEnglish_ = std::make_unique<ReaderEnglishFile>(locations_.configFolder);
    }
    // Undone by the destructor with setReaderTexts(false).
    setReaderTexts(program == Program::Reader);
    currentFrame = this;
}

AppFrame::~AppFrame() {
    // Only the registered frame undoes the global state, so a frame that was superseded leaves it
    // alone.
    if (currentFrame != this) return;
    currentFrame = nullptr;
    setReaderTexts(false);
}

AppFrame* AppFrame::instance() { return currentFrame; }

Catalogue& AppFrame::catalogue() const {
    return program_ == Program::Editor ? editorCatalogue() : readerCatalogue();
}

std::unique_ptr<TAppIni> AppFrame::loadSettings() const {
    auto settings = std::make_unique<TAppIni>(program_, locations_);
    settings->readFile(primaryScreenSize());
    // The table in app_ini.cpp marks LanguageIniFile write-only, so readFile never fills it; the
    // frame's choice is put in instead.
    settings->LanguageIniFile = languageFile_;
    return settings;
}

bool AppFrame::saveSettings(TAppIni& settings) const {
    // Stamping the name here means a language picked through the menu reaches ovk.ini at exit.
    settings.LanguageIniFile = languageFile_;
    return settings.writeFile(primaryScreenSize());
}

std::string AppFrame::languageFolder() const {
    return program_ == Program::Editor
               ? locations_.programFolder + std::string(kLanguageFolder) + "/"
               : locations_.configFolder;
}

IniFile AppFrame::loadLanguageFile() const {
    IniFile file;
    file.load(languageFolder() + languageFile_);
    return file;
}

// The reader shows its designed texts for Simplified Chinese and reads no file.
bool AppFrame::relabels() const {
    // Example: the reader with kLanguageChs gives false, so no window is relabelled. Qt's
    // translator is still set up, because applyMainWindowLanguage calls applyQtTexts before this
    // check.
    return program_ == Program::Editor || languageFile_ != kLanguageChs;
}

void AppFrame::applyLanguage(QWidget* window) const {
    if (relabels()) applyLanguageFile(window, loadLanguageFile(), font(), program_);
}

void AppFrame::applyMainWindowLanguage(QWidget* mainWindow) {
    applyQtTexts();
    if (!relabels()) return;
    // The file is read once and shared by the three steps below.
    const IniFile file = loadLanguageFile();
    applyLanguageFile(mainWindow, file, font(), program_);
    applyMainWindowExtras(mainWindow, file, font(), program_);
    applyStrings(file, catalogue());
}

void AppFrame::applyQtTexts() {
    // The previous translator is removed first, so switching to English leaves Qt's built-in
    // texts.
    if (qtTexts_) {
        QCoreApplication::removeTranslator(qtTexts_.get());
        qtTexts_.reset();
    }
    // Only the two Chinese files have a Qt locale; any other file installs no translator.
    const char* locale = languageFile_ == kLanguageChs   ? "zh_CN"
                         : languageFile_ == kLanguageCht ? "zh_TW"
                                                         : nullptr;
    if (!locale) return;
    auto texts = std::make_unique<QTranslator>();
    // The translator is kept only when both loading and installing succeed; otherwise the
    // unique_ptr deletes it at the end of the scope.
    if (texts->load(QStringLiteral("qtbase_") + QLatin1String(locale),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(texts.get()))
        qtTexts_ = std::move(texts);
}

LanguageMenu::LanguageMenu(AppFrame& frame, QMenu* menu, QWidget* mainWindow)
    : QObject(menu), frame_(frame), mainWindow_(mainWindow) {
    // A row's tag is also its index in items_ and the value languageTag and languageFileForTag
    // use.
    const struct {
        int tag;
        const char* name;
        const char* caption;
    } designed[] = {{0, "EnglishMenuitem", "English"},
                    {1, "SimpliedChineseMenuitem", "Chinese (Simp)"},
                    {2, "TraditionChineseMenuitem", "Chinese (Trad)"}};
    // The group makes the three checkable items exclusive, so checking one unchecks the others.
    auto* group = new QActionGroup(this);
    for (const auto& d : designed) {
        QAction* a = menu->addAction(QLatin1String(d.caption));
        a->setObjectName(QLatin1String(d.name));
        a->setProperty("tag", d.tag);
        a->setCheckable(true);
        a->setVisible(languageItemAvailable(d.tag, frame.languageFolder()));
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, tag = d.tag] {
            SimpliedChineseMenuitemClick(tag);
        });
        items_[d.tag] = a;
    }
    items_[languageTag(frame.languageFile())]->setChecked(true);
}

void LanguageMenu::SimpliedChineseMenuitemClick(int tag) {
    frame_.setLanguageFile(std::string(languageFileForTag(tag)));
    frame_.applyMainWindowLanguage(mainWindow_);
    // The check mark follows the file that is now current, not the tag that was clicked.
    items_[languageTag(frame_.languageFile())]->setChecked(true);
    // Emitted after the catalogue was reloaded, so listeners that rebuild captions see the new
    // strings.
    emit languageChanged();
}

}  // namespace ovk

// The frame of a program run: where its files are, which language file is current, the
// settings file, and relabelling windows when they are created.
//
// Typical use by a program's main():
//     AppFrame frame(TAppIni::Program::Editor);          // after the QApplication
//     TOvkForm form(frame.loadSettings());                // reads ovk.ini
// by every window's constructor:
//     AppFrame::instance()->applyLanguage(this);
// by the main window (at creation and after a language change):
//     frame.applyMainWindowLanguage(this);  // then refresh captions built from messages
// and at a real exit:
//     frame.saveSettings(settings);                       // writes ovk.ini
#pragma once

#include "frame/app_ini.h"
#include "frame/catalogue.h"
#include "frame/language.h"

#include <QObject>

#include <memory>
#include <string>

class QAction;
class QMenu;
class QTranslator;
class QWidget;

namespace ovk {

class AppFrame {
public:
    // Finds this machine's places and the system locale.
    explicit AppFrame(Program program);
    // The editor takes the language file stored in ovk.ini, else the one of `localeName`;
    // the reader takes the locale's alone, and writes its built-in English file into its
    // settings folder while it runs when that is the choice.
    AppFrame(Program program, TAppIniLocations locations, const std::string& localeName);
    ~AppFrame();
    AppFrame(const AppFrame&) = delete;
    AppFrame& operator=(const AppFrame&) = delete;

    // The frame of this run; null before one is made.
    static AppFrame* instance();

    Program program() const { return program_; }
    const TAppIniLocations& locations() const { return locations_; }
    Catalogue& catalogue() const;

    // A settings object read from ovk.ini (defaults when it cannot be read).
    std::unique_ptr<TAppIni> loadSettings() const;
    // Writes `settings` with the current language file name into ovk.ini; false when the
    // file could not be written.
    bool saveSettings(TAppIni& settings) const;

    const std::string& languageFile() const { return languageFile_; }
    void setLanguageFile(std::string name) { languageFile_ = std::move(name); }
    // Folder of the language files, ending in '/': Language beside the editor, the
    // reader's settings folder for the reader.
    std::string languageFolder() const;
    LanguageFont font() const { return languageFont(languageFile_, program_); }
    // The current language file; empty when there is none.
    IniFile loadLanguageFile() const;

    // Relabels a window from the current language file (section: its object name).
    void applyLanguage(QWidget* window) const;
    // applyLanguage(), then the main window's extra keys and the catalogue entries of
    // section Strings; Qt's own texts (standard buttons, file dialogs) follow the language
    // where the system has Qt's translations. The caller refreshes what it built from
    // catalogue entries.
    void applyMainWindowLanguage(QWidget* mainWindow);

private:
    bool relabels() const;
    void applyQtTexts();

    Program program_;
    TAppIniLocations locations_;
    std::string languageFile_;
    std::unique_ptr<ReaderEnglishFile> readerEnglish_;
    std::unique_ptr<QTranslator> qtTexts_;  // installed while a Chinese file is current
};

// The language menu: the radio items EnglishMenuitem (tag 0), SimpliedChineseMenuitem
// (tag 1) and TraditionChineseMenuitem (tag 2), added to `menu`. English and Traditional
// Chinese show only when their files exist; the current language is checked. Picking an
// item makes its file current, relabels `mainWindow` and emits languageChanged().
class LanguageMenu : public QObject {
    Q_OBJECT
public:
    LanguageMenu(AppFrame& frame, QMenu* menu, QWidget* mainWindow);
    QAction* item(int tag) const { return items_[tag]; }
    // Handler shared by the three items.
    void SimpliedChineseMenuitemClick(int tag);

signals:
    void languageChanged();

private:
    AppFrame& frame_;
    QWidget* mainWindow_;
    QAction* items_[3] = {};
};

}  // namespace ovk

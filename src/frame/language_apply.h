// Relabelling windows from a language file.
//
// Components are found by their Qt object names, which are their designed names. Which
// Qt classes stand for which designed component classes is one table in
// language_apply.cpp. In short: actions are QActions whose object name ends in
// "Action" (or that were marked with markAsAction()); other QActions are menu items,
// which the generic pass leaves alone; a radio group is a QGroupBox whose entries are
// radio buttons without an object name; a tab sheet is a page of a QTabWidget.
#pragma once

#include "frame/ini_file.h"
#include "frame/language.h"

#include <QString>

class QAction;
class QObject;
class QWidget;

namespace ovk {

// Marks `action` as an action for language files although its name does not end in
// "Action" (FullScreen, EditCopy, ...).
void markAsAction(QAction* action);

// True for a command (an action as above), false for a menu item or anything else.
bool isDesignedAction(const QObject* object);

// A value of a language file (code page 936) as a QString; nothing when the key is missing.
std::optional<QString> languageValue(const IniFile& file, std::string_view section,
                                     std::string_view key);

// The generic pass over `window` and every component it holds (not other windows): the
// window's own caption and font, then each component by the first class it matches.
// The section is the window's object name. A missing key leaves the text as it is.
void applyLanguageFile(QWidget* window, const IniFile& file, const LanguageFont& font,
                       Program program);

// The main window's extra keys (section OvkForm): the menu tool bar buttons, the menu
// font, named menu items and their submenus, the bookmark items, the attachment list's
// column headers, the colour buttons, the font boxes and the ruler. Components the window
// does not have are skipped.
void applyMainWindowExtras(QWidget* mainWindow, const IniFile& file, const LanguageFont& font,
                           Program program);

}  // namespace ovk

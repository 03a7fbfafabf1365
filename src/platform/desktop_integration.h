// The programs on the user's desktop: library files opening in a program by double click,
// launchers in the applications menu, on the desktop and for the panel, and addresses
// opened in the desktop's web browser.
//
// Everything is written into the user's own folders ($XDG_DATA_HOME, $XDG_CONFIG_HOME and
// the desktop folder), never into system folders, so it works without root. The files
// have names of their own: an installation into the user's own prefix puts its desktop
// entries and the library type into the same folders, and those are never touched.
//   the library type    $XDG_DATA_HOME/mime/packages/ovkbase-user-library.xml (the
//                       database around it is rebuilt with update-mime-database)
//   the association     $XDG_DATA_HOME/applications/ovkbase-open-<program>.desktop (hidden
//                       from menus) made the type's default with xdg-mime
//   launchers           see ShortcutPlace
#pragma once

#include <QString>

namespace ovk {

// The library file type: files named *.ovk, or holding "Wexal" at byte 64.
inline constexpr char kLibraryMimeType[] = "application/x-ovkbase-library";

// A program the desktop starts.
struct DesktopProgram {
    QString path;         // absolute path of the program file
    QString id;           // "ovk" or "ovkread": the desktop entries are named after it
    QString name;         // the name the desktop shows
    QString description;  // one line on what the program does
    QString iconPath;     // picture file of the program; the theme's "ovkbase" when empty
};

// The running program as `id`, with its picture from its folder when it is there.
DesktopProgram thisProgram(const QString& id, const QString& name, const QString& description);

// True while library files open in `program`: its association entry is there and the
// desktop names it as the type's default application.
bool IsAssociated(const DesktopProgram& program);
// On: installs the library type and `program`'s association entry and makes it the
// type's default. Off: removes that entry and the default naming it; the type itself
// goes once no program of this system is associated any more.
void AssociateLibraryFiles(const DesktopProgram& program, bool on);

enum class ShortcutPlace {
    // The applications menu: $XDG_DATA_HOME/applications/ovkbase-menu-<program>.desktop;
    // a panel knows the running window as this entry's by its StartupWMClass.
    ApplicationsMenu,
    // A folder of its own in the applications menu, named after the program: the entry
    // ovkbase-folder-<program>.desktop, the folder's description in
    // $XDG_DATA_HOME/desktop-directories and a menu file in $XDG_CONFIG_HOME/menus/
    // applications-merged.
    ProgramFolder,
    // The desktop folder (xdg-user-dir DESKTOP): an executable ovkbase-<program>.desktop.
    Desktop,
    // The launcher a desktop's panel pins: the entry of ApplicationsMenu, hidden from the
    // menu when that entry was not asked for.
    PanelLauncher,
};
// Writes the launcher of `place`; false when it could not be written.
bool CreateShortcut(const DesktopProgram& program, ShortcutPlace place);

// Opens `address` with the desktop's handler (xdg-open, the address as one argument, no
// shell), or through Qt when that cannot be started. An address nothing opens is ignored.
void OpenUrl(const QString& address);

// The desktop entry file of the association and the type's definition file, for checks.
QString associationEntryPath(const DesktopProgram& program);
QString libraryTypePath();

}  // namespace ovk

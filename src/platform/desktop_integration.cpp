/*
 * Writes and removes the desktop entries, MIME type definition, menu files and mimeapps.list lines
 * that tie the programs into the desktop, all under the user's data and config folders.
 * desktopEntry builds the text of each entry from a DesktopProgram and EntryOptions, escaping
 * values through entryValue and execArgument. writeFile stores files through QSaveFile. Turning
 * the association on writes the type definition, rebuilds the database, writes the hidden entry
 * and names it the default through xdg-mime. Turning it off removes the entry and its default, and
 * removes the type only when no association entry is left. External tools run through runTool
 * without a shell.
 */
#include "platform/desktop_integration.h"

#include "platform/open_file.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <optional>

namespace ovk {
namespace {

// Every file written here has a name of its own, so that what an installation put into the
// same folders (its desktop entries, its definition of the library type) is never changed.
constexpr char kEntryPrefix[] = "ovkbase-";
constexpr char kMenuEntryPrefix[] = "ovkbase-menu-";
constexpr char kAssociationPrefix[] = "ovkbase-open-";
constexpr char kFolderCategory[] = "X-Ovkbase";
// The files update-mime-database makes from the packages folder.
constexpr const char* kMimeDatabaseFiles[] = {
    "aliases", "generic-icons", "globs", "globs2", "icons", "magic", "mime.cache",
    "subclasses", "treemagic", "types", "version", "XMLnamespaces"};

QString dataHome() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}
QString configHome() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}
QString applicationsFolder() { return dataHome() + QStringLiteral("/applications"); }
QString mimeFolder() { return dataHome() + QStringLiteral("/mime"); }

QString associationId(const DesktopProgram& p) {
    return QLatin1String(kAssociationPrefix) + p.id + QStringLiteral(".desktop");
}
QString menuEntryPath(const DesktopProgram& p) {
    return applicationsFolder() + u'/' + QLatin1String(kMenuEntryPrefix) + p.id +
           QStringLiteral(".desktop");
}

// Runs a desktop tool with its arguments as they are (no shell); its standard output
// when it ended with status 0.
std::optional<QString> runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // Standard input is the null device, so a tool that reads input gets end of file at once.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    // A tool gets up to 30 seconds; one that has not finished by then is killed and counts as
    // failed, the same as one that crashed or exited with a nonzero code.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// A string value of a desktop entry.
QString entryValue(const QString& text) {
    QString out;
    for (QChar c : text) {
        // Each value is kept on one line of the entry: a newline becomes the two characters \n,
        // and a backslash is doubled.
        if (c == u'\\') out += QStringLiteral("\\\\");
        else if (c == u'\n') out += QStringLiteral("\\n");
        else if (c == u'\t') out += QStringLiteral("\\t");
        else if (c == u'\r') out += QStringLiteral("\\r");
        else out += c;
    }
    return out;
}

// One argument of an Exec key, quoted when it needs to be: within quotes the characters
// " ` $ \ take a backslash, and '%' is doubled everywhere. The whole key is then written
// as a string value, which doubles the backslashes once more.
QString execArgument(const QString& argument) {
    static const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`=");
    QString escaped;
    bool quote = argument.isEmpty();
    for (QChar c : argument) {
        // Any reserved character quotes the whole argument; for example, "/opt/my app/ovk" becomes
        // "\"/opt/my app/ovk\"", and "a$b" becomes "\"a\\$b\"".
        if (kReserved.contains(c)) quote = true;
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') escaped += u'\\';
        escaped += c;
        // The % is copied and then doubled, so a literal percent sign is never read as a field
        // code such as %f.
        if (c == u'%') escaped += u'%';
    }
    return quote ? u'"' + escaped + u'"' : escaped;
}

// Switches that desktopEntry adds to an entry: noDisplay hides it from menus, categories is
// written as given with its trailing ';', and opensLibraries adds the %f field and the MimeType
// line.
struct EntryOptions {
    bool noDisplay = false;
    QString categories;
    bool opensLibraries = false;
};

QByteArray desktopEntry(const DesktopProgram& p, const EntryOptions& o) {
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    text += QStringLiteral("Name=") + entryValue(p.name.trimmed()) + u'\n';
    if (!p.description.isEmpty())
        text += QStringLiteral("Comment=") + entryValue(p.description) + u'\n';
    QString exec = execArgument(p.path);
    // %f is appended after quoting, so it stays a field code rather than being doubled to %%f.
    if (o.opensLibraries)
        exec += QStringLiteral(" %f");
    text += QStringLiteral("Exec=") + entryValue(exec) + u'\n';
    // Path makes the program start in the folder that holds its file.
    text += QStringLiteral("Path=") + entryValue(QFileInfo(p.path).absolutePath()) + u'\n';
    text += QStringLiteral("Icon=") +
            entryValue(p.iconPath.isEmpty() ? QStringLiteral("ovkbase") : p.iconPath) + u'\n';
    text += QStringLiteral("Terminal=false\nStartupNotify=true\n");
    // A panel matches the running window against this StartupWMClass value, the program file's
    // name.
    text += QStringLiteral("StartupWMClass=") + entryValue(QFileInfo(p.path).fileName()) + u'\n';
    if (o.opensLibraries)
        text += QStringLiteral("MimeType=") + QLatin1String(kLibraryMimeType) + u';' + u'\n';
    if (!o.categories.isEmpty())
        text += QStringLiteral("Categories=") + o.categories + u'\n';
    if (o.noDisplay)
        text += QStringLiteral("NoDisplay=true\n");
    return text.toUtf8();
}

bool writeFile(const QString& path, const QByteArray& bytes, bool executable = false) {
    // Parent folders are made first. QSaveFile writes a temporary file and renames it on commit,
    // so a failed write leaves the old file in place.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    if (!file.commit())
        return false;
    // Execute bits are added only after the commit; only the Desktop launcher asks for them.
    if (executable)
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
    return true;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The value of `key` in the first group of a desktop entry.
std::optional<QString> entryKey(const QString& path, QLatin1String key) {
    const QList<QByteArray> lines = fileBytes(path).split('\n');
    for (const QByteArray& line : lines) {
        const QString l = QString::fromUtf8(line).trimmed();
        // The first line whose text after the key, trimmed, begins with '=' supplies the value;
        // "Execute=" or "Name[de]=" do not match the keys "Exec" or "Name".
        if (l.startsWith(key) && l.mid(key.size()).trimmed().startsWith(u'='))
            return l.mid(l.indexOf(u'=') + 1).trimmed();
    }
    return std::nullopt;
}

void rebuildMimeDatabase() {
    const QString folder = mimeFolder();
    // The tool's result is not checked; the cleanup below runs either way.
    runTool(QStringLiteral("update-mime-database"), {folder});
    // The folders of media types the tool emptied, and when nothing else is defined
    // here, what it made from nothing.
    QDir mime(folder);
    // rmdir removes only empty folders, so media-type folders that still hold types stay.
    for (const QString& media : mime.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (media != QLatin1String("packages"))
            mime.rmdir(media);
    QDir packages(folder + QStringLiteral("/packages"));
    // An empty packages folder means no type is defined here, so the generated files, packages and
    // then mime itself are removed; rmdir of mime does nothing when anything else remains.
    if (packages.exists() && packages.isEmpty()) {
        for (const char* name : kMimeDatabaseFiles)
            QFile::remove(folder + u'/' + QLatin1String(name));
        mime.rmdir(QStringLiteral("packages"));
        QDir(dataHome()).rmdir(QStringLiteral("mime"));
    }
}

// Takes `id` out of the type's lines of the user's mimeapps.list; the file goes when it
// names nothing any more.
void removeDefault(const QString& id) {
    const QString path = configHome() + QStringLiteral("/mimeapps.list");
    if (!QFileInfo::exists(path))
        return;
    // For example, with id ovkbase-open-ovk.desktop,
    // "application/x-ovkbase-library=ovkbase-open-ovk.desktop;b.desktop;" becomes
    // "...=b.desktop;", and a line naming only that id is dropped, whatever group it is in.
    const QString prefix = QLatin1String(kLibraryMimeType) + u'=';
    QStringList kept;
    bool anyKey = false;
    for (const QString& line : QString::fromUtf8(fileBytes(path)).split(u'\n')) {
        const QString l = line.trimmed();
        if (l.startsWith(prefix)) {
            QStringList ids = l.mid(prefix.size()).split(u';', Qt::SkipEmptyParts);
            ids.removeAll(id);
            if (ids.isEmpty())
                continue;
            kept << prefix + ids.join(u';') + u';';
            anyKey = true;
            continue;
        }
        // Blank lines, comments and group headers do not count as content, so a file left with
        // only those is deleted.
        if (!l.isEmpty() && !l.startsWith(u'#') && !l.startsWith(u'['))
            anyKey = true;
        kept << line;
    }
    if (!anyKey)
        QFile::remove(path);
    else
        writeFile(path, kept.join(u'\n').toUtf8());
}

// Any ovkbase-open-*.desktop file, whatever its program id, keeps the library type installed.
bool anyAssociationLeft() {
    const QStringList entries = QDir(applicationsFolder())
                                    .entryList({QLatin1String(kAssociationPrefix) +
                                                QStringLiteral("*.desktop")},
                                               QDir::Files);
    return !entries.isEmpty();
}

QString desktopFolder() {
    // xdg-user-dir gives the user's configured desktop folder; Qt's location is used when the tool
    // fails or prints only white space.
    if (std::optional<QString> out = runTool(QStringLiteral("xdg-user-dir"), {QStringLiteral("DESKTOP")})) {
        const QString folder = out->trimmed();
        if (!folder.isEmpty())
            return folder;
    }
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

bool writeProgramFolder(const DesktopProgram& p) {
    EntryOptions o;
    // The entry carries the private category that the menu file's Include rule matches, which
    // places it in the Ovkbase submenu.
    o.categories = QLatin1String(kFolderCategory) + u';';
    const QString entry = applicationsFolder() + u'/' + QLatin1String(kEntryPrefix) +
                          QStringLiteral("folder-") + p.id + QStringLiteral(".desktop");
    const QString directory = QStringLiteral(
        "[Desktop Entry]\nType=Directory\nVersion=1.0\nName=Ovkbase\nIcon=%1\n")
        .arg(entryValue(p.iconPath.isEmpty() ? QStringLiteral("ovkbase") : p.iconPath));
    const QString menu = QStringLiteral(
        "<Menu>\n  <Name>Applications</Name>\n  <Menu>\n    <Name>Ovkbase</Name>\n"
        "    <Directory>ovkbase.directory</Directory>\n"
        "    <Include><Category>%1</Category></Include>\n  </Menu>\n</Menu>\n")
        .arg(QLatin1String(kFolderCategory));
    // The three files are written in order; the first failure returns false and leaves the files
    // already written in place.
    return writeFile(entry, desktopEntry(p, o)) &&
           writeFile(dataHome() + QStringLiteral("/desktop-directories/ovkbase.directory"),
                     directory.toUtf8()) &&
           writeFile(configHome() + QStringLiteral("/menus/applications-merged/ovkbase.menu"),
                     menu.toUtf8());
}

}  // namespace

DesktopProgram thisProgram(const QString& id, const QString& name, const QString& description) {
    DesktopProgram p;
    p.path = QCoreApplication::applicationFilePath();
    p.id = id;
    p.name = name;
    p.description = description;
    // The icon path is set only when ovkbase.svg sits beside the executable; otherwise
    // desktopEntry writes the theme name "ovkbase".
    const QString icon = QCoreApplication::applicationDirPath() + QStringLiteral("/ovkbase.svg");
    if (QFileInfo::exists(icon))
        p.iconPath = icon;
    return p;
}

QString associationEntryPath(const DesktopProgram& program) {
    return applicationsFolder() + u'/' + associationId(program);
}

QString libraryTypePath() {
    return mimeFolder() + QStringLiteral("/packages/ovkbase-user-library.xml");
}

bool IsAssociated(const DesktopProgram& program) {
    // The entry must exist with a nonempty Exec, and xdg-mime must print exactly this entry's id;
    // a failed query counts as not associated.
    const std::optional<QString> exec = entryKey(associationEntryPath(program), QLatin1String("Exec"));
    if (!exec || exec->isEmpty())
        return false;
    const std::optional<QString> current = runTool(
        QStringLiteral("xdg-mime"),
        {QStringLiteral("query"), QStringLiteral("default"), QLatin1String(kLibraryMimeType)});
    return current && current->trimmed() == associationId(program);
}

void AssociateLibraryFiles(const DesktopProgram& program, bool on) {
    if (on) {
        // The definition comes from the program's resources, and the database is rebuilt before
        // the entry naming the type is written and made the default.
        writeFile(libraryTypePath(), fileBytes(QStringLiteral(":/desktop/ovkbase-library.xml")));
        rebuildMimeDatabase();
        EntryOptions o;
        o.noDisplay = true;
        o.opensLibraries = true;
        // xdg-mime default runs only after the entry was written, so the default is never set to
        // an entry that failed to be written.
        if (writeFile(associationEntryPath(program), desktopEntry(program, o)))
            runTool(QStringLiteral("xdg-mime"), {QStringLiteral("default"),
                                                 associationId(program),
                                                 QLatin1String(kLibraryMimeType)});
        return;
    }
    QFile::remove(associationEntryPath(program));
    removeDefault(associationId(program));
    // The type file goes only when no program's association entry remains, and the database is
    // rebuilt only when that removal succeeded.
    if (!anyAssociationLeft() && QFile::remove(libraryTypePath()))
        rebuildMimeDatabase();
    // The applications folder is removed only if it is now empty.
    QDir(dataHome()).rmdir(QStringLiteral("applications"));
}

bool CreateShortcut(const DesktopProgram& program, ShortcutPlace place) {
    switch (place) {
        case ShortcutPlace::ApplicationsMenu: {
            EntryOptions o;
            o.categories = QStringLiteral("Office;");
            return writeFile(menuEntryPath(program), desktopEntry(program, o));
        }
        case ShortcutPlace::PanelLauncher: {
            const QString path = menuEntryPath(program);
            // A visible menu entry already serves as the launcher and is kept. Otherwise the same
            // path gets a hidden entry, which a later ApplicationsMenu call overwrites with a
            // visible one.
            if (QFileInfo::exists(path) && entryKey(path, QLatin1String("NoDisplay")) != QStringLiteral("true"))
                return true;  // the menu entry is the launcher already
            EntryOptions o;
            o.categories = QStringLiteral("Office;");
            o.noDisplay = true;
            return writeFile(path, desktopEntry(program, o));
        }
        case ShortcutPlace::ProgramFolder:
            return writeProgramFolder(program);
        case ShortcutPlace::Desktop: {
            const QString folder = desktopFolder();
            // With default options the entry has no categories and no %f, and it is shown; the
            // owner execute bits let the desktop launch it.
            return !folder.isEmpty() &&
                   writeFile(folder + u'/' + QLatin1String(kEntryPrefix) + program.id +
                                 QStringLiteral(".desktop"),
                             desktopEntry(program, {}), true);
        }
    }
    // Reached only for a value outside the enum.
    return false;
}

void OpenUrl(const QString& address) {
    if (address.isEmpty())
        return;
    // Qt is tried only when LaunchedProgram::start reports failure.
    if (!LaunchedProgram::start({QStringLiteral("xdg-open"), address}))
        QDesktopServices::openUrl(QUrl(address));
}

}  // namespace ovk

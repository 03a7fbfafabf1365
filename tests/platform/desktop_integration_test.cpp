// The desktop integration against the real desktop tools (update-mime-database, xdg-mime,
// xdg-user-dir, gio), with the user's data and settings folders in a scratch folder.
// Programs that open files are small scripts that write down the arguments they got.
#include "platform/desktop_integration.h"

#include "tests/scratch.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace ovk {
namespace {

class DesktopIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = QString::fromStdString(caseScratch("desktop_").string());
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CURRENT_DESKTOP",
                                 "HOME", "PATH"})
            saved_.emplace_back(name, qgetenv(name));
        qputenv("XDG_DATA_HOME", (root_ + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (root_ + QStringLiteral("/config")).toUtf8());
        qputenv("HOME", (root_ + QStringLiteral("/home")).toUtf8());
        // gio's choices, so that opening goes the way a desktop's file manager goes.
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        QDir().mkpath(root_ + QStringLiteral("/home"));
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }

    // A program at `path` that appends to `log` the number of its arguments, then each
    // argument, one a line.
    static void writeRecorder(const QString& path, const QString& log) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n{ echo $#; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } >> \"$LOG\"\n");
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
        qputenv("LOG", log.toUtf8());
    }
    DesktopProgram program(const QString& path, const QString& id = QStringLiteral("ovk")) {
        return {path, id, QStringLiteral("Ovkbase "), QStringLiteral("收集资料的好帮手"), {}};
    }
    // A program that exists (the desktop passes over entries whose program is missing).
    DesktopProgram installedProgram(const QString& id) {
        const QString path = root_ + QStringLiteral("/bin/") + id;
        writeRecorder(path, root_ + QStringLiteral("/ran.txt"));
        return program(path, id);
    }
    // Every file below the scratch folder's data and config folders.
    QStringList filesLeft() const {
        QStringList files;
        for (const char* sub : {"/data", "/config"}) {
            QDirIterator it(root_ + QLatin1String(sub), QDir::Files | QDir::Hidden,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
        }
        return files;
    }
    static QString run(const QString& program, const QStringList& arguments) {
        QProcess p;
        p.start(program, arguments);
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // The lines of `log` once it has `count` of them (programs started by the desktop
    // run on their own).
    static QStringList waitForLines(const QString& log, int count) {
        QElapsedTimer clock;
        clock.start();
        QStringList lines;
        while (clock.elapsed() < 10000) {
            QFile f(log);
            if (f.open(QIODevice::ReadOnly))
                lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
            if (lines.size() >= count)
                break;
            QThread::msleep(50);
        }
        return lines;
    }
    QString libraryFile(const QString& name, bool magic) {
        const QString path = root_ + u'/' + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        QByteArray header(140, '\0');
        if (magic)
            header.replace(64, 5, "Wexal");
        f.write(header);
        return path;
    }

    QString root_;
    std::vector<std::pair<const char*, QByteArray>> saved_;
};

TEST_F(DesktopIntegrationTest, AssociationOnOpensLibrariesAndOffLeavesNothing) {
    // A program folder with a blank and a quote in it: the path reaches the desktop intact.
    const QString log = root_ + QStringLiteral("/opened.txt");
    const QString exe = root_ + QStringLiteral("/my progs/o'vk");
    writeRecorder(exe, log);
    const DesktopProgram p = program(exe);
    EXPECT_FALSE(IsAssociated(p));

    AssociateLibraryFiles(p, true);
    EXPECT_TRUE(IsAssociated(p));
    EXPECT_EQ(run(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                              QLatin1String(kLibraryMimeType)}),
              QStringLiteral("ovkbase-open-ovk.desktop"));
    // Known by its name, and by the bytes at 64 whatever the name.
    const QString named = libraryFile(QStringLiteral("a library.OVK"), false);
    const QString unnamed = libraryFile(QStringLiteral("renamed.dat"), true);
    for (const QString& file : {named, unnamed})
        EXPECT_TRUE(run(QStringLiteral("gio"), {QStringLiteral("info"), QStringLiteral("-a"),
                                               QStringLiteral("standard::content-type"), file})
                        .endsWith(QLatin1String(kLibraryMimeType)))
            << file.toStdString();
    // Double click in a file manager: the desktop starts the program with the file alone.
    run(QStringLiteral("xdg-open"), {named});
    EXPECT_EQ(waitForLines(log, 2), (QStringList{QStringLiteral("1"), named}));

    AssociateLibraryFiles(p, false);
    EXPECT_FALSE(IsAssociated(p));
    EXPECT_EQ(filesLeft(), QStringList());
}

TEST_F(DesktopIntegrationTest, OffKeepsWhatElseTheUserSet) {
    const QString list = root_ + QStringLiteral("/config/mimeapps.list");
    QDir().mkpath(root_ + QStringLiteral("/config"));
    QFile f(list);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Default Applications]\ntext/plain=editor.desktop\n");
    f.close();
    const DesktopProgram editor = installedProgram(QStringLiteral("ovk"));
    const DesktopProgram reader = installedProgram(QStringLiteral("ovkread"));
    AssociateLibraryFiles(reader, true);
    AssociateLibraryFiles(editor, true);
    EXPECT_TRUE(IsAssociated(editor));
    EXPECT_FALSE(IsAssociated(reader));  // the last one is the default

    AssociateLibraryFiles(editor, false);
    EXPECT_FALSE(QFileInfo::exists(associationEntryPath(editor)));
    // The reader still opens libraries through the type, which stays.
    EXPECT_TRUE(QFileInfo::exists(libraryTypePath()));
    EXPECT_TRUE(QFileInfo::exists(associationEntryPath(reader)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString rest = QString::fromUtf8(f.readAll());
    f.close();
    EXPECT_TRUE(rest.contains(QStringLiteral("text/plain=editor.desktop")));
    EXPECT_FALSE(rest.contains(QStringLiteral("ovkbase-open-ovk.desktop")));
}

TEST_F(DesktopIntegrationTest, IsAssociatedReadsTheRealState) {
    const DesktopProgram p = installedProgram(QStringLiteral("ovk"));
    AssociateLibraryFiles(p, true);
    ASSERT_TRUE(IsAssociated(p));
    // Another program made the default by the user.
    QFile other(root_ + QStringLiteral("/data/applications/other.desktop"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("[Desktop Entry]\nType=Application\nName=Other\nExec=true %f\n"
                "MimeType=application/x-ovkbase-library;\n");
    other.close();
    run(QStringLiteral("xdg-mime"), {QStringLiteral("default"), QStringLiteral("other.desktop"),
                                     QLatin1String(kLibraryMimeType)});
    EXPECT_FALSE(IsAssociated(p));
    // Ours again, but its entry starts nothing.
    run(QStringLiteral("xdg-mime"), {QStringLiteral("default"), QStringLiteral("ovkbase-open-ovk.desktop"),
                                     QLatin1String(kLibraryMimeType)});
    EXPECT_TRUE(IsAssociated(p));
    QFile entry(associationEntryPath(p));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    QByteArray text = entry.readAll();
    entry.close();
    text.replace(("Exec=" + p.path + QStringLiteral(" %f")).toUtf8(), QByteArray("Exec="));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write(text);
    entry.close();
    EXPECT_FALSE(IsAssociated(p));
}

TEST_F(DesktopIntegrationTest, ShortcutsGoToTheirPlacesAndStartTheProgram) {
    const QString desktop = root_ + QStringLiteral("/home/Schreibtisch");
    QDir().mkpath(root_ + QStringLiteral("/config"));
    QFile dirs(root_ + QStringLiteral("/config/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    dirs.close();
    const QString log = root_ + QStringLiteral("/started.txt");
    const QString exe = root_ + QStringLiteral("/bin dir/$ovk");
    writeRecorder(exe, log);
    const DesktopProgram p = program(exe);

    // The panel launcher alone is hidden from the menu; asking for the menu entry shows it.
    ASSERT_TRUE(CreateShortcut(p, ShortcutPlace::PanelLauncher));
    const QString menuEntry = root_ + QStringLiteral("/data/applications/ovkbase-menu-ovk.desktop");
    EXPECT_TRUE(fileBytes(menuEntry.toStdString()).find("NoDisplay=true") != std::string::npos);
    for (ShortcutPlace place : {ShortcutPlace::ApplicationsMenu, ShortcutPlace::ProgramFolder,
                                ShortcutPlace::Desktop, ShortcutPlace::PanelLauncher})
        ASSERT_TRUE(CreateShortcut(p, place));
    EXPECT_TRUE(fileBytes(menuEntry.toStdString()).find("NoDisplay") == std::string::npos);

    const QString folderEntry =
        root_ + QStringLiteral("/data/applications/ovkbase-folder-ovk.desktop");
    const QString onDesktop = desktop + QStringLiteral("/ovkbase-ovk.desktop");
    EXPECT_TRUE(QFileInfo::exists(
        root_ + QStringLiteral("/data/desktop-directories/ovkbase.directory")));
    EXPECT_TRUE(QFileInfo::exists(
        root_ + QStringLiteral("/config/menus/applications-merged/ovkbase.menu")));
    EXPECT_TRUE(QFileInfo(onDesktop).isExecutable());
    // Each launcher starts the program, without arguments.
    for (const QString& entry : {menuEntry, folderEntry, onDesktop}) {
        QFile::remove(log);
        run(QStringLiteral("gio"), {QStringLiteral("launch"), entry});
        EXPECT_EQ(waitForLines(log, 1), QStringList{QStringLiteral("0")}) << entry.toStdString();
    }
}

// An installation into the user's own prefix puts its desktop entry and the library type
// into the very folders the program writes to: association and shortcuts, on and off,
// leave both as they were, and library files stay known.
TEST_F(DesktopIntegrationTest, WhatAnInstallationPutThereIsLeftAlone) {
    const QString installedType = root_ + QStringLiteral("/data/mime/packages/ovkbase-library.xml");
    const QString installedEntry = root_ + QStringLiteral("/data/applications/ovkbase-ovk.desktop");
    QDir().mkpath(QFileInfo(installedType).absolutePath());
    QDir().mkpath(QFileInfo(installedEntry).absolutePath());
    ASSERT_TRUE(QFile::copy(QStringLiteral(OVK_SOURCE_DIR "/data/desktop/ovkbase-library.xml"),
                            installedType));
    const QByteArray entry = "[Desktop Entry]\nType=Application\nName=Ovkbase\n"
                             "GenericName=Electronic Library\nExec=ovk %f\n"
                             "MimeType=application/x-ovkbase-library;\n";
    QFile f(installedEntry);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(entry);
    f.close();
    run(QStringLiteral("update-mime-database"), {root_ + QStringLiteral("/data/mime")});
    const std::string type = fileBytes(installedType.toStdString());

    const DesktopProgram p = installedProgram(QStringLiteral("ovk"));
    AssociateLibraryFiles(p, true);
    ASSERT_TRUE(IsAssociated(p));
    for (ShortcutPlace place : {ShortcutPlace::ApplicationsMenu, ShortcutPlace::ProgramFolder,
                                ShortcutPlace::PanelLauncher})
        ASSERT_TRUE(CreateShortcut(p, place));
    AssociateLibraryFiles(p, false);
    EXPECT_FALSE(IsAssociated(p));

    EXPECT_EQ(fileBytes(installedEntry.toStdString()), entry.toStdString());
    EXPECT_EQ(fileBytes(installedType.toStdString()), type);
    EXPECT_TRUE(run(QStringLiteral("gio"), {QStringLiteral("info"), QStringLiteral("-a"),
                                           QStringLiteral("standard::content-type"),
                                           libraryFile(QStringLiteral("kept.ovk"), false)})
                    .endsWith(QLatin1String(kLibraryMimeType)));
}

TEST_F(DesktopIntegrationTest, OpenUrlPassesTheAddressAsOneArgument) {
    const QString log = root_ + QStringLiteral("/urls.txt");
    writeRecorder(root_ + QStringLiteral("/fake/xdg-open"), log);
    qputenv("PATH", (root_ + QStringLiteral("/fake:") + QString::fromUtf8(qgetenv("PATH"))).toUtf8());
    const QString address = QStringLiteral("http://example.org/a b/\"q\";$(id)'x'");
    OpenUrl(address);
    EXPECT_EQ(waitForLines(log, 2), (QStringList{QStringLiteral("1"), address}));
}

}  // namespace
}  // namespace ovk

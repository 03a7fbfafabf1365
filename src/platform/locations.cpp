/*
 * Works out the programs' folders from Qt and the XDG locations, returning each through withSlash
 * as a string that ends in '/'. programFolder also works without a QCoreApplication by reading
 * /proc/self/exe. privateTempFolder makes its folder once per process. copyIntoDocumentsFolder and
 * inDocumentsFolder both build on documentsFolder, and appIniLocations bundles three of these
 * folders for TAppIni.
 */
#include "platform/locations.h"

#include "base/file_replace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QStandardPaths>

#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace ovk {
namespace {

std::string withSlash(const QString& folder) {
    // cleanPath drops trailing slashes except on the root, so both "/a/" and "/a" give "/a/", and
    // "/" stays "/".
    std::string s = QDir::cleanPath(folder).toStdString();
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

}  // namespace

std::string programFolder() {
    if (QCoreApplication::instance()) return withSlash(QCoreApplication::applicationDirPath());
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read, the result is "./".
    return withSlash(QString::fromStdString(ec ? std::string(".") : exe.parent_path().string()));
}

std::string configFolder(TAppIni::Program program) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                     QStringLiteral("/ovkbase");
    if (program == TAppIni::Program::Reader) folder += QStringLiteral("/ovkread");
    // chmod runs only when this call made the folder, so an existing folder keeps its mode.
    if (!QDir(folder).exists() && QDir().mkpath(folder))
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    return withSlash(folder);
}

std::string privateTempFolder() {
    // The static is initialized once per process, so the sweep of old temporaries runs only on the
    // first call.
    static const TemporaryFolder dir([] {
        // What runs that were killed left there goes first.
        const std::string root = QFile::encodeName(QDir::tempPath()).toStdString();
        removeStaleTemporaries(root);
        return root;
    }());
    return dir.path().empty() ? std::string() : dir.path() + "/";
}

std::string documentsFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!folder.isEmpty() && QDir().mkpath(folder)) return withSlash(folder);
    return withSlash(QDir::homePath());
}

std::string copyIntoDocumentsFolder(const std::string& file) {
    QFile source(QString::fromStdString(file));
    if (!source.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = source.readAll();
    // A read error after a successful open returns empty rather than copying part of the file.
    if (source.error() != QFileDevice::NoError) return {};
    const QFileInfo name(source.fileName());
    const std::string folder = documentsFolder();
    std::string target = folder + name.fileName().toStdString();
    // Tries the name, then "-2" up to "-999"; symlink_status makes even a dangling link count as
    // taken. For example, archive.tar.gz becomes archive.tar-2.gz.
    for (int n = 2;; ++n) {
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(target, ec))) break;
        // Gives up once every name up to "-999" is taken.
        if (n > 999) return {};
        target = folder + name.completeBaseName().toStdString() + '-' + std::to_string(n) +
                 (name.suffix().isEmpty() ? std::string() : '.' + name.suffix().toStdString());
    }
    try {
        // The whole file is read into memory before writing; a system_error from the write gives
        // an empty result.
        replaceFileContents(target, std::string_view(bytes.constData(), size_t(bytes.size())));
    } catch (const std::system_error&) {
        return {};
    }
    return target;
}

std::string inDocumentsFolder(const std::string& typed) {
    // Any slash, even in a relative name like "a/b", leaves the name as typed.
    if (typed.empty() || typed.find('/') != std::string::npos) return typed;
    return documentsFolder() + typed;
}

TAppIniLocations appIniLocations(TAppIni::Program program) {
    return {programFolder(), configFolder(program), privateTempFolder()};
}

std::string systemLocaleName() { return QLocale::system().name().toStdString(); }

ScreenSize primaryScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize s = screen ? screen->size() : QSize(1024, 768);
    return {s.width(), s.height()};
}

}  // namespace ovk

/*
 * Gives type names and icons for file-name extensions through Qt's MIME database and the icon
 * theme. SystemIconIndex caches one icon per lower-cased extension in a process-wide list that
 * iconList builds on first use. On that first call iconList may also set a fallback theme.
 * systemIcon reads the list by index.
 */
#include "platform/file_types.h"

#include <QFileIconProvider>
#include <QHash>
#include <QMimeDatabase>
#include <QVector>

namespace ovk {
namespace {

// The MIME type the database gives a bare extension; invalid when it knows none.
QMimeType mimeForExtension(const QString& extension) {
    // A lone "." or text without a leading dot gives an invalid type.
    if (extension.size() < 2 || !extension.startsWith(QLatin1Char('.')))
        return {};
    // The base name "x" makes the lookup depend on the extension alone; ".PNG" is looked up as
    // "x.png".
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("x") + extension.toLower(),
                                                           QMimeDatabase::MatchExtension);
    // The database's default type means that nothing matched, so it is returned as invalid.
    return type.isDefault() ? QMimeType() : type;
}

QIcon plainFileIcon() {
    static const QIcon icon = QFileIconProvider().icon(QFileIconProvider::File);
    return icon;
}

QIcon iconForExtension(const QString& extension) {
    const QMimeType type = mimeForExtension(extension);
    if (type.isValid()) {
        // The type's own icon is tried before its generic one, and the plain file icon is used
        // when neither is in the theme.
        for (const QString& name : {type.iconName(), type.genericIconName()}) {
            const QIcon icon = QIcon::fromTheme(name);
            if (!icon.isNull())
                return icon;
        }
    }
    return plainFileIcon();
}

struct IconList {
    QHash<QString, int> byExtension;
    QVector<QIcon> icons;
};

IconList& iconList() {
    // The lambda runs once, on the first call, before any icon is looked up.
    static IconList list = [] {
        // Outside a desktop session no icon theme may be set; the common one of this
        // platform's desktops stands in for icons the current theme lacks.
        if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == "hicolor")
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        return IconList();
    }();
    return list;
}

}  // namespace

QString fileExtension(const QString& fileName) {
    const qsizetype slash = qMax(fileName.lastIndexOf(QLatin1Char('/')),
                                 fileName.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? fileName.mid(dot) : QString();
}

QString FileTypeName(const QString& extension) {
    const QMimeType type = mimeForExtension(extension);
    return type.isValid() ? type.comment() : QString();
}

int SystemIconIndex(const QString& extension) {
    IconList& list = iconList();
    const QString key = extension.toLower();
    auto it = list.byExtension.constFind(key);
    if (it != list.byExtension.cend())
        return *it;
    // Icons are only ever appended, so an index stays valid; for example, ".txt" first gets 0,
    // then ".PNG" gets 1, and a later ".png" returns 1.
    list.icons.append(iconForExtension(key));
    const int index = int(list.icons.size()) - 1;
    list.byExtension.insert(key, index);
    return index;
}

QIcon systemIcon(int index) {
    const IconList& list = iconList();
    // A negative or out-of-range index gives the plain file icon instead of failing.
    return index >= 0 && index < list.icons.size() ? list.icons.at(index) : plainFileIcon();
}

}  // namespace ovk

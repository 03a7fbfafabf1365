/*
 * Loads each icon from ":/icons/<name>.svg" once and keeps it in a function-local static hash
 * keyed by name. The other functions only map fixed names onto that cache.
 */
#include "editor/icons.h"

#include <QHash>
#include <QString>

namespace ovk {

QIcon actionIcon(const char* name) {
    static QHash<QString, QIcon> cache;
    const QString key = QString::fromLatin1(name);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, QIcon(QStringLiteral(":/icons/%1.svg").arg(key)));
    return *it;
}

// Index 2 has no case of its own; it falls to the default "text" icon, as any unknown index does.
QIcon treeIcon(int iconIndex) {
    switch (iconIndex) {
    case 1: return actionIcon("folder");
    case 3: return actionIcon("html");
    case 70: return actionIcon("recycle_empty");
    case 71: return actionIcon("recycle_full");
    default: return actionIcon("text");
    }
}

QIcon bookmarkIcon() {
    return actionIcon("bookmark");
}

QIcon appIcon() {
    return actionIcon("app");
}

}  // namespace ovk

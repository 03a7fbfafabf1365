// What a window shows for the keys of a language file, and what in it is still Chinese:
// the checks that a language reaches every text of a window.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFontComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

#include "base/codec.h"
#include "tests/scratch.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

// Failures show the texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace ovk {

// The language files of data/Language as the build installs them, in code page 936, into
// the folder Language of `programFolder`.
inline void installLanguageFiles(const std::filesystem::path& programFolder) {
    std::filesystem::create_directories(programFolder / "Language");
    for (const char* name : {"ovkchs.ini", "ovkeng.ini", "ovkcht.ini"})
        std::ofstream(programFolder / "Language" / name, std::ios::binary)
            << utf8ToGbk(fileBytes(std::filesystem::path(OVK_SOURCE_DIR) / "data/Language" / name));
}

// A component by name as language files name it: the case of the letters does not count.
inline QObject* namedIn(QWidget* form, const QString& name) {
    for (QObject* o : form->findChildren<QObject*>())
        if (o->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return o;
    return nullptr;
}

// The text a key of section OvkForm relabels, as the window shows it now; nothing when
// the key names no component of the window. A hint shows as "short|long".
inline std::optional<QString> shownText(QWidget* form, const std::string& key) {
    const QString k = QString::fromStdString(key);
    if (k.startsWith(QLatin1String("Column["))) {
        auto* list = form->findChild<QWidget*>(QStringLiteral("ListView"));
        auto* view = list ? list->findChild<QAbstractItemView*>() : nullptr;
        if (!view)
            return std::nullopt;
        return view->model()->headerData(k.mid(7, 1).toInt(), Qt::Horizontal).toString();
    }
    if (k == QLatin1String("BookMark")) {
        auto* item = form->findChild<QAction*>(QStringLiteral("bookmark1"));
        return item ? std::optional(item->text().chopped(1)) : std::nullopt;
    }
    const qsizetype dot = k.lastIndexOf(u'.');
    const QString name = k.left(dot);
    const bool hint = k.mid(dot + 1).compare(QLatin1String("hint"), Qt::CaseInsensitive) == 0;
    QObject* o = namedIn(form, name);
    if (k.endsWith(QLatin1String(".Auto")))  // the automatic entry of a colour button
        return o ? std::optional(o->property("autoCaption").toString()) : std::nullopt;
    if (k.endsWith(QLatin1String(".Other")))  // its entry that opens the colour dialog
        return o ? std::optional(o->property("otherCaption").toString()) : std::nullopt;
    if (!o && hint)  // a marker of the ruler
        if (QObject* ruler = form->findChild<QObject*>(QStringLiteral("Ruler")))
        {
            const QString v = ruler->property((name + QStringLiteral("Hint")).toLatin1()).toString();
            if (v.isEmpty())
                return std::nullopt;
            return v.contains(u'|') ? v : v + u'|' + v;
        }
    if (!o)
        return std::nullopt;
    auto joined = [](const QString& tip, const QString& status) { return tip + u'|' + status; };
    if (auto* a = qobject_cast<QAction*>(o))
        return hint ? joined(a->toolTip(), a->statusTip()) : a->text();
    auto* w = qobject_cast<QWidget*>(o);
    if (!w)
        return std::nullopt;
    if (hint)
        return joined(w->toolTip(), w->statusTip());
    if (auto* stack = qobject_cast<QStackedWidget*>(w->parent()))
        if (auto* tabs = qobject_cast<QTabWidget*>(stack->parent()))
            return tabs->tabText(tabs->indexOf(w));
    if (auto* m = qobject_cast<QMenu*>(w))
        return m->title();
    if (auto* b = qobject_cast<QToolButton*>(w); b && b->defaultAction())
        return b->defaultAction()->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    return w->windowTitle();
}

// What a user can read in `root` and the components in it (captions, titles, hints, list
// entries and column heads) that still holds Chinese characters, as "name: text". Dialogs
// owned by `root` are left out: they take the language when they open. Names of languages
// and fonts are what they are in every language. `unseen` leaves out components no user of
// the window can reach.
inline QStringList chineseLeftIn(QWidget* root,
                                 const std::function<bool(QObject*)>& unseen = {}) {
    QStringList left;
    auto check = [&left](QObject* o, const QString& text) {
        for (QChar c : text)
            if ((c.unicode() >= 0x3400 && c.unicode() <= 0x9FFF) || c.unicode() == 0x3002 ||
                c.unicode() == 0xFF1A) {
                left << o->metaObject()->className() + QStringLiteral(" ") + o->objectName() +
                            QStringLiteral(": ") + text;
                return;
            }
    };
    QList<QObject*> all = root->findChildren<QObject*>();
    all.prepend(root);
    for (QObject* o : all) {
        bool inDialog = false;
        for (QObject* p = o; p && p != root; p = p->parent())
            inDialog = inDialog || qobject_cast<QDialog*>(p);
        const QString name = o->objectName();
        if (inDialog || (unseen && unseen(o)) || name.endsWith(QLatin1String("ChineseMenuitem")) ||
            qobject_cast<QFontComboBox*>(o) || name == QLatin1String("FontList"))
            continue;
        if (auto* a = qobject_cast<QAction*>(o)) {
            if (a->isSeparator()) continue;
            for (const QString& t : {a->text(), a->toolTip(), a->statusTip()}) check(a, t);
            continue;
        }
        auto* w = qobject_cast<QWidget*>(o);
        if (!w) continue;
        for (const QString& t : {w->toolTip(), w->statusTip()}) check(w, t);
        if (w->isWindow()) check(w, w->windowTitle());
        if (auto* l = qobject_cast<QLabel*>(w)) check(w, l->text());
        if (auto* b = qobject_cast<QAbstractButton*>(w)) check(w, b->text());
        if (auto* g = qobject_cast<QGroupBox*>(w)) check(w, g->title());
        if (auto* m = qobject_cast<QMenu*>(w)) check(w, m->title());
        if (auto* e = qobject_cast<QLineEdit*>(w)) check(w, e->placeholderText());
        if (auto* t = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < t->count(); ++i) check(w, t->tabText(i));
        if (auto* c = qobject_cast<QComboBox*>(w); c && !c->isEditable())
            for (int i = 0; i < c->count(); ++i) check(w, c->itemText(i));
        if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model())
            for (int i = 0; i < v->model()->columnCount(); ++i)
                check(w, v->model()->headerData(i, Qt::Horizontal).toString());
    }
    return left;
}

// The captions in the shown window `root` narrower than they need (cut off), as
// "name: text". Word-wrapped labels are left out: they take the lines they need.
inline QStringList cutTextsIn(QWidget* root) {
    QStringList cut;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap())
            text = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            text = b->text();
        if (!text.isEmpty() && w->width() < w->sizeHint().width())
            cut << w->objectName() + QStringLiteral(": ") + text;
    }
    return cut;
}

}  // namespace ovk

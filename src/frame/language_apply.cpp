#include "frame/language_apply.h"

#include "base/codec.h"

#include <QPointer>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

namespace ovk {
namespace {

constexpr char kActionMark[] = "ovkAction";

std::string key(const QString& name, std::string_view suffix) {
    return name.toStdString() + std::string(suffix);
}

std::string itemKey(const QString& name, int index) {
    return name.toStdString() + ".Items[" + std::to_string(index) + "]";
}

// The tab widget whose page `o` is, or null.
QTabWidget* tabOf(QObject* o) {
    auto* page = qobject_cast<QWidget*>(o);
    auto* stack = page ? qobject_cast<QStackedWidget*>(page->parent()) : nullptr;
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parent()) : nullptr;
    return tabs && tabs->indexOf(page) >= 0 ? tabs : nullptr;
}

// The entries of a radio group: its radio buttons that have no name of their own.
QList<QRadioButton*> radioItems(QObject* o) {
    QList<QRadioButton*> items;
    for (QRadioButton* r : o->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
        if (r->objectName().isEmpty()) items.append(r);
    return items;
}

bool isAction(QObject* o) { return isDesignedAction(o); }
bool isLabel(QObject* o) { return qobject_cast<QLabel*>(o); }
bool isSpeedButton(QObject* o) {
    if (qobject_cast<QPushButton*>(o)) return true;
    auto* t = qobject_cast<QToolButton*>(o);
    return t && !t->defaultAction();  // a button showing an action takes its texts from it
}
bool isCheckBox(QObject* o) { return qobject_cast<QCheckBox*>(o); }
bool isEdit(QObject* o) { return qobject_cast<QLineEdit*>(o); }
bool isTabSheet(QObject* o) { return tabOf(o); }
bool isRadioGroup(QObject* o) { return qobject_cast<QGroupBox*>(o) && !radioItems(o).isEmpty(); }
bool isGroupBox(QObject* o) { return qobject_cast<QGroupBox*>(o) && !isRadioGroup(o); }
bool isToolBar(QObject* o) { return qobject_cast<QToolBar*>(o); }
bool isRadioButton(QObject* o) { return qobject_cast<QRadioButton*>(o); }
bool isComboBox(QObject* o) { return qobject_cast<QComboBox*>(o); }

enum Parts : unsigned {
    kCaption = 1,
    kHint = 2,
    kFont = 4,
    kItems = 8,
    kInReader = 16,  // the reader handles this class too
};

struct ComponentClass {
    const char* designed;  // the component class of the designed windows
    const char* qt;        // what stands in for it here
    bool (*matches)(QObject*);
    unsigned parts;
};

// Tried in this order; the first class that matches handles the component. Anything
// else (menu items among them) is left alone.
const ComponentClass kComponentClasses[] = {
    {"TAction", "QAction named ...Action, or marked", isAction, kCaption | kHint | kInReader},
    {"TLabel", "QLabel", isLabel, kCaption | kFont | kInReader},
    {"TSpeedButton", "QPushButton, QToolButton without an action", isSpeedButton,
     kCaption | kHint | kFont | kInReader},
    {"TCheckBox", "QCheckBox", isCheckBox, kCaption | kFont | kInReader},
    {"TEdit", "QLineEdit", isEdit, kFont | kInReader},
    {"TTabSheet", "page of a QTabWidget", isTabSheet, kCaption | kFont | kInReader},
    {"TGroupBox", "QGroupBox", isGroupBox, kCaption | kFont | kInReader},
    {"TToolBar", "QToolBar", isToolBar, kCaption | kFont | kInReader},
    {"TRadioButton", "QRadioButton", isRadioButton, kCaption | kFont | kInReader},
    {"TRadioGroup", "QGroupBox of unnamed QRadioButtons", isRadioGroup,
     kCaption | kFont | kItems},
    {"TComboBox", "QComboBox", isComboBox, kFont | kItems},
};

void setCaption(QObject* o, const QString& text) {
    if (auto* a = qobject_cast<QAction*>(o)) a->setText(text);
    else if (QTabWidget* tabs = tabOf(o))
        tabs->setTabText(tabs->indexOf(static_cast<QWidget*>(o)), text);
    else if (auto* l = qobject_cast<QLabel*>(o)) l->setText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(o)) b->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(o)) g->setTitle(text);
    else if (auto* w = qobject_cast<QWidget*>(o)) w->setWindowTitle(text);
}

// "short|long": the tool tip and the status-bar text.
void setHint(QObject* o, const QString& hint) {
    const qsizetype bar = hint.indexOf(u'|');
    const QString shortHint = bar < 0 ? hint : hint.left(bar);
    const QString longHint = bar < 0 ? hint : hint.mid(bar + 1);
    if (auto* a = qobject_cast<QAction*>(o)) {
        a->setToolTip(shortHint);
        a->setStatusTip(longHint);
    } else if (auto* w = qobject_cast<QWidget*>(o)) {
        w->setToolTip(shortHint);
        w->setStatusTip(longHint);
    }
}

void setFace(QObject* o, const LanguageFont& font) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w) return;
    QFont f = w->font();
    f.setFamily(QString::fromStdString(gbkToUtf8(font.face)));
    w->setFont(f);
}

void setItems(QObject* o, const IniFile& file, std::string_view section) {
    const QString name = o->objectName();
    if (auto* combo = qobject_cast<QComboBox*>(o)) {
        for (int i = 0; i < combo->count(); ++i)
            if (auto v = languageValue(file, section, itemKey(name, i))) combo->setItemText(i, *v);
        return;
    }
    const QList<QRadioButton*> items = radioItems(o);
    for (int i = 0; i < int(items.size()); ++i)
        if (auto v = languageValue(file, section, itemKey(name, i))) items[i]->setText(*v);
}

// Every object `window` holds, depth first in the order they were made; other windows
// (dialogs) and what they hold are not part of it, popup menus are.
// Guarded: relabelling one component (a label's rich text, a menu) may delete inner
// objects of another that were collected before.
void collect(QObject* parent, QList<QPointer<QObject>>& out) {
    for (QObject* c : parent->children()) {
        auto* w = qobject_cast<QWidget*>(c);
        if (w && w->isWindow() && !qobject_cast<QMenu*>(w)) continue;
        out.append(c);
        collect(c, out);
    }
}

template <typename T>
T* named(QWidget* window, const char* name) {
    return window->findChild<T*>(QLatin1String(name));
}

// A menu item by name: a QAction, or the item that opens a QMenu of that name.
QAction* menuItem(QWidget* window, const QString& name) {
    if (auto* a = window->findChild<QAction*>(name)) return a;
    if (auto* m = window->findChild<QMenu*>(name)) return m->menuAction();
    return nullptr;
}

void captionFromKey(const IniFile& file, QObject* o, std::string_view section) {
    if (auto v = languageValue(file, section, key(o->objectName(), ".Caption"))) setCaption(o, *v);
}

}  // namespace

void markAsAction(QAction* action) { action->setProperty(kActionMark, true); }

bool isDesignedAction(const QObject* o) {
    auto* a = qobject_cast<const QAction*>(o);
    return a && (a->objectName().endsWith(QLatin1String("Action")) ||
                 a->property(kActionMark).toBool());
}

std::optional<QString> languageValue(const IniFile& file, std::string_view section,
                                     std::string_view k) {
    std::optional<std::string> v = file.value(section, k);
    if (!v) return std::nullopt;
    return QString::fromStdString(gbkToUtf8(*v));
}

void applyLanguageFile(QWidget* window, const IniFile& file, const LanguageFont& font,
                       Program program) {
    const QString name = window->objectName();
    const std::string section = name.toStdString();
    if (auto v = languageValue(file, section, key(name, ".Caption"))) window->setWindowTitle(*v);
    setFace(window, font);

    QList<QPointer<QObject>> objects;
    collect(window, objects);
    for (QObject* o : objects) {
        if (!o) continue;
        // Unnamed objects and Qt's own inner parts ("qt_...") are no designed components.
        if (o->objectName().isEmpty() || o->objectName().startsWith(QLatin1String("qt_")))
            continue;
        for (const ComponentClass& c : kComponentClasses) {
            if (!c.matches(o)) continue;
            if (program == Program::Reader && !(c.parts & kInReader)) break;
            if (c.parts & kCaption) captionFromKey(file, o, section);
            if (c.parts & kHint)
                if (auto v = languageValue(file, section, key(o->objectName(), ".Hint")))
                    setHint(o, *v);
            if (c.parts & kFont) setFace(o, font);
            if (c.parts & kItems) setItems(o, file, section);
            break;
        }
    }
    // The reader's options dialog relabels its line-spacing choices all the same.
    if (program == Program::Reader && name == QLatin1String("OptionForm"))
        if (auto* spacing = window->findChild<QObject*>(QStringLiteral("LineBetween")))
            setItems(spacing, file, section);
}

void applyMainWindowExtras(QWidget* w, const IniFile& file, const LanguageFont& font,
                           Program program) {
    const std::string section = w->objectName().toStdString();
    const bool editor = program == Program::Editor;

    // A button that opens a main menu shows that menu's title: the title takes the text.
    if (auto* bar = named<QToolBar>(w, "MenuToolBar"))
        for (QToolButton* b : bar->findChildren<QToolButton*>()) {
            if (b->objectName().isEmpty()) continue;
            if (QAction* menu = b->defaultAction()) {
                if (auto v = languageValue(file, section, key(b->objectName(), ".Caption")))
                    menu->setText(*v);
            } else {
                captionFromKey(file, b, section);
            }
        }

    for (QMenuBar* m : w->findChildren<QMenuBar*>()) setFace(m, font);
    for (QMenu* m : w->findChildren<QMenu*>()) setFace(m, font);

    const char* const editorItems[] = {"RecentFileMenuitem", "AttachMenuitem", "ToolbarsMenuitem",
                                       "togglebookmark", "gobookmark", "PlugInMenuitem",
                                       "ExportPopMenuItem", "ExporttoNormalMenuitem",
                                       "MoveMenuItem", "LanguageMenuItem"};
    const char* const readerItems[] = {"RecentFileMenuitem", "ToolbarsMenuitem", "togglebookmark",
                                       "gobookmark", "ExportPopMenuItem",
                                       "ExporttoNormalMenuitem"};
    auto relabel = [&](const char* item) {
        if (QAction* a = menuItem(w, QLatin1String(item)))
            if (auto v = languageValue(file, section, std::string(item) + ".Caption"))
                a->setText(*v);
    };
    if (editor)
        for (const char* item : editorItems) relabel(item);
    else
        for (const char* item : readerItems) relabel(item);

    const QString bookmark =
        languageValue(file, section, "BookMark").value_or(QStringLiteral("书签"));
    for (int i = 1; i <= 10; ++i)
        for (const QString& prefix : {QStringLiteral("bookmark"), QStringLiteral("gobookmark")})
            if (QAction* a = menuItem(w, prefix + QString::number(i)))
                a->setText(bookmark + QString::number(i));

    if (auto* g = named<QGroupBox>(w, "ContextTypeRadioGroup")) {
        captionFromKey(file, g, section);
        if (editor) setFace(g, font);
    }

    // The attachment list: a view, or a widget that shows its model in views of its own.
    if (auto* list = named<QWidget>(w, "ListView")) {
        if (editor) setFace(list, font);
        auto* view = qobject_cast<QAbstractItemView*>(list);
        if (!view) view = list->findChild<QAbstractItemView*>();
        if (QAbstractItemModel* model = view ? view->model() : nullptr)
            for (int i = 0; i < 4; ++i) {
                const std::string column = "Column[" + std::to_string(i) + "].Caption";
                if (auto v = languageValue(file, section, column))
                    model->setHeaderData(i, Qt::Horizontal, *v);
            }
    }
    if (!editor) return;

    // Colour buttons: the hint, and the captions of the automatic colour and of the colour
    // dialog in their drop-down, which the button reads from its properties "autoCaption"
    // and "otherCaption".
    for (const char* button : {"ColorButton", "BackColorBtn"}) {
        QWidget* b = named<QWidget>(w, button);
        if (!b) continue;
        if (auto v = languageValue(file, section, std::string(button) + ".hint")) setHint(b, *v);
        if (auto v = languageValue(file, section, std::string(button) + ".Auto"))
            b->setProperty("autoCaption", *v);
        if (auto v = languageValue(file, section, std::string(button) + ".Other"))
            b->setProperty("otherCaption", *v);
    }
    for (const char* box : {"FontList", "SizeList"}) {
        QWidget* b = named<QWidget>(w, box);
        if (!b) continue;
        setFace(b, font);
        if (auto v = languageValue(file, section, std::string(box) + ".Hint")) setHint(b, *v);
    }
    // The ruler and its four markers; a marker that is no object of its own is told
    // through the ruler's property "<marker>Hint".
    if (QWidget* ruler = named<QWidget>(w, "Ruler")) {
        if (auto v = languageValue(file, section, "Ruler.hint")) setHint(ruler, *v);
        for (const char* marker : {"Flmargin", "Frmargin", "FImargin", "FMulti"}) {
            auto v = languageValue(file, section, std::string(marker) + ".hint");
            if (!v) continue;
            if (QObject* m = ruler->findChild<QObject*>(QLatin1String(marker)))
                setHint(m, *v);
            else
                ruler->setProperty((std::string(marker) + "Hint").c_str(), *v);
        }
    }
}

}  // namespace ovk

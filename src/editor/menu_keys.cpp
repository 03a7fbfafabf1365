#include "editor/menu_keys.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

namespace ovk {

MenuKeys::MenuKeys(QWidget* window, QList<QToolButton*> buttons)
    : QObject(window), buttons_(std::move(buttons)) {
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), window);
    connect(f10, &QShortcut::activated, this, [this] { openMenu(0); });
    for (QToolButton* b : buttons_) {
        QAction* title = b->defaultAction();
        // A button shows its action's icon text, which drops the '&' of the title unless
        // it is set: with it the button underlines its letter and takes Alt plus it.
        auto keepLetter = [title] {
            if (title->iconText() != title->text())
                title->setIconText(title->text());
        };
        keepLetter();
        connect(title, &QAction::changed, this, keepLetter);
        if (QMenu* menu = title->menu())
            menu->installEventFilter(this);
    }
}

QList<QToolButton*> MenuKeys::visibleButtons() const {
    QList<QToolButton*> shown;
    for (QToolButton* b : buttons_)
        if (b->isVisibleTo(b->window()) && b->isEnabled())
            shown.append(b);
    return shown;
}

void MenuKeys::openMenu(int index) {
    const QList<QToolButton*> shown = visibleButtons();
    if (shown.isEmpty())
        return;
    QToolButton* b = shown.at((index % shown.size() + shown.size()) % shown.size());
    // Shown from the event loop: the menu that asked may still be closing.
    QTimer::singleShot(0, b, &QToolButton::showMenu);
}

bool MenuKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* menu = qobject_cast<QMenu*>(watched);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (!menu || (key != Qt::Key_Left && key != Qt::Key_Right))
        return false;
    // Right opens a submenu of the item under the cursor first.
    QAction* active = menu->activeAction();
    if (key == Qt::Key_Right && active && active->menu())
        return false;
    const QList<QToolButton*> shown = visibleButtons();
    for (int i = 0; i < shown.size(); ++i) {
        if (shown[i]->defaultAction()->menu() != menu)
            continue;
        menu->close();
        openMenu(i + (key == Qt::Key_Right ? 1 : -1));
        return true;
    }
    return false;
}

}  // namespace ovk

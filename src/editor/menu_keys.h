// The keyboard way into the main menus, which are buttons of the menu tool bar: Alt plus
// a menu's underlined letter opens it (the buttons show the titles with their letters
// underlined), F10 opens the first, and Left and Right in an open menu move to the menu
// beside it.
#pragma once

#include <QList>
#include <QObject>

class QToolButton;
class QWidget;

namespace ovk {

class MenuKeys : public QObject {
    Q_OBJECT
public:
    // `buttons`: the menu buttons from left to right, each showing its menu through its
    // default action. The keys work anywhere in `window`.
    MenuKeys(QWidget* window, QList<QToolButton*> buttons);

    // Opens the menu of the visible button `index` (counted around the ends).
    void openMenu(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QToolButton*> visibleButtons() const;

    QList<QToolButton*> buttons_;
};

}  // namespace ovk

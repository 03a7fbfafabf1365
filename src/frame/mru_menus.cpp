/*
 * Implements MruView over two Qt menus. The constructor appends five hidden actions to each menu,
 * and every setter changes both lists at the same index, so the submenu and the popup stay in
 * step. A pick in either menu emits entryTriggered with the position.
 */
#include "frame/mru_menus.h"

#include <QAction>
#include <QMenu>

namespace ovk {

// Parented to recentMenu, so this object is deleted with that menu; popup itself is not kept.
MruMenus::MruMenus(QMenu* recentMenu, QMenu* popup) : QObject(recentMenu), recentMenu_(recentMenu) {
    for (int p = 0; p < TMru::kSize; ++p) {
        for (auto [menu, list] :
             {std::pair{recentMenu, &entries_}, std::pair{popup, &popupEntries_}}) {
            QAction* a = menu->addAction(QString::number(p + 1));
            a->setProperty("tag", p + 1);
            a->setVisible(false);
            // p is captured by value, so each action reports its own position, tag minus 1.
            connect(a, &QAction::triggered, this, [this, p] { emit entryTriggered(p); });
            list->append(a);
        }
    }
}

void MruMenus::setEntryCaption(int position, const std::string& caption) {
    const QString text = QString::fromStdString(caption);
    entries_.at(position)->setText(text);
    popupEntries_.at(position)->setText(text);
}

void MruMenus::setEntryVisible(int position, bool visible) {
    entries_.at(position)->setVisible(visible);
    popupEntries_.at(position)->setVisible(visible);
}

void MruMenus::setMenuVisible(bool visible) { recentMenu_->menuAction()->setVisible(visible); }

}  // namespace ovk

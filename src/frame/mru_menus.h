// The menus a TMru drives: a submenu (RecentFileMenuitem) and a popup menu
// (RecentPopupMenu), each with five entries tagged 1 to 5.
#pragma once

#include "frame/mru.h"

#include <QList>
#include <QObject>

class QAction;
class QMenu;

namespace ovk {

class MruMenus : public QObject, public MruView {
    Q_OBJECT
public:
    // Adds five entries, hidden, at the end of each menu.
    MruMenus(QMenu* recentMenu, QMenu* popup);

    QAction* entry(int position) const { return entries_.at(position); }
    QAction* popupEntry(int position) const { return popupEntries_.at(position); }

    void setEntryCaption(int position, const std::string& caption) override;
    void setEntryVisible(int position, bool visible) override;
    void setMenuVisible(bool visible) override;

signals:
    // An entry of either menu was picked; `position` is its tag minus 1.
    void entryTriggered(int position);

private:
    QMenu* recentMenu_;
    QList<QAction*> entries_;
    QList<QAction*> popupEntries_;
};

}  // namespace ovk

// Tlittlebox: the floating drop box. A small half-transparent square above all other
// windows, without frame or task-bar entry, that stays while the main window is hidden
// and stays usable while a modal dialog of the editor is open. Text and web fragments
// dropped on it are stored like captured clipboard content, files and folders go to the
// drop import; a left drag moves it, a double click opens or hides the main window, the
// right button opens its menu.
//
// The window handle (windowHandle()) is what a plug-in is given as the drop box.
#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QMimeData;

namespace ovk {

class Tlittlebox : public QWidget {
    Q_OBJECT
public:
    explicit Tlittlebox(QWidget* parent = nullptr);

    // Set by the exit command: only then does the box let itself be closed.
    bool ExitRequested = false;

    // What the box hands on (set by its owner): whether a drop would be taken, the drop
    // itself (true: taken, the effect is copy), and the double click.
    std::function<bool(const QMimeData*)> acceptsDrop;
    std::function<bool(const QMimeData*)> drop;
    std::function<void()> doubleClicked;

    QLabel* Image;
    QMenu* PopupMenu1;

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool moving_ = false;
    QPoint grab_;  // where the mouse holds the box, from its top left corner
};

}  // namespace ovk

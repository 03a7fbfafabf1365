#include "capture/little_box.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWindow>

namespace ovk {

namespace {

constexpr int kSide = 33;

// The picture: a tray with an arrow falling into it.
QPixmap boxPicture() {
    QPixmap pixmap(kSide, kSide);
    pixmap.fill(QColor(0x2a, 0x5d, 0xa8));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(16.5, 6), QPointF(16.5, 19));
    p.drawPolyline(QPolygonF({QPointF(11, 14), QPointF(16.5, 20), QPointF(22, 14)}));
    p.drawPolyline(QPolygonF({QPointF(7, 18), QPointF(7, 26), QPointF(26, 26), QPointF(26, 18)}));
    p.setPen(QPen(QColor(0x1a, 0x3c, 0x70), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, kSide - 1, kSide - 1));
    return pixmap;
}

// Under X11 the box is a window that the window manager leaves alone: above the others,
// never in the task bar, and (as a window of that kind) never blocked by a modal dialog.
// Elsewhere (Wayland) a window cannot place itself: there it is a tool window.
Qt::WindowFlags boxFlags() {
    const Qt::WindowFlags common = Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    return QGuiApplication::platformName() == QLatin1String("wayland")
               ? Qt::Tool | common
               : Qt::ToolTip | common;
}

}  // namespace

Tlittlebox::Tlittlebox(QWidget* parent) : QWidget(parent, boxFlags()) {
    setObjectName(QStringLiteral("littlebox"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAcceptDrops(true);
    setWindowOpacity(180.0 / 255.0);
    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setPixmap(boxPicture());
    Image->setGeometry(0, 0, kSide, kSide);
    Image->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(kSide, kSide);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
}

void Tlittlebox::closeEvent(QCloseEvent* event) {
    if (ExitRequested)
        event->accept();
    else
        event->ignore();
}

void Tlittlebox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        PopupMenu1->popup(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // A window manager that moves windows does it (Wayland); else the box follows the
    // mouse itself.
    if (QWindow* w = windowHandle(); w && (windowFlags() & Qt::WindowType_Mask) == Qt::Tool &&
                                     w->startSystemMove())
        return;
    moving_ = true;
    grab_ = event->position().toPoint();
}

void Tlittlebox::mouseMoveEvent(QMouseEvent* event) {
    if (moving_ && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - grab_);
}

void Tlittlebox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        moving_ = false;
}

void Tlittlebox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && doubleClicked)
        doubleClicked();
}

void Tlittlebox::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

void Tlittlebox::dragMoveEvent(QDragMoveEvent* event) {
    if (acceptsDrop && acceptsDrop(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void Tlittlebox::dropEvent(QDropEvent* event) {
    const bool taken = acceptsDrop && acceptsDrop(event->mimeData()) && drop(event->mimeData());
    event->setDropAction(taken ? Qt::CopyAction : Qt::IgnoreAction);
    event->setAccepted(taken);
}

}  // namespace ovk

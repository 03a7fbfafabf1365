// Message boxes in window tests: answered at once, and kept for the checks.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <vector>

namespace ovk {

// While alive, answers every message box with OK and keeps what it showed.
class MessageBoxes {
public:
    struct Shown {
        QMessageBox::Icon icon;
        QString caption;
        QString text;
        bool onTop;
    };

    MessageBoxes() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            shown.push_back({box->icon(), box->windowTitle(), box->text(),
                             box->windowFlags().testFlag(Qt::WindowStaysOnTopHint)});
            box->button(QMessageBox::Ok)->click();
        });
        timer_.start();
    }

    std::vector<Shown> shown;

private:
    QTimer timer_;
};

}  // namespace ovk

/*
 * Paints four panels itself from texts_ and widths_ and hosts an optional progress bar. While that
 * bar exists, paintEvent stops after the base painting, so the create and free commands of
 * progressMessage switch between the two. resizeEvent changes only the third panel's width.
 */
#include "editor/status_bar.h"

#include <QPainter>
#include <QProgressBar>
#include <QResizeEvent>

namespace ovk {

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent) {
    setObjectName(QStringLiteral("StatusBar"));
    setSizeGripEnabled(true);
    setMinimumHeight(22);
}

void TStatusBar::setPanelText(int panel, const QString& text) {
    // Out-of-range panels and unchanged text are ignored, so no repaint is requested.
    if (panel < 0 || panel >= kPanels || texts_[size_t(panel)] == text)
        return;
    texts_[size_t(panel)] = text;
    update();
}

void TStatusBar::progressMessage(int wParam, int lParam) {
    if (lParam == 1 && wParam == 1) {
        delete progress_;
        progress_ = new QProgressBar(this);
        progress_->setObjectName(QStringLiteral("ProgressBar"));
        progress_->setTextVisible(false);
        progress_->setRange(0, 1);
        progress_->setValue(0);
        // Fixed place inside the bar. The range stays 0 to 1 until a maximum command (lParam 2)
        // arrives.
        progress_->setGeometry(125, 5, 100, 13);
        progress_->show();
        update();
    } else if (lParam == 1 && wParam == -1) {
        delete progress_;
        progress_ = nullptr;
        update();
    } else if (lParam == 2 && progress_) {
        progress_->setMaximum(wParam);
    } else if (lParam == 0 && progress_) {
        progress_->setValue(wParam);
    }
}

void TStatusBar::resizeEvent(QResizeEvent* event) {
    QStatusBar::resizeEvent(event);
    // The third panel takes what is left after 350 pixels, but only when that exceeds 100: a width
    // of 600 gives 250, while 420 keeps the previous width.
    if (event->size().width() - 350 > 100)
        widths_[2] = event->size().width() - 350;
}

void TStatusBar::paintEvent(QPaintEvent* event) {
    QStatusBar::paintEvent(event);
    if (progress_)
        return;
    QPainter p(this);
    int left = 0;
    for (int i = 0; i < kPanels; ++i) {
        const int w = widths_[size_t(i)];
        // The last panel stretches to the right edge: in an 800-pixel bar the third panel is 450
        // wide, so the last starts at 700 and spans 100.
        const QRect panel(left, 0, i == kPanels - 1 ? std::max(w, width() - left) : w, height());
        left += w;
        if (i < kPanels - 1) {
            p.setPen(palette().color(QPalette::Mid));
            p.drawLine(panel.right(), 3, panel.right(), height() - 4);
        }
        const QRect text = panel.adjusted(3, 0, 0, 0);
        const int align = (i == kPanels - 1 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter;
        p.setPen(Qt::white);
        // The white copy sits one pixel right of and below the text and is drawn first, so it
        // shows as a shadow.
        p.drawText(text.translated(5, 1), align, texts_[size_t(i)]);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(text.translated(4, 0), align, texts_[size_t(i)]);
    }
}

}  // namespace ovk

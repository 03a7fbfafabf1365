// TSliderForm: reading mode. The article in a large font on a window over the whole
// screen, above all others, scrolling upward by itself one pixel per tick like a
// teleprompter; a slider or the height of the mouse sets the speed, the strip at the right
// holds it, keys, the wheel and the scroll bar move by lines.
//
// The editor and the reader both open it with SliderActionExecute(). Made on the reader's
// settings (TAppIni::Program::Reader) it starts scrolling at once and stores only the mouse
// and speed settings; on the editor's it opens paused when ReadBookIsPlay says so and
// stores that too.
//
// Drawing: the picture is a function of ReadingScroll's TopLine and ScrollY. A tick moves
// the band under the control bar up one pixel with QWidget::scroll (a copy inside the
// window's backing store, on the X server where it has one), and only the row that comes
// into view at the bottom is painted; a manual move paints everything again.
#pragma once

#include "capture/reading_scroll.h"

#include <QDialog>
#include <QStringList>

class QAction;
class QCheckBox;
class QPushButton;
class QScrollBar;
class QSlider;
class QTimer;
class QToolButton;

namespace ovk {

class TAppIni;

class TSliderForm : public QDialog {
    Q_OBJECT
public:
    // `settings` gives the font, the colours and the stored state and takes the state back
    // when the window closes; it must outlive the window.
    TSliderForm(TAppIni& settings, const QString& article, QWidget* parent = nullptr);
    ~TSliderForm() override;

    // The article broken into lines of the column (when shown).
    const QStringList& lines() const { return lines_; }
    const ReadingScroll& scrollState() const { return scroll_; }
    // Milliseconds between ticks; nothing while paused or held.
    std::optional<int> tickInterval() const;

    // ---- Handlers ----
    void PlayToolButtonClick();
    void TrackBar1Change();
    void FormMouseMove(const QPoint& position);
    // One tick of the scrolling timer.
    void slidertimerTimer();

    // Stores the settings on every way of closing.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // Breaks the article into the column and starts at its first line (shown, resized).
    void layoutArticle();
    // After a manual move: everything drawn again, the scroll bar at the top line.
    void drawAgain();
    void updateTimer();

    TAppIni& settings_;
    QString article_;
    QStringList lines_;
    ReadingScroll scroll_;
    QSize laidOut_;  // the window size the lines were broken for
    QFont font_;
    qreal ascent_ = 0;
    QColor textColor_, background_, ruleColor_;
    bool held_ = false;
    int wheelAngle_ = 0;  // wheel turn not yet a whole notch, in eighths of a degree

    QWidget* ControlBar1;
    QToolButton* PlayToolButton;
    QCheckBox* MouseControl;
    QSlider* TrackBar1;
    QPushButton* CloseButton;
    QScrollBar* SliderScrollbar;
    QTimer* slidertimer;
};

// SliderAction: shows `article` in reading mode, modally, with `action` checked meanwhile;
// an empty article leaves `action` unchecked and opens nothing. `dropBox`, when there is one,
// is hidden meanwhile: it stays on top of every window and would cover the text.
void SliderActionExecute(QAction* action, TAppIni& settings, const QString& article,
                         QWidget* parent, QWidget* dropBox);

}  // namespace ovk

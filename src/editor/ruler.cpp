/*
 * Draws the ruler and turns mouse drags on its three sliders into positions. Each slider keeps its
 * own measure: left_ from the start of the scale, right_ back from its end, indent_ from the left
 * margin, and sliderX turns them into widget x for painting, hit testing and drag offsets. A press
 * picks a slider with sliderAt, each move re-places it through dragTo without reporting, and the
 * release goes through moveSlider, the only place here that emits sliderMoved. While a drag is on,
 * setPositions is ignored, so caret updates cannot overwrite the dragged values.
 */
#include "editor/ruler.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace ovk {

namespace {

// A press grabs a slider only within 5 pixels horizontally; sliderAt starts its best distance at
// kGrab + 1 so that 5 still counts.
constexpr int kGrab = 5;                   // how near a press must be to a slider
// About 37.8 pixels a centimetre, so quarter-centimetre marks fall about 9.45 pixels apart.
constexpr double kPixelsPerCm = 96 / 2.54; // 96 pixels an inch
// The band spans y 6 to 18; its middle, 12, carries the tick marks.
constexpr int kBandTop = 6;
constexpr int kBandBottom = 18;

// Ties a slider's name to the prefix of its hint property and to the built-in hint used when no
// such property is set.
struct SliderText {
    const char* slider;
    const char* marker;  // its key in language files, without ".hint"
    const char* hint;
};
// In sliderAt a slider wins only when strictly nearer, so at equal distance the earlier entry
// here, LM, beats RM.
constexpr SliderText kSliders[] = {
    {"LM", "Flmargin", "左边距"},
    {"RM", "Frmargin", "右边距"},
    {"FI", "FImargin", "首行缩进"},
};

// A marker triangle at x: pointing down from the top edge, or up from the bottom edge.
QPainterPath triangle(int x, double y, bool down) {
    // The base is 10 pixels wide at y and the tip 7 pixels away; the 0.5 shift puts the lines on
    // pixel centres for antialiased drawing.
    QPainterPath p;
    const double tip = down ? y + 7 : y - 7;
    p.moveTo(x - 5 + 0.5, y);
    p.lineTo(x + 5 + 0.5, y);
    p.lineTo(x + 0.5, tip);
    p.closeSubpath();
    return p;
}

// Keeps the text before the first bar; a hint without a bar is returned whole.
QString shortHint(const QString& hint) {
    const qsizetype bar = hint.indexOf(u'|');
    return bar < 0 ? hint : hint.left(bar);
}

}  // namespace

TRuler::TRuler(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Ruler"));
    // Also the fallback tool tip where no slider lies under the pointer.
    setToolTip(QStringLiteral("标尺，只有在Rtf格式才可以使用"));
    setStatusTip(toolTip());
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Tracking delivers moves without a button; mouseMoveEvent ignores them unless a drag is on.
    setMouseTracking(true);
}

QSize TRuler::sizeHint() const { return {width_ + 2 * kMargin, kHeight}; }
QSize TRuler::minimumSizeHint() const { return {0, kHeight}; }

void TRuler::setRulerWidth(int width) {
    // Negative widths count as zero, and an unchanged width skips the repaint.
    width = std::max(0, width);
    if (width == width_) return;
    width_ = width;
    update();
}

// Example: a ruler width of 600 leaves 600 - 4 - 0 = 596 pixels of scale; a width under 4 gives 0.
int TRuler::scaleLength() const { return std::max(0, width_ - 2 * kMargin - kInset); }

void TRuler::setPositions(int leftMargin, int rightMargin, int indent) {
    if (!dragged_.isEmpty()) return;  // the user's drag wins until it ends
    left_ = leftMargin;
    right_ = rightMargin;
    indent_ = indent;
    update();
}

void TRuler::moveSlider(const QString& slider, int position) {
    // Reports the given position as is; the drag path clamps it before it gets here.
    place(slider, position);
    emit sliderMoved(slider, position);
}

void TRuler::place(const QString& slider, int position) {
    if (slider == QLatin1String("LM")) {
        // Example: left 100 and indent 20 put the first line at 120; moving left to 150 makes
        // indent -30, so the first line stays at 120.
        indent_ += left_ - position;  // the first line stays where it is
        left_ = position;
    } else if (slider == QLatin1String("RM")) {
        right_ = position;
    } else {
        indent_ = position;
    }
    update();
}

int TRuler::position(const QString& slider) const {
    if (slider == QLatin1String("LM")) return left_;
    if (slider == QLatin1String("RM")) return right_;
    return indent_;
}

int TRuler::sliderX(const QString& slider) const {
    if (slider == QLatin1String("LM")) return origin() + left_;
    // Example: scale 596, right 50 puts RM at 2 + 596 - 50 = 548.
    if (slider == QLatin1String("RM")) return origin() + scaleLength() - right_;
    return origin() + left_ + indent_;
}

QString TRuler::sliderAt(const QPoint& point) const {
    // The first-line slider hangs from the top, the margins stand on the bottom.
    const bool top = point.y() < height() / 2;
    QString best;
    int distance = kGrab + 1;
    for (const SliderText& s : kSliders) {
        const QString name = QLatin1String(s.slider);
        // Only FI is looked for in the top half and only the margins in the bottom half.
        if ((name == QLatin1String("FI")) != top) continue;
        const int d = std::abs(point.x() - sliderX(name));
        if (d < distance) {
            distance = d;
            best = name;
        }
    }
    return best;
}

QString TRuler::sliderHint(const QString& slider) const {
    for (const SliderText& s : kSliders) {
        if (slider != QLatin1String(s.slider)) continue;
        const QVariant set = property((std::string(s.marker) + "Hint").c_str());
        return shortHint(set.isValid() ? set.toString() : QString::fromUtf8(s.hint));
    }
    return {};
}

bool TRuler::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // Returning true keeps the default tool tip from replacing the one shown here.
        auto* help = static_cast<QHelpEvent*>(event);
        const QString slider = sliderAt(help->pos());
        QToolTip::showText(help->globalPos(), slider.isEmpty() ? toolTip() : sliderHint(slider),
                           this);
        return true;
    }
    return QWidget::event(event);
}

void TRuler::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const int start = origin();
    const int length = scaleLength();
    const int end = start + length;
    // The band: grey outside the margins, the base colour between them.
    const QRect band(start, kBandTop, length, kBandBottom - kBandTop);
    p.fillRect(band, palette().mid());
    // Clamped so the white stripe stays inside the band and keeps a non-negative width even when
    // the margins cross.
    const int textLeft = std::clamp(start + left_, start, end);
    const int textRight = std::clamp(end - right_, textLeft, end);
    p.fillRect(QRect(textLeft, kBandTop, textRight - textLeft, band.height()), palette().base());
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(band.adjusted(0, 0, -1, -1));

    // Centimetres from the left margin both ways: numbers, half and quarter marks.
    p.setPen(palette().color(QPalette::Text));
    QFont small = font();
    small.setPixelSize(8);
    p.setFont(small);
    const int mid = (kBandTop + kBandBottom) / 2;
    for (int direction : {1, -1}) {
        // quarter counts quarter centimetres from the left margin; each direction stops at the
        // first mark on or past a band edge. Example: quarter 4 lies about 38 pixels right and
        // shows "1"; quarter -6 is a half mark; -8 / 4 gives -2, shown as "2".
        for (int quarter = direction > 0 ? 1 : -1;; quarter += direction) {
            const int x = textLeft + int(std::lround(quarter * kPixelsPerCm / 4));
            if (x <= start || x >= end) break;
            if (quarter % 4 == 0) {
                const QString n = QString::number(std::abs(quarter / 4));
                p.drawText(QRect(x - 10, kBandTop, 20, band.height()), Qt::AlignCenter, n);
            } else if (quarter % 2 == 0) {
                p.drawLine(x, mid - 2, x, mid + 2);
            } else {
                p.drawLine(x, mid, x, mid + 1);
            }
        }
    }

    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(palette().color(isEnabled() ? QPalette::Text : QPalette::Mid));
    p.setBrush(palette().color(isEnabled() ? QPalette::Base : QPalette::Window));
    p.drawPath(triangle(sliderX(QStringLiteral("FI")), 0.5, true));
    p.drawPath(triangle(sliderX(QStringLiteral("LM")), kHeight - 0.5, false));
    p.drawPath(triangle(sliderX(QStringLiteral("RM")), kHeight - 0.5, false));
    if (!dragged_.isEmpty()) {
        p.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
        const int x = sliderX(dragged_);
        p.drawLine(x, kBandTop, x, kBandBottom);
    }
}

void TRuler::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) return;
    dragged_ = sliderAt(event->position().toPoint());
    // The offset between press and slider keeps the slider from jumping to the pointer when the
    // drag starts.
    if (!dragged_.isEmpty()) dragOffset_ = event->position().toPoint().x() - sliderX(dragged_);
    // Repaints even when nothing was grabbed.
    update();
}

void TRuler::mouseMoveEvent(QMouseEvent* event) {
    if (dragged_.isEmpty()) return;
    dragTo(event->position().toPoint().x() - dragOffset_);
}

void TRuler::mouseReleaseEvent(QMouseEvent* event) {
    if (dragged_.isEmpty() || event->button() != Qt::LeftButton) return;
    // The release position counts too, since no move event may have come after the last drag step.
    dragTo(event->position().toPoint().x() - dragOffset_);
    const QString slider = dragged_;
    // Cleared before reporting so setPositions is accepted again, also from a receiver of
    // sliderMoved, and the dotted guide line is no longer painted.
    dragged_.clear();
    moveSlider(slider, position(slider));
}

void TRuler::dragTo(int x) {
    // Clamps to the scale and makes x relative to its start. Example: with left 100, x 130 on FI
    // gives indent 30; RM at scale x 500 of 596 gives 96.
    x = std::clamp(x, origin(), origin() + scaleLength()) - origin();
    if (dragged_ == QLatin1String("LM")) place(dragged_, x);
    else if (dragged_ == QLatin1String("RM")) place(dragged_, scaleLength() - x);
    else place(dragged_, x - left_);
}

}  // namespace ovk

// TRuler: the horizontal ruler above the article editor (object name "Ruler"). Three sliders,
// all in pixels: the left margin "LM", counted from the start of the scale; the right margin
// "RM", counted back from the end of the scale; and the first-line indent "FI", counted from
// the left margin. Dragging a slider and letting it go reports sliderMoved(name, position).
//
// The scale starts kMargin + kInset pixels from the widget's left edge and is as long as the
// ruler width (the editor's client width, setRulerWidth) minus both margins.
//
// Hints: the ruler's own tool tip, and for each slider the property "<marker>Hint"
// ("Flmargin" for LM, "Frmargin" for RM, "FImargin" for FI) when a language file set it,
// else the built-in text. Only the short part of a "short|long" hint shows.
#pragma once

#include <QString>
#include <QWidget>

namespace ovk {

class TRuler : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMargin = 2;  // left and right blank of the scale
    static constexpr int kInset = 0;   // extra offset of the left end of the scale
    static constexpr int kHeight = 24;

    explicit TRuler(QWidget* parent = nullptr);

    void setRulerWidth(int width);
    int rulerWidth() const { return width_; }
    int scaleLength() const;

    int leftMargin() const { return left_; }
    int rightMargin() const { return right_; }
    int indent() const { return indent_; }
    // Shows the positions of the paragraph at the caret; reports nothing.
    void setPositions(int leftMargin, int rightMargin, int indent);

    // What letting `slider` go at `position` does: moves it and reports it.
    void moveSlider(const QString& slider, int position);

    // The slider at a point of the widget ("LM", "RM", "FI"), or empty.
    QString sliderAt(const QPoint& point) const;
    // The hint shown for `slider` (see the top of this file).
    QString sliderHint(const QString& slider) const;
    // Where `slider` is drawn, in widget x.
    int sliderX(const QString& slider) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void sliderMoved(const QString& slider, int position);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int origin() const { return kMargin + kInset; }
    // Sets one slider's position (its own measure, see the top of this file).
    void place(const QString& slider, int position);
    int position(const QString& slider) const;
    // Puts the dragged slider at widget x, within the scale.
    void dragTo(int x);

    int width_ = 0;
    int left_ = 0;
    int right_ = 0;
    int indent_ = 0;
    QString dragged_;  // the slider being dragged, empty when none
    int dragOffset_ = 0;
};

}  // namespace ovk

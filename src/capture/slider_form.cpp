#include "capture/slider_form.h"

#include "editor/control_look.h"
#include "editor/icons.h"
#include "frame/app_frame.h"
#include "frame/app_ini.h"

#include <QAction>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QTextLayout>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace ovk {

namespace {

constexpr int kNotch = 120;  // one notch of a mouse wheel, in eighths of a degree

// The article as paragraphs: line ends of every kind become '\n', pictures and objects
// (which have no text) are left out.
QStringList paragraphsOf(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar end : {QChar(u'\r'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
        text.replace(end, u'\n');
    text.remove(QChar(QChar::ObjectReplacementCharacter));
    return text.split(u'\n');
}

// `text` broken into lines of at most `width` pixels in `font`, as an editor of that width
// wraps it: at word boundaries, within a word only where nothing else fits.
QStringList breakIntoLines(const QString& text, const QFont& font, int width) {
    QStringList lines;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString& paragraph : paragraphsOf(text)) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines.append(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
    }
    return lines;
}

// Height and ascent of a line of `text` in `font`, fallback fonts for its characters
// included.
std::pair<qreal, qreal> lineMetrics(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return {line.height(), line.ascent()};
}

// The drawn width of the longest run of the digit "1" that the column holds: the width its
// lines fill.
int probeWidth(const QFont& font, int column) {
    const QFontMetrics metrics(font);
    const int digit = std::max(1, metrics.horizontalAdvance(u'1'));
    int count = std::max(1, column / digit);
    while (count > 1 && metrics.horizontalAdvance(QString(count, u'1')) > column)
        --count;
    while (metrics.horizontalAdvance(QString(count + 1, u'1')) <= column)
        ++count;
    return metrics.horizontalAdvance(QString(count, u'1'));
}

}  // namespace

TSliderForm::TSliderForm(TAppIni& settings, const QString& article, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      settings_(settings),
      article_(article) {
    setObjectName(QStringLiteral("SliderForm"));
    setWindowTitle(QStringLiteral("读书模式"));
    // Painted whole by paintEvent, so that scrolling may copy what is on the screen.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);

    // The control bar; its controls never take the keys, which all go to the window.
    ControlBar1 = new QWidget(this);
    ControlBar1->setObjectName(QStringLiteral("ControlBar1"));
    ControlBar1->setAutoFillBackground(true);
    ControlBar1->setAttribute(Qt::WA_NoMousePropagation);
    auto* toolBar = new QToolBar(ControlBar1);
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    toolBar->setIconSize(QSize(20, 20));
    PlayToolButton = new QToolButton(toolBar);
    PlayToolButton->setObjectName(QStringLiteral("PlayToolButton"));
    PlayToolButton->setCheckable(true);
    PlayToolButton->setAutoRaise(true);
    PlayToolButton->setToolTip(QStringLiteral("播放/暂停"));
    PlayToolButton->setStatusTip(QStringLiteral("开始或暂停滚屏"));
    MouseControl = new QCheckBox(QStringLiteral("鼠标控制"), toolBar);
    MouseControl->setObjectName(QStringLiteral("MouseControl"));
    TrackBar1 = new QSlider(Qt::Horizontal, toolBar);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    TrackBar1->setRange(1, reading_speed::kSlowest);
    TrackBar1->setFixedWidth(220);
    toolBar->addWidget(PlayToolButton);
    toolBar->addSeparator();
    toolBar->addWidget(MouseControl);
    toolBar->addSeparator();
    toolBar->addWidget(TrackBar1);
    CloseButton = new QPushButton(QStringLiteral("关闭(&C)"), ControlBar1);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setFlat(true);
    auto* barLayout = new QHBoxLayout(ControlBar1);
    barLayout->setContentsMargins(4, 2, 8, 2);
    barLayout->addWidget(toolBar);
    barLayout->addStretch(1);
    barLayout->addWidget(CloseButton);

    SliderScrollbar = new QScrollBar(Qt::Vertical, this);
    SliderScrollbar->setObjectName(QStringLiteral("SliderScrollbar"));
    SliderScrollbar->setAttribute(Qt::WA_NoMousePropagation);
    for (QWidget* w : std::initializer_list<QWidget*>{toolBar, PlayToolButton, MouseControl,
                                                      TrackBar1, CloseButton, SliderScrollbar})
        w->setFocusPolicy(Qt::NoFocus);
    setFocusPolicy(Qt::StrongFocus);

    slidertimer = new QTimer(this);
    slidertimer->setObjectName(QStringLiteral("slidertimer"));
    slidertimer->setTimerType(Qt::PreciseTimer);

    connect(PlayToolButton, &QToolButton::clicked, this, &TSliderForm::PlayToolButtonClick);
    connect(TrackBar1, &QSlider::valueChanged, this, &TSliderForm::TrackBar1Change);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(slidertimer, &QTimer::timeout, this, &TSliderForm::slidertimerTimer);
    // Moves of the user only: the scroll bar following the top line is no move.
    connect(SliderScrollbar, &QScrollBar::actionTriggered, this, [this] {
        if (scroll_.scrollTo(SliderScrollbar->sliderPosition()))
            drawAgain();
    });

    if (AppFrame* frame = AppFrame::instance())
        frame->applyLanguage(this);

    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen)
        setGeometry(screen->geometry());
    setWindowState(Qt::WindowFullScreen);
    font_ = fontFromRecord(settings_.SliderRichedit, font());
    textColor_ = colorFromSetting(settings_.SliderRichedit.Color);
    background_ = colorFromSetting(settings_.SliderForm.FontColor);
    ruleColor_ = colorFromSetting(settings_.SliderForm.LineColor);

    MouseControl->setChecked(settings_.SliderForm.MouseControl);
    TrackBar1->setValue(settings_.SliderForm.PlaySpeed);
    // The reader scrolls at once; the editor opens paused when it was left paused.
    const bool reader = settings_.program() == TAppIni::Program::Reader;
    PlayToolButton->setChecked(!reader && settings_.ReadBookIsPlay);
    PlayToolButtonClick();
}

TSliderForm::~TSliderForm() = default;

std::optional<int> TSliderForm::tickInterval() const {
    return reading_speed::tickInterval(TrackBar1->value(), PlayToolButton->isChecked(), held_);
}

void TSliderForm::updateTimer() {
    const std::optional<int> interval = tickInterval();
    if (!interval)
        slidertimer->stop();
    else if (!slidertimer->isActive() || slidertimer->interval() != *interval)
        slidertimer->start(*interval);
}

void TSliderForm::PlayToolButtonClick() {
    // The picture shows what a click does next.
    PlayToolButton->setIcon(actionIcon(PlayToolButton->isChecked() ? "play" : "pause"));
    updateTimer();
}

void TSliderForm::TrackBar1Change() {
    updateTimer();
}

void TSliderForm::FormMouseMove(const QPoint& position) {
    if (MouseControl->isChecked())
        TrackBar1->setValue(reading_speed::fromMouseHeight(position.y(), height()));
    held_ = reading_speed::inHoldStrip(position.x(), width());
    updateTimer();
}

void TSliderForm::mouseMoveEvent(QMouseEvent* event) {
    FormMouseMove(event->position().toPoint());
}

// ---- Showing and drawing ----

void TSliderForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (size() != laidOut_)
        layoutArticle();
    setFocus();
}

void TSliderForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const int barHeight = ControlBar1->sizeHint().height();
    ControlBar1->setGeometry(0, 0, width(), barHeight);
    const int barWidth = SliderScrollbar->sizeHint().width();
    SliderScrollbar->setGeometry(width() - barWidth, barHeight, barWidth, height() - barHeight);
    if (isVisible() && size() != laidOut_)
        layoutArticle();
}

void TSliderForm::layoutArticle() {
    laidOut_ = size();
    const int column = ReadingScroll::columnWidth(width());
    const int probe = probeWidth(font_, column);
    // Broken at the width the lines fill, so that every line lies inside the band that
    // scrolls.
    lines_ = breakIntoLines(article_, font_, probe);
    const auto [lineHeight, ascent] = lineMetrics(QStringLiteral("哈，"), font_);
    ascent_ = ascent;
    scroll_.start({width(), height(), ControlBar1->height(), int(std::ceil(lineHeight)), probe},
                  int(lines_.size()));
    SliderScrollbar->setRange(0, int(lines_.size()));
    SliderScrollbar->setPageStep(std::max(1, scroll_.VisibleLines * 2 / 3));
    SliderScrollbar->setValue(0);
    update();
}

void TSliderForm::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect area = event->rect();
    painter.fillRect(area, background_);
    painter.setFont(font_);
    const auto [first, last] = scroll_.slotsMeeting(area.top(), area.bottom() + 1);
    for (int slot = first; slot < last; ++slot) {
        const int line = scroll_.TopLine + slot;
        if (line < lines_.size()) {
            painter.setPen(textColor_);
            painter.drawText(QPointF(scroll_.TextLeft, scroll_.slotY(slot) + ascent_), lines_[line]);
        }
        painter.setPen(ruleColor_);
        const int y = scroll_.ruleY(slot);
        painter.drawLine(scroll_.ruleLeft(), y, scroll_.ruleRight() - 1, y);
    }
}

void TSliderForm::slidertimerTimer() {
    if (scroll_.tick())
        SliderScrollbar->setValue(scroll_.TopLine);
    // The band under the control bar moves up a pixel; only its new bottom row is painted.
    const int top = ControlBar1->height();
    scroll(0, -1, QRect(scroll_.ruleLeft(), top, scroll_.bandWidth(), height() - top));
}

void TSliderForm::drawAgain() {
    update();
    SliderScrollbar->setValue(scroll_.TopLine);
}

// ---- Keys, wheel, closing ----

void TSliderForm::keyPressEvent(QKeyEvent* event) {
    // Every key stays here; Esc leaves the window.
    event->accept();
    bool moved = false;
    switch (event->key()) {
    case Qt::Key_PageUp: moved = scroll_.pageUp(); break;
    case Qt::Key_PageDown: moved = scroll_.pageDown(); break;
    case Qt::Key_Up: moved = scroll_.lineUp(); break;
    case Qt::Key_Down: moved = scroll_.lineDown(); break;
    case Qt::Key_Escape: reject(); return;
    default: break;
    }
    if (moved)
        drawAgain();
}

void TSliderForm::wheelEvent(QWheelEvent* event) {
    event->accept();
    // Fine-grained wheels and touch pads send parts of a notch; whole notches count.
    wheelAngle_ += event->angleDelta().y();
    while (std::abs(wheelAngle_) >= kNotch) {
        const bool towardUser = wheelAngle_ < 0;
        wheelAngle_ += towardUser ? kNotch : -kNotch;
        if (scroll_.wheelNotch(towardUser))
            drawAgain();
    }
}

void TSliderForm::done(int result) {
    slidertimer->stop();
    settings_.SliderForm.MouseControl = MouseControl->isChecked();
    settings_.SliderForm.PlaySpeed = TrackBar1->value();
    if (settings_.program() == TAppIni::Program::Editor)
        settings_.ReadBookIsPlay = PlayToolButton->isChecked();
    QDialog::done(result);
}

void SliderActionExecute(QAction* action, TAppIni& settings, const QString& article,
                         QWidget* parent, QWidget* dropBox) {
    if (article.isEmpty()) {
        action->setChecked(false);
        return;
    }
    action->setChecked(true);
    const bool hideBox = dropBox && dropBox->isVisible();
    if (hideBox) dropBox->hide();
    {
        TSliderForm form(settings, article, parent);
        form.exec();
    }
    if (hideBox) dropBox->show();
    action->setChecked(false);
}

}  // namespace ovk

/*
 * Supplies the article editor's character and paragraph formatting: font and size boxes, two
 * colour drop-down buttons, checkable format and alignment actions, the ruler, word wrap and base
 * font size. FormatCommands creates all of them in its constructor, hands them to tool bars
 * through fillFontBar and fillFormatBar, and forwards each user change to TRichEdit. The reverse
 * path runs on the editor's selectionChange: RichEditSelectionChange reads the caret's format back
 * into the boxes, checks and ruler. enableFormatting and update decide whether any of it is
 * usable, and the view commands write word wrap and the base font into the settings.
 */
#include "editor/format_commands.h"

#include "editor/gbk_text.h"
#include "editor/icons.h"
#include "editor/ovk_form.h"
#include "editor/rich_edit.h"
#include "editor/ruler.h"
#include "frame/app_ini.h"
#include "frame/catalogue.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QColorDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

namespace ovk {

namespace {

// Fixed pixel widths of the font and size boxes on the font tool bar.
constexpr int kFontListWidth = 134;
constexpr int kSizeListWidth = 51;
// The size box's choices in points. The box is editable, so other sizes can also be typed in.
constexpr const char* kSizes[] = {"8",  "9",  "10", "11", "12", "13", "14", "15", "16", "17",
                                  "18", "21", "24", "28", "32", "36", "48", "56", "64", "72"};
// Base font sizes the larger/smaller commands stay within (what the settings file accepts).
constexpr int kMinBaseSize = 1;
// Base font sizes are clamped to this range by both applyEditorSettings and changeBaseFontSize: a
// stored size of 1500 becomes 1000.
constexpr int kMaxBaseSize = 1000;
// Pixels per point of the ruler, and the fixed offsets of its formulas, in points.
constexpr double kPixelsPerPoint = 4.0 / 3.0;
// A ruler pixel p is p × 3/4 points. These offsets are added in RichEditSelectionChange and
// subtracted in RulerSliderMoved, so the two conversions invert each other.
constexpr double kLeftOffset = 9;
constexpr double kRightOffset = 12 - 9;

// The picture of a font marker: picture 61 - marker of the window's pictures, so 59 for an
// outline font (marker 2) and 60 for any other (marker 1).
QIcon fontMarkerIcon(int marker) {
    // Marker 2 gives 61 - 2 = 59, the outline picture; marker 1 gives 60, the other picture.
    return actionIcon(61 - marker == 59 ? "font_outline" : "font_other");
}

// FontListDrawItem: the item's rectangle filled, the marker's picture 16 by 16 at 2, 2 and
// the name 20 pixels from the left and 1 from the top.
class FontListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        // The base paint is never called: the whole row is filled here and the picture and text
        // are placed at fixed offsets.
        p->fillRect(r, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        // The marker that TFontList stored as the item's UserRole data picks the picture.
        fontMarkerIcon(index.data(Qt::UserRole).toInt())
            .paint(p, QRect(r.left() + 2, r.top() + 2, 16, 16));
        p->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        p->drawText(r.adjusted(20, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                    index.data(Qt::DisplayRole).toString());
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QSize s = QStyledItemDelegate::sizeHint(option, index);
        // Adds the 20-pixel text offset to the width and keeps rows at least 20 high, so the
        // 16-pixel picture drawn at top 2 fits.
        return {s.width() + 20, std::max(s.height(), 20)};
    }
};

// The palette of the colour drop-downs: eight columns of five rows.
constexpr QRgb kPalette[] = {
    0x000000, 0x993300, 0x333300, 0x003300, 0x003366, 0x000080, 0x333399, 0x333333,
    0x800000, 0xFF6600, 0x808000, 0x008000, 0x008080, 0x0000FF, 0x666699, 0x808080,
    0xFF0000, 0xFF9900, 0x99CC00, 0x339966, 0x33CCCC, 0x3366FF, 0x800080, 0x969696,
    0xFF00FF, 0xFFCC00, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x00CCFF, 0x993366, 0xC0C0C0,
    0xFF99CC, 0xFFCC99, 0xFFFF99, 0xCCFFCC, 0xCCFFFF, 0x99CCFF, 0xCC99FF, 0xFFFFFF,
};

// A 14 by 14 square of the colour with a gray frame, so light swatches such as white stay visible.
QIcon swatch(const QColor& color) {
    QPixmap pm(14, 14);
    pm.fill(color);
    QPainter p(&pm);
    p.setPen(Qt::gray);
    // drawRect with a one-pixel pen covers width + 1 pixels, so 13 frames the 14-pixel square
    // exactly.
    p.drawRect(0, 0, 13, 13);
    return QIcon(pm);
}

}  // namespace

// ---- FontList ----

TFontList::TFontList(QWidget* parent) : QComboBox(parent) {
    setObjectName(QStringLiteral("FontList"));
    setToolTip(QStringLiteral("字体"));
    setFixedWidth(kFontListWidth);
    setItemDelegate(new FontListDelegate(this));
    // Families are sorted without regard to case; each item carries its marker as user data for
    // the delegate.
    QStringList families = QFontDatabase::families();
    families.sort(Qt::CaseInsensitive);
    for (const QString& family : families) {
        const int m = marker(family);
        addItem(fontMarkerIcon(m), family, m);
    }
    // Only the drop-down view is widened; the box keeps its fixed width.
    view()->setMinimumWidth(220);
}

int TFontList::marker(const QString& family) {
    // Smoothly scalable families get marker 2 (outline picture); all others get 1.
    return QFontDatabase::isSmoothlyScalable(family) ? 2 : 1;
}

void TFontList::showName(const QString& name) {
    // Exact, case-sensitive match. A name not in the list (index -1) leaves no item current and
    // appears as placeholder text instead, so the box still shows the caret's font; a found name
    // clears the placeholder.
    const int index = findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    setPlaceholderText(index < 0 ? name : QString());
    setCurrentIndex(index);
}

// ---- SizeList ----

TSizeList::TSizeList(QWidget* parent) : QComboBox(parent) {
    setObjectName(QStringLiteral("SizeList"));
    setToolTip(QStringLiteral("字号"));
    setFixedWidth(kSizeListWidth);
    // Editable so that any size can be typed; NoInsert keeps typed sizes out of the list.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    for (const char* size : kSizes)
        addItem(QLatin1String(size));
    // Key releases in the edit part are reported as keyUp, which FormatCommands uses to apply a
    // typed size on Enter.
    lineEdit()->installEventFilter(this);
}

void TSizeList::showPopup() {
    // Emitted before the list opens, so FormatCommands knows that a following textActivated came
    // from the list.
    emit dropDown();
    QComboBox::showPopup();
}

void TSizeList::hidePopup() {
    QComboBox::hidePopup();
    // Emitted after the list has closed, whether or not an item was chosen.
    emit closeUp();
}

bool TSizeList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit() && event->type() == QEvent::KeyRelease)
        emit keyUp(static_cast<QKeyEvent*>(event)->key());
    // The event is passed on and never eaten, so the line edit still gets every key.
    return QComboBox::eventFilter(watched, event);
}

// ---- Colour buttons ----

TColorButton::TColorButton(const char* name, Glyph glyph, const QColor& start,
                           const QColor& automatic, QWidget* parent)
    : QToolButton(parent), glyph_(glyph), color_(start), automatic_(automatic),
      menu_(new QMenu(this)) {
    setObjectName(QLatin1String(name));
    // MenuButtonPopup: a click on the main part re-emits the current colour through clicked, and
    // the arrow opens the menu.
    setPopupMode(QToolButton::MenuButtonPopup);
    setAutoRaise(true);
    setMenu(menu_);
    // The menu is rebuilt each time it opens, so captions set later as properties take effect.
    connect(menu_, &QMenu::aboutToShow, this, &TColorButton::fillMenu);
    connect(this, &QToolButton::clicked, this, [this] { emit colorChosen(color_); });
    paintIcon();
}

void TColorButton::choose(const QColor& color) {
    // Every choice, the automatic one included, becomes the button's colour and is emitted at
    // once.
    color_ = color;
    paintIcon();
    emit colorChosen(color_);
}

void TColorButton::fillMenu() {
    menu_->clear();
    // autoCaption and otherCaption are dynamic properties; when they are unset, the built-in
    // captions are used.
    const QVariant caption = property("autoCaption");
    QAction* automatic = menu_->addAction(caption.isValid() ? caption.toString()
                                                            : QStringLiteral("自动"));
    automatic->setObjectName(QStringLiteral("AutoColor"));
    // Automatic means the colour given at construction: black for text, and an invalid QColor (no
    // background) for the background button.
    connect(automatic, &QAction::triggered, this, [this] { choose(automatic_); });

    auto* grid = new QWidget(menu_);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    // The 40 swatches fill row by row: index i goes to row i / 8, column i % 8, so index 9 sits at
    // row 1, column 1.
    for (int i = 0; i < int(std::size(kPalette)); ++i) {
        const QColor c = QColor::fromRgb(kPalette[i]);
        auto* b = new QToolButton(grid);
        b->setAutoRaise(true);
        b->setIcon(swatch(c));
        b->setToolTip(c.name());
        connect(b, &QToolButton::clicked, this, [this, c] {
            // A button inside a QWidgetAction does not close the menu by itself, so the swatch
            // closes it before choosing.
            menu_->close();
            choose(c);
        });
        layout->addWidget(b, i / 8, i % 8);
    }
    auto* palette = new QWidgetAction(menu_);
    palette->setDefaultWidget(grid);
    menu_->addAction(palette);

    const QVariant otherCaption = property("otherCaption");
    QAction* other = menu_->addAction(otherCaption.isValid() ? otherCaption.toString()
                                                             : QStringLiteral("其他颜色"));
    other->setObjectName(QStringLiteral("OtherColor"));
    connect(other, &QAction::triggered, this, [this] {
        // An invalid current colour (the background's automatic one) starts the dialog at white. A
        // cancelled dialog returns an invalid colour and changes nothing.
        const QColor c = QColorDialog::getColor(color_.isValid() ? color_ : Qt::white, window());
        if (c.isValid())
            choose(c);
    });
}

// A letter over a bar in the button's colour; the background button's letter sits in a box.
void TColorButton::paintIcon() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(11);
    p.setFont(f);
    p.setPen(QColor(0x22, 0x22, 0x22));
    if (glyph_ == Glyph::Background) {
        p.drawRect(1, 0, 13, 11);
        p.drawText(QRect(1, 0, 14, 12), Qt::AlignCenter, QStringLiteral("ab"));
    } else {
        p.drawText(QRect(0, -1, 16, 13), Qt::AlignCenter, QStringLiteral("A"));
    }
    // The bottom 4 pixels show the colour. Very light colours (lightness over 230) and an invalid
    // colour get an outline so that the bar can still be seen.
    const QRect bar(0, 12, 16, 4);
    if (color_.isValid()) {
        p.fillRect(bar, color_);
        if (color_.lightness() > 230)
            p.drawRect(bar.adjusted(0, 0, -1, -1));
    } else {
        p.drawRect(bar.adjusted(0, 0, -1, -1));
    }
    setIcon(QIcon(pm));
}

// ---- FormatCommands ----

FormatCommands::FormatCommands(TOvkForm& form)
    : QObject(&form), form_(form), edit_(form.richEdit()), settings_(form.settings()) {
    setObjectName(QStringLiteral("FormatCommands"));
    createActions();
    createBoxes();
    // The ruler starts hidden; only showRuler changes its visibility.
    ruler_ = new TRuler;
    ruler_->hide();
    connect(ruler_, &TRuler::sliderMoved, this, &FormatCommands::RulerSliderMoved);
    // The ruler is as wide as the editor's client area.
    edit_->viewport()->installEventFilter(this);
    connect(edit_, &TRichEdit::selectionChange, this, &FormatCommands::RichEditSelectionChange);
    // Runs last because it needs wordWrap_ and the boxes, which the calls above create.
    applyEditorSettings();
}

QAction* FormatCommands::makeAction(const char* name, const char* caption, const char* hint,
                                    const QKeySequence& shortcut, int tag, const char* icon) {
    // Captions and hints are taken as UTF-8 literals; the form builds the action from them.
    return form_.makeAction(name, QString::fromUtf8(caption), QString::fromUtf8(hint), shortcut,
                            tag, icon);
}

void FormatCommands::createActions() {
    struct Check {
        QAction** action;
        const char* name;
        const char* hint;
        QKeySequence key;
        const char* icon;
        void (TRichEdit::*set)(bool);
    };
    // Each check action calls its TRichEdit setter through a member pointer, passing the new
    // checked state.
    const Check checks[] = {
        {&bold_, "BoldAction", "加粗", QKeySequence(Qt::CTRL | Qt::Key_B), "bold",
         &TRichEdit::setBold},
        {&italic_, "ItalicAction", "倾斜", QKeySequence(Qt::CTRL | Qt::Key_I), "italic",
         &TRichEdit::setItalic},
        {&underline_, "UnderlineAction", "下划线", QKeySequence(Qt::CTRL | Qt::Key_U), "underline",
         &TRichEdit::setUnderline},
        {&bullet_, "BulletAction", "项目符号", {}, "bullets", &TRichEdit::setBullets},
    };
    for (const Check& c : checks) {
        QAction* a = makeAction(c.name, "", c.hint, c.key, 0, c.icon);
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, set = c.set](bool on) { (edit_->*set)(on); });
        *c.action = a;
    }

    // The alignment buttons are one group: one of them is always down.
    auto* alignment = new QActionGroup(this);
    const struct {
        QAction** action;
        const char* name;
        const char* hint;
        const char* icon;
        Qt::Alignment alignment;
    } aligns[] = {
        {&left_, "LeftAlignAction", "左对齐", "alignleft", Qt::AlignLeft},
        {&center_, "CenterAlignAction", "居中", "aligncenter", Qt::AlignHCenter},
        {&right_, "RightAlignAction", "右对齐", "alignright", Qt::AlignRight},
    };
    for (const auto& c : aligns) {
        QAction* a = makeAction(c.name, "", c.hint, {}, 0, c.icon);
        a->setCheckable(true);
        alignment->addAction(a);
        connect(a, &QAction::triggered, this,
                [this, how = c.alignment] { edit_->setParagraphAlignment(how); });
        *c.action = a;
    }
    // Left starts checked; the exclusive group unchecks it when another alignment is chosen.
    left_->setChecked(true);

    // Superscript and subscript are one group in which both may be up; one handler.
    auto* script = new QActionGroup(this);
    // ExclusiveOptional: at most one of the two is down, and clicking the one that is down raises
    // it, leaving both up.
    script->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    superscript_ = makeAction("superscriptAction", "", "上标", {}, 0, "superscript");
    subscript_ = makeAction("subscriptAction", "", "下标", {}, 0, "subscript");
    for (QAction* a : {superscript_, subscript_}) {
        a->setCheckable(true);
        script->addAction(a);
        // Both buttons share scriptButtonClick, which reads the group's state after the click.
        connect(a, &QAction::triggered, this, &FormatCommands::scriptButtonClick);
    }

    wordWrap_ = makeAction("WordWrapAction", "自动换行(&W)", "是否允许自动换行", {}, 0, "wordwrap");
    wordWrap_->setCheckable(true);
    connect(wordWrap_, &QAction::triggered, this, &FormatCommands::setWordWrap);
    bigFont_ = makeAction("BigFontAction", "字体放大(&B)", "当前文本的字体放大",
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I), 2, "bigfont");
    connect(bigFont_, &QAction::triggered, this, [this] { changeBaseFontSize(1); });
    smallFont_ = makeAction("SmallFontAction", "字体缩小(&K)", "当前文本的字体缩小",
                            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), 2, "smallfont");
    connect(smallFont_, &QAction::triggered, this, [this] { changeBaseFontSize(-1); });
}

void FormatCommands::createBoxes() {
    fontList_ = new TFontList;
    connect(fontList_, &QComboBox::textActivated, this, [this](const QString& name) {
        // FontListChange
        edit_->setFontName(name);
        fontList_->showName(name);
        focusEditor();
    });
    sizeList_ = new TSizeList;
    // Set when the size list opens; SizeListChange acts only while this is set.
    connect(sizeList_, &TSizeList::dropDown, this, [this] { SizeListDropped = true; });
    // Closed without a choice, the list must not make the next typed key apply a size; a
    // choice has been handled by the time this runs.
    connect(sizeList_, &TSizeList::closeUp, this,
            [this] { QTimer::singleShot(0, this, [this] { SizeListDropped = false; }); });
    connect(sizeList_, &QComboBox::textActivated, this, &FormatCommands::SizeListChange);
    connect(sizeList_, &TSizeList::keyUp, this, &FormatCommands::SizeListKeyUp);

    // The text colour starts black, and its automatic colour is also black.
    colorButton_ = new TColorButton("ColorButton", TColorButton::Glyph::Text, Qt::black, Qt::black);
    colorButton_->setToolTip(QStringLiteral("字体颜色"));
    colorButton_->setStatusTip(QStringLiteral("设置字体颜色"));
    connect(colorButton_, &TColorButton::colorChosen, this,
            [this](const QColor& c) { edit_->setTextColor(c); });
    // The background's automatic colour is no background at all.
    backColorButton_ =
        new TColorButton("BackColorBtn", TColorButton::Glyph::Background, Qt::white, QColor());
    backColorButton_->setToolTip(QStringLiteral("背景颜色"));
    backColorButton_->setStatusTip(QStringLiteral("设置背景颜色"));
    connect(backColorButton_, &TColorButton::colorChosen, this,
            [this](const QColor& c) { edit_->setBackgroundColor(c); });
}

void FormatCommands::fillFontBar(QToolBar* bar) {
    bar->addWidget(fontList_);
    bar->addWidget(sizeList_);
}

void FormatCommands::fillFormatBar(QToolBar* bar) {
    // Null actions mark separators. A name renames the tool button created for that action; the
    // others keep the names the tool bar gives them.
    const std::pair<QAction*, const char*> buttons[] = {
        {bold_, nullptr},     {italic_, nullptr},        {underline_, nullptr},
        {nullptr, nullptr},   {left_, "LeftBtn"},        {center_, "CenterBtn"},
        {right_, "RightBtn"}, {nullptr, nullptr},        {bullet_, "BulletBtn"},
        {nullptr, nullptr},   {superscript_, "superscriptbutton"},
        {subscript_, "subscriptbutton"},                 {nullptr, nullptr},
    };
    for (const auto& [action, buttonName] : buttons) {
        if (!action) {
            bar->addSeparator();
            continue;
        }
        bar->addAction(action);
        if (buttonName)
            bar->widgetForAction(action)->setObjectName(QLatin1String(buttonName));
    }
    bar->addWidget(colorButton_);
    bar->addWidget(backColorButton_);
}

// ---- Enabling ----

void FormatCommands::enableFormatting(bool on, bool rulerShown) {
    // Stored for update, which combines it with the editor's own enabled and read-only state.
    formatting_ = on;
    showRuler(rulerShown);
    update();
}

void FormatCommands::showRuler(bool shown) {
    rulerShown_ = shown;
    ruler_->setVisible(shown);
}

QList<QWidget*> FormatCommands::formattingWidgets() const {
    // The ruler is included, so it is disabled together with the boxes.
    return {fontList_, sizeList_, colorButton_, backColorButton_, ruler_};
}

QList<QAction*> FormatCommands::formattingActions() const {
    return {bold_, italic_, underline_, left_, center_, right_, bullet_, superscript_, subscript_};
}

void FormatCommands::update() {
    // Formatting changes the article: never in a disabled or read-only editor.
    const bool on = formatting_ && edit_->isEnabled() && !edit_->isReadOnly();
    for (QWidget* w : formattingWidgets())
        w->setEnabled(on);
    for (QAction* a : formattingActions())
        a->setEnabled(on);
}

bool FormatCommands::eventFilter(QObject* watched, QEvent* event) {
    // Every viewport resize updates the ruler width; the event still goes on to the editor.
    if (watched == edit_->viewport() && event->type() == QEvent::Resize)
        ruler_->setRulerWidth(edit_->viewport()->width());
    return QObject::eventFilter(watched, event);
}

// ---- Selection feedback ----

void FormatCommands::showCaretFont() {
    fontList_->showName(edit_->fontName());
    // The size box shows the caret's size even when that size is not among the listed ones.
    sizeList_->setEditText(QString::number(edit_->fontSize()));
}

void FormatCommands::RichEditSelectionChange() {
    showCaretFont();

    bold_->setChecked(edit_->isBold());
    italic_->setChecked(edit_->isItalic());
    underline_->setChecked(edit_->isUnderline());
    const TRichEdit::VerticalPosition position = edit_->verticalPosition();
    superscript_->setChecked(position == TRichEdit::VerticalPosition::Superscript);
    subscript_->setChecked(position == TRichEdit::VerticalPosition::Subscript);

    const Qt::Alignment a = edit_->paragraphAlignment();
    // Tested in the order centre, right, left. An alignment with none of these bits, such as
    // justified, leaves the previous check in place.
    if (a & Qt::AlignHCenter)
        center_->setChecked(true);
    else if (a & Qt::AlignRight)
        right_->setChecked(true);
    else if (a & Qt::AlignLeft)
        left_->setChecked(true);
    bullet_->setChecked(edit_->hasBullets());

    // The ruler thinks of the first line's own indent F and the other lines' offset L from
    // it; the editor keeps the other lines' left indent and the first line relative to it.
    const double F = edit_->leftIndent() + edit_->firstIndent();
    const double L = -edit_->firstIndent();
    const double R = edit_->rightIndent();
    // Example: leftIndent 36, firstIndent -18 and rightIndent 0 give F 18 and L 18. Then
    // leftMargin is round(4/3 × 45) = 60, rightMargin is round(4/3 × 3) = 4, and indent is
    // round(4/3 × 27) − 60 = −24: the first-line slider sits 24 pixels left of the left margin.
    const int leftMargin = int(std::lround(kPixelsPerPoint * (F + L + kLeftOffset)));
    const int rightMargin = int(std::lround(kPixelsPerPoint * (R + kRightOffset)));
    const int indent = int(std::lround(kPixelsPerPoint * (F + kLeftOffset))) - leftMargin;
    ruler_->setPositions(leftMargin, rightMargin, indent);

    // Clears the status hint before the status bar is redrawn for the new caret position.
    form_.setStatusHint({});
    form_.refreshStatusBar();
}

// ---- Character and paragraph formatting ----

void FormatCommands::SizeListChange() {
    // Ignored unless the list was dropped down. A textActivated from typing plus Enter is left to
    // SizeListKeyUp, so the size is applied once.
    if (!SizeListDropped)
        return;
    // Cleared here as well as on close, so one drop-down applies at most one size.
    SizeListDropped = false;
    applySizeListText();
}

void FormatCommands::SizeListKeyUp(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        applySizeListText();
}

void FormatCommands::applySizeListText() {
    bool number = false;
    const int typed = sizeList_->currentText().trimmed().toInt(&number);
    // Non-numbers, zero and negatives keep the current size: typing "abc" or "-3" reapplies the
    // caret's size. The box is then rewritten with the size the editor reports.
    edit_->setFontSize(number && typed > 0 ? typed : edit_->fontSize());
    sizeList_->setEditText(QString::number(edit_->fontSize()));
    focusEditor();
}

void FormatCommands::scriptButtonClick() {
    edit_->setVerticalPosition(superscript_->isChecked() ? TRichEdit::VerticalPosition::Superscript
                               : subscript_->isChecked() ? TRichEdit::VerticalPosition::Subscript
                                                         : TRichEdit::VerticalPosition::Normal);
}

void FormatCommands::RulerSliderMoved(const QString& slider, int position) {
    // Converts ruler pixels back to points (3/4 point per pixel), the inverse of kPixelsPerPoint.
    const double x = position * 3.0 / 4.0;
    const double F = edit_->leftIndent() + edit_->firstIndent();
    // One undo step, whatever the editor has to change.
    QTextCursor step = edit_->textCursor();
    step.beginEditBlock();
    if (slider == QLatin1String("LM")) {
        // Solves leftMargin = 4/3 × (F + L + 9) for L. With F 18 and the slider at 60 pixels, x is
        // 45 and L is 18, giving leftIndent 36 and firstIndent -18, so the first line stays where
        // it was.
        const double L = x - F - kLeftOffset;
        edit_->setLeftIndent(F + L);
        edit_->setFirstIndent(-L);
    } else if (slider == QLatin1String("RM")) {
        // Inverse of rightMargin: x points minus the 3-point offset.
        edit_->setRightIndent(x - kRightOffset);
    } else {
        // Any other slider is the first-line indent, whose position is relative to the left
        // margin. Adding leftMargin gives an absolute pixel, and firstIndent is stored relative to
        // the current leftIndent.
        const double first = (position + ruler_->leftMargin()) * 3.0 / 4.0 - kLeftOffset;
        edit_->setFirstIndent(first - edit_->leftIndent());
    }
    step.endEditBlock();
    // Reads the applied indents back, so the ruler snaps to what the editor actually stored.
    RichEditSelectionChange();
}

void FormatCommands::focusEditor() {
    // Focus is never moved to a hidden editor.
    if (edit_->isVisible())
        edit_->setFocus();
}

// ---- View commands ----

void FormatCommands::applyEditorSettings() {
    const TAppIni::ControlLookKeys& look = settings_.RichEdit;
    // The editor's own font: it does not follow the window's font, which language files set.
    QFont f = edit_->font();
    // An absent or empty stored name keeps the editor's current family; a stored name is converted
    // from GBK.
    f.setFamily(look.FontName && !look.FontName->empty() ? fromGbk(*look.FontName) : f.family());
    // Without a stored size, the font's actual point size is used; either way the size is clamped
    // to 1..1000.
    const int size = look.FontSize.value_or(QFontInfo(f).pointSize());
    f.setPointSize(std::clamp(size, kMinBaseSize, kMaxBaseSize));
    edit_->setFont(f);
    // Wrapping is on when the setting is absent.
    const bool wrap = look.WordWrap.value_or(true);
    wordWrap_->setChecked(wrap);
    // Called directly because setChecked does not emit triggered; it also writes the setting back.
    setWordWrap(wrap);
    showCaretFont();  // while no title is chosen the boxes show this font
}

void FormatCommands::setWordWrap(bool on) {
    edit_->setLineWrapMode(on ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    // Wrapping at the widget width leaves nothing to scroll sideways, so the horizontal bar can
    // appear only when wrapping is off.
    edit_->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // Stored at once, whether the call came from the menu or from applyEditorSettings.
    settings_.RichEdit.WordWrap = on;
}

void FormatCommands::changeBaseFontSize(int step) {
    // A base font change is a view change, not an edit: the modified flag is saved here and
    // restored after setFont.
    const bool modified = edit_->isModified();
    QFont f = edit_->font();
    // Rounded, then clamped: at 1000 the larger command stays at 1000, and at 1 the smaller
    // command stays at 1.
    const int size = std::clamp(int(std::lround(f.pointSizeF())) + step, kMinBaseSize, kMaxBaseSize);
    f.setPointSize(size);
    edit_->setFont(f);
    edit_->setModified(modified);
    // Family and size both go into the settings, the family in GBK, so applyEditorSettings
    // restores them next time.
    settings_.RichEdit.FontName = toGbk(f.family());
    settings_.RichEdit.FontSize = size;
    RichEditSelectionChange();
}

void FormatCommands::applyLineOffset(int lineOffset) {
    // Indexes 0, 1 and 2 pick 1, 1.5 or 2 points; any other index leaves the offset unchanged.
    constexpr double kPoints[] = {1, 1.5, 2};  // 20, 30, 40 twips
    if (lineOffset >= 0 && lineOffset < int(std::size(kPoints)))
        edit_->setDefaultVerticalOffset(kPoints[lineOffset]);
}

}  // namespace ovk

/*
 * Builds the options dialog shared by the editor and the reader, fills it from a TAppIni reference
 * and a Looks set, and writes the user's choices back into that same settings object. The
 * constructor builds three pages for both modes and three more only in editor mode, applies the
 * language, reopens the last page and then calls loadControls. looks() and the flag getters read
 * the controls back, and storeSettings writes them into settings_. Colours and fonts live in two
 * small widgets, TColorShape and TFontLabel: the shape opens a colour dialog itself, while the
 * label only emits clicked, and the form answers that with a combined font-and-colour dialog. An
 * event filter on every child makes Enter, Escape and Ctrl+Tab act on the whole dialog.
 */
#include "editor/option_form.h"

#include "base/codec.h"
#include "editor/control_look.h"
#include "editor/gbk_text.h"
#include "frame/app_frame.h"
#include "frame/catalogue.h"
#include "frame/language.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace ovk {
namespace {

// Sets the object name and returns the same widget, so a control can be created, named and stored
// in one expression; the names are ASCII and read as Latin-1.
template <typename T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Captions are UTF-8 source text, hence fromUtf8, while object names go through Latin-1.
QCheckBox* checkBox(const char* name, const char* caption) {
    return named(new QCheckBox(QString::fromUtf8(caption)), name);
}

QLabel* label(const char* name, const char* caption) {
    return named(new QLabel(QString::fromUtf8(caption)), name);
}

// Flat buttons with an icon from the resource path :/icons/<icon>.svg. With autoDefault off, no
// button becomes the dialog's default when it takes focus, so Enter is left to the event filter.
QPushButton* button(const char* name, const char* caption, const char* icon) {
    auto* b = named(new QPushButton(QString::fromUtf8(caption)), name);
    b->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(icon))));
    b->setFlat(true);
    b->setAutoDefault(false);
    return b;
}

// Items are added in the given order, so the combo index is the position in this list, and that
// index is what the settings store.
QComboBox* comboBox(const char* name, std::initializer_list<const char*> items) {
    auto* c = named(new QComboBox, name);
    for (const char* item : items)
        c->addItem(QString::fromUtf8(item));
    return c;
}

// A spin edit whose value changes only by its arrows.
QSpinBox* spinEdit(const char* name, int minimum, int maximum, int step) {
    // The range and step bound the arrow changes. For the clip length spin (5 to 150, step 5), one
    // step up from 5 gives 10.
    auto* s = named(new QSpinBox, name);
    s->setRange(minimum, maximum);
    s->setSingleStep(step);
    // The spin box's inner line edit is looked up as a child and made read-only; if none is found,
    // the spin box stays typable.
    if (auto* line = s->findChild<QLineEdit*>())
        line->setReadOnly(true);
    return s;
}

// A radio group: a group box of unnamed radio buttons, its items in order.
QGroupBox* radioGroup(const char* name, const char* caption,
                      std::initializer_list<const char*> items) {
    // The buttons are parented to the box directly, so radioItems finds them as direct children in
    // creation order; that order is the stored index.
    auto* g = named(new QGroupBox(QString::fromUtf8(caption)), name);
    auto* layout = new QVBoxLayout(g);
    for (const char* item : items)
        layout->addWidget(new QRadioButton(QString::fromUtf8(item), g));
    return g;
}

QList<QRadioButton*> radioItems(const QGroupBox* group) {
    // Only direct children are taken, so radio buttons nested deeper inside the group would not
    // count.
    return group->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
}

int radioIndex(const QGroupBox* group) {
    // Returns the position of the first checked button, or -1 when none is checked, as after
    // setRadioIndex was given an out-of-range value.
    const QList<QRadioButton*> items = radioItems(group);
    for (int i = 0; i < int(items.size()); ++i)
        if (items[i]->isChecked())
            return i;
    return -1;
}

void setRadioIndex(QGroupBox* group, int index) {
    // An out-of-range index is ignored and the group stays as it was. Index 2 on a two-button
    // group checks nothing, and radioIndex later reads -1 unless the user picks one.
    const QList<QRadioButton*> items = radioItems(group);
    if (index >= 0 && index < int(items.size()))
        items[index]->setChecked(true);
}

void setComboIndex(QComboBox* combo, int index) {
    // Unlike radio groups, a bad stored index falls back to the first item: LineOffset 5 on the
    // three-item spacing combo selects item 0.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : 0);
}

// Space and Enter open a colour or font choice that has the focus.
bool isChoiceKey(const QKeyEvent* event) {
    const int key = event->key();
    // Masking out KeypadModifier lets keypad Enter count, while any Shift, Ctrl or Alt combination
    // is refused.
    return (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
           (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter);
}

// A colour shape with a font label centred on it.
QWidget* shapeWithLabel(TColorShape* shape, TFontLabel* label) {
    // The layout is installed on the shape itself, so the label becomes the shape's child and sits
    // centred over its painted colour; the shape is returned so it can go straight into a group
    // box.
    auto* layout = new QVBoxLayout(shape);
    layout->addWidget(label, 0, Qt::AlignCenter);
    return shape;
}

// The font dialog with a colour, as the system's own has one.
class FontColorDialog : public QDialog {
public:
    // The embedded QFontDialog is turned into a plain child widget, forced non-native and stripped
    // of its buttons, so this dialog's own OK and Cancel decide; the colour is kept apart in
    // color_.
    FontColorDialog(const QFont& font, const QColor& color, QWidget* parent) : QDialog(parent) {
        setObjectName(QStringLiteral("FontDialog"));
        setWindowTitle(QFontDialog::tr("Select Font"));
        fonts_ = new QFontDialog(font, this);
        fonts_->setWindowFlags(Qt::Widget);
        fonts_->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
        color_ = color;
        colorButton_ = new QPushButton(this);
        colorButton_->setObjectName(QStringLiteral("FontColorButton"));
        colorButton_->setAutoDefault(false);
        showColor();
        connect(colorButton_, &QPushButton::clicked, this, [this] {
            // A cancelled colour dialog returns an invalid colour, which leaves color_ and the
            // swatch unchanged.
            const QColor c = QColorDialog::getColor(color_, this);
            if (c.isValid()) {
                color_ = c;
                showColor();
            }
        });
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(fonts_);
        auto* row = new QHBoxLayout;
        row->addWidget(colorButton_);
        row->addStretch();
        row->addWidget(buttons);
        layout->addLayout(row);
    }
    // Reads the embedded dialog's current font, so it reflects the last choice made before the
    // dialog closed.
    QFont font() const { return fonts_->currentFont(); }
    QColor color() const { return color_; }

private:
    void showColor() {
        // A 32 by 14 swatch filled with the colour becomes the button's icon at its own size. The
        // caption is reset on each call.
        QPixmap swatch(32, 14);
        swatch.fill(color_);
        colorButton_->setIcon(QIcon(swatch));
        colorButton_->setIconSize(swatch.size());
        colorButton_->setText(QColorDialog::tr("Select Color"));
    }

    QFontDialog* fonts_;
    QPushButton* colorButton_;
    QColor color_;
};

}  // namespace

// ---- TColorShape ----

TColorShape::TColorShape(const char* name, QWidget* parent) : QFrame(parent) {
    // Strong focus lets the shape be tabbed to, so Space or Enter can open its colour choice
    // through keyPressEvent.
    setObjectName(QLatin1String(name));
    setFrameShape(QFrame::Box);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void TColorShape::choose() {
    // The dialog starts from the stored setting converted to a QColor. On cancel the colour is
    // invalid and the value stays; an accepted colour is converted back to the setting form and
    // repainted through setValue.
    const QColor c = QColorDialog::getColor(colorFromSetting(value_), this);
    if (c.isValid())
        setValue(colorToSetting(c));
}

void TColorShape::setValue(int value) {
    // Stores the value and schedules a repaint without emitting anything, so callers read value()
    // when they need it.
    value_ = value;
    update();
}

void TColorShape::mousePressEvent(QMouseEvent* event) {
    choose();
    event->accept();
}

void TColorShape::keyPressEvent(QKeyEvent* event) {
    // Space and Enter without modifiers open the colour dialog; any other key goes on to QFrame.
    if (isChoiceKey(event)) {
        choose();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void TColorShape::paintEvent(QPaintEvent* event) {
    // Fills the whole rectangle first; the frame is drawn over it afterwards by
    // QFrame::paintEvent.
    QPainter painter(this);
    painter.fillRect(rect(), colorFromSetting(value_));
    if (hasFocus()) {
        // A dashed line in the colour's opposite inside the frame.
        const QColor c = colorFromSetting(value_);
        // The focus line takes each channel's complement: white (255, 255, 255) gives a black
        // line, while mid grey (128) gives 127, which is nearly the same shade.
        QPen pen(QColor(255 - c.red(), 255 - c.green(), 255 - c.blue()), 1, Qt::DashLine);
        painter.setPen(pen);
        // Insets the line by two pixels at the top and left and three at the right and bottom. On
        // a 100 by 40 shape, it runs from x 2 to 96 and from y 2 to 36.
        painter.drawRect(rect().adjusted(2, 2, -3, -3));
    }
    // The painter is ended before the base class paints, because QFrame::paintEvent opens its own
    // painter on the same widget.
    painter.end();
    QFrame::paintEvent(event);
}

// ---- TFontLabel ----

TFontLabel::TFontLabel(const char* name, const QString& text, QWidget* parent)
    : QLabel(text, parent) {
    // Centred, focusable and showing a pointing hand, so the label works like a button for both
    // mouse and keyboard.
    setObjectName(QLatin1String(name));
    setCursor(Qt::PointingHandCursor);
    setAlignment(Qt::AlignCenter);
    setFocusPolicy(Qt::StrongFocus);
}

TFontRecord TFontLabel::record() const {
    // Built from the current QFont plus the colour and charset kept aside. The palette cannot be
    // used, since it may hold the highlight colour while hovered or focused.
    return recordFromFont(font(), normalColor_, charset_);
}

void TFontLabel::setRecord(const TFontRecord& record) {
    // The record is applied over the current font as a base, and its colour and charset are
    // remembered for record(). adjustSize lets the label grow to fit larger text, such as the
    // 30-point slider default.
    setFont(fontFromRecord(record, font()));
    normalColor_ = record.Color;
    charset_ = record.Charset;
    paintColor(underMouse() || hasFocus());
    adjustSize();
}

void TFontLabel::paintColor(bool hovered) {
    QPalette p = palette();
    // Hovered or focused labels take the application's highlight colour; otherwise the stored
    // setting colour is used. Only this label's palette copy changes.
    p.setColor(QPalette::WindowText, hovered ? QApplication::palette().color(QPalette::Highlight)
                                             : colorFromSetting(normalColor_));
    setPalette(p);
}

void TFontLabel::mousePressEvent(QMouseEvent* event) {
    // A press emits clicked at once, with no release check. Accepting the press keeps it from
    // reaching the TColorShape underneath, so a label click opens the font choice and not the
    // colour.
    event->accept();
    emit clicked();
}

void TFontLabel::keyPressEvent(QKeyEvent* event) {
    if (isChoiceKey(event)) {
        event->accept();
        emit clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

bool TFontLabel::event(QEvent* event) {
    // The base class handles the event first. Enter, leave and focus changes then recompute the
    // colour from underMouse and hasFocus, so a focused label stays highlighted after the mouse
    // leaves.
    const bool handled = QLabel::event(event);
    switch (event->type()) {
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            paintColor(underMouse() || hasFocus());
            break;
        default:
            break;
    }
    return handled;
}

// ---- TOptionForm ----

TOptionForm::TOptionForm(TAppIni& settings, Mode mode, const Looks& looks,
                         DesktopProgram program, QWidget* parent)
    : QDialog(parent), settings_(settings), mode_(mode), program_(std::move(program)) {
    setObjectName(QStringLiteral("OptionForm"));
    // Editor mode chooses the caption and adds a close button; the reader's dialog gets a title
    // bar and the fixed-size hint only.
    setWindowTitle(editor() ? QStringLiteral("选项设置") : QStringLiteral("Option"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   (editor() ? Qt::WindowCloseButtonHint : Qt::WindowFlags()));

    pages_ = named(new QTabWidget(this), "PageControl1");
    // Without scroll buttons, every tab stays in view, and the dialog widens to hold them all.
    pages_->setUsesScrollButtons(false);  // every page's tab in sight: the dialog widens
    // Each page is named and added in order, so the tab index is what OptionsPage stores.
    auto addPage = [this](QWidget* page, const char* name, const char* caption) {
        page->setObjectName(QLatin1String(name));
        pages_->addTab(page, QString::fromUtf8(caption));
    };
    // The three shared pages come first, so their indexes match in both modes; editor mode appends
    // three more.
    addPage(libraryPage(), "TabSheet1", "书库");
    addPage(displayPage(), "TabSheet2", "显示");
    addPage(readingPage(), "TabSheet3", "读书模式");
    if (editor()) {
        addPage(clipboardPage(), "Clipboard", "剪贴板和拖拉窗口");
        addPage(importPage(), "ImportSheet", "文件导入");
        addPage(associationPage(), "TabSheet4", "文件关联");
    }

    // Only the defaults button's caption depends on the mode.
    QPushButton* defaults = button("SpeedButton4", editor() ? "默认值(&S)" : "使用默认值(&S)", "undo");
    QPushButton* cancel = button("SpeedButton2", "取消(&C)", "cancel");
    QPushButton* ok = button("SpeedButton3", "确认(&O)", "ok");
    // The maker's name, which language files relabel, opens the maker's home page.
    auto* maker = new TFontLabel("MakerLinkLabel", kMakerName);
    // The maker label shows an underlined font in the palette's link colour, with charset 0.
    QFont link = maker->font();
    link.setUnderline(true);
    maker->setRecord(recordFromFont(link, colorToSetting(palette().color(QPalette::Link)), 0));
    connect(maker, &TFontLabel::clicked, this, [] { OpenUrl(kHomePage); });
    connect(defaults, &QPushButton::clicked, this, &TOptionForm::SpeedButton4Click);
    connect(cancel, &QPushButton::clicked, this, &TOptionForm::SpeedButton2Click);
    connect(ok, &QPushButton::clicked, this, &TOptionForm::SpeedButton3Click);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(maker);
    buttons->addStretch();
    buttons->addWidget(defaults);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_, 1);
    layout->addLayout(buttons);
    // This sets only the starting size; the tab bar's width can push the dialog wider.
    resize(473, 380);

    // The language is applied once every page and button exists. Without an AppFrame instance, the
    // built-in captions stay.
    if (AppFrame* frame = AppFrame::instance())
        frame->applyLanguage(this);
    // The saved page is clamped to the pages present. An editor's stored index of 5 opens page 2
    // in the reader, and a negative value opens page 0.
    pages_->setCurrentIndex(std::clamp(settings_.OptionsPage, 0, pages_->count() - 1));
    // Controls are loaded after all pages are built, because loadControls touches widgets from
    // every page.
    loadControls(looks);

    // Enter and Escape act on the dialog wherever the focus is.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

QWidget* TOptionForm::libraryPage() {
    // loadOvk_, fileList_, myLove_ and myLoveEdit_ are built here in both modes, because
    // loadControls and storeSettings use them unconditionally.
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    loadOvk_ = checkBox("LoadOvkCheckBox", "启动时装入书库");
    fileList_ = checkBox("FileListCheckBox", "显示最近打开文件列表");
    myLove_ = checkBox("MyLoveCheckBox", "显示我的最爱");
    myLoveEdit_ = named(new QLineEdit, "MyLoveEdit");
    QPushButton* browse = button("SpeedButton1", "浏览...", "open");
    connect(browse, &QPushButton::clicked, this, &TOptionForm::SpeedButton1Click);
    auto* favourite = new QHBoxLayout;
    favourite->addWidget(label("myLabel1", "我的最爱："));
    favourite->addWidget(myLoveEdit_, 1);
    favourite->addWidget(browse);

    // In the reader, ovk_ and the shortcut group are created on this page; in the editor,
    // associationPage creates them. ovk_ therefore exists in both modes, as loadControls requires.
    if (!editor()) {
        // The reader keeps its few choices and the desktop's on one page.
        ovk_ = checkBox("OvkCheckBox", "书库文件关联");
        // Reader layout: four boxes in the left column, the shortcut group spanning rows 0 to 3 on
        // the right, and the favourite row across both columns.
        grid->addWidget(ovk_, 0, 0);
        grid->addWidget(fileList_, 1, 0);
        grid->addWidget(myLove_, 2, 0);
        grid->addWidget(loadOvk_, 3, 0);
        grid->addLayout(favourite, 4, 0, 1, 2);
        grid->addWidget(shortcutGroup(page), 0, 1, 4, 1);
        grid->setRowStretch(5, 1);
        return page;
    }

    startUpPrompt_ = checkBox("StartUpPromptCheckBox", "启动时显示欢迎屏幕");
    autoSort_ = checkBox("AutoSortCheckBox", "自动按标题排序");
    formatChange_ = checkBox("FormatChangeCheckBox", "格式转变时提示 ");
    save_ = checkBox("SaveCheckBox", "保存时提示");
    compress_ = checkBox("CompressCheckbox", "关闭文件时自动压缩");
    autoSave_ = checkBox("AutoSaveCheckBox", "定时保存");
    autoSaveSpin_ = spinEdit("AutoSaveSpinEdit", 1, 60, 1);
    del_ = checkBox("DelCheckBox", "删除文章时提示");
    delAttach_ = checkBox("DelAttachCheckbox", "删除附件时提示");
    // Both compression combos share one item list, so the same index means the same level in each.
    contentCompress_ = comboBox("ContentCompressLevelCb", {"不压缩", "最快", "默认", "最高"});
    compressLevel_ = comboBox("CompressLevelCombobox", {"不压缩", "最快", "默认", "最高"});
    connect(autoSave_, &QCheckBox::clicked, this, &TOptionForm::AutoSaveCheckBoxClick);

    // The eight left-column boxes fill rows 0 to 7, so the favourite row lands at row 8 across
    // both columns, with the stretch at row 9; the right column uses rows 0 to 6.
    int row = 0;
    for (QCheckBox* box : {startUpPrompt_, loadOvk_, autoSort_, fileList_, myLove_,
                           formatChange_, save_, compress_})
        grid->addWidget(box, row++, 0);
    auto* every = new QHBoxLayout;
    every->addWidget(autoSave_);
    every->addWidget(autoSaveSpin_);
    every->addWidget(label("Label2", "分钟保存一次"));
    every->addStretch();
    grid->addLayout(every, 0, 1);
    grid->addWidget(del_, 1, 1);
    grid->addWidget(delAttach_, 2, 1);
    grid->addWidget(label("Label3", "文章内容压缩方式："), 3, 1);
    grid->addWidget(contentCompress_, 4, 1);
    grid->addWidget(label("Label4", "附件压缩方式："), 5, 1);
    grid->addWidget(compressLevel_, 6, 1);
    grid->addLayout(favourite, row++, 0, 1, 2);
    grid->setRowStretch(row, 1);
    return page;
}

QWidget* TOptionForm::displayPage() {
    auto* page = new QWidget;
    // Wraps a shape in a titled group box parented to the page.
    auto group = [page](const char* name, const char* caption, QWidget* shape) {
        auto* g = named(new QGroupBox(QString::fromUtf8(caption), page), name);
        auto* layout = new QVBoxLayout(g);
        layout->addWidget(shape);
        return g;
    };
    // Tree and editor each get a colour shape with a font label on it: clicking the label opens
    // the font choice, and clicking elsewhere on the shape opens the colour choice.
    tvShape_ = new TColorShape("TvShape");
    tvLabel_ = new TFontLabel("TvLabel", QStringLiteral("单击相应的区域可进行相应的设置"));
    reShape_ = new TColorShape("ReShape");
    reLabel_ = new TFontLabel("ReLabel", QStringLiteral("单击文字可设置字体"));
    connect(tvLabel_, &TFontLabel::clicked, this, [this] { chooseFont(tvLabel_); });
    connect(reLabel_, &TFontLabel::clicked, this, [this] { chooseFont(reLabel_); });
    // The index of the spacing combo is stored as LineOffset.
    lineBetween_ = comboBox("LineBetween", {"单倍行距", "1.5倍行距", "两倍行距"});

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group("TvGroupBox", "标题框设置", shapeWithLabel(tvShape_, tvLabel_)), 1);
    layout->addWidget(group("ReGroupBox", "编辑框设置", shapeWithLabel(reShape_, reLabel_)), 1);
    auto* spacing = new QHBoxLayout;
    spacing->addWidget(label("Label1", "行距："));
    spacing->addWidget(lineBetween_);
    spacing->addStretch();
    layout->addLayout(spacing);
    return page;
}

QWidget* TOptionForm::readingPage() {
    auto* page = new QWidget;
    // sliderColor_ is the background shape. It holds the slider font label and shape_, a frameless
    // 209 by 4 strip whose own colour dialog sets the line colour.
    auto* group = named(new QGroupBox(QStringLiteral("读书模式设置"), page), "GroupBox1");
    sliderColor_ = new TColorShape("SliderColor");
    sliderFont_ = new TFontLabel("SliderFontLabel", QStringLiteral("滚屏文字"));
    connect(sliderFont_, &TFontLabel::clicked, this, [this] { chooseFont(sliderFont_); });
    shape_ = new TColorShape("Shape");
    shape_->setFrameShape(QFrame::NoFrame);
    shape_->setFixedSize(209, 4);
    // Stretches above and below keep the text and the strip centred vertically within the coloured
    // area.
    auto* inner = new QVBoxLayout(sliderColor_);
    inner->addStretch();
    inner->addWidget(sliderFont_, 0, Qt::AlignCenter);
    inner->addWidget(shape_, 0, Qt::AlignCenter);
    inner->addStretch();
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(sliderColor_);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    return page;
}

QWidget* TOptionForm::clipboardPage() {
    auto* page = new QWidget;
    // The index of the checked button is stored as GuardCreateStyle and SelectDropStyle
    // respectively.
    guardStyle_ = radioGroup("GuardCreateNodeStyle", "请选择剪贴板监视和拖拉文本:",
                             {"新建一个同级节点", "新建一个子节点"});
    saveStyle_ = radioGroup("SaveStyleGroup", "请选择默认的存入方式:",
                            {"以文本方式存入", "以HTML方式存入"});
    dontask_ = checkBox("Dontask", "保存拖拉文本时要求确认");
    saveClipAlt_ = checkBox("SaveclipAlt", "保存剪贴板内容要求确认");
    dontLocal_ = checkBox("dontlocal", "不监视本地的剪贴板行为");
    clipMinLength_ = checkBox("Clipminlength", "剪贴和拖拉时标题最长的长度");
    // The title-length spin runs from 5 to 150 in steps of 5 and is enabled only while
    // clipMinLength_ is checked.
    clipLengthSpin_ = spinEdit("SpinEdit1", 5, 150, 5);
    connect(clipMinLength_, &QCheckBox::clicked, this, &TOptionForm::ClipminlengthClick);
    dragSound_ = named(new QLineEdit, "DragSound");
    QPushButton* browse = button("SpeedButton5", "浏览...", "open");
    connect(browse, &QPushButton::clicked, this, &TOptionForm::SpeedButton5Click);

    auto* grid = new QGridLayout(page);
    grid->addWidget(guardStyle_, 0, 0);
    grid->addWidget(saveStyle_, 0, 1);
    grid->addWidget(dontask_, 1, 0, 1, 2);
    grid->addWidget(saveClipAlt_, 2, 0, 1, 2);
    grid->addWidget(dontLocal_, 3, 0, 1, 2);
    auto* length = new QHBoxLayout;
    length->addWidget(clipMinLength_);
    length->addWidget(clipLengthSpin_);
    length->addStretch();
    grid->addLayout(length, 4, 0, 1, 2);
    auto* sound = new QHBoxLayout;
    sound->addWidget(label("Label6", "拖拉成功声音："));
    sound->addWidget(dragSound_, 1);
    sound->addWidget(browse);
    grid->addLayout(sound, 5, 0, 1, 2);
    grid->setRowStretch(6, 1);
    return page;
}

QWidget* TOptionForm::importPage() {
    auto* page = new QWidget;
    // The button order here fixes FileImportAddChildNode (0 or 1) and HtmlImportAction (0 to 2).
    fileImport_ = radioGroup("FileImportGroup", "请选择文件导入:",
                             {"新建一个同级节点", "新建一个子节点"});
    htmlImport_ = radioGroup("HtmlImportGroup", "导入HTML文件时:",
                             {"将HTML格式转化为文本格式", "将HTML文件以附件形式保存",
                              "两者一起进行"});
    // The extension list is read and written through GBK conversion in loadControls and
    // storeSettings.
    importAsText_ = named(new QLineEdit, "ImportAsTextEdit");
    importAsk_ = checkBox("ImportAskCheckbox", "文件导入时要求确认");
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(fileImport_);
    layout->addWidget(htmlImport_);
    auto* text = new QHBoxLayout;
    text->addWidget(label("Label5", "以文本存入的其他格式"));
    text->addWidget(importAsText_, 1);
    layout->addLayout(text);
    layout->addWidget(importAsk_);
    layout->addStretch();
    return page;
}

QWidget* TOptionForm::associationPage() {
    auto* page = new QWidget;
    // Created here only in editor mode; in the reader, libraryPage makes it.
    ovk_ = checkBox("OvkCheckBox", "书库文件关联");
    // No browser here has a tool bar for programs: the choice is not offered.
    ieAddBtn_ = checkBox("IEAddBtnCheckbox", "在IE工具栏上增加按钮");
    // The box is parented so the page owns it, but it is hidden and left out of the layout; no
    // load or store touches it.
    ieAddBtn_->setParent(page);
    ieAddBtn_->hide();
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(ovk_);
    layout->addWidget(shortcutGroup(page));
    layout->addStretch();
    return page;
}

QGroupBox* TOptionForm::shortcutGroup(QWidget* parent) {
    // Called from exactly one page in each mode, so the four boxes are created once.
    auto* group = named(new QGroupBox(QStringLiteral("建立快捷方式"), parent), "GroupBox2");
    startMenu_ = checkBox("StartMenuCheckBox", "开始菜单");
    programBox_ = checkBox("ProgramCheckBox", "程序");
    desktop_ = checkBox("DesktopCheckBox", "桌面");
    quickLaunch_ = checkBox("QuickLaunchCheckbox", "快捷工具栏");
    QPushButton* create = button("SpeedButton6", "建立(&B)", "ok");
    // Clicking creates shortcuts at once and does not wait for OK.
    connect(create, &QPushButton::clicked, this, &TOptionForm::SpeedButton6Click);
    auto* layout = new QGridLayout(group);
    layout->addWidget(startMenu_, 0, 0);
    layout->addWidget(programBox_, 0, 1);
    layout->addWidget(desktop_, 1, 0);
    layout->addWidget(quickLaunch_, 1, 1);
    layout->addWidget(create, 2, 1, Qt::AlignRight);
    return group;
}

void TOptionForm::loadControls(const Looks& looks) {
    // Shared fields are loaded first; the editor-only widgets exist only in editor mode, hence the
    // early return.
    const TAppIni& s = settings_;
    loadOvk_->setChecked(s.LoadNearFile);
    fileList_->setChecked(s.FileListVisible);
    myLove_->setChecked(s.MyLoveVisible);
    myLoveEdit_->setText(QString::fromStdString(s.MyLoveFile));
    // The association box shows the system's current state for the program rather than a stored
    // setting.
    ovk_->setChecked(IsAssociated(program_));
    tvShape_->setValue(looks.treeColor);
    tvLabel_->setRecord(looks.treeFont);
    reShape_->setValue(looks.editorColor);
    reLabel_->setRecord(looks.editorFont);
    setComboIndex(lineBetween_, s.LineOffset);
    sliderColor_->setValue(s.SliderForm.FontColor);
    sliderFont_->setRecord(s.SliderRichedit);
    shape_->setValue(s.SliderForm.LineColor);
    if (!editor())
        return;

    startUpPrompt_->setChecked(s.StartupPrompt);
    autoSort_->setChecked(s.AutoSort);
    formatChange_->setChecked(s.FormatChangeCheck);
    save_->setChecked(s.SaveDbQuery);
    compress_->setChecked(s.AutoCompress);
    autoSave_->setChecked(s.AutoSaveChecked);
    autoSaveSpin_->setValue(s.AutoSaveSpan);
    // setChecked emits no clicked signal, so the spin's enabled state is synced by hand; the same
    // holds for ClipminlengthClick below.
    AutoSaveCheckBoxClick();
    del_->setChecked(s.DelRecordQuery);
    delAttach_->setChecked(s.DelAttachQuery);
    setComboIndex(contentCompress_, s.ContentCompressLevel);
    setComboIndex(compressLevel_, s.CompressLevel);

    setRadioIndex(guardStyle_, s.GuardCreateStyle);
    setRadioIndex(saveStyle_, s.SelectDropStyle);
    // Inverted: the box is checked when DontaskSelectDrop is false.
    dontask_->setChecked(!s.DontaskSelectDrop);
    saveClipAlt_->setChecked(s.SaveClipAlert);
    dontLocal_->setChecked(s.DontGuardLocal);
    clipMinLength_->setChecked(s.ClipTitleChecked);
    clipLengthSpin_->setValue(s.ClipTitleLength);
    ClipminlengthClick();
    dragSound_->setText(QString::fromStdString(s.DragSuccessSound));

    setRadioIndex(fileImport_, s.FileImportAddChildNode);
    setRadioIndex(htmlImport_, s.HtmlImportAction);
    // ImportAsText is held as GBK bytes and decoded for display.
    importAsText_->setText(fromGbk(s.ImportAsText));
    importAsk_->setChecked(s.FileImportAsk);
}

TOptionForm::Looks TOptionForm::looksOf(const TAppIni& settings, const QWidget* tree,
                                        const QWidget* editor) {
    // Missing colours fall back to kTreeDesignedColor and kColorWindow; fonts come from lookFont
    // on the given widgets.
    return {settings.TreeView.Color.value_or(kTreeDesignedColor), lookFont(tree, settings.TreeView),
            settings.RichEdit.Color.value_or(kColorWindow), lookFont(editor, settings.RichEdit)};
}

// Read by callers instead of being stored, since association is not a TAppIni field here.
bool TOptionForm::associate() const { return ovk_->isChecked(); }
bool TOptionForm::fileListShown() const { return fileList_->isChecked(); }
bool TOptionForm::myLoveShown() const { return myLove_->isChecked(); }

TOptionForm::Looks TOptionForm::looks() const {
    // Reads the current values back from the four widgets, in the same order looksOf builds them.
    return {tvShape_->value(), tvLabel_->record(), reShape_->value(), reLabel_->record()};
}

void TOptionForm::storeSettings() {
    TAppIni& s = settings_;
    // Shared fields are always written, while each editor-only field is guarded, because those
    // widgets exist only in editor mode.
    s.OptionsPage = pages_->currentIndex();
    if (editor())
        s.FormatChangeCheck = formatChange_->isChecked();
    s.SliderRichedit = sliderFont_->record();
    s.SliderForm.FontColor = sliderColor_->value();
    if (editor()) {
        s.AutoSaveChecked = autoSave_->isChecked();
        s.AutoSaveSpan = autoSaveSpin_->value();
        s.ClipTitleChecked = clipMinLength_->isChecked();
        s.ClipTitleLength = clipLengthSpin_->value();
        s.AutoCompress = compress_->isChecked();
    }
    s.LineOffset = lineBetween_->currentIndex();
    s.LoadNearFile = loadOvk_->isChecked();
    s.FileListVisible = fileList_->isChecked();
    s.MyLoveVisible = myLove_->isChecked();
    if (editor()) {
        s.SaveDbQuery = save_->isChecked();
        s.DelRecordQuery = del_->isChecked();
    }
    s.MyLoveFile = myLoveEdit_->text().toStdString();
    if (editor()) {
        s.SaveClipAlert = saveClipAlt_->isChecked();
        s.DontGuardLocal = dontLocal_->isChecked();
        s.DragSuccessSound = dragSound_->text().toStdString();
        s.AutoSort = autoSort_->isChecked();
        s.CompressLevel = compressLevel_->currentIndex();
        s.ContentCompressLevel = contentCompress_->currentIndex();
        s.DelAttachQuery = delAttach_->isChecked();
        s.StartupPrompt = startUpPrompt_->isChecked();
    }
    // The line colour comes from the thin strip on the reading page.
    s.SliderForm.LineColor = shape_->value();
    if (!editor())
        return;
    // radioIndex can write -1 when no button in the group is checked.
    s.GuardCreateStyle = radioIndex(guardStyle_);
    s.SelectDropStyle = radioIndex(saveStyle_);
    s.DontaskSelectDrop = !dontask_->isChecked();
    s.HtmlImportAction = radioIndex(htmlImport_);
    // The extension list is encoded to GBK and passed through the setter rather than assigned.
    s.setImportAsText(toGbk(importAsText_->text()));
    s.FileImportAddChildNode = radioIndex(fileImport_);
    s.FileImportAsk = importAsk_->isChecked();
}

// ---- Events ----

bool TOptionForm::eventFilter(QObject* watched, QEvent* event) {
    // Keys of an open list (a popup of its own) stay with it.
    const auto* widget = qobject_cast<QWidget*>(watched);
    // Comparing window() with the dialog leaves out popups such as an open combo list, which are
    // separate windows, so their keys stay with them.
    if (event->type() == QEvent::KeyPress && widget && widget->window() == this) {
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        const int key = keyEvent->key();
        // Ctrl+Tab and Ctrl+Shift+Tab turn the pages from every control.
        if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) &&
            (keyEvent->modifiers() & Qt::ControlModifier)) {
            // Backtab, or Tab with Shift, turns the pages backwards.
            const bool back = key == Qt::Key_Backtab || (keyEvent->modifiers() & Qt::ShiftModifier);
            const int count = pages_->count();
            // Adding count-1 steps back without going negative: with 6 pages, back from 0 gives 5,
            // and forward from 5 gives 0.
            pages_->setCurrentIndex((pages_->currentIndex() + (back ? count - 1 : 1)) % count);
            return true;
        }
        // A colour or font choice opens with its own keys.
        if (qobject_cast<const TColorShape*>(widget) || qobject_cast<const TFontLabel*>(widget))
            return QDialog::eventFilter(watched, event);
        // Enter anywhere else accepts, and Escape rejects, even from inside a line edit or a combo
        // box.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            SpeedButton3Click();
            return true;
        }
        if (key == Qt::Key_Escape) {
            SpeedButton2Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TOptionForm::SpeedButton3Click() { accept(); }

void TOptionForm::SpeedButton2Click() { reject(); }

void TOptionForm::SpeedButton4Click() {
    // The Chinese defaults apply only when an AppFrame exists and its language file is
    // kLanguageChs.
    const bool chinese = AppFrame::instance() &&
                         AppFrame::instance()->languageFile() == kLanguageChs;
    // The face is held as GBK bytes, like other stored font names, and goes with charset 134; the
    // other language uses charset 1.
    const std::string face = chinese ? utf8ToGbk("宋体") : std::string("MS Sans Serif");
    const int charset = chinese ? 134 : 1;
    for (QCheckBox* box : {loadOvk_, fileList_, myLove_, ovk_})
        box->setChecked(true);
    tvShape_->setValue(kTreeDesignedColor);
    reShape_->setValue(kColorWindow);
    shape_->setValue(kColorRed);
    sliderColor_->setValue(0);
    // Tree and editor text reset to 9-point window-text colour; the slider text becomes 30-point
    // white bold.
    tvLabel_->setRecord({face, 9, kColorWindowText, charset, 0});
    reLabel_->setRecord({face, 9, kColorWindowText, charset, 0});
    sliderFont_->setRecord({face, 30, kColorWhite, charset, kFontBold});
    lineBetween_->setCurrentIndex(0);
    // The reader only resets the shared controls, because the editor-only widgets do not exist
    // there.
    if (!editor())
        return;

    for (QCheckBox* box : {startUpPrompt_, formatChange_, save_, del_, delAttach_, importAsk_,
                           saveClipAlt_, dontLocal_})
        box->setChecked(true);
    for (QCheckBox* box : {autoSave_, compress_, autoSort_, clipMinLength_})
        box->setChecked(false);
    // Spins are set while their boxes are unchecked, and the click slots then disable them.
    autoSaveSpin_->setValue(3);
    AutoSaveCheckBoxClick();
    clipLengthSpin_->setValue(50);
    ClipminlengthClick();
    // Index 2 is the third item of the shared compression list.
    contentCompress_->setCurrentIndex(2);
    compressLevel_->setCurrentIndex(2);
    dragSound_->clear();
    // Only these three groups are reset to their first button; saveStyle_ keeps its current
    // choice.
    for (QGroupBox* group : {guardStyle_, htmlImport_, fileImport_})
        setRadioIndex(group, 0);
    importAsText_->setText(QStringLiteral(".c;.cpp;.bas;.gb;.ini"));
}

QString TOptionForm::browse(const QString& defaultSuffix, int filterMessage) {
    // A non-native open dialog for one existing file; the filter text comes from dialogFilter with
    // the given message.
    QFileDialog dialog(this, msgText(MsgDlgOpen));
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.setNameFilter(dialogFilter({filterMessage}));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Returns an empty string on cancel, and value(0) also yields empty if no file is selected.
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

void TOptionForm::SpeedButton1Click() {
    // An empty result means cancel, and it leaves the field as it was.
    const QString path = browse(QStringLiteral("ovk"), MsgLibraryFilter);
    if (!path.isEmpty())
        myLoveEdit_->setText(path);
}

void TOptionForm::SpeedButton5Click() {
    const QString path = browse(QStringLiteral("wav"), MsgWavFilter);
    if (!path.isEmpty())
        dragSound_->setText(path);
}

void TOptionForm::SpeedButton6Click() {
    // Each box is paired with a place; every checked box creates one shortcut, and with none
    // checked nothing happens.
    const std::pair<QCheckBox*, ShortcutPlace> places[] = {
        {startMenu_, ShortcutPlace::ApplicationsMenu},
        {programBox_, ShortcutPlace::ProgramFolder},
        {desktop_, ShortcutPlace::Desktop},
        {quickLaunch_, ShortcutPlace::PanelLauncher},
    };
    for (const auto& [box, place] : places)
        if (box->isChecked())
            CreateShortcut(program_, place);
}

void TOptionForm::ClipminlengthClick() {
    // Keeps the spin enabled only while its box is checked.
    clipLengthSpin_->setEnabled(clipMinLength_->isChecked());
}

void TOptionForm::AutoSaveCheckBoxClick() {
    autoSaveSpin_->setEnabled(autoSave_->isChecked());
}

void TOptionForm::chooseFont(TFontLabel* label) {
    // The record starts from the label's font and stored colour, and the dialog opens with both.
    TFontRecord record = label->record();
    FontColorDialog dialog(label->font(), colorFromSetting(record.Color), this);
    // The language is applied to the font dialog before it shows, when an AppFrame exists.
    if (AppFrame* frame = AppFrame::instance())
        frame->applyLanguage(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A QFont carries no charset, so the old one is kept and put back into the new record.
    const int charset = record.Charset;
    record = recordFromFont(dialog.font(), colorToSetting(dialog.color()), charset);
    label->setRecord(record);
}

}  // namespace ovk

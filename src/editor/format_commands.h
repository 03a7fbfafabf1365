// FormatCommands: the formatting of the article in the main window's editor. The font name
// and size boxes of the font tool bar; bold, italic, underline, alignment, bullets,
// superscript/subscript and the two colour buttons of the format tool bar; the ruler above
// the editor; the feedback of the selection into all of them and into the status bar; and the
// view commands word wrap and larger/smaller font, with the baseline offset set at start-up.
//
// The actions are the main window's children, so that it finds them by name and language
// files relabel them. Formatting works only where enableFormatting allowed it and
// the editor is enabled and writable.
#pragma once

#include <QColor>
#include <QComboBox>
#include <QObject>
#include <QToolButton>

#include <functional>

class QAction;
class QActionGroup;
class QMenu;
class QToolBar;

namespace ovk {

class TAppIni;
class TOvkForm;
class TRichEdit;
class TRuler;

// FontList: every font family of the system, each with its marker in Qt::UserRole (2 for a
// scalable outline font, 1 for any other), drawn with the marker's picture before the name.
// A name that is not in the list selects no item and shows as the grey placeholder.
class TFontList : public QComboBox {
    Q_OBJECT
public:
    explicit TFontList(QWidget* parent = nullptr);
    // Selects the item of `name`, or no item (showing `name` greyed) when it is not listed.
    void showName(const QString& name);
    static int marker(const QString& family);
};

// SizeList: the offered sizes, typing allowed. Tells when its list drops down and when a key
// is released in it.
class TSizeList : public QComboBox {
    Q_OBJECT
public:
    explicit TSizeList(QWidget* parent = nullptr);
    void showPopup() override;
    void hidePopup() override;

signals:
    void dropDown();
    void closeUp();
    void keyUp(int key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// A colour button of the format tool bar: a click applies its colour; its drop-down offers the
// automatic colour (caption from the property "autoCaption", "自动" by default), a palette and
// "其他颜色" (the colour dialog). Choosing there makes that the button's colour and applies it.
// An invalid colour means "none" (no background).
class TColorButton : public QToolButton {
    Q_OBJECT
public:
    enum class Glyph { Text, Background };
    TColorButton(const char* name, Glyph glyph, const QColor& start, const QColor& automatic,
                 QWidget* parent = nullptr);
    QColor color() const { return color_; }
    QColor automaticColor() const { return automatic_; }
    // Makes `color` the button's colour and applies it (emits colorChosen).
    void choose(const QColor& color);
    // The entries of the drop-down, built when it opens.
    QMenu* dropDown() const { return menu_; }

signals:
    void colorChosen(const QColor& color);

private:
    void fillMenu();
    void paintIcon();

    Glyph glyph_;
    QColor color_;
    QColor automatic_;
    QMenu* menu_;
};

class FormatCommands : public QObject {
    Q_OBJECT
public:
    explicit FormatCommands(TOvkForm& form);

    // Where the commands go: FontList and SizeList; the format buttons in their order, the
    // tool buttons named LeftBtn, CenterBtn, RightBtn, BulletBtn, superscriptbutton and
    // subscriptbutton. WordWrapAction, BigFontAction and SmallFontAction are the window's
    // to place.
    void fillFontBar(QToolBar* bar);
    void fillFormatBar(QToolBar* bar);
    TRuler* ruler() const { return ruler_; }
    TFontList* fontList() const { return fontList_; }
    TSizeList* sizeList() const { return sizeList_; }
    TColorButton* colorButton() const { return colorButton_; }
    TColorButton* backColorButton() const { return backColorButton_; }

    // EnableFormatting: `on` for an RTF article of a writable library; the ruler shows when
    // `rulerShown`. update() then keeps the controls off while the editor is disabled or
    // read-only.
    void enableFormatting(bool on, bool rulerShown);
    void showRuler(bool shown);
    bool formattingEnabled() const { return formatting_; }
    bool rulerShown() const { return rulerShown_; }
    // The idle update of the commands' enabled states.
    void update();

    // Everything that shows the selection's attributes follows the editor's selection.
    void RichEditSelectionChange();
    // RulerSliderMoved: a slider of the ruler let go at `position` pixels.
    void RulerSliderMoved(const QString& slider, int position);
    // The start-up baseline offset: LineOffset 0, 1, 2 raise the text 1, 1.5, 2 points; any
    // other value changes nothing.
    void applyLineOffset(int lineOffset);
    // Larger (+1) or smaller (-1) base font of the editor; its modified flag stays.
    void changeBaseFontSize(int step);

    // Set when the size list dropped down: its next change applies the size.
    bool SizeListDropped = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* makeAction(const char* name, const char* caption, const char* hint,
                        const QKeySequence& shortcut, int tag, const char* icon);
    void createActions();
    void createBoxes();
    void applyEditorSettings();
    void showCaretFont();  // the font and size boxes
    void SizeListChange();
    void SizeListKeyUp(int key);
    void applySizeListText();
    void scriptButtonClick();
    void setWordWrap(bool on);
    void focusEditor();
    // Controls that exist only while formatting is allowed.
    QList<QWidget*> formattingWidgets() const;
    QList<QAction*> formattingActions() const;

    TOvkForm& form_;
    TRichEdit* edit_;
    TAppIni& settings_;
    bool formatting_ = false;
    bool rulerShown_ = false;

    TFontList* fontList_ = nullptr;
    TSizeList* sizeList_ = nullptr;
    TColorButton* colorButton_ = nullptr;
    TColorButton* backColorButton_ = nullptr;
    TRuler* ruler_ = nullptr;
    QAction* bold_ = nullptr;
    QAction* italic_ = nullptr;
    QAction* underline_ = nullptr;
    QAction* left_ = nullptr;
    QAction* center_ = nullptr;
    QAction* right_ = nullptr;
    QAction* bullet_ = nullptr;
    QAction* superscript_ = nullptr;
    QAction* subscript_ = nullptr;
    QAction* wordWrap_ = nullptr;
    QAction* bigFont_ = nullptr;
    QAction* smallFont_ = nullptr;
};

}  // namespace ovk

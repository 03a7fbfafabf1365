/*
 * Converts ovk.ini's integer colours and font records to Qt's QColor and QFont and back, and
 * applies them to a widget. A settings colour is either direct (0x00BBGGRR) or marked as a system
 * colour, which is resolved through the application palette. applyLook builds a font record from
 * the widget's font with lookFont, overrides name and size from the keys, and sets it together
 * with the background and text palette roles. storeLook writes the same keys back.
 */
#include "editor/control_look.h"

#include "base/codec.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace ovk {
namespace {

// The high byte that marks a settings value as a system colour number rather than an RGB value.
constexpr unsigned kSystemColorMark = 0xFF000000u;

// The palette role of a system colour number; the window background for the others.
QPalette::ColorRole systemRole(int number) {
    switch (number) {
        case 5: return QPalette::Base;               // window
        case 7: return QPalette::WindowText;         // menu text
        case 8: return QPalette::Text;               // window text
        case 13: return QPalette::Highlight;
        case 14: return QPalette::HighlightedText;
        case 15: return QPalette::Button;            // button face
        case 17: return QPalette::PlaceholderText;   // grey text
        case 18: return QPalette::ButtonText;
        default: return QPalette::Window;
    }
}

}  // namespace

QColor colorFromSetting(int value) {
    // For example, 0x000080FF has a zero high byte, so it is direct: red 0xFF, green 0x80, blue 0,
    // which gives QColor(255, 128, 0).
    const auto bits = unsigned(value);
    if ((bits & 0xFF000000u) == kSystemColorMark)
        return QApplication::palette().color(systemRole(int(bits & 0xFFu)));
    return QColor(int(bits & 0xFFu), int((bits >> 8) & 0xFFu), int((bits >> 16) & 0xFFu));
}

int colorToSetting(const QColor& color) {
    // Only the three colour bytes are set, so the high byte is 0, the result never carries the
    // system mark, and alpha is dropped. For example, QColor(255, 128, 0) gives 0x80FF.
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

// An empty name or a size of 0 or below keeps the base font's family or size. All four style flags
// are always set from the bits, so a clear bit removes that style from the base.
QFont fontFromRecord(const TFontRecord& record, const QFont& base) {
    QFont f = base;
    if (!record.Name.empty())
        f.setFamily(QString::fromStdString(gbkToUtf8(record.Name)));
    if (record.Size > 0)
        f.setPointSize(record.Size);
    f.setBold(record.Style & kFontBold);
    f.setItalic(record.Style & kFontItalic);
    f.setUnderline(record.Style & kFontUnderline);
    f.setStrikeOut(record.Style & kFontStrikeOut);
    return f;
}

TFontRecord recordFromFont(const QFont& font, int color, int charset) {
    const int style = (font.bold() ? kFontBold : 0) | (font.italic() ? kFontItalic : 0) |
                      (font.underline() ? kFontUnderline : 0) |
                      (font.strikeOut() ? kFontStrikeOut : 0);
    // A font sized in pixels reports a point size of -1, so the point size actually resolved by
    // QFontInfo is used instead.
    const int size = font.pointSize() > 0 ? font.pointSize() : QFontInfo(font).pointSize();
    return {utf8ToGbk(font.family().toStdString()), size, color, charset, style};
}

// Base and Text are the two palette roles changed. The font record starts from the widget's
// current font, so name and size stay the widget's own when the keys lack them.
void applyLook(QWidget* widget, const TAppIni::ControlLookKeys& keys, int designedColor) {
    QPalette p = widget->palette();
    p.setColor(QPalette::Base, colorFromSetting(keys.Color.value_or(designedColor)));
    p.setColor(QPalette::Text, colorFromSetting(keys.FontColor.value_or(kColorWindowText)));
    widget->setPalette(p);
    TFontRecord record = lookFont(widget, keys);
    record.Name = keys.FontName.value_or(record.Name);
    record.Size = keys.FontSize.value_or(record.Size);
    widget->setFont(fontFromRecord(record, widget->font()));
}

TFontRecord lookFont(const QWidget* widget, const TAppIni::ControlLookKeys& keys) {
    TFontRecord record = recordFromFont(widget->font(), keys.FontColor.value_or(kColorWindowText),
                                        keys.Charset.value_or(0));
    // The font's own bold, italic, underline and strike-out are replaced by the stored style bits,
    // so applyLook styles the widget from the settings only.
    record.Style = keys.FontStyle;
    return record;
}

// Every key is given a value, so after this, applyLook no longer falls back to the widget's own
// look or the designed colour.
void storeLook(TAppIni::ControlLookKeys& keys, int color, const TFontRecord& font) {
    keys.Color = color;
    keys.FontName = font.Name;
    keys.FontSize = font.Size;
    keys.FontColor = font.Color;
    keys.Charset = font.Charset;
    keys.FontStyle = font.Style;
}

}  // namespace ovk

// The colours and fonts of ovk.ini as Qt's, and the look of the title tree and the article
// editor made from them.
#pragma once

#include "frame/app_ini.h"

#include <QColor>
#include <QFont>

class QWidget;

namespace ovk {

// Designed colours of the settings.
inline constexpr int kColorWindowText = -16777208;   // the system window-text colour
inline constexpr int kTreeDesignedColor = 15785955;  // the title tree's background
inline constexpr int kColorRed = 255;
inline constexpr int kColorWhite = 16777215;

// A colour value of the settings (0x00BBGGRR, or 0xFF0000nn for system colour nn, taken
// from the application's palette).
QColor colorFromSetting(int value);
// A chosen colour as a settings value (always a direct colour).
int colorToSetting(const QColor& color);

// Font face, size and style bits of a record; its colour is colorFromSetting(record.Color).
QFont fontFromRecord(const TFontRecord& record, const QFont& base = QFont());
// Face, size and style of `font` with `color` and `charset`.
TFontRecord recordFromFont(const QFont& font, int color, int charset);

// The look of the title tree or the article editor: its background, text colour and font.
// Keys that are missing keep the widget's own; `designedColor` stands for a missing Color.
void applyLook(QWidget* widget, const TAppIni::ControlLookKeys& keys, int designedColor);
// The font of `widget` as a record, with the text colour, character set and style of `keys`.
TFontRecord lookFont(const QWidget* widget, const TAppIni::ControlLookKeys& keys);
// Stores `font` and `color` (background) into `keys`.
void storeLook(TAppIni::ControlLookKeys& keys, int color, const TFontRecord& font);

}  // namespace ovk

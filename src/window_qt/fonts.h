// The window's fonts. Tahoma and MS Sans Serif come from the Wine font
// package (fonts-wine), which installs them outside fontconfig's path; they
// are registered with the application on first use. When a file is missing,
// the system's sans face stands in.
#pragma once

#include <QFont>
#include <QString>

namespace orvane::window_qt {

inline constexpr int kFontPixelSize = 11;  // height -11 at 96 pixels per inch

// Registers the fonts if that has not happened yet. Needs a QGuiApplication.
void RegisterFonts();

// The family names in use: the registered face, or the system's sans face.
QString TahomaFamily();
QString MsSansSerifFamily();

// Tahoma, 11 pixels, regular or bold. Both fonts are drawn without
// antialiasing.
QFont TahomaFont(bool bold = false);
// The window's own font: MS Sans Serif, 11 pixels.
QFont WindowFont();

}  // namespace orvane::window_qt

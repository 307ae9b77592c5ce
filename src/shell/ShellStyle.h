#pragma once

// The colours and fonts the shell's own widgets take from the current theme, with the fixed values
// used while there is no settings store.

#include <QColor>
#include <QFont>
#include <QPalette>

namespace sondrel::ShellStyle {

QColor background();     // the theme's background, "#EEF0E5" without a store
QColor surface();        // "#F7F8EF" without a store
QColor secondaryText();  // "#5E6B52" without a store
QColor accent();         // the accent, "#6A8A4F" without a store
// A hairline colour: the secondary text at alpha 0.25, the palette's mid colour without a store.
QColor hairline();
bool isDark();           // the current theme is dark (light without a store)
// The font of the settings at a base size in pixels ("Avenir Next" at the unscaled size without a store).
QFont font(bool bold, double size);

// The system's grey of quiet texts (notes, placeholders) in the light or dark appearance.
QColor quietGrey(bool dark);
// That grey as dark (or light) as it must be to read on the background.
QColor quietText(bool dark, const QColor& background);
// The system's link colour for the light or dark appearance.
QColor linkColor(bool dark);
// A window palette for the light or dark appearance with the given background.
QPalette windowPalette(bool dark, const QColor& background);
// A pop-up's: the system's own grey and texts in the theme's appearance, dark or light.
QPalette popoverPalette();

}  // namespace sondrel::ShellStyle

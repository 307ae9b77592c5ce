#pragma once

// Colours and fonts of the statistics page, read from the current theme at the moment of use, with the
// default theme's colours when there is no settings store.

#include <QColor>
#include <QFont>

namespace sondrel::statsstyle {

QColor surface();        // "#F7F8EF" without a store
QColor primaryText();    // "#33402C"
QColor secondaryText();  // "#5E6B52"
QColor accent();         // "#6A8A4F"
QColor systemGreen();
QColor systemRed();
QColor withAlpha(QColor color, double alpha);

// The theme's font at `pixelSize` (the system font without a store).
QFont font(bool bold, double pixelSize);
// The system font, whose digits share one width, at `pixelSize`, regular or bold.
QFont digitFont(double pixelSize, bool bold = false);

}  // namespace sondrel::statsstyle

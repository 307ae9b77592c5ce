#pragma once

// The icon and colour choices of playlists: the ordered icon catalogue (entry 0 is "no icon"), the 18
// named colours, random picks among them, the emoji test, and the glyph colour on a badge colour.

#include <QColor>
#include <QList>
#include <QString>

namespace sondrel {

struct PaletteColor {
    QString name;  // Spanish display name, shown as is
    QString hex;   // "#RRGGBB", upper case
};

namespace playlistCatalogue {

// 71 entries: "" (no icon), then 70 symbol names in display order.
const QList<QString>& symbols();
// The 18 colours in display order.
const QList<PaletteColor>& palette();

// A random non-empty catalogue entry.
QString randomSymbol();
// The hex of a random palette colour.
QString randomColorHex();

// True when any Unicode scalar of the text is above U+007F: such an icon text is shown as text.
bool hasNonASCIIScalar(const QString& text);

// Black on light colours (isLightHexColor of the colour's "#RRGGBB"), white on the others.
QColor glyphColorOn(const QColor& background);

}  // namespace playlistCatalogue
}  // namespace sondrel

#pragma once

// Colour helpers of the themes: colour texts, hue/saturation/brightness, the playlist palettes and
// the palette derived from an accent.

#include <QColor>
#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>
#include <functional>

namespace sondrel {

// Colour from hexadecimal RGB text: characters other than letters, marks and digits at either end are
// dropped, the leading hexadecimal digits (after an optional "0x") are read as an unsigned 64-bit number
// that saturates on overflow, and its low 24 bits give red, green and blue. Black when no digit leads.
// Always opaque sRGB.
QColor hexColor(const QString& text);
// The same as hexColor.
QColor colorFromHex(const QString& text);

struct Hsb {
    double hue = 0;         // 0 ... 1, one full turn
    double saturation = 0;  // 0 ... 1
    double brightness = 0;  // 0 ... 1
    double alpha = 1;
};

// Hue, saturation, brightness and alpha (hue 0 for greys).
Hsb hsbComponents(const QColor& color);
// As hsbComponents, with a grey or nearly grey accent (saturation below 0.12) moved to hue 0.6 and
// saturation 0.55.
Hsb accentHSB(const QColor& color);
QColor colorFromHsb(double hue, double saturation, double brightness, double alpha = 1);

// 64-bit FNV-1a of the playlist id's canonical text (upper case, 36 characters), modulo count.
int paletteIndex(const QUuid& playlistID, int count);

// The eight (saturation, brightness) tones of the secondary palette.
constexpr std::array<std::pair<double, double>, 8> kSecondaryTones{{
    {0.55, 0.95}, {0.70, 0.78}, {0.80, 0.62}, {0.45, 0.88}, {0.65, 0.68}, {0.85, 0.90}, {0.50, 0.72}, {0.75, 0.80},
}};
// The eleven hue offsets (degrees) of the complementary palette.
constexpr std::array<double, 11> kComplementaryOffsets{180, 150, 210, 120, 240, 90, 270, 60, 300, 30, 330};

// Secondary palette: the accent's hue turned by 1/6, with the tone picked by the playlist id.
QColor secondaryPlaylistColor(const QColor& accent, const QUuid& playlistID);
// Complementary palette: the accent's hue turned by the offset picked by the playlist id, saturation
// held within 0.5 ... 0.8 and brightness within 0.65 ... 0.9.
QColor complementaryPlaylistColor(const QColor& accent, const QUuid& playlistID);

struct DerivedPalette {
    QColor background;
    QColor surface;
    QColor primaryText;
    QColor secondaryText;
};

// The dark or light palette the theme editor derives from an accent (its hue and saturation).
DerivedPalette paletteFromAccent(bool dark, const QColor& accent);

// "#RRGGBB" (upper case) of a colour.
QString hexFromColor(const QColor& color);

// Relative luminance of an opaque colour (sRGB, 0 ... 1).
double relativeLuminance(const QColor& color);
// (lighter + 0.05) / (darker + 0.05) of two colours, each first laid over `behind` by its alpha (1 ... 21).
double contrastRatio(const QColor& a, const QColor& b, const QColor& behind = QColor(Qt::black));
// The colour laid over an opaque one by its alpha.
QColor composited(const QColor& color, const QColor& behind);
// The colour, or the nearest of its mixes towards white (on a dark background) or black (on a light one) that
// stands at `ratio` against the background. Opaque.
QColor readableOn(const QColor& color, const QColor& background, double ratio);
// The least mix of `start` towards white (on a dark `under`) or black (on a light one), found in `steps` halvings,
// for which `reaches` holds; `reaches` grows steadily towards the far end. Opaque, in 8-bit channels as painted.
QColor leastMixReaching(const QColor& start, const QColor& under, int steps,
                        const std::function<bool(const QColor&)>& reaches);
// Contrast the texts need against what is behind them, and what large texts and symbols need.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kSymbolContrast = 3.0;
// What a text field's placeholder stands apart from a text typed in it by.
inline constexpr double kPlaceholderApart = 2.0;
// A text field's placeholder from `color`: reading at kTextContrast on the field and standing kPlaceholderApart from
// the `typed` text's colour. The colour made readable and then moved towards the field while it is too like the
// typed text; when no colour on the typed text's side of the field does both, one on the other side (dark where the
// typed text is light). Opaque.
QColor placeholderColor(const QColor& color, const QColor& typed, const QColor& field);

}  // namespace sondrel

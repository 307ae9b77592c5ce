#pragma once

// The interface typefaces and text sizes the user can pick, and the rule that turns a choice, a
// weight and a base size into a font.

#include <QFont>
#include <QList>
#include <QString>

#include <optional>

namespace sondrel {

enum class FontChoice {
    system, rounded, serif, monospaced, avenirNext, helveticaNeue, georgia, americanTypewriter, bodoni72, cochin,
    courierNew, didot, futura, gillSans,
};

enum class SystemFontDesign { none, rounded, serif, monospaced };

enum class FontSizeChoice { small, normal, large, extraLarge };

namespace fonts {

// Stored texts are the display texts ("Avenir Next", "Normal"); matching is exact.
QList<FontChoice> allChoices();
std::optional<FontChoice> choiceFromRaw(const QString& text);
QString rawValue(FontChoice choice);
QString title(FontChoice choice);
std::optional<QString> regularFontName(FontChoice choice);  // PostScript face name
std::optional<QString> boldFontName(FontChoice choice);
SystemFontDesign systemDesign(FontChoice choice);

QList<FontSizeChoice> allSizes();
std::optional<FontSizeChoice> sizeFromRaw(const QString& text);
QString rawValue(FontSizeChoice size);
QString title(FontSizeChoice size);
double scale(FontSizeChoice size);
// The factor of a stored size text: 1.0 when it names no size.
double scaleForName(const QString& sizeName);

}  // namespace fonts

// The font of a choice at `size` pixels: the named face when it is installed, else the system font
// of that weight, with the choice's design (serif, monospaced) when it has one and it can be found.
// A named typeface that is not installed falls back to the plain system font.
QFont themeFont(bool bold, FontChoice choice, double size);

// The font of every themed view for the stored typeface and size texts ("Sistema" and factor 1 for
// texts that name none).
QFont themeFont(bool bold, const QString& fontName, const QString& fontSizeName, double baseSize);

// The system font at `size` pixels for figures that change in place (durations, counters): its digits
// share one width. Qt 6.4 cannot switch a font to tabular figures, so a system font whose digits differ
// in width gives way to the system's fixed-pitch font.
QFont monospacedDigitFont(double size, bool bold = false);

}  // namespace sondrel

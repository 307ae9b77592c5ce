/*
 * Turns a stored font choice and size choice into a QFont that the desktop can really show. Two
 * constant tables hold the choices, and the enum values serve as indices into them, so table order
 * and enum order must agree. Saved text is matched against the raw strings in the tables, and
 * unknown text falls back to the system font or a scale of 1.0. Font building then tries the named
 * family, next a system design, and last the plain system font, so the caller gets a font in each
 * case.
 */
#include "settings/Fonts.h"

#include "settings/Options.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>

#include <array>
#include <cmath>

namespace sondrel {

namespace {

// A face is named by its PostScript name; on Linux it is looked up as family + style.
struct Face {
    // Only reported through regularFontName() and boldFontName(); loading goes by style instead.
    const char* postScript;
    // Compared without regard to case with the styles Qt lists for the family, so it must be a
    // real style name: "Book" for Bodoni 72, "Medium" for Futura.
    const char* style;
};

struct FontEntry {
    // UTF-8 key that choiceFromRaw() looks up and rawValue() returns. Changing it makes text saved
    // under the old key unrecognised.
    const char* raw;
    // When true, the raw text goes through options::translated() to give the title; when false it
    // is shown as it stands, as with "Georgia".
    bool localizedTitle;
    const char* family;  // nullptr for the system designs
    Face regular;
    Face bold;
    // Also consulted when a named family cannot be loaded. The rows with a family use none, so
    // they end at the plain system font.
    SystemFontDesign design;
};

// A row's position is the numeric value of its FontChoice, so rows can't be reordered or inserted
// without the same change in the enum. For example, "Futura" is row 12.
constexpr std::array<FontEntry, 14> kFonts{{
    {"Sistema", true, nullptr, {}, {}, SystemFontDesign::none},
    {"Redondeada", true, nullptr, {}, {}, SystemFontDesign::rounded},
    {"Serif", false, nullptr, {}, {}, SystemFontDesign::serif},
    {"Monoespaciada", true, nullptr, {}, {}, SystemFontDesign::monospaced},
    {"Avenir Next", false, "Avenir Next", {"AvenirNext-Regular", "Regular"}, {"AvenirNext-Bold", "Bold"},
     SystemFontDesign::none},
    {"Helvetica Neue", false, "Helvetica Neue", {"HelveticaNeue", "Regular"}, {"HelveticaNeue-Bold", "Bold"},
     SystemFontDesign::none},
    {"Georgia", false, "Georgia", {"Georgia", "Regular"}, {"Georgia-Bold", "Bold"}, SystemFontDesign::none},
    {"American Typewriter", false, "American Typewriter", {"AmericanTypewriter", "Regular"},
     {"AmericanTypewriter-Bold", "Bold"}, SystemFontDesign::none},
    {"Bodoni 72", false, "Bodoni 72", {"BodoniSvtyTwoITCTT-Book", "Book"}, {"BodoniSvtyTwoITCTT-Bold", "Bold"},
     SystemFontDesign::none},
    {"Cochin", false, "Cochin", {"Cochin", "Regular"}, {"Cochin-Bold", "Bold"}, SystemFontDesign::none},
    {"Courier New", false, "Courier New", {"CourierNewPSMT", "Regular"}, {"CourierNewPS-BoldMT", "Bold"},
     SystemFontDesign::none},
    {"Didot", false, "Didot", {"Didot", "Regular"}, {"Didot-Bold", "Bold"}, SystemFontDesign::none},
    {"Futura", false, "Futura", {"Futura-Medium", "Medium"}, {"Futura-Bold", "Bold"}, SystemFontDesign::none},
    {"Gill Sans", false, "Gill Sans", {"GillSans", "Regular"}, {"GillSans-Bold", "Bold"}, SystemFontDesign::none},
}};

struct SizeEntry {
    const char* raw;
    double factor;
};

// Indexed by FontSizeChoice in the same way. The factor multiplies the base size: 16 pixels at
// "Pequeña" give 14.
constexpr std::array<SizeEntry, 4> kSizes{{
    {"Pequeña", 0.875},
    {"Normal", 1.0},
    {"Grande", 1.125},
    {"Muy grande", 1.25},
}};

// There is no range check, so the value must be a real enumerator with a row in the table.
const FontEntry& entry(FontChoice c) { return kFonts[static_cast<std::size_t>(c)]; }

// Rounds to the nearest whole pixel, so 16.875 becomes 17 and 16.25 becomes 16. The lower bound of
// 1 matters because Qt rejects pixel sizes of zero or less.
void setSize(QFont& font, double size)
{
    // Sizes are pixels; Qt keeps whole pixels.
    font.setPixelSize(std::max(1, int(std::lround(size))));
}

// The installed face of that family and style, if any.
std::optional<QFont> loadFace(const char* family, const char* style, double size)
{
    const QString fam = QString::fromUtf8(family);
    // Checked first because Qt would otherwise quietly substitute another family for one that
    // isn't installed.
    if (!QFontDatabase::families().contains(fam, Qt::CaseInsensitive))
        return std::nullopt;
    const QStringList styles = QFontDatabase::styles(fam);
    // A family may be installed without the wanted face; giving up here lets the caller fall back
    // rather than show a different style.
    if (!styles.contains(QString::fromLatin1(style), Qt::CaseInsensitive))
        return std::nullopt;
    // The 12 is a point size that the call requires; setSize() replaces it at once with the pixel
    // size.
    QFont font = QFontDatabase::font(fam, QString::fromLatin1(style), 12);
    setSize(font, size);
    // QFontInfo describes the font actually matched, so this catches a substitution that the two
    // list lookups did not reveal.
    if (QFontInfo(font).family().compare(fam, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return font;
}

QFont systemFont(bool bold, double size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    setSize(font, size);
    // Set in both cases, so a desktop font configured with another weight doesn't leak into
    // regular text.
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}

// The system font with a design applied; nothing when the system has no such design.
std::optional<QFont> designedFont(const QFont& base, SystemFontDesign design)
{
    // Starting from a copy keeps the size and weight already set; only the family and its hints
    // change below.
    QFont font = base;
    switch (design) {
    case SystemFontDesign::none:
    case SystemFontDesign::rounded:  // no rounded system design on Linux desktops
        return std::nullopt;
    case SystemFontDesign::serif:
        // "serif" is a generic name that the system's font matching resolves to a real face; the
        // style hint guides Qt if that fails.
        font.setFamily(QStringLiteral("serif"));
        font.setStyleHint(QFont::Serif);
        break;
    case SystemFontDesign::monospaced: {
        // Only the family is taken from the desktop's fixed font, so its own size and weight don't
        // replace those of the base.
        const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setFamily(fixed.family());
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
        break;
    }
    }
    if (QFontInfo(font).family().isEmpty())
        return std::nullopt;
    return font;
}

}  // namespace

namespace fonts {

QList<FontChoice> allChoices()
{
    QList<FontChoice> list;
    for (std::size_t i = 0; i < kFonts.size(); ++i)
        list.append(static_cast<FontChoice>(i));
    return list;
}

// The match is exact, including case and accents. Unknown or empty text gives nullopt, and the
// caller picks the default.
std::optional<FontChoice> choiceFromRaw(const QString& text)
{
    for (std::size_t i = 0; i < kFonts.size(); ++i)
        if (text == QString::fromUtf8(kFonts[i].raw))
            return static_cast<FontChoice>(i);
    return std::nullopt;
}

QString rawValue(FontChoice choice) { return QString::fromUtf8(entry(choice).raw); }

QString title(FontChoice choice)
{
    const FontEntry& e = entry(choice);
    return e.localizedTitle ? options::translated(e.raw) : QString::fromUtf8(e.raw);
}

// Empty for the system designs, which have no family. A name returned here doesn't mean that the
// font is installed.
std::optional<QString> regularFontName(FontChoice choice)
{
    const FontEntry& e = entry(choice);
    return e.family ? std::optional(QString::fromLatin1(e.regular.postScript)) : std::nullopt;
}

std::optional<QString> boldFontName(FontChoice choice)
{
    const FontEntry& e = entry(choice);
    return e.family ? std::optional(QString::fromLatin1(e.bold.postScript)) : std::nullopt;
}

SystemFontDesign systemDesign(FontChoice choice) { return entry(choice).design; }

QList<FontSizeChoice> allSizes()
{
    return {FontSizeChoice::small, FontSizeChoice::normal, FontSizeChoice::large, FontSizeChoice::extraLarge};
}

std::optional<FontSizeChoice> sizeFromRaw(const QString& text)
{
    for (std::size_t i = 0; i < kSizes.size(); ++i)
        if (text == QString::fromUtf8(kSizes[i].raw))
            return static_cast<FontSizeChoice>(i);
    return std::nullopt;
}

QString rawValue(FontSizeChoice size) { return QString::fromUtf8(kSizes[static_cast<std::size_t>(size)].raw); }

QString title(FontSizeChoice size) { return options::translated(kSizes[static_cast<std::size_t>(size)].raw); }

double scale(FontSizeChoice size) { return kSizes[static_cast<std::size_t>(size)].factor; }

// Unknown text gives 1.0, the same factor as "Normal", so a bad setting leaves the base size
// unchanged.
double scaleForName(const QString& sizeName)
{
    const auto size = sizeFromRaw(sizeName);
    return size ? scale(*size) : 1.0;
}

}  // namespace fonts

// Tries the family's face, then the design, then the plain system font. With "Didot" not
// installed, loadFace() returns nothing, the design is none, and the plain font is returned in the
// same size and weight.
QFont themeFont(bool bold, FontChoice choice, double size)
{
    const FontEntry& e = entry(choice);
    if (e.family) {
        const Face& face = bold ? e.bold : e.regular;
        if (auto font = loadFace(e.family, face.style, size))
            return *font;
    }
    const QFont plain = systemFont(bold, size);
    if (auto designed = designedFont(plain, e.design))
        return *designed;
    return plain;
}

// Takes the settings as saved text. "Georgia" with "Grande" and a base of 16 asks for Georgia at
// 16 × 1.125 = 18 pixels.
QFont themeFont(bool bold, const QString& fontName, const QString& fontSizeName, double baseSize)
{
    const FontChoice choice = fonts::choiceFromRaw(fontName).value_or(FontChoice::system);
    return themeFont(bold, choice, baseSize * fonts::scaleForName(fontSizeName));
}

// Gives a font whose digits are equally wide, so a changing number such as a counter doesn't shift
// sideways. The system font is kept if its digits already qualify.
QFont monospacedDigitFont(double size, bool bold)
{
    const QFont plain = systemFont(bold, size);
    const QFontMetricsF metrics(plain);
    const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
    // Each digit is measured against '0', hence the start at '1'. The comparison is fuzzy because
    // widths are floating-point values, and the first mismatch settles the matter.
    for (char digit = '1'; digit <= '9'; ++digit)
        if (!qFuzzyCompare(metrics.horizontalAdvance(QLatin1Char(digit)), zero)) {
            // The replacement takes the requested size and the same weight as the plain font, so
            // bold stays bold.
            QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            setSize(fixed, size);
            fixed.setWeight(plain.weight());
            return fixed;
        }
    return plain;
}

}  // namespace sondrel

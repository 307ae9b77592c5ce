/*
 * Reads and writes colour texts, derives palettes from an accent, and shifts colours until they
 * reach a contrast ratio. The playlist colours pass from accentHSB and paletteIndex to
 * colorFromHsb, so the same accent and id give the same colour again. The contrast functions first
 * flatten translucent colours with composited, then search by halving for the smallest mix that
 * passes. No state is kept between calls.
 */
#include "settings/ThemeColors.h"

#include "platform/Json.h"

#include <algorithm>
#include <cmath>

namespace sondrel {

namespace {

int colourHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Wraps a hue into one turn, negative values included: 1.25 gives 0.25 and -0.25 gives 0.75.
double fraction(double x) { return x - std::floor(x); }

}  // namespace

QColor hexColor(const QString& text)
{
    // Trim non-alphanumerics (letters, marks and digits count) from both ends, by code point.
    const auto keeps = [](char32_t c) { return QChar::isLetterOrNumber(c) || QChar::isMark(c); };
    QStringView rest(text);
    while (!rest.isEmpty()) {
        // A character outside the basic plane takes two UTF-16 units, which have to be judged and
        // dropped together.
        const bool pair = rest.size() > 1 && rest[0].isHighSurrogate() && rest[1].isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(rest[0], rest[1]) : rest[0].unicode();
        if (keeps(c))
            break;
        rest = rest.sliced(pair ? 2 : 1);
    }
    while (!rest.isEmpty()) {
        const qsizetype n = rest.size();
        const bool pair = n > 1 && rest[n - 2].isHighSurrogate() && rest[n - 1].isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(rest[n - 2], rest[n - 1]) : rest[n - 1].unicode();
        if (keeps(c))
            break;
        rest.chop(pair ? 2 : 1);
    }
    // The prefix goes only when a hexadecimal digit follows it. A leading "#" is already gone
    // through the trimming above.
    if (rest.size() > 2 && rest[0] == u'0' && (rest[1] == u'x' || rest[1] == u'X') && colourHexDigit(rest[2]) >= 0)
        rest = rest.sliced(2);
    // Unsigned 64-bit scan of the leading hexadecimal digits; an overflow saturates to all ones.
    std::uint64_t value = 0;
    for (QChar c : rest) {
        const int d = colourHexDigit(c);
        if (d < 0)
            break;
        // A value above UINT64_MAX >> 4 would lose its top bits in the shift, so it becomes all
        // ones and stays there for further digits, which reads as white.
        value = value > (UINT64_MAX >> 4) ? UINT64_MAX : (value << 4) | std::uint64_t(d);
    }
    // Digits count from the right: "FFF" is 0x000FFF, so red 0, green 15 and blue 255, while in an
    // eight-digit text the first two digits are ignored.
    return QColor(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

QColor colorFromHex(const QString& text) { return hexColor(text); }

QString hexFromColor(const QColor& color)
{
    // Converted first, as the colour may be held in another model such as HSV. The alpha is not
    // written.
    const QColor c = color.toRgb();
    return QStringLiteral("#%1%2%3")
        .arg(c.red(), 2, 16, QLatin1Char('0'))
        .arg(c.green(), 2, 16, QLatin1Char('0'))
        .arg(c.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

Hsb hsbComponents(const QColor& color)
{
    float h = 0, s = 0, v = 0, a = 1;
    color.toRgb().getHsvF(&h, &s, &v, &a);
    // Qt gives hue −1 for achromatic colours.
    return Hsb{h < 0 ? 0.0 : double(h), double(s), double(v), double(a)};
}

Hsb accentHSB(const QColor& color)
{
    Hsb hsb = hsbComponents(color);
    // A grey has hue 0, so without this step the palettes would be turned from red. Brightness and
    // alpha stay as they are.
    if (hsb.saturation < 0.12) {
        hsb.hue = 0.6;
        hsb.saturation = 0.55;
    }
    return hsb;
}

QColor colorFromHsb(double hue, double saturation, double brightness, double alpha)
{
    // QColor::fromHsvF gives an invalid colour for parts out of range, hence the wrapped hue and
    // the clamped rest.
    return QColor::fromHsvF(float(fraction(hue)), float(std::clamp(saturation, 0.0, 1.0)),
                            float(std::clamp(brightness, 0.0, 1.0)), float(std::clamp(alpha, 0.0, 1.0)));
}

int paletteIndex(const QUuid& playlistID, int count)
{
    // The hash runs over the text, not the id's 16 bytes, so a change of letter case or format
    // would give playlists other colours.
    const QByteArray text = json::uuidString(playlistID).toUtf8();
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (char byte : text) {
        hash ^= std::uint8_t(byte);
        hash *= 0x100000001b3ULL;
    }
    // The remainder is taken unsigned and so is never negative. `count` must be above zero.
    return int(hash % std::uint64_t(count));
}

QColor secondaryPlaylistColor(const QColor& accent, const QUuid& playlistID)
{
    const Hsb hsb = accentHSB(accent);
    // The 8 must equal the size of kSecondaryTones. Saturation and brightness come from the tone
    // alone; the accent gives only its hue, for example 0.9 + 1/6 wraps to about 0.067.
    const auto [saturation, brightness] = kSecondaryTones[std::size_t(paletteIndex(playlistID, 8))];
    return colorFromHsb(fraction(hsb.hue + 1.0 / 6.0), saturation, brightness);
}

QColor complementaryPlaylistColor(const QColor& accent, const QUuid& playlistID)
{
    const Hsb hsb = accentHSB(accent);
    // The 11 must equal the size of kComplementaryOffsets. With hue 0.75 and offset 150 the sum
    // 1.167 wraps to 0.167.
    const double offset = kComplementaryOffsets[std::size_t(paletteIndex(playlistID, 11))];
    return colorFromHsb(fraction(hsb.hue + offset / 360.0), std::min(std::max(hsb.saturation, 0.5), 0.8),
                        std::min(std::max(hsb.brightness, 0.65), 0.9));
}

DerivedPalette paletteFromAccent(bool dark, const QColor& accent)
{
    const Hsb hsb = hsbComponents(accent);
    const double h = hsb.hue;
    const double s = hsb.saturation;
    // The tint follows the accent's saturation up to a cap: 0.5 gives 0.09, and from about 0.67 on
    // it stays at 0.12.
    const double base = std::min(s * 0.18, 0.12);
    if (dark)
        return {colorFromHsb(h, base + 0.05, 0.12), colorFromHsb(h, base + 0.06, 0.19),
                colorFromHsb(h, std::min(s * 0.12, 0.08), 0.97), colorFromHsb(h, base, 0.68)};
    return {colorFromHsb(h, base, 0.98), colorFromHsb(h, base + 0.02, 0.92), colorFromHsb(h, std::min(s * 0.35, 0.25), 0.13),
            colorFromHsb(h, std::min(s * 0.25, 0.18), 0.42)};
}

double relativeLuminance(const QColor& color)
{
    const auto linear = [](double channel) {
        // Undoes the sRGB transfer curve, which is a straight line near black; the weights below
        // apply to linear light.
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

QColor composited(const QColor& color, const QColor& behind)
{
    const QColor over = color.toRgb(), under = behind.toRgb();
    const double alpha = over.alphaF();
    // The lower colour's own alpha is ignored, so callers flatten it beforehand.
    const auto mix = [alpha](double top, double bottom) { return float(top * alpha + bottom * (1 - alpha)); };
    return QColor::fromRgbF(mix(over.redF(), under.redF()), mix(over.greenF(), under.greenF()),
                            mix(over.blueF(), under.blueF()));
}

double contrastRatio(const QColor& a, const QColor& b, const QColor& behind)
{
    // Flattened from the bottom up: `behind` on black, `b` on that, then `a` on the result, as a
    // text is painted over its background.
    const QColor base = composited(behind, Qt::black);
    const QColor under = composited(b, base);
    const double first = relativeLuminance(composited(a, under)), second = relativeLuminance(under);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor readableOn(const QColor& color, const QColor& background, double ratio)
{
    const QColor under = composited(background, Qt::black);
    const QColor start = composited(color, under);
    // A colour that already passes is not mixed, and needs no margin beyond `ratio`.
    if (contrastRatio(start, under) >= ratio)
        return start;
    // With a hair to spare for the rounding of painting (an antialiased symbol's ink comes out a step off).
    return leastMixReaching(start, under, 20,
                            [&](const QColor& mix) { return contrastRatio(mix, under) >= ratio + 0.05; });
}

QColor placeholderColor(const QColor& color, const QColor& typed, const QColor& field)
{
    const QColor under = composited(field, Qt::black);
    const QColor text = composited(typed, under);
    const auto mix = [](const QColor& from, const QColor& to, double fraction) {
        const auto channel = [fraction](double a, double b) { return float(a + (b - a) * fraction); };
        return QColor(QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                                       channel(from.blueF(), to.blueF()))
                          .rgb());
    };
    // The least mix from `from` towards `to` for which `holds` is true (it stays true past it).
    const auto least = [&](const QColor& from, const QColor& to, const std::function<bool(const QColor&)>& holds) {
        // `high` is the end known to pass, or `to` itself when no mix does, so it is the one
        // returned. Twenty halvings narrow the range to about a millionth.
        double low = 0, high = 1;
        for (int step = 0; step < 20; ++step) {
            const double middle = (low + high) / 2;
            (holds(mix(from, to, middle)) ? high : low) = middle;
        }
        return mix(from, to, high);
    };
    const auto apart = [&](const QColor& c) { return contrastRatio(c, text) >= kPlaceholderApart; };
    // With a hair to spare for the rounding of painting.
    const auto reads = [&](const QColor& c) { return contrastRatio(c, under) >= kTextContrast + 0.05; };
    const QColor readable = readableOn(color, under, kTextContrast);
    const bool lighterText = relativeLuminance(text) > relativeLuminance(under);
    // Nothing more to do when the readable colour lies on the other side of the field from the
    // typed text, or is already far enough from it.
    if ((relativeLuminance(readable) > relativeLuminance(under)) != lighterText || apart(readable))
        return readable;
    // Towards the field: the least move that stands apart, if it still reads there.
    const QColor moved = least(readable, under, apart);
    // Moving towards the field gains distance from the typed text but loses contrast with the
    // field, so both are tested again.
    if (reads(moved) && apart(moved))
        return moved;
    // The other side of the field, as near to it as reads.
    const QColor far = lighterText ? QColor(Qt::black) : QColor(Qt::white);
    // A mix past the field that reads there contrasts with the typed text even more, as that lies
    // on the opposite side, so the search needs to test only `reads`.
    if (reads(far) && apart(far))
        return least(under, far, reads);
    // No candidate met both demands, so legibility wins over standing apart.
    return readable;
}

QColor leastMixReaching(const QColor& start, const QColor& under, int steps,
                        const std::function<bool(const QColor&)>& reaches)
{
    // White and black contrast equally with a luminance of about 0.179, so this picks the stronger
    // target; either side of the limit it reaches more than 4.55.
    const QColor target = relativeLuminance(under) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    const auto towards = [&](double fraction) {
        const auto mix = [fraction](double from, double to) { return float(from + (to - from) * fraction); };
        return QColor(QColor::fromRgbF(mix(start.redF(), target.redF()), mix(start.greenF(), target.greenF()),
                                       mix(start.blueF(), target.blueF()))
                          .rgb());
    };
    // `high` moves only to mixes that passed, so the result is a passing one, or plain white or
    // black when none did.
    double low = 0, high = 1;
    for (int step = 0; step < steps; ++step) {
        const double middle = (low + high) / 2;
        (reaches(towards(middle)) ? high : low) = middle;
    }
    return towards(high);
}

}  // namespace sondrel

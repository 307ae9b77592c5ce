/*
 * Decides whether a theme counts as dark, merges a variant into its theme, and converts lists of
 * themes to and from JSON. Themes and variants share field names, so templates read and write
 * both, with the variants list handled separately. The fields are written in a fixed order, which
 * is why the palette and the player colours have separate writers.
 */
#include "settings/AppTheme.h"

#include "platform/Json.h"
#include "settings/ThemeColors.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace sondrel {

bool AppTheme::isDark() const
{
    // The id decides alone here, whatever the background: a vibrant theme without the "_dark"
    // ending is light.
    if (id.startsWith(QLatin1String("vibrant_")) && !id.endsWith(QLatin1String("_dark")))
        return false;
    // This background has a luminance of about 0.396, which the test below would call light. The
    // comparison is exact, so the same colour in lower case does not match.
    if (id == QLatin1String("sunny") && backgroundHex == QLatin1String("#4D6A7B"))
        return true;
    const QColor bg = colorFromHex(backgroundHex);
    return (0.2126 * bg.redF() + 0.7152 * bg.greenF()) + 0.0722 * bg.blueF() < 0.35;
}

AppTheme AppTheme::applying(const std::optional<ThemeVariant>& variant) const
{
    if (!variant)
        return *this;
    AppTheme theme = *this;
    // A variant without an accent keeps the theme's own.
    if (variant->accentHex)
        theme.accentHex = variant->accentHex;
    theme.backgroundHex = variant->backgroundHex;
    theme.surfaceHex = variant->surfaceHex;
    theme.primaryTextHex = variant->primaryTextHex;
    theme.secondaryTextHex = variant->secondaryTextHex;
    // Unlike the accent, the player colours are copied even when the variant has none, which
    // clears the theme's, so they never mix with another palette.
    theme.playerBackgroundHex = variant->playerBackgroundHex;
    theme.playerTextHex = variant->playerTextHex;
    theme.playerAccentHex = variant->playerAccentHex;
    return theme;
}

QString AppTheme::displayName() const
{
    // The word boundaries limit the replacement to whole words, so "Claros" stays as it is. The
    // expressions are static and built only once.
    static const QRegularExpression claro(QStringLiteral("\\bClaro\\b"));
    static const QRegularExpression oscuro(QStringLiteral("\\bOscuro\\b"));
    QString text = name;
    text.replace(claro, QCoreApplication::translate("sondrel", "Claro"));
    text.replace(oscuro, QCoreApplication::translate("sondrel", "Oscuro"));
    return text;
}

const AppTheme* AppTheme::builtInTheme(const QString& themeID)
{
    // Ids are compared exactly. The result points into the built-in list, so the caller must not
    // delete it.
    for (const AppTheme& theme : builtInThemes())
        if (theme.id == themeID)
            return &theme;
    return nullptr;
}

namespace {

// Both records share their field names; these read and write the shared ones.
template <typename Record>
bool readFields(json::ObjectReader& r, Record& out)
{
    // Only the accent and the three player colours are optional; the result of the whole chain is
    // asked for once, at the end.
    r.required("id", out.id)
        .required("name", out.name)
        .optional("accentHex", out.accentHex)
        .required("backgroundHex", out.backgroundHex)
        .required("surfaceHex", out.surfaceHex)
        .required("primaryTextHex", out.primaryTextHex)
        .required("secondaryTextHex", out.secondaryTextHex)
        .optional("playerBackgroundHex", out.playerBackgroundHex)
        .optional("playerTextHex", out.playerTextHex)
        .optional("playerAccentHex", out.playerAccentHex);
    return r.ok();
}

// Stops before the player colours, because a theme writes its variants between the two groups.
template <typename Record>
void writePalette(json::Writer& w, const Record& v)
{
    w.field("id", v.id)
        .field("name", v.name)
        .field("accentHex", v.accentHex)
        .field("backgroundHex", v.backgroundHex)
        .field("surfaceHex", v.surfaceHex)
        .field("primaryTextHex", v.primaryTextHex)
        .field("secondaryTextHex", v.secondaryTextHex);
}

template <typename Record>
void writePlayerColours(json::Writer& w, const Record& v)
{
    w.field("playerBackgroundHex", v.playerBackgroundHex)
        .field("playerTextHex", v.playerTextHex)
        .field("playerAccentHex", v.playerAccentHex);
}

bool decodeVariant(const json::Value& v, ThemeVariant& out)
{
    json::ObjectReader r(v);
    return readFields(r, out);
}

bool decodeTheme(const json::Value& v, AppTheme& out)
{
    json::ObjectReader r(v);
    if (!readFields(r, out))
        return false;
    // Clears whatever the target held before, so a record without the key ends up without
    // variants.
    out.variants.reset();
    const json::Value* variants = r.find("variants");
    // A missing key and an explicit null both mean no variants, while an empty array gives an
    // empty list.
    if (variants && !variants->IsNull()) {
        std::vector<ThemeVariant> list;
        // One unreadable variant fails the whole theme and with it, through decodeThemes, the
        // whole list.
        if (!json::decodeArray(*variants, list, decodeVariant))
            return false;
        out.variants = QList<ThemeVariant>(list.begin(), list.end());
    }
    return true;
}

// Keys in declaration order; absent optional fields are left out.
void writeTheme(json::Writer& w, const AppTheme& t)
{
    w.startObject();
    writePalette(w, t);
    // An empty list is still written as an empty array, so it stays distinct from absent variants
    // when read back; the equality test tells the two apart.
    if (t.variants) {
        w.key("variants").startArray();
        for (const ThemeVariant& v : *t.variants) {
            w.startObject();
            writePalette(w, v);
            writePlayerColours(w, v);
            w.endObject();
        }
        w.endArray();
    }
    writePlayerColours(w, t);
    w.endObject();
}

}  // namespace

std::optional<QList<AppTheme>> decodeThemes(const QByteArray& bytes)
{
    return json::decodeList<AppTheme>(bytes, decodeTheme);
}

std::optional<QByteArray> encodeThemes(const QList<AppTheme>& themes)
{
    return json::encodeList(themes, writeTheme);
}

}  // namespace sondrel

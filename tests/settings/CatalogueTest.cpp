/*
 * Checks the built-in themes as data: first the rules that hold across the whole list, then chosen
 * names and colours against literal texts, then which themes count as dark. The tests read the
 * catalogue through builtInThemes() and builtInTheme() and change nothing in it. Two helpers
 * flatten a variant into a list of eight colours and fetch a variant by theme id and position.
 */
#include "settings/AppTheme.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

using namespace sondrel;

namespace {

// The order is fixed: accent, background, surface, primary text, secondary text, then the three
// player colours from index 5. An absent colour becomes an empty text, which fails the hex
// pattern, so the format check also proves that the optional colours are there.
QStringList colorsOf(const ThemeVariant& v)
{
    return {v.accentHex.value_or(QString()), v.backgroundHex, v.surfaceHex, v.primaryTextHex, v.secondaryTextHex,
            v.playerBackgroundHex.value_or(QString()), v.playerTextHex.value_or(QString()),
            v.playerAccentHex.value_or(QString())};
}

// The id must be a built-in one and the index 0 to 2, since neither is checked here. The reference
// points into the theme's own list, not to a copy.
const ThemeVariant& variantOf(const QString& themeID, int index)
{
    return AppTheme::builtInTheme(themeID)->variants->at(index);
}

}  // namespace

TEST(Catalogue, FortySixThemesWithThreeVariantsEach)
{
    const QList<AppTheme>& themes = AppTheme::builtInThemes();
    ASSERT_EQ(themes.size(), 46);
    EXPECT_EQ(themes.first().id, "solarized_light");
    EXPECT_EQ(themes.last().id, "sunny");

    // Capitals are required because colours are also compared as text: the dark rule for "sunny"
    // does not match #4d6a7b.
    const QRegularExpression hex(QStringLiteral("^#[0-9A-F]{6}$"));
    QSet<QString> ids;
    int variants = 0;
    for (const AppTheme& theme : themes) {
        SCOPED_TRACE(theme.id.toStdString());
        EXPECT_FALSE(ids.contains(theme.id));
        ids.insert(theme.id);
        EXPECT_FALSE(theme.name.isEmpty());
        // ASSERT rather than EXPECT, since the next statement dereferences the optional.
        ASSERT_TRUE(theme.accentHex);
        for (const QString& c : {*theme.accentHex, theme.backgroundHex, theme.surfaceHex, theme.primaryTextHex,
                                 theme.secondaryTextHex})
            EXPECT_TRUE(hex.match(c).hasMatch()) << c.toStdString();
        // Player colours live on the variants only.
        EXPECT_FALSE(theme.playerBackgroundHex || theme.playerTextHex || theme.playerAccentHex);
        ASSERT_TRUE(theme.variants);
        ASSERT_EQ(theme.variants->size(), 3);
        const QStringList names{"A", "B", "C"};
        for (int i = 0; i < 3; ++i) {
            const ThemeVariant& v = theme.variants->at(i);
            ++variants;
            EXPECT_EQ(v.id, names[i]);
            EXPECT_EQ(v.name, names[i]);
            for (const QString& c : colorsOf(v))
                EXPECT_TRUE(hex.match(c).hasMatch()) << v.id.toStdString() << " " << c.toStdString();
        }
        // Secondary text is left out of these comparisons because it varies: dracula has #6878A8
        // in variant A and #6272A4 in C.
        if (theme.id != "sunny") {
            const ThemeVariant& a = theme.variants->at(0);
            EXPECT_EQ(a.backgroundHex, theme.backgroundHex);
            EXPECT_EQ(a.surfaceHex, theme.surfaceHex);
            EXPECT_EQ(colorsOf(a).mid(5), colorsOf(theme.variants->at(2)).mid(5));  // A and C share player colours
            for (const ThemeVariant& v : *theme.variants) {
                EXPECT_EQ(v.accentHex, theme.accentHex);
                EXPECT_EQ(v.primaryTextHex, theme.primaryTextHex);
            }
        }
    }
    EXPECT_EQ(variants, 138);
}

TEST(Catalogue, SpotChecks)
{
    const AppTheme* sage = AppTheme::builtInTheme("sage_light");
    ASSERT_TRUE(sage);
    EXPECT_EQ(sage->name, "Sage");
    EXPECT_EQ(sage->accentHex, "#6A8A4F");
    EXPECT_EQ(sage->surfaceHex, "#F7F8EF");
    EXPECT_EQ(sage->primaryTextHex, "#33402C");
    EXPECT_EQ(sage->secondaryTextHex, "#5E6B52");

    EXPECT_EQ(AppTheme::builtInTheme("kanagawa")->name, "Ink");
    EXPECT_EQ(AppTheme::builtInTheme("rose_pine_dawn")->name, u"Rosé Wine"_qs);
    EXPECT_EQ(AppTheme::builtInTheme("dulce_de_leche_dark")->name, "Dulce de leche granizado");

    EXPECT_EQ(colorsOf(variantOf("solarized_light", 1)),
              QStringList({"#268BD2", "#FDEEE3", "#F9DDCA", "#073642", "#657B83", "#276B9B", "#E9F1F7", "#E9C1A5"}));
    EXPECT_EQ(colorsOf(variantOf("pumpkin_light", 2)),
              QStringList({"#FFFFFF", "#4B8500", "#3C6705", "#FFFFFF", "#FFE0C8", "#3A6788", "#E9F1F7", "#E3C2AB"}));
    // Secondary texts that differ from the theme's.
    EXPECT_EQ(variantOf("dracula", 0).secondaryTextHex, "#6878A8");
    EXPECT_EQ(variantOf("dracula", 2).secondaryTextHex, "#6272A4");
    EXPECT_EQ(variantOf("flamingo", 1).secondaryTextHex, "#E0005D");
    EXPECT_EQ(variantOf("vibrant_scarlet", 0).secondaryTextHex, "#FEEFEF");
    // "sunny" has a table of its own.
    EXPECT_EQ(colorsOf(variantOf("sunny", 1)),
              QStringList({"#D4633B", "#F8E7D4", "#EFD6BE", "#263A47", "#4D6A7B", "#4D6A7B", "#F8E7D4", "#F2A27F"}));
    EXPECT_EQ(colorsOf(variantOf("sunny", 2)),
              QStringList({"#F8E7D4", "#D4633B", "#B9532F", "#FFF4E8", "#F6D3BD", "#4D6A7B", "#F8E7D4", "#F8E7D4"}));
}

TEST(Catalogue, DarkClassification)
{
    int dark = 0;
    for (const AppTheme& theme : AppTheme::builtInThemes()) {
        SCOPED_TRACE(theme.id.toStdString());
        // true adds 1, so this counts the themes as they stand, without a variant applied.
        dark += theme.isDark();
        const bool lightVibrant = theme.id.startsWith("vibrant_") && !theme.id.endsWith("_dark");
        for (const ThemeVariant& v : *theme.variants) {
            // applying() keeps the theme's id, so the id rule gives light here whatever the
            // variant's background.
            if (lightVibrant) {
                EXPECT_FALSE(theme.applying(v).isDark()) << v.id.toStdString();
            }
            // The "_dark" ending does not settle the answer for a vibrant id, which falls to the
            // luminance, so there each variant's background has to be below 0.35.
            if (theme.id.endsWith("_dark")) {
                EXPECT_TRUE(theme.applying(v).isDark()) << v.id.toStdString();
            }
        }
    }
    EXPECT_EQ(dark, 27);
    const AppTheme* sunny = AppTheme::builtInTheme("sunny");
    EXPECT_TRUE(sunny->applying(sunny->variants->at(0)).isDark());
    EXPECT_FALSE(sunny->applying(sunny->variants->at(1)).isDark());
    // Variant C's background #D4633B has luminance 0.177 + 0.278 + 0.017 ≈ 0.47, above 0.35.
    EXPECT_FALSE(sunny->applying(sunny->variants->at(2)).isDark());
    EXPECT_FALSE(AppTheme::builtInTheme("pumpkin_light")->isDark());
    EXPECT_TRUE(AppTheme::builtInTheme("neon_tokyo")->isDark());
}

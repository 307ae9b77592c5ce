/*
 * Checks which rule settles whether a theme is dark, how a variant's colours are laid over a
 * theme, how themes go to JSON and back, and how a hex text becomes a colour. Two helpers build a
 * theme and a variant without accent or player colours, so a test sets just the optional fields it
 * is about. The tests share no state and can run in any order.
 */
#include "settings/AppTheme.h"
#include "settings/ThemeColors.h"

#include <gtest/gtest.h>

using namespace sondrel;

namespace {

// Accent, player colours and variants stay unset, which the JSON test relies on when it compares
// exact bytes.
AppTheme themeWith(const QString& id, const QString& background)
{
    AppTheme t;
    t.id = id;
    t.name = id;
    t.backgroundHex = background;
    t.surfaceHex = "#222222";
    t.primaryTextHex = "#EEEEEE";
    t.secondaryTextHex = "#AAAAAA";
    return t;
}

// The initialiser is positional: id, name, accent, background, surface, primary text, secondary
// text, then the three player colours. Reordering fields of the same type in ThemeVariant would
// still compile but move these texts.
ThemeVariant variantWith(const QString& id, const QString& background)
{
    return ThemeVariant{id, id, std::nullopt, background, "#010101", "#020202", "#030303",
                        std::nullopt, std::nullopt, std::nullopt};
}

}  // namespace

TEST(AppTheme, DarkTestOrderOfRules)
{
    struct Case {
        const char* id;
        const char* background;
        bool dark;
    };
    // The rows go from id rules to luminance, 0.2126·R + 0.7152·G + 0.0722·B with channels from 0
    // to 1, where below 0.35 is dark. #4D6A7B gives 0.064 + 0.297 + 0.035 ≈ 0.396: light for
    // "other", dark for "sunny".
    const Case cases[] = {
        {"sunny", "#4D6A7B", true},           // by id, although its luminance (≈0.396) is light
        {"other", "#4D6A7B", false},
        {"sunny", "#4d6a7b", false},          // the id rule compares the text exactly
        {"vibrant_amethyst", "#8000FF", false},
        {"vibrant_amethyst", "#000000", false},  // light vibrant ids stay light on any background
        {"vibrant_amethyst_dark", "#000000", true},
        {"vibrant_x_dark", "#FFFFFF", false},    // a dark vibrant id falls to the luminance
        {"plain", "zz", true},                   // unreadable colour reads as black
        {"plain", "#FFFFFF", false},
        {"plain", "#595959", true},              // luminance ≈ 0.349
        {"plain", "#5A5A5A", false},             // luminance ≈ 0.353
    };
    for (const Case& c : cases)
        EXPECT_EQ(themeWith(c.id, c.background).isDark(), c.dark) << c.id << " " << c.background;
}

TEST(AppTheme, LuminanceOfExactlyPointThreeFiveIsLight)
{
    // 0.35 = 0.7152·G with R = B = 0 needs G ≈ 124.8; no 8-bit colour hits it, so check the boundary
    // on both sides through the blue channel, whose weight is small.
    EXPECT_TRUE(themeWith("t", "#007C00").isDark());   // 0.7152·124/255 ≈ 0.3478
    EXPECT_FALSE(themeWith("t", "#007DFF").isDark());  // ≈ 0.3506 + 0.0722
}

TEST(AppTheme, ApplyingAVariant)
{
    AppTheme theme = themeWith("t", "#FFFFFF");
    theme.accentHex = "#123456";
    theme.playerBackgroundHex = "#AAAAAA";
    theme.playerTextHex = "#BBBBBB";
    theme.playerAccentHex = "#CCCCCC";
    ThemeVariant v = variantWith("B", "#000000");
    theme.variants = QList<ThemeVariant>{variantWith("A", "#FFFFFF"), v};

    EXPECT_EQ(theme.applying(std::nullopt), theme);

    // Id, name and the list of variants stay the theme's, so isDark() still sees the theme's id
    // and another variant can be applied afterwards.
    const AppTheme applied = theme.applying(v);
    EXPECT_EQ(applied.id, "t");
    EXPECT_EQ(applied.name, "t");
    EXPECT_EQ(applied.variants, theme.variants);
    EXPECT_EQ(applied.accentHex, "#123456");  // the variant has none
    EXPECT_EQ(applied.backgroundHex, "#000000");
    EXPECT_EQ(applied.surfaceHex, "#010101");
    EXPECT_EQ(applied.primaryTextHex, "#020202");
    EXPECT_EQ(applied.secondaryTextHex, "#030303");
    EXPECT_FALSE(applied.playerBackgroundHex);  // the variant's absent player colours remove the theme's
    EXPECT_FALSE(applied.playerTextHex);
    EXPECT_FALSE(applied.playerAccentHex);

    v.accentHex = "#654321";
    v.playerTextHex = "#DDDDDD";
    // The colours come from the argument itself, not from a lookup by id: the list holds an
    // earlier copy of B without an accent, yet the result has #654321.
    const AppTheme withAccent = theme.applying(v);
    EXPECT_EQ(withAccent.accentHex, "#654321");
    EXPECT_EQ(withAccent.playerTextHex, "#DDDDDD");
    EXPECT_FALSE(withAccent.playerBackgroundHex);
}

TEST(AppTheme, JsonRoundTripLeavesOutAbsentFields)
{
    AppTheme plain = themeWith("custom_1", "#101010");
    const auto bytes = encodeThemes({plain});
    // The exact bytes below pin the key order and the missing whitespace, and show that an unset
    // field is left out instead of written as null.
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, QByteArray(R"([{"id":"custom_1","name":"custom_1","backgroundHex":"#101010",)"
                                 R"("surfaceHex":"#222222","primaryTextHex":"#EEEEEE","secondaryTextHex":"#AAAAAA"}])"));
    EXPECT_EQ(decodeThemes(*bytes), QList<AppTheme>{plain});

    AppTheme full = plain;
    full.accentHex = "#FF0000";
    full.playerBackgroundHex = "#000001";
    full.playerTextHex = "#000002";
    full.playerAccentHex = "#000003";
    ThemeVariant v = variantWith("A", "#FFFFFF");
    v.accentHex = "#00FF00";
    v.playerAccentHex = "#000004";
    full.variants = QList<ThemeVariant>{v};
    const auto fullBytes = encodeThemes({full, plain});
    ASSERT_TRUE(fullBytes);
    EXPECT_EQ(decodeThemes(*fullBytes), (QList<AppTheme>{full, plain}));
}

TEST(AppTheme, JsonDecodingIsStrict)
{
    // The closing brace is left off so that each case can append its own fields before ending the
    // object.
    const QByteArray good = R"({"id":"a","name":"A","backgroundHex":"#000000","surfaceHex":"#111111",)"
                            R"("primaryTextHex":"#FFFFFF","secondaryTextHex":"#888888")";
    // Nulls and unknown keys are tolerated.
    const auto tolerant = decodeThemes("[" + good + R"(,"accentHex":null,"variants":null,"x":[1]}])");
    ASSERT_TRUE(tolerant);
    EXPECT_FALSE(tolerant->first().accentHex);
    EXPECT_FALSE(tolerant->first().variants);

    // One theme without "surfaceHex" fails the whole array.
    const QByteArray missing = R"({"id":"b","name":"B","backgroundHex":"#000000",)"
                               R"("primaryTextHex":"#FFFFFF","secondaryTextHex":"#888888"})";
    EXPECT_FALSE(decodeThemes("[" + good + "}," + missing + "]"));
    // Wrong types fail, in a theme and in a variant.
    EXPECT_FALSE(decodeThemes("[" + good + R"(,"accentHex":5}])"));
    // This variant fails by absence: it has an id and a name but none of its required colours.
    EXPECT_FALSE(decodeThemes("[" + good + R"(,"variants":[{"id":"A","name":"A"}]}])"));
    EXPECT_FALSE(decodeThemes("[" + good + R"(,"variants":{}}])"));
    // A lone theme object is refused too, since the top level has to be an array.
    EXPECT_FALSE(decodeThemes(good + "}"));
    EXPECT_FALSE(decodeThemes("not json"));
}

TEST(ThemeColors, ColorFromHexRule)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // The digits are read as one number whose low 24 bits are the colour: #AB123456 loses AB, and
    // #FF is 0x0000FF, blue, with no expansion of short forms. Text without a leading hex digit
    // gives 0, black.
    const Case cases[] = {
        {"#FDF6E3", "#FDF6E3"},   {"FDF6E3", "#FDF6E3"},     {"  #fdf6e3!", "#FDF6E3"}, {"0x00FF00", "#00FF00"},
        {"zz", "#000000"},        {"", "#000000"},           {"#12G456", "#000012"},    // scanning stops at G
        {"#AB123456", "#123456"}, {"#1234567890ABCDEF", "#ABCDEF"}, {"#FF", "#0000FF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hexFromColor(colorFromHex(QString::fromLatin1(c.text))), c.expected) << c.text;
    EXPECT_EQ(colorFromHex("#123456").alphaF(), 1.0);
}

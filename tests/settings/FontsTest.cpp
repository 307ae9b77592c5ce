/*
 * Checks the font choices and sizes by their stored texts, the faces that choices resolve to, and
 * the scaling done through ThemeManager. Installed fonts differ between machines, so resolved
 * families are compared with what the system reports as its general and fixed fonts, not with
 * literal names. The last test goes the whole way, from stored texts through the manager to a
 * QFont.
 */
#include "settings/Fonts.h"
#include "settings/ThemeManager.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>

using namespace sondrel;

namespace {

// QFontInfo gives the family really used after matching, while QFont::family() would give back the
// requested name and hide a fallback.
QString family(const QFont& font) { return QFontInfo(font).family(); }

QString systemFamily() { return family(QFontDatabase::systemFont(QFontDatabase::GeneralFont)); }
QString monospacedFamily() { return family(QFontDatabase::systemFont(QFontDatabase::FixedFont)); }

}  // namespace

TEST(Fonts, ChoicesAndSizesByTheirStoredTexts)
{
    QStringList raws;
    for (FontChoice c : fonts::allChoices())
        raws << fonts::rawValue(c);
    EXPECT_EQ(raws, QStringList({"Sistema", "Redondeada", "Serif", "Monoespaciada", "Avenir Next", "Helvetica Neue",
                                 "Georgia", "American Typewriter", "Bodoni 72", "Cochin", "Courier New", "Didot",
                                 "Futura", "Gill Sans"}));
    for (FontChoice c : fonts::allChoices()) {
        EXPECT_EQ(fonts::choiceFromRaw(fonts::rawValue(c)), c);
        EXPECT_EQ(fonts::title(c), fonts::rawValue(c));
        // The four system designs have no faces of their own; the ten typefaces have both.
        const bool named = int(c) >= int(FontChoice::avenirNext);
        // The comparison relies on declaration order: the four system designs come before
        // avenirNext and the typefaces from it on. A choice declared on the wrong side would fail
        // here.
        EXPECT_EQ(fonts::regularFontName(c).has_value(), named);
        EXPECT_EQ(fonts::boldFontName(c).has_value(), named);
    }
    EXPECT_EQ(fonts::regularFontName(FontChoice::futura), "Futura-Medium");
    EXPECT_EQ(fonts::regularFontName(FontChoice::bodoni72), "BodoniSvtyTwoITCTT-Book");
    EXPECT_EQ(fonts::boldFontName(FontChoice::courierNew), "CourierNewPS-BoldMT");
    EXPECT_EQ(fonts::systemDesign(FontChoice::rounded), SystemFontDesign::rounded);
    EXPECT_EQ(fonts::systemDesign(FontChoice::monospaced), SystemFontDesign::monospaced);
    EXPECT_EQ(fonts::systemDesign(FontChoice::georgia), SystemFontDesign::none);
    // Case and a trailing space count, and there is no default: the caller gets no value.
    for (const char* text : {"avenir next", "Avenir Next ", ""})
        EXPECT_FALSE(fonts::choiceFromRaw(QString::fromUtf8(text))) << text;

    QStringList sizes;
    for (FontSizeChoice s : fonts::allSizes())
        sizes << fonts::title(s);
    EXPECT_EQ(sizes, QStringList({u"Pequeña"_qs, "Normal", "Grande", "Muy grande"}));
    const struct {
        const char* text;
        double factor;
    } factors[] = {{"Pequeña", 0.875}, {"Normal", 1.0}, {"Grande", 1.125}, {"Muy grande", 1.25},
                   {"Large", 1.0},     {"grande", 1.0}, {"", 1.0}};
    // An unknown size, unlike an unknown choice, still gives a usable result: "Large", "grande"
    // and an empty text are 1.0.
    for (const auto& f : factors)
        EXPECT_DOUBLE_EQ(fonts::scaleForName(QString::fromUtf8(f.text)), f.factor) << f.text;
}

TEST(Fonts, MissingTypefacesFallBackToThePlainSystemFont)
{
    // The fallback shows only where the typeface is missing, so the test stops at once on a
    // machine that has it.
    ASSERT_FALSE(QFontDatabase::families().contains("Bodoni 72"));
    for (bool bold : {false, true}) {
        // 12 × 1.25 is exactly 15, so no rounding is involved.
        const QFont font = themeFont(bold, FontChoice::bodoni72, 12 * 1.25);
        EXPECT_EQ(family(font), systemFamily());
        EXPECT_EQ(font.pixelSize(), 15);
        EXPECT_EQ(font.weight(), bold ? QFont::Bold : QFont::Normal);
    }
    EXPECT_EQ(family(themeFont(false, FontChoice::system, 12)), systemFamily());
    EXPECT_EQ(family(themeFont(false, FontChoice::rounded, 12)), systemFamily());
}

TEST(Fonts, SystemDesignsGiveSerifAndMonospacedFaces)
{
    for (bool bold : {false, true}) {
        const QFont mono = themeFont(bold, FontChoice::monospaced, 12);
        EXPECT_EQ(family(mono), monospacedFamily());
        // Needs a machine whose general and fixed fonts are different families.
        EXPECT_NE(family(mono), systemFamily());
        EXPECT_EQ(mono.weight(), bold ? QFont::Bold : QFont::Normal);
        const QFont serif = themeFont(bold, FontChoice::serif, 12);
        EXPECT_NE(family(serif), systemFamily());
        EXPECT_NE(family(serif), monospacedFamily());
    }
}

TEST(Fonts, FiguresUseTheSystemFontWithDigitsOfOneWidth)
{
    for (bool bold : {false, true}) {
        const QFont font = monospacedDigitFont(13, bold);
        EXPECT_EQ(family(font), systemFamily());  // the usual sans fonts have tabular digits
        EXPECT_EQ(font.pixelSize(), 13);
        EXPECT_EQ(font.weight(), bold ? QFont::Bold : QFont::Normal);
        const QFontMetricsF metrics(font);
        // With equal advances a changing number keeps its width. 0 is the reference, so comparing
        // the other nine digits covers all ten.
        for (QChar digit : QStringLiteral("123456789"))
            EXPECT_EQ(metrics.horizontalAdvance(digit), metrics.horizontalAdvance(QLatin1Char('0'))) << digit.toLatin1();
    }
}

// The test below builds a ThemeManager and so uses the isolated fixture; the ones above call plain
// functions.
class ThemeFontTest : public test::IsolatedTest {};

TEST_F(ThemeFontTest, StoreScalesTheBaseSizeAndDefaultsToTheSystemFont)
{
    ThemeManager store;
    store.setFontName("Avenir Next");
    store.setFontSizeName("Grande");
    const QFont font = store.font(true, 12);  // 13.5 px, kept in whole pixels
    EXPECT_EQ(font.pixelSize(), 14);
    EXPECT_EQ(font.weight(), QFont::Bold);

    store.setFontName("Monoespaciada");
    store.setFontSizeName(u"Pequeña"_qs);
    EXPECT_EQ(family(store.font(false, 16)), monospacedFamily());
    // 16 × 0.875 = 14. The same manager now gives another face and size, so font() follows the
    // names set last.
    EXPECT_EQ(store.font(false, 16).pixelSize(), 14);

    // A text that names no typeface is the system font.
    store.setFontName("monoespaciada");
    EXPECT_EQ(family(store.font(false, 16)), systemFamily());
}

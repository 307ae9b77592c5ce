/*
 * Checks the row model behind the preference panes without showing any widget. Each form call ties
 * a label to a getter and setter of the settings store, and the tests then work the finished row
 * through calls such as slide, choose and setOn. A value travels from the row through the setter
 * into the store, and some tests follow it on into the user defaults. Rows are addressed by index,
 * so automatic spacer rows count too.
 */
#include "PrefsFixtures.h"

#include "prefs/PrefForm.h"
#include "prefs/PrefFormat.h"
#include "settings/ThemeColors.h"

using namespace sondrel;
using namespace sondrel::test;

namespace {

using PrefFormTest = PrefsTest;

TEST(PrefFormat, SnapsAndWritesValueTexts)
{
    struct Case {
        double value, step, snapped;
    };
    // Steps are counted from zero: 0.73 / 0.05 is 14.6, which rounds to 15 steps, or 0.75. The
    // pair 2.5 and -2.5 fixes that halves go away from zero.
    const Case cases[] = {{0.73, 0.05, 0.75}, {0.62, 0.05, 0.6}, {7.4, 1, 7}, {2.5, 1, 3}, {-2.5, 1, -3}, {0.4, 0.05, 0.4}};
    for (const Case& c : cases)
        EXPECT_NEAR(prefs::snapToStep(c.value, c.step), c.snapped, 1e-12) << c.value << " step " << c.step;
    EXPECT_EQ(prefs::percentText(0.75), "75%");
    EXPECT_EQ(prefs::percentText(0.6), "60%");
    EXPECT_EQ(prefs::percentText(0.85), "85%");
    EXPECT_EQ(prefs::percentText(0.005), "1%");  // halves away from zero
    EXPECT_EQ(prefs::unitText(7, " pt"), "7 pt");
    // Unit texts drop the fraction where percent texts round it, so 4.6 gives 4 and not 5.
    EXPECT_EQ(prefs::unitText(4.6, " pt"), "4 pt");
    EXPECT_EQ(prefs::unitText(3, " seg"), "3 seg");
}

TEST(PrefFormat, HexStringRoundsHalfUp)
{
    EXPECT_EQ(hexFromColor(QColor::fromRgbF(1, 0, 0)), "#FF0000");
    // 0.5 * 255 is 127.5, which has to become 128, hex 80.
    EXPECT_EQ(hexFromColor(QColor::fromRgbF(0.5, 0.5, 0.5)), "#808080");
}

TEST_F(PrefFormTest, SectionsAfterTheFirstGetAGap)
{
    PrefForm form;
    form.section("Uno");
    form.note("texto");
    form.section("Dos");
    // Two sections and a note make three rows; the fourth is the spacer put before "Dos".
    ASSERT_EQ(form.rows().size(), 4);
    EXPECT_EQ(form.rows()[0].kind, PrefRow::Kind::section);
    EXPECT_EQ(form.rows()[2].kind, PrefRow::Kind::spacer);
    EXPECT_EQ(form.rows()[3].text, "Dos");
}

TEST_F(PrefFormTest, SliderSnapsWritesAndHoldsTheStoredValueInRange)
{
    PrefForm form;
    form.slider("Transparencia", &ThemeManager::windowOpacity, &ThemeManager::setWindowOpacity, 0.4, 1.0, 0.05,
                [](double v) { return prefs::percentText(v); });
    form.slider("Volumen", &ThemeManager::safeVolumeLevel, &ThemeManager::setSafeVolumeLevel, 0.3, 0.75, 0.05,
                [](double v) { return prefs::percentText(v); });
    const PrefRow& opacity = form.rows()[0];
    const double snapped = opacity.slide(0.73);
    EXPECT_NEAR(snapped, 0.75, 1e-12);
    EXPECT_EQ(opacity.valueText(snapped), "75%");
    EXPECT_NEAR(store().windowOpacity(), 0.75, 1e-12);
    EXPECT_NEAR(*defaults().numberValue("windowOpacity"), 0.75, 1e-12);

    // A stored level outside the range shows the nearest end and stays stored until moved.
    store().setSafeVolumeLevel(0.9f);
    const PrefRow& volume = form.rows()[1];
    EXPECT_DOUBLE_EQ(volume.sliderValue(), 0.75);
    EXPECT_FLOAT_EQ(store().safeVolumeLevel(), 0.9f);
    // 0.42 / 0.05 is 8.4, so the level lands on 8 steps, 0.4. The wider tolerance allows for this
    // setting being a float.
    volume.slide(0.42);
    EXPECT_NEAR(store().safeVolumeLevel(), 0.4f, 1e-6);
}

TEST_F(PrefFormTest, PopupWithoutAMatchShowsTheFirstOptionAndWritesNothing)
{
    // The unmatched name must be in the defaults before the new store is built, because the store
    // reads them then. After the reset the fixture's store() still holds the earlier pointer, so
    // the test goes through fresh.
    defaults().set("fontChoice", QStringLiteral("Comic Sans"));
    ThemeManager::resetForTesting();
    auto* fresh = new ThemeManager();
    PrefForm form;
    int changes = 0;
    form.popup<QString>("Fuente", {{"Sistema", "Sistema"}, {"Serif", "Serif"}}, &ThemeManager::fontName,
                        &ThemeManager::setFontName, [&] { ++changes; });
    const PrefRow& popup = form.rows()[0];
    EXPECT_EQ(popup.selectedIndex(), 0);
    EXPECT_EQ(*defaults().stringValue("fontChoice"), "Comic Sans");
    popup.choose(5);  // outside the options: nothing, not even onChange
    EXPECT_EQ(changes, 0);
    popup.choose(1);
    EXPECT_EQ(fresh->fontName(), "Serif");
    EXPECT_EQ(changes, 1);
}

TEST_F(PrefFormTest, WithoutAStoreRowsShowNeutralStatesAndOnlyRunOnChange)
{
    PrefForm form;
    int changes = 0;
    form.toggle("Portadas grandes", &ThemeManager::largeCovers, &ThemeManager::setLargeCovers, [&] { ++changes; });
    form.popup<bool>("Modo", {{"Libre", false}, {"Baraja", true}}, &ThemeManager::shuffleBingo,
                     &ThemeManager::setShuffleBingo, [&] { ++changes; });
    form.slider("Grosor", &ThemeManager::progressLineThickness, &ThemeManager::setProgressLineThickness, 2, 19, 1, {});
    store().setLargeCovers(true);
    store().setShuffleBingo(true);
    EXPECT_TRUE(form.rows()[0].isOn());
    EXPECT_EQ(form.rows()[1].selectedIndex(), 1);

    // With the store gone and both keys removed, a key found at the end could only have been
    // written by a row.
    ThemeManager::resetForTesting();
    defaults().remove("largeCovers");
    defaults().remove("shuffleBingo");
    EXPECT_FALSE(form.rows()[0].isOn());
    EXPECT_EQ(form.rows()[1].selectedIndex(), 0);
    // The neutral position of a slider is the low end of its range, here 2.
    EXPECT_EQ(form.rows()[2].sliderValue(), 2);
    form.rows()[0].setOn(true);
    form.rows()[1].choose(1);
    form.rows()[2].slide(9);
    // The toggle and the popup each ran their callback once; the slider was given none.
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(defaults().contains("largeCovers"));
    EXPECT_FALSE(defaults().contains("shuffleBingo"));
    EXPECT_FALSE(defaults().contains("progressLineThickness"));
}

}  // namespace

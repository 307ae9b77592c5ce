/*
 * Checks how the theme on show and the colours derived from it are worked out: which theme and
 * variant an id leads to, which accent applies, how playlists are coloured in each palette mode,
 * and how a palette is built from an accent. The fixture makes a fresh store for each test, and
 * the tests drive it through its setters and read the result back. The last tests replace the
 * source of the system appearance and follow how a change of light or dark selects a theme. Hue,
 * saturation and brightness are compared with a tolerance because QColor rounds its channels.
 */
#include "settings/ThemeColors.h"
#include "settings/ThemeManager.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace sondrel;

namespace {

constexpr double kTolerance = 0.002;  // QColor keeps 16 bits per channel

class ThemeResolutionTest : public test::IsolatedTest {
protected:
    void SetUp() override
    {
        // The base class prepares the isolated defaults first, since the store reads them as it is
        // constructed.
        test::IsolatedTest::SetUp();
        store = std::make_unique<ThemeManager>();
    }
    void TearDown() override
    {
        store.reset();
        // An empty source replaces the lambda a test may have installed. That lambda refers to a
        // local variable of the test body, which no longer exists when TearDown runs.
        SystemAppearance::setSourceForTesting({});
        test::IsolatedTest::TearDown();
    }
    std::unique_ptr<ThemeManager> store;
};

// Has no accent, player colours or variants, so tests built on it reach the fallbacks for those
// fields.
AppTheme custom(const QString& id)
{
    AppTheme t;
    t.id = id;
    t.name = "Mine";
    t.backgroundHex = "#101010";
    t.surfaceHex = "#202020";
    t.primaryTextHex = "#F0F0F0";
    t.secondaryTextHex = "#A0A0A0";
    return t;
}

// Hues are compared as plain numbers without wrapping at 1, so the expected hue must already lie
// between 0 and 1.
void expectHsb(const QColor& color, double h, double s, double b)
{
    const Hsb hsb = hsbComponents(color);
    EXPECT_NEAR(hsb.hue, h, kTolerance);
    EXPECT_NEAR(hsb.saturation, s, kTolerance);
    EXPECT_NEAR(hsb.brightness, b, kTolerance);
    EXPECT_DOUBLE_EQ(hsb.alpha, 1.0);
}

const QUuid kID("3f2504e0-4f89-11d3-9a0c-0305e82c3301");  // FNV-1a index 0 of 8, 9 of 11

}  // namespace

TEST_F(ThemeResolutionTest, SelectedThemeWithItsVariant)
{
    // No variant has been chosen yet, so the theme shows its first one.
    store->setSelectedThemeID("solarized_light");
    AppTheme t = store->currentTheme();
    EXPECT_EQ(t.backgroundHex, "#FDF6E3");
    EXPECT_EQ(t.playerBackgroundHex, "#9B5727");

    // The map holds a choice per theme, so both entries can be set at once: "B" exists for
    // solarized_light, while "Z" names no variant of nord.
    store->setThemeVariantIDs({{"solarized_light", "B"}, {"nord", "Z"}});
    t = store->currentTheme();
    EXPECT_EQ(t.id, "solarized_light");
    EXPECT_EQ(t.backgroundHex, "#FDEEE3");
    EXPECT_EQ(t.playerBackgroundHex, "#276B9B");

    store->setSelectedThemeID("nord");  // an unknown variant id shows "A"
    EXPECT_EQ(store->currentTheme().backgroundHex, "#2E3440");
    EXPECT_EQ(store->selectedVariant(*AppTheme::builtInTheme("nord"))->id, "A");

    // Dracula has no entry in the map, which also leads to the default variant.
    store->setSelectedThemeID("dracula");
    EXPECT_EQ(store->currentTheme().secondaryTextHex, "#6878A8");

    // An id that names no theme: the first built-in theme with its chosen variant.
    store->setSelectedThemeID("no_such_theme");
    EXPECT_EQ(store->currentTheme().id, "solarized_light");
    EXPECT_EQ(store->currentTheme().backgroundHex, "#FDEEE3");
}

TEST_F(ThemeResolutionTest, CustomThemesWinAndAreShownAsStored)
{
    AppTheme mine = custom("dracula");
    // The variant's green background makes it visible if it were applied: currentTheme() would
    // then differ from the saved theme, although "A" is the default id.
    ThemeVariant v{"A", "A", "#00FF00", "#FFFFFF", "#FFFFFF", "#000000", "#000000", std::nullopt, std::nullopt, std::nullopt};
    mine.variants = QList<ThemeVariant>{v};
    store->saveCustomTheme(mine);
    // The id belongs to a built-in theme too. The saved theme is looked up first and hides the
    // built-in one.
    store->setSelectedThemeID("dracula");
    EXPECT_EQ(store->currentTheme(), mine);
    // Without an accent the user's accent shows.
    EXPECT_EQ(store->accentHex(), "#4F46E5");
    store->setCustomAccentHex("#ABCDEF");
    EXPECT_EQ(store->accentHex(), "#ABCDEF");

    // Nord brings its own accent, so the user's #ABCDEF no longer applies, though it stays set.
    store->setSelectedThemeID("nord");
    EXPECT_EQ(store->accentHex(), "#88C0D0");
}

TEST_F(ThemeResolutionTest, PaletteIndexIsFnv1aOfTheUpperCaseId)
{
    // One id gives separate indexes for lists of different length. The expected numbers are fixed
    // because a change in the hash or in the text being hashed would give existing playlists other
    // colours.
    EXPECT_EQ(paletteIndex(kID, 8), 0);
    EXPECT_EQ(paletteIndex(kID, 11), 9);
    const QUuid one("00000000-0000-0000-0000-000000000001");
    EXPECT_EQ(paletteIndex(one, 8), 6);
    EXPECT_EQ(paletteIndex(one, 11), 2);
}

TEST_F(ThemeResolutionTest, PlaylistColoursUnderEachPaletteMode)
{
    const QColor accent = colorFromHex("#3366CC");
    const QColor white(Qt::white);
    const QColor dark = colorFromHex("#222222");

    // Off: the playlist's own colour, whatever the mode.
    store->setPlaylistPaletteMode(PlaylistPaletteMode::complementary);
    // Passes a red of the playlist's own; with theme colours off it must come back unchanged
    // although a palette mode is set.
    EXPECT_EQ(store->playlistPaletteColor(kID, "#FF0000", accent, white), QColor(255, 0, 0));

    store->setUseThemeColorForPlaylists(true);
    store->setPlaylistPaletteMode(PlaylistPaletteMode::single);
    // In the single mode the playlist's id and its own red play no part. Only inverse depends on
    // the primary text: white text gives black and dark text gives white.
    const struct {
        MiniPlayerDividerColorMode mode;
        QColor primary, expected;
    } singles[] = {
        {MiniPlayerDividerColorMode::accent, white, accent},
        {MiniPlayerDividerColorMode::inverse, white, QColor(Qt::black)},
        {MiniPlayerDividerColorMode::inverse, dark, QColor(Qt::white)},
        {MiniPlayerDividerColorMode::white, dark, QColor(Qt::white)},
        {MiniPlayerDividerColorMode::black, white, QColor(Qt::black)},
    };
    for (const auto& c : singles) {
        store->setPlaylistColorMode(c.mode);
        EXPECT_EQ(store->playlistPaletteColor(kID, "#FF0000", accent, c.primary), c.expected) << int(c.mode);
    }

    // Secondary: hue + 1/6 with tone 0 (0.55, 0.95).
    store->setPlaylistPaletteMode(PlaylistPaletteMode::secondary);
    // The accent #3366CC has a hue of 220°, about 0.611, so the expected hue is about 0.778. The
    // tone comes from kID's index 0 of 8.
    expectHsb(store->playlistPaletteColor(kID, "", accent, white), hsbComponents(accent).hue + 1.0 / 6, 0.55, 0.95);
    // A grey accent builds on hue 0.6.
    expectHsb(store->playlistPaletteColor(kID, "", colorFromHex("#808080"), white), 0.6 + 1.0 / 6, 0.55, 0.95);

    // Complementary: offset index 9 (30°), saturation and brightness held in range.
    store->setPlaylistPaletteMode(PlaylistPaletteMode::complementary);
    // Chosen to lie outside both limits: saturation 0.3 is raised to 0.5 and brightness 0.95 is
    // lowered to 0.9, while the hue moves from 0.2 to about 0.283.
    const QColor soft = QColor::fromHsvF(0.2f, 0.3f, 0.95f);
    expectHsb(store->playlistPaletteColor(kID, "", soft, white), 0.2 + 30.0 / 360, 0.5, 0.9);

    // Second primary colour: the theme's player background, else the single mode.
    store->setPlaylistPaletteMode(PlaylistPaletteMode::secondaryPrimary);
    // Black differs from the player background expected next, so the last check can tell the
    // fallback to the single mode from a theme colour.
    store->setPlaylistColorMode(MiniPlayerDividerColorMode::black);
    store->setSelectedThemeID("sage_light");
    EXPECT_EQ(store->playlistPaletteColor(kID, "", accent, white), colorFromHex("#643C86"));
    AppTheme noPlayer = custom("custom_x");
    noPlayer.playerBackgroundHex = "#123456";  // without a player text colour it does not count
    store->saveCustomTheme(noPlayer);
    store->setSelectedThemeID("custom_x");
    EXPECT_EQ(store->playlistPaletteColor(kID, "", accent, white), QColor(Qt::black));
}

TEST_F(ThemeResolutionTest, PaletteFromAccent)
{
    // The accent's brightness of 0.3 does not show up in the results: the palette takes over the
    // hue, a reduced saturation, and brightness values of its own.
    const QColor accent = QColor::fromHsvF(0.5f, 0.5f, 0.3f);
    const DerivedPalette darkPalette = paletteFromAccent(true, accent);
    expectHsb(darkPalette.background, 0.5, 0.09 + 0.05, 0.12);
    expectHsb(darkPalette.surface, 0.5, 0.09 + 0.06, 0.19);
    expectHsb(darkPalette.primaryText, 0.5, 0.06, 0.97);
    expectHsb(darkPalette.secondaryText, 0.5, 0.09, 0.68);
    const DerivedPalette light = paletteFromAccent(false, QColor::fromHsvF(0.25f, 1.0f, 1.0f));
    expectHsb(light.background, 0.25, 0.12, 0.98);
    expectHsb(light.surface, 0.25, 0.14, 0.92);
    expectHsb(light.primaryText, 0.25, 0.25, 0.13);
    expectHsb(light.secondaryText, 0.25, 0.18, 0.42);
    // A grey accent has hue 0.
    expectHsb(paletteFromAccent(false, QColor(128, 128, 128)).background, 0, 0, 0.98);
}

TEST_F(ThemeResolutionTest, AdaptiveSwitchFollowsTheAppearance)
{
    // Stands for the system setting. The source reads it by reference, so a test step assigns it
    // and then calls refresh() to have the change noticed.
    ColorScheme system = ColorScheme::light;
    SystemAppearance::setSourceForTesting([&] { return std::optional(system); });
    store->followSystemAppearance(SystemAppearance::shared());
    EXPECT_EQ(store->selectedThemeID(), "sage_light");  // switching is off

    // Turning the switch on applies the theme for the current appearance at once, without waiting
    // for a change.
    store->setUseAdaptiveTheme(true);
    EXPECT_EQ(store->selectedThemeID(), "everforest_light");

    // Counting begins after the switch to everforest_light, so the one posting expected below
    // belongs to the change to dark.
    int themeChanges = 0;
    QObject context;
    NotificationCenter::shared().observe(Notifications::themeDidChange, &context, [&](const QVariant&) { ++themeChanges; });
    system = ColorScheme::dark;
    SystemAppearance::shared().refresh();
    EXPECT_EQ(store->currentColorScheme(), ColorScheme::dark);
    EXPECT_EQ(store->selectedThemeID(), "carbon");
    EXPECT_EQ(UserDefaults::standard().stringValue("themeID"), "carbon");
    EXPECT_EQ(themeChanges, 1);

    // A hand-picked theme lasts until the next appearance change.
    store->setSelectedThemeID("nord");
    // The appearance is dark here, and assigning the light theme's id does not touch the
    // selection. It takes effect when the appearance turns light below.
    store->setAdaptiveLightThemeID("paper");
    EXPECT_EQ(store->selectedThemeID(), "nord");
    system = ColorScheme::light;
    SystemAppearance::shared().refresh();
    EXPECT_EQ(store->selectedThemeID(), "paper");

    // Off: appearance changes leave the theme alone.
    store->setUseAdaptiveTheme(false);
    system = ColorScheme::dark;
    SystemAppearance::shared().refresh();
    EXPECT_EQ(store->selectedThemeID(), "paper");
    // The system's appearance is still reported correctly while adaptive switching is off; just
    // the selection stops following it.
    EXPECT_EQ(ThemeManager::systemColorScheme(), ColorScheme::dark);
}

TEST_F(ThemeResolutionTest, TurningAdaptiveOnWhileDarkSelectsTheDarkThemeAtOnce)
{
    // Sets the scheme on the store directly, so no appearance source is needed. With switching
    // off, the selected theme does not react.
    store->setCurrentColorScheme(ColorScheme::dark);
    store->setAdaptiveDarkThemeID("dracula");
    EXPECT_EQ(store->selectedThemeID(), "sage_light");
    store->setUseAdaptiveTheme(true);
    EXPECT_EQ(store->selectedThemeID(), "dracula");
    // Every call assigns, even when the theme is already selected.
    int themeChanges = 0;
    QObject context;
    NotificationCenter::shared().observe(Notifications::themeDidChange, &context, [&](const QVariant&) { ++themeChanges; });
    // Dracula is already selected, so the single posting shows that the call assigns without
    // comparing first.
    store->applyAdaptiveTheme(ColorScheme::dark);
    EXPECT_EQ(themeChanges, 1);
}

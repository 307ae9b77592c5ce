/*
 * Draws theme cards into images and compares single pixels with the colours expected from the
 * theme and the options. Rendered recomputes the card's layout to find points inside its three
 * panels, so its fractions and margins have to change together with the widget's drawing.
 * resolved() supplies built-in themes with their first variant applied, and near() absorbs small
 * rounding differences. Other tests need no pixels: they cover the card's playlist colours and
 * equality, the options copied from the store, and what the card tells assistive technology.
 */
#include "settings/ThemeColors.h"
#include "settings/ThemeGalleryCard.h"
#include "settings/ThemeManager.h"
#include "settings/widgets/ThemePreviewCard.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>

using namespace sondrel;

namespace {

// The id must name a built-in theme that has at least one variant, because the pointer, the
// optional list and its first element are used directly.
AppTheme resolved(const QString& id)
{
    const AppTheme* theme = AppTheme::builtInTheme(id);
    return theme->applying(theme->variants->first());
}

// Mixes each channel linearly: opacity 0 gives under, 1 gives over. Black at 0.16 over white gives
// 0.84 per channel, about 214 of 255. The result is opaque.
QColor blend(const QColor& under, const QColor& over, double opacity)
{
    return QColor::fromRgbF(float(under.redF() * (1 - opacity) + over.redF() * opacity),
                            float(under.greenF() * (1 - opacity) + over.greenF() * opacity),
                            float(under.blueF() * (1 - opacity) + over.blueF() * opacity));
}

::testing::AssertionResult near(const QColor& actual, const QColor& expected, int tolerance = 2)
{
    // Both colours are brought to RGB so that the comparison is made in 8-bit channels. With the
    // default tolerance, 100 matches 102 but not 103, and one channel out of range is enough to
    // fail.
    const QColor a = actual.toRgb();
    const QColor e = expected.toRgb();
    if (std::abs(a.red() - e.red()) <= tolerance && std::abs(a.green() - e.green()) <= tolerance
        && std::abs(a.blue() - e.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << a.name().toStdString() << ", expected " << e.name().toStdString();
}

// Renders the card at the gallery's size and reads points of its three panels.
struct Rendered {
    explicit Rendered(const ThemeGalleryCard& card)
    {
        ThemePreviewCard widget(card);
        // The widget is never shown, so it needs an explicit size before it is grabbed;
        // previewArea() is read after that as well.
        widget.resize(widget.sizeHint());
        image = widget.grab().toImage();
        preview = widget.previewArea();
        // The 32 is two outer margins and two gaps of 8 each. A preview 332 wide gives panels of
        // 100, starting 8, 116 and 224 from its left edge.
        const double c = (preview.width() - 32) / 3;
        for (int k = 0; k < 3; ++k)
            panels[k] = QRectF(preview.x() + 8 + k * (c + 8), preview.y() + 8, c, preview.height() - 16);
    }
    // Takes widget coordinates as image pixels, which needs a device pixel ratio of 1. Fractions
    // are cut off, not rounded.
    QColor at(double x, double y) const { return image.pixelColor(int(x), int(y)); }
    // The header takes the top 13% of a panel and the player bar the bottom 17%. In a panel 200
    // high their middles lie 13 below the top and 17 above the bottom.
    double headerMidY(int k) const { return panels[k].y() + 0.13 * panels[k].height() / 2; }
    double barMidY() const { return panels[0].bottom() - 0.17 * panels[0].height() / 2; }

    QImage image;
    QRectF preview;
    QRectF panels[3];
};

}  // namespace

class ThemePreviewCardTest : public test::IsolatedTest {};

TEST_F(ThemePreviewCardTest, RendersALightThemeInItsColours)
{
    const AppTheme paper = resolved("paper");
    // The expected tint depends on this: a light theme is tinted with black and a dark one with
    // white, so a wrong assumption should stop the test before any pixel is read.
    ASSERT_FALSE(paper.isDark());
    const Rendered r(ThemeGalleryCard{paper, false, {}});
    const QRectF& library = r.panels[0];
    const QColor background = colorFromHex(paper.backgroundHex);

    // A light theme gets a dark tint around its panels; the panels have the plain background.
    EXPECT_TRUE(near(r.at(r.preview.x() + 4, r.preview.center().y()), blend(background, Qt::black, 0.16)));
    // At 60% of the width and 2 pixels down, the point lies in the header clear of the accent dot,
    // so it shows the bare panel background.
    EXPECT_TRUE(near(r.at(library.x() + 0.6 * library.width(), library.y() + 2), background));
    // Header accent dot and the first song title in the accent.
    EXPECT_TRUE(near(r.at(library.right() - 9.5, r.headerMidY(0)), colorFromHex(*paper.accentHex)));
    // Player bar off-theme: black.
    EXPECT_TRUE(near(r.at(library.x() + 0.7 * library.width(), r.barMidY()), Qt::black));
    // Playlist icons off-theme: the first colour of pair 0 in the first icon's centre.
    const QRectF& lists = r.panels[1];
    // Repeats the icon grid of three columns and three rows. For a panel 100 by 200: hh is 26, cw
    // is 30, and s is the smaller of 24 and 45, so 24. The first icon's centre is then 20 from the
    // left and 45 from the top.
    const double hh = 0.13 * lists.height();
    const double cw = (lists.width() - 10) / 3;
    const double s = std::min(cw - 6, (lists.height() - hh - 12) / 3 - 9);
    EXPECT_TRUE(near(r.at(lists.x() + 5 + cw / 2, lists.y() + hh + 7 + s / 2), QColor::fromRgbF(0.85f, 0.26f, 0.30f)));
    // Now playing off-theme: black.
    const QRectF& np = r.panels[2];
    // Sampled 4 pixels from the left edge, where only the panel's fill is expected.
    EXPECT_TRUE(near(r.at(np.x() + 4, np.y() + 0.3 * np.height()), Qt::black));
    // Unselected: no accent border at the top edge.
    EXPECT_FALSE(near(r.at(r.preview.center().x(), r.preview.top() + 1), colorFromHex(*paper.accentHex), 10));
}

TEST_F(ThemePreviewCardTest, RendersADarkThemeWithThemedPlayerAndNowPlaying)
{
    const AppTheme nord = resolved("nord");
    ASSERT_TRUE(nord.isDark());
    ThemeGalleryOptions options;
    // With these two options on, the player bar and the now-playing panel take the theme's
    // colours; in the light-theme test, which leaves them off, both are black.
    options.playerUsesTheme = true;
    options.nowPlayingUsesTheme = true;
    const Rendered r(ThemeGalleryCard{nord, true, options});
    const QRectF& library = r.panels[0];
    const QColor background = colorFromHex(nord.backgroundHex);
    const QColor accent = colorFromHex(*nord.accentHex);

    // The point is 4 pixels inside the preview, within the 8-pixel margin left of the first panel,
    // so it shows the tint and no panel.
    EXPECT_TRUE(near(r.at(r.preview.x() + 4, r.preview.center().y()), blend(background, Qt::white, 0.16)));
    EXPECT_TRUE(near(r.at(library.x() + 0.6 * library.width(), library.y() + 2), background));
    EXPECT_TRUE(near(r.at(library.x() + 0.7 * library.width(), r.barMidY()), colorFromHex(*nord.playerBackgroundHex)));
    const QRectF& np = r.panels[2];
    EXPECT_TRUE(near(r.at(np.x() + 4, np.y() + 0.3 * np.height()), background));
    // The play button of the now-playing screen is the accent.
    EXPECT_TRUE(near(r.at(np.center().x(), np.bottom() - 0.13 * np.height()), accent));
    // Selected: a 3-pixel accent border.
    EXPECT_TRUE(near(r.at(r.preview.center().x(), r.preview.top() + 1), accent));
}

TEST_F(ThemePreviewCardTest, ThemeWithoutAccentUsesTheDefaultAccent)
{
    AppTheme theme = resolved("paper");
    // The card has no store to ask for the user's accent, so a theme without one must lead to a
    // fixed colour. It is checked in the header dot and in the selection border.
    theme.accentHex.reset();
    const Rendered r(ThemeGalleryCard{theme, true, {}});
    const QColor fallback = colorFromHex("#4F46E5");
    EXPECT_TRUE(near(r.at(r.panels[0].right() - 9.5, r.headerMidY(0)), fallback));
    EXPECT_TRUE(near(r.at(r.preview.center().x(), r.preview.top() + 1), fallback));
}

TEST_F(ThemePreviewCardTest, LargeCoversShowThreeRows)
{
    // Count the tinted (odd) rows of the song list along the panel's right edge.
    const AppTheme theme = resolved("paper");
    const QColor plain = colorFromHex(theme.backgroundHex);
    // Tinted rows carry the primary text colour at 7%, which moves a channel by at most 18 of 255.
    // That is why the scan below uses a tolerance of 1 instead of 2.
    const QColor tinted = blend(plain, colorFromHex(theme.primaryTextHex), 0.07);
    auto tintedRows = [&](bool large) {
        ThemeGalleryOptions options;
        options.largeCovers = large;
        const Rendered r(ThemeGalleryCard{theme, false, options});
        const QRectF& p = r.panels[0];
        int runs = 0;
        bool inTint = false;
        // Walks down the list one pixel at a time, from 3 pixels below the header to 3 above the
        // player bar, so neither of them can be taken for a row.
        for (double y = p.y() + 0.13 * p.height() + 3; y < p.bottom() - 0.17 * p.height() - 3; y += 1) {
            const bool isTint = near(r.at(p.right() - 3, y), tinted, 1);
            // A row is counted on its first tinted pixel only, so its height does not matter.
            if (isTint && !inTint)
                ++runs;
            inTint = isTint;
        }
        return runs;
    };
    // Rows at index 1 and 3 are tinted: four rows give two runs, three rows give one.
    EXPECT_EQ(tintedRows(false), 2);  // four rows
    EXPECT_EQ(tintedRows(true), 1);   // three rows
}

TEST(ThemeGalleryCard, PlaylistIconColours)
{
    ThemeGalleryCard card{resolved("sage_light"), false, {}};
    const QColor pair0 = QColor::fromRgbF(0.85f, 0.26f, 0.30f);
    const QColor pair2 = QColor::fromRgbF(0.55f, 0.20f, 0.55f);
    EXPECT_EQ(card.previewPlaylistColor(0), pair0);
    // Indexes past the last pair start over: 6 comes back to pair 0 and 8 to pair 2.
    EXPECT_EQ(card.previewPlaylistColor(6), pair0);
    EXPECT_EQ(card.previewPlaylistColor(8), pair2);

    card.options.useThemeColorForPlaylists = true;
    card.options.playlistPaletteMode = PlaylistPaletteMode::secondaryPrimary;
    // With theme colours on, this mode shows the theme's player background in place of the pairs,
    // whatever the index.
    EXPECT_EQ(card.previewPlaylistColor(4), colorFromHex(*card.theme.playerBackgroundHex));
    // A player background without a player text colour follows the single mode.
    card.theme.playerTextHex.reset();
    card.options.playlistColorMode = MiniPlayerDividerColorMode::white;
    EXPECT_EQ(card.previewPlaylistColor(4), QColor(Qt::white));

    card.options.playlistPaletteMode = PlaylistPaletteMode::complementary;
    // The complementary colour is chosen by a playlist's id, and the card has no real playlists.
    // Index 3 uses this fixed id, so the preview looks the same each time it is drawn.
    const QUuid id3("00000000-0000-0000-0000-000000000003");
    EXPECT_EQ(card.previewPlaylistColor(3), complementaryPlaylistColor(card.accent(), id3));
}

TEST(ThemeGalleryCard, EqualityCoversWhatIsDrawn)
{
    const ThemeGalleryCard base{resolved("nord"), false, {}};
    ThemeGalleryCard other = base;
    // Differences in the player accent and in the list of variants do not count, so cards that
    // differ in these alone compare equal.
    other.theme.playerAccentHex = "#000000";
    other.theme.variants.reset();
    EXPECT_EQ(other, base);

    // Applies one change to a fresh copy of base, so a check can succeed only through the field it
    // names.
    auto differs = [&](auto change) {
        ThemeGalleryCard c = base;
        change(c);
        return !(c == base);
    };
    EXPECT_TRUE(differs([](ThemeGalleryCard& c) { c.isSelected = true; }));
    EXPECT_TRUE(differs([](ThemeGalleryCard& c) { c.theme.surfaceHex = "#000000"; }));
    EXPECT_TRUE(differs([](ThemeGalleryCard& c) { c.theme.playerTextHex.reset(); }));
    EXPECT_TRUE(differs([](ThemeGalleryCard& c) { c.theme.id = "other"; }));
    EXPECT_TRUE(differs([](ThemeGalleryCard& c) { c.options.miniPlayerDividerColorMode = MiniPlayerDividerColorMode::black; }));
}

TEST_F(ThemePreviewCardTest, OptionsAreASnapshotOfTheStore)
{
    ThemeManager store;
    store.setLargeCovers(true);
    store.setPlaylistPaletteMode(PlaylistPaletteMode::secondary);
    store.setMiniPlayerDividerColorMode(MiniPlayerDividerColorMode::inverse);
    const ThemeGalleryOptions o = ThemeGalleryOptions::current(store);
    EXPECT_TRUE(o.largeCovers);
    // Neither this setting nor playerUsesTheme was assigned, so the values copied here are the
    // store's own defaults.
    EXPECT_TRUE(o.alternatingRows);
    EXPECT_FALSE(o.playerUsesTheme);
    EXPECT_EQ(o.playlistPaletteMode, PlaylistPaletteMode::secondary);
    EXPECT_EQ(o.miniPlayerDividerColorMode, MiniPlayerDividerColorMode::inverse);
}

TEST_F(ThemePreviewCardTest, IsOneAccessibleButtonNamedByTheTheme)
{
    ThemePreviewCard widget(ThemeGalleryCard{resolved("paper"), false, {}});
    // Qt keeps ownership of the interface, so the test does not delete it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    // The name read out is the theme's display name, not its id "paper".
    EXPECT_EQ(accessible->text(QAccessible::Name), "Paper");
    EXPECT_FALSE(accessible->state().selected);
    widget.setCard(ThemeGalleryCard{resolved("paper"), true, {}});
    // The interface obtained before setCard() reports the new state, so a client holding on to it
    // need not query again.
    EXPECT_TRUE(accessible->state().selected);
}

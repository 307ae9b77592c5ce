/*
 * Checks the small helpers behind the library views: source keys and identity, hex colours,
 * durations, titles, theme colours and the bridge from store changes to notifications. The pure
 * functions run through tables of inputs and expected results. Tests that create a ThemeManager
 * use the StoreTest fixture, whose teardown resets it before the base teardown. Those tests change
 * one store step by step, so each expectation depends on the settings made above it.
 */
#include "library/Track.h"
#include "platform/NotificationCenter.h"
#include "settings/ThemeManager.h"
#include "settings/TitleCase.h"
#include "shell/LibrarySource.h"
#include "shell/ThemeNotificationBridge.h"
#include "shell/ViewHelpers.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSet>

#include <cmath>
#include <limits>

using namespace sondrel;

namespace {

const QUuid kID = QUuid(QStringLiteral("{5e0f1c9a-3b2d-4c1e-9f00-aabbccddeeff}"));

class StoreTest : public test::IsolatedTest {
protected:
    void TearDown() override
    {
        ThemeManager::resetForTesting();
        test::IsolatedTest::TearDown();
    }
};

// Builds a theme whose player text is optional and whose player background is left unset, so tests
// can reach the fallbacks for both.
AppTheme themeWith(const QString& id, const QString& primary, std::optional<QString> playerText = std::nullopt)
{
    AppTheme t;
    t.id = id;
    t.name = QStringLiteral("Propio");
    t.backgroundHex = QStringLiteral("#101010");
    t.surfaceHex = QStringLiteral("#202020");
    t.primaryTextHex = primary;
    t.secondaryTextHex = QStringLiteral("#A0A0A0");
    t.playerTextHex = playerText;
    return t;
}

// The tolerance covers rounding in blended colours. Alpha gets none: the colour must be fully
// opaque.
void expectRgb(const QColor& c, int r, int g, int b, int tolerance = 0)
{
    EXPECT_NEAR(c.red(), r, tolerance);
    EXPECT_NEAR(c.green(), g, tolerance);
    EXPECT_NEAR(c.blue(), b, tolerance);
    EXPECT_EQ(c.alpha(), 255);
}

}  // namespace

TEST(LibrarySource, KeysFollowTheStoredForm)
{
    struct Case {
        LibrarySource source;
        QString key;
    };
    // Ids are written in upper case without braces, although kID is given in lower case with them.
    // An absent filter part becomes "*", so a filter on the literal text "*" gets the same key as
    // one with no value.
    const Case cases[] = {
        {LibrarySource::playlist(kID), QStringLiteral("playlist-5E0F1C9A-3B2D-4C1E-9F00-AABBCCDDEEFF")},
        {LibrarySource::smart(kID), QStringLiteral("smart-5E0F1C9A-3B2D-4C1E-9F00-AABBCCDDEEFF")},
        {LibrarySource::album(QStringLiteral("Canción Animal")), QStringLiteral("album-Canción Animal")},
        {LibrarySource::album(QString()), QStringLiteral("album-")},
        {LibrarySource::artist(QStringLiteral("Soda Stereo")), QStringLiteral("artist-Soda Stereo")},
        {LibrarySource::genre(QStringLiteral("Rock")), QStringLiteral("genre-Rock")},
        {LibrarySource::filter(QStringLiteral("A-B"), std::nullopt), QStringLiteral("filter-A-B-*")},
        {LibrarySource::filter(std::nullopt, std::nullopt), QStringLiteral("filter-*-*")},
        {LibrarySource::filter(QStringLiteral("*"), std::nullopt), QStringLiteral("filter-*-*")},
        {LibrarySource::filter(QStringLiteral("X"), QStringLiteral("Y")), QStringLiteral("filter-X-Y")},
        {LibrarySource::allSongs(), QStringLiteral("library")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.source.key(), c.key);
}

TEST(LibrarySource, EqualityAndHashUseCaseAndPayloadNotTheKey)
{
    // These two share the key "filter-*-*" but hold different payloads, so comparing by key would
    // wrongly merge them.
    const auto noneNone = LibrarySource::filter(std::nullopt, std::nullopt);
    const auto starNone = LibrarySource::filter(QStringLiteral("*"), std::nullopt);
    EXPECT_EQ(noneNone.key(), starNone.key());
    EXPECT_NE(noneNone, starNone);
    EXPECT_NE(LibrarySource::album(QStringLiteral("X")), LibrarySource::artist(QStringLiteral("X")));
    EXPECT_NE(LibrarySource::playlist(kID), LibrarySource::smart(kID));
    EXPECT_EQ(LibrarySource::playlist(kID), LibrarySource::playlist(QUuid(kID.toString())));
    EXPECT_NE(LibrarySource::filter(QString(), std::nullopt), noneNone);  // empty text is not absent
    EXPECT_EQ(LibrarySource::allSongs(), LibrarySource());

    // The entries are chosen to collide in part: two share a key, album and artist share their
    // text, playlist and smart share an id. All seven survive only if both the case and the
    // payload are compared.
    QSet<LibrarySource> set{noneNone, starNone, LibrarySource::album(QStringLiteral("X")),
                            LibrarySource::artist(QStringLiteral("X")), LibrarySource::playlist(kID),
                            LibrarySource::smart(kID), LibrarySource::allSongs()};
    EXPECT_EQ(set.size(), 7);
    EXPECT_TRUE(set.contains(LibrarySource::filter(QStringLiteral("*"), std::nullopt)));
    // Equal values must hash alike, or a lookup with a freshly built source would miss the stored
    // one.
    EXPECT_EQ(qHash(LibrarySource::genre(QStringLiteral("Rock"))), qHash(LibrarySource::genre(QStringLiteral("Rock"))));
}

TEST(HexColor, ReadsTheLeadingHexDigitsLowTwentyFourBits)
{
    struct Case {
        const char16_t* text;
        int r, g, b;
    };
    // Reading stops at the first character that is not a hex digit, and the low 24 bits of the
    // number become the colour. "12z" gives 0x12, so only blue is set, to 18. "#FFF" gives
    // 0x000FFF: red 0, green 15, blue 255. Text with no leading digits gives black.
    const Case cases[] = {
        {u"#4F46E5", 79, 70, 229},
        {u"4f46e5", 79, 70, 229},
        {u"  #4F46E5 ;", 79, 70, 229},
        {u"", 0, 0, 0},
        {u"#", 0, 0, 0},
        {u"#zz1234", 0, 0, 0},
        {u"12z", 0, 0, 18},
        {u"0x4F46E5", 79, 70, 229},
        {u"0X00FF00", 0, 255, 0},
        {u"AABBFFFF00", 255, 255, 0},               // ten digits: top bits dropped
        {u"FFFFFFFFFFFFFFFFFFFF", 255, 255, 255},   // more than sixteen digits saturate
        {u"10000000000000000FF0000", 255, 255, 255},  // saturation, not the last six digits
        {u"#FFF", 0, 15, 255},                      // shorthand is not expanded
        {u"#11223344", 34, 51, 68},                 // RRGGBBAA reads GGBBAA
        {u"é#102030é", 0, 0, 0},                    // letters count: é stays and leads
        {u"\u0301102030", 0, 0, 0},                 // a mark counts as a letter
    };
    for (const Case& c : cases) {
        // expectRgb reports the same lines for every case, so the trace is what names the failing
        // text.
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        expectRgb(hexColor(QString::fromUtf16(c.text)), c.r, c.g, c.b);
    }
}

TEST(FormatDuration, WholeSecondsAsMinutesOrHours)
{
    struct Case {
        double seconds;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Fractions are dropped, not rounded, and the hour field appears from 3600 on: 36125 = 10 ×
    // 3600 + 2 × 60 + 5. The clamp is 9223372036854775807 seconds, which leaves 1807 after the
    // whole hours, or 30:07. 2 to the power 63 is one above that limit and so must be clamped too.
    const Case cases[] = {
        {0, "0:00"},        {59.99, "0:59"},     {60, "1:00"},          {3599.5, "59:59"},
        {3600, "1:00:00"},  {36125, "10:02:05"}, {-0.0, "0:00"},        {-1, "0:00"},
        {std::nan(""), "0:00"}, {inf, "0:00"},   {-inf, "0:00"},
        {1e300, "2562047788015215:30:07"},  // clamped to the largest whole number of seconds
        {9223372036854775808.0, "2562047788015215:30:07"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatDuration(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(Durations, SumsAndWholeSecondsTreatBadValuesAsZero)
{
    QList<Track> tracks(4);
    tracks[0].duration = 100.5;
    tracks[1].duration = std::nan("");
    tracks[2].duration = -30;
    tracks[3].duration = std::numeric_limits<double>::infinity();
    // Only the first track counts. A single NaN or infinity added to the sum would spoil the whole
    // total.
    EXPECT_DOUBLE_EQ(totalDuration(tracks), 100.5);
    EXPECT_EQ(wholeSeconds(100.9), 100);
    EXPECT_EQ(wholeSeconds(std::nan("")), 0);
    EXPECT_EQ(wholeSeconds(-5), 0);
    // 1e19 is above the 64-bit limit of about 9.22e18, where a plain conversion would be
    // undefined.
    EXPECT_EQ(wholeSeconds(1e19), std::numeric_limits<std::int64_t>::max());
    QList<Track> huge(2);
    // Added as plain doubles, these two would overflow to infinity.
    huge[0].duration = huge[1].duration = std::numeric_limits<double>::max();
    EXPECT_TRUE(std::isfinite(totalDuration(huge)));
}

TEST_F(StoreTest, DisplayTitleFollowsTheTitleCaseStyle)
{
    Track track;
    track.title = QStringLiteral("   ");
    EXPECT_EQ(displayTitle(track, nullptr), QStringLiteral("   "));
    auto* store = new ThemeManager();
    store->setTitleCaseStyle(TitleCaseStyle::titleCase);
    EXPECT_EQ(displayTitle(track), QStringLiteral("   "));  // styled text empty: the title as is
    track.title = QStringLiteral("de música ligera");
    // No store is passed here, so the styled result also shows that the default argument finds the
    // one just created.
    EXPECT_EQ(displayTitle(track), applyTitleCase(TitleCaseStyle::titleCase, track.title));
    // Guards the comparison above, which would prove nothing if the style left this title
    // unchanged.
    EXPECT_NE(displayTitle(track), track.title);
    EXPECT_EQ(displayTitle(track, nullptr), track.title);
}

TEST_F(StoreTest, ColourHelpersReadTheCurrentThemeOrTheFallbacks)
{
    // With a null store each helper returns its fixed fallback colour.
    expectRgb(playerBackgroundColor(nullptr), 0xEE, 0xF0, 0xE5);
    expectRgb(playerTextColor(nullptr), 0x33, 0x40, 0x2C);
    expectRgb(themeSurfaceColor(nullptr), 0xF7, 0xF8, 0xEF);

    auto* store = new ThemeManager();
    store->setSelectedThemeID(QStringLiteral("sage_light"));
    // Each channel is scaled by 0.955: 238 gives 227.3, 240 gives 229.2 and 229 gives 218.7. The
    // tolerance of 1 absorbs the rounding.
    expectRgb(alternateRowColor(*store), 227, 229, 219, 1);  // #EEF0E5 4.5 % toward black
    store->setSelectedThemeID(QStringLiteral("carbon"));
    // On a dark background the blend goes the other way: 19 + 0.07 × (255 - 19) is about 35.5,
    // shown as 36.
    expectRgb(alternateRowColor(*store), 36, 36, 37, 1);  // #131415 7 % toward white

    store->saveCustomTheme(themeWith(QStringLiteral("mine"), QStringLiteral("#FFFFFF"), QStringLiteral("#112233")));
    store->setSelectedThemeID(QStringLiteral("mine"));
    // With a player text set, the secondary colour is that same text at 72 % opacity, not the
    // theme's own secondary text.
    const QColor secondary = playerSecondaryTextColor(*store);
    EXPECT_EQ(secondary.rgb() & 0xFFFFFF, 0x112233u);
    EXPECT_NEAR(secondary.alphaF(), 0.72, 0.01);
    expectRgb(playerTextColor(store), 0x11, 0x22, 0x33);
    expectRgb(playerBackgroundColor(store), 0x10, 0x10, 0x10);  // no player background: the background

    // Playlist colours: the own colour unless the theme colours are on.
    expectRgb(playlistColor(*store, std::nullopt, QStringLiteral("#5E81F4")), 0x5E, 0x81, 0xF4);
    // From here the playlist's own colour is ignored and the mode decides.
    store->setUseThemeColorForPlaylists(true);
    store->setPlaylistColorMode(MiniPlayerDividerColorMode::inverse);
    expectRgb(playlistColor(*store, std::nullopt, QStringLiteral("#5E81F4")), 0, 0, 0);  // white text → black
    store->setPlaylistColorMode(MiniPlayerDividerColorMode::white);
    expectRgb(playlistColor(*store, std::nullopt, QStringLiteral("#5E81F4")), 255, 255, 255);

    store->saveCustomTheme(themeWith(QStringLiteral("other"), QStringLiteral("#33402C")));
    store->setSelectedThemeID(QStringLiteral("other"));
    expectRgb(playerSecondaryTextColor(*store), 0xA0, 0xA0, 0xA0);  // no player text: secondary, opaque
    store->setPlaylistColorMode(MiniPlayerDividerColorMode::inverse);
    // The same mode now gives white, because this theme's primary text is dark.
    expectRgb(playlistColor(*store, std::nullopt, QStringLiteral("#5E81F4")), 255, 255, 255);
}

TEST_F(StoreTest, BridgePostsOnePairAfterABurstOfChanges)
{
    auto* store = new ThemeManager();
    QStringList posted;
    QObject context;
    // The name is captured by value, since the loop variable is gone by the time a notification
    // arrives.
    for (const QString& name : {Notifications::themeDidChange, Notifications::titleCaseStyleChanged})
        NotificationCenter::shared().observe(name, &context, [&posted, name](const QVariant&) { posted << name; });
    ThemeNotificationBridge bridge(*store);
    QElapsedTimer clock;
    clock.start();
    qint64 lastChange = 0;
    // Each change overwrites the time, so the delay below is measured from the last change of the
    // burst.
    QObject::connect(store, &ThemeManager::willChange, &context, [&] { lastChange = clock.elapsed(); });
    // The value alternates, so each call after the first really changes the setting.
    for (int i = 0; i < 5; ++i)
        store->setAlternatingRows(i % 2 == 0);
    // Nothing may be posted during the burst itself, only once the event loop has run.
    EXPECT_TRUE(posted.isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return posted.size() >= 2; }, 5000));
    // The 1 ms of slack allows for elapsed() counting in whole milliseconds.
    EXPECT_GE(clock.elapsed() - lastChange, ThemeNotificationBridge::kDelayMs - 1);
    // Further waiting gives a second pair the chance to appear; the list below must still hold one
    // of each, theme first.
    test::processEventsFor(100);
    EXPECT_EQ(posted, (QStringList{Notifications::themeDidChange, Notifications::titleCaseStyleChanged}));
}

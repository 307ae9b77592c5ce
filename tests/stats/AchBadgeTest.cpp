/*
 * Checks the achievement badge table against hand-made statistics: its order and texts, when each
 * badge is earned, and what progress it shows. Each badge offers check(), which decides whether it
 * is earned, and progress(), which gives a current and a total value that achProgressText() turns
 * into text. The tests look badges up by id and set only the statistics a badge needs. Ratio
 * badges get a test of their own, because their progress switches between counting a sample and
 * measuring the ratio.
 */
#include "stats/AchBadge.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sondrel;

namespace {
// Returns a reference into the list given by all(), so that list must outlive the call. An unknown
// id throws, which fails the test at once instead of checking the wrong badge.
const AchBadge& badge(const QString& id)
{
    for (const AchBadge& b : AchBadge::all())
        if (b.id == id)
            return b;
    throw std::runtime_error("no badge " + id.toStdString());
}

// Absent progress becomes "none", so a comparison fails with readable text instead of
// dereferencing an empty optional.
QString progressText(const QString& id, const AchStats& s)
{
    const auto p = badge(id).progress(s);
    return p ? achProgressText(p->current, p->total) : QStringLiteral("none");
}
}  // namespace

TEST(AchBadge, TableOrderIconsAndEveryBadgeHasProgress)
{
    const QStringList ids{"centurion",     "plays_1000",   "one_week_listen", "one_month_listen", "collector",
                          "collector_1000", "whole_albums", "critic",          "critic_100",       "great_skipper",
                          "never_look_back", "polyglot",    "digger",          "library_x10",      "night_owl",
                          "early_bird",    "streak_30",    "genre_explorer",  "die_hard_fan",     "no_skips",
                          "perfectionist", "plays_10000",  "one_year_listen", "collector_5000",   "critic_500"};
    const QList<AchBadge>& all = AchBadge::all();
    // Must stop the test on a mismatch, because the loop below indexes up to 24.
    ASSERT_EQ(all.size(), 25);
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(all[i].id, ids[i]);
        EXPECT_FALSE(all[i].name.isEmpty());
        // Progress must exist even for empty statistics; other tests dereference it without
        // checking.
        EXPECT_TRUE(all[i].progress(AchStats{}).has_value()) << ids[i].toStdString();
    }
    EXPECT_EQ(badge("critic_100").icon, QStringLiteral("star.circle.fill"));
    EXPECT_EQ(badge("perfectionist").icon, QStringLiteral("star.circle.fill"));
    EXPECT_EQ(badge("polyglot").name, QStringLiteral("Ecléctico"));
    EXPECT_EQ(badge("one_year_listen").detail, QStringLiteral("Escuchaste el equivalente a 1 año de música."));
    EXPECT_EQ(badge("one_year_listen").color, BadgeColor::Brown);
}

// Every plain threshold badge: one below is not earned, the threshold is (inclusive).
TEST(AchBadge, ThresholdsAreInclusive)
{
    // set writes the one statistic the badge depends on, so the same loop can drive counts and
    // hours.
    struct Case {
        const char* id;
        std::function<void(AchStats&, double)> set;
        double threshold;
    };
    const auto plays = [](AchStats& s, double v) { s.totalPlays = qint64(v); };
    const auto hours = [](AchStats& s, double v) { s.totalListenHours = v; };
    const auto tracks = [](AchStats& s, double v) { s.trackCount = qint64(v); };
    const auto rated = [](AchStats& s, double v) { s.ratedCount = qint64(v); };
    const std::vector<Case> cases{
        {"centurion", plays, 100},
        {"plays_1000", plays, 1000},
        {"plays_10000", plays, 10000},
        {"one_week_listen", hours, 168},
        {"one_month_listen", hours, 720},
        {"one_year_listen", hours, 8760},
        {"collector", tracks, 500},
        {"collector_1000", tracks, 1000},
        {"collector_5000", tracks, 5000},
        {"whole_albums", [](AchStats& s, double v) { s.completedAlbums = qint64(v); }, 10},
        {"critic", rated, 20},
        {"critic_100", rated, 100},
        {"critic_500", rated, 500},
        {"great_skipper", [](AchStats& s, double v) { s.totalSkips = qint64(v); }, 500},
        {"polyglot", [](AchStats& s, double v) { s.uniqueArtists = qint64(v); }, 50},
        {"digger", [](AchStats& s, double v) { s.uniqueAlbums = qint64(v); }, 100},
        {"night_owl", [](AchStats& s, double v) { s.nightOwlPlays = qint64(v); }, 50},
        {"early_bird", [](AchStats& s, double v) { s.earlyBirdPlays = qint64(v); }, 50},
        {"streak_30", [](AchStats& s, double v) { s.longestStreak = qint64(v); }, 30},
        {"genre_explorer", [](AchStats& s, double v) { s.uniqueGenresPlayed = qint64(v); }, 10},
        {"perfectionist", [](AchStats& s, double v) { s.fiveStarCount = qint64(v); }, 50},
    };
    for (const Case& c : cases) {
        AchStats below, at;
        // Above 100 the step is half a unit, which tests hours closely: 167.5 against 168. Counts
        // are cut to whole numbers, so 999.5 plays become 999, still one below. Up to 100 a whole
        // unit is taken off.
        c.set(below, c.threshold - (c.threshold > 100 ? 0.5 : 1));
        c.set(at, c.threshold);
        const AchBadge& b = badge(QString::fromUtf8(c.id));
        EXPECT_FALSE(b.check(below)) << c.id;
        EXPECT_TRUE(b.check(at)) << c.id;
        EXPECT_EQ(b.progress(at)->total, c.threshold) << c.id;
    }
}

TEST(AchBadge, ProgressTexts)
{
    // The total alone selects the hour form: 168, 720 and 8760 get the "h", while 169 below does
    // not. Values are cut, not rounded, so 7.9 of 10 shows as 7. Negative, NaN and infinite values
    // show as 0.
    EXPECT_EQ(achProgressText(37.4, 168), QStringLiteral("37h/168h"));
    EXPECT_EQ(achProgressText(12.4, 720), QStringLiteral("12h/720h"));
    EXPECT_EQ(achProgressText(0, 8760), QStringLiteral("0h/8760h"));
    EXPECT_EQ(achProgressText(7.9, 10), QStringLiteral("7/10"));
    EXPECT_EQ(achProgressText(12, 50), QStringLiteral("12/50"));
    EXPECT_EQ(achProgressText(15, 20), QStringLiteral("15/20"));
    EXPECT_EQ(achProgressText(-0.7, 169), QStringLiteral("0/169"));
    EXPECT_EQ(achProgressText(std::nan(""), 10), QStringLiteral("0/10"));
    EXPECT_EQ(achProgressText(INFINITY, 10), QStringLiteral("0/10"));

    AchStats s;
    s.totalPlays = 99;
    EXPECT_FALSE(badge("centurion").check(s));
    EXPECT_EQ(progressText("centurion", s), QStringLiteral("99/100"));
    s.totalListenHours = 12.4;
    EXPECT_EQ(progressText("one_week_listen", s), QStringLiteral("12h/168h"));
    s.trackCount = 3;
    // With tracks present the goal is an average of 10; the empty library below shows 0 of 1
    // instead.
    s.averageCappedPlays = 7.9;
    EXPECT_EQ(progressText("library_x10", s), QStringLiteral("7/10"));
}

TEST(AchBadge, EmptyLibraryEarnsNothing)
{
    const AchStats empty;
    // A low ratio is what earns some badges, so having no data must not pass for a perfect score.
    for (const AchBadge& b : AchBadge::all())
        EXPECT_FALSE(b.check(empty)) << b.id.toStdString();
    EXPECT_EQ(*badge("library_x10").progress(empty), (AchProgress{0, 1}));
    EXPECT_EQ(*badge("never_look_back").progress(empty), (AchProgress{0, 50}));
    EXPECT_EQ(*badge("no_skips").progress(empty), (AchProgress{0, 50}));
    EXPECT_EQ(*badge("die_hard_fan").progress(empty), (AchProgress{0, 20}));
}

TEST(AchBadge, RatioBadgesNeedTheirSampleFloors)
{
    const AchBadge& forward = badge("never_look_back");
    AchStats s;
    s.totalNexts = 60;
    // About 0.032, below the 0.05 at which the progress further down reaches zero.
    s.backRatio = 2.0 / 62;
    EXPECT_TRUE(forward.check(s));
    s.totalNexts = 50;  // one below the floor, even with a perfect ratio
    s.backRatio = 0;
    EXPECT_FALSE(forward.check(s));
    // Up to 50 nexts the progress counts the sample, so it already reads 50 of 50 here, while the
    // badge itself needs 51.
    EXPECT_EQ(*forward.progress(s), (AchProgress{50, 50}));
    s.totalNexts = 40;
    EXPECT_EQ(progressText("never_look_back", s), QStringLiteral("40/50"));
    s.totalNexts = 51;
    EXPECT_TRUE(forward.check(s));
    // Past the floor, progress measures how far the ratio lies below 0.05, as a percentage: 0.025
    // is halfway, so 50. Anything at or above 0.05 stays at 0 and does not go negative.
    for (auto [ratio, shown] : {std::pair{0.0, 100.0}, {0.025, 50.0}, {0.05, 0.0}, {0.4, 0.0}}) {
        s.backRatio = ratio;
        EXPECT_DOUBLE_EQ(forward.progress(s)->current, shown) << ratio;
        EXPECT_EQ(forward.progress(s)->total, 100);
    }

    const AchBadge& noSkips = badge("no_skips");
    AchStats p;
    p.totalPlays = 30;
    p.skipRatio = 0;  // measured from 21 plays on
    EXPECT_FALSE(noSkips.check(p));
    // Progress turns to the ratio earlier than the badge can be earned: 30 plays without a skip
    // show 100/100, yet check() still refuses.
    EXPECT_EQ(progressText("no_skips", p), QStringLiteral("100/100"));
    p.totalPlays = 20;
    p.skipRatio = 1.0;
    // At 20 plays the sample is still being counted, so even a skip ratio of 1 has no effect on
    // the text.
    EXPECT_EQ(progressText("no_skips", p), QStringLiteral("20/50"));
    p.totalPlays = 51;
    p.skipRatio = 0;
    EXPECT_TRUE(noSkips.check(p));
    // The limit is exclusive: exactly 0.05 does not earn the badge.
    p.skipRatio = 0.05;
    EXPECT_FALSE(noSkips.check(p));

    const AchBadge& fan = badge("die_hard_fan");
    AchStats f;
    // Here both limits are inclusive: 20 plays and a share of 0.2 are enough.
    f.totalPlays = 20;
    f.topArtistShare = 0.2;
    EXPECT_TRUE(fan.check(f));
    EXPECT_EQ(progressText("die_hard_fan", f), QStringLiteral("20/20"));
    f.topArtistShare = 0.9;
    // The share is shown in percent and capped at the goal, so 90 becomes 20.
    EXPECT_EQ(fan.progress(f)->current, 20);
    f.topArtistShare = 0.15;
    EXPECT_EQ(progressText("die_hard_fan", f), QStringLiteral("15/20"));
    f.totalPlays = 19;
    // One play short, a full share earns nothing, and the progress shows the 19 plays instead of
    // the share.
    f.topArtistShare = 1;
    EXPECT_FALSE(fan.check(f));
    EXPECT_EQ(progressText("die_hard_fan", f), QStringLiteral("19/20"));
}

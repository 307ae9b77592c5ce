/*
 * Checks how achievement statistics become the badge grid. The tests mostly fill an AchStats by
 * hand, pass it through evaluate and buildSections, and compare the sections, their signature
 * strings or the rectangles from gridFrames. Unlock dates go in as a separate map that orders the
 * earned badges. The expected values rest on a table of 25 badges, so adding a badge or changing a
 * target means going over the counts and permille values here.
 */
#include "stats/AchievementSections.h"

#include <gtest/gtest.h>

using namespace sondrel;
namespace ach = sondrel::achievements;

namespace {
// Stats that earn `n` badges of the table: the count-based ones from the start of the list below.
AchStats earning(int n)
{
    AchStats s;
    const std::vector<std::function<void(AchStats&)>> steps{
        [](AchStats& x) { x.trackCount = 500; },      // collector
        [](AchStats& x) { x.ratedCount = 20; },       // critic
        [](AchStats& x) { x.uniqueArtists = 50; },    // polyglot
        [](AchStats& x) { x.uniqueAlbums = 100; },    // digger
        [](AchStats& x) { x.longestStreak = 30; },    // streak_30
    };
    // The steps add up, so earning(3) sets tracks, ratings and artists together. n may be at most
    // 5, the length of the list, because the index is not checked.
    for (int i = 0; i < n; ++i)
        steps[size_t(i)](s);
    return s;
}

AchStats allEarned()
{
    AchStats s;
    s.trackCount = 5000;
    s.totalPlays = 10000;
    s.totalSkips = 500;
    s.totalNexts = 100;
    // Unlike the counters, the ratio badges want low values, so both ratios are moved down from
    // their default of 1.0.
    s.backRatio = 0;
    s.skipRatio = 0.04;
    s.totalListenHours = 9000;
    s.completedAlbums = 10;
    s.ratedCount = 500;
    s.fiveStarCount = 50;
    s.uniqueArtists = 50;
    s.uniqueAlbums = 100;
    s.longestStreak = 30;
    s.nightOwlPlays = 50;
    s.earlyBirdPlays = 50;
    s.uniqueGenresPlayed = 10;
    s.topArtistShare = 0.5;
    s.everyTrackPlayed10 = true;
    s.averageCappedPlays = 10;
    return s;
}

QStringList ids(const AchSection& section)
{
    QStringList out;
    for (const AchEntry& e : section.entries)
        out << e.badge.id;
    return out;
}
}  // namespace

TEST(AchievementSections, SectionsByNumberEarned)
{
    // The lists run in step, one item per expected section, and "-" marks a missing title or
    // count. The first three earned badges form the large section and further ones follow
    // untitled, so 5 earned split into 3 and 2 with 20 left in progress; the 5/25 covers both
    // earned sections.
    struct Case {
        int earned;
        QList<int> sizes;
        QList<bool> large;
        QStringList titles;
        QStringList counts;
    };
    const std::vector<Case> cases{
        {0, {25}, {false}, {"En progreso"}, {"-"}},
        {3, {3, 22}, {true, false}, {"Ganados", "En progreso"}, {"3/25", "-"}},
        {5, {3, 2, 20}, {true, false, false}, {"Ganados", "-", "En progreso"}, {"5/25", "-", "-"}},
    };
    for (const Case& c : cases) {
        const auto sections = ach::buildSections(ach::evaluate(earning(c.earned)), {});
        // Must stop on a mismatch, since the loop below indexes the expected lists by section.
        ASSERT_EQ(sections.size(), c.sizes.size()) << c.earned;
        for (qsizetype i = 0; i < sections.size(); ++i) {
            EXPECT_EQ(sections[i].entries.size(), c.sizes[i]);
            EXPECT_EQ(sections[i].large, c.large[i]);
            EXPECT_EQ(sections[i].title.value_or("-"), c.titles[i]);
            EXPECT_EQ(sections[i].countText.value_or("-"), c.counts[i]);
        }
    }
    // With nothing left in progress that section is dropped altogether, leaving 3 large cards and
    // the other 22 without a title.
    const auto all = ach::buildSections(ach::evaluate(allEarned()), {});
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].countText, QStringLiteral("25/25"));
    EXPECT_EQ(all[0].entries.size(), 3);
    EXPECT_EQ(all[1].entries.size(), 22);
    EXPECT_FALSE(all[1].title);
}

TEST(AchievementSections, EarnedOrderedByUnlockDateThenIndex)
{
    // collector (4), critic (7), polyglot (11), digger (12), streak_30 (16).
    const AchEvaluation evaluation = ach::evaluate(earning(5));
    // Newest first, and on equal dates the higher table index wins: polyglot (11) and critic (7)
    // share 300, so polyglot leads.
    const QHash<QString, double> dates{{"critic", 300}, {"digger", 100}, {"polyglot", 300}, {"streak_30", 50}};
    const auto sections = ach::buildSections(evaluation, dates);
    EXPECT_EQ(ids(sections[0]), (QStringList{"polyglot", "critic", "digger"}));
    EXPECT_EQ(ids(sections[1]), (QStringList{"streak_30", "collector"}));  // no date counts as 0
    // In progress keeps table order.
    EXPECT_EQ(sections[2].entries.front().badge.id, QStringLiteral("centurion"));
    EXPECT_EQ(sections[2].entries.back().badge.id, QStringLiteral("critic_500"));
    // Badges in progress carry a progress value; the earned ones in the large section carry none,
    // which progressFraction reads as complete.
    for (const AchEntry& e : sections[2].entries)
        EXPECT_TRUE(e.progress.has_value());
    for (const AchEntry& e : sections[0].entries)
        EXPECT_FALSE(e.progress.has_value());
}

TEST(AchievementSections, SignatureFollowsVisibleChangesOnly)
{
    AchStats s;
    s.uniqueGenresPlayed = 1;
    s.ratedCount = 12;  // critic 12/20 → 600, critic_100 → 120, critic_500 → 24
    // A section gives one line "#title|count" and a badge one line "id|earned|permille", so
    // comparing two lists tells whether the grid would look different.
    const QStringList before = ach::signature(ach::buildSections(ach::evaluate(s), {}));
    EXPECT_EQ(before.front(), QStringLiteral("#En progreso|-"));
    EXPECT_TRUE(before.contains(QStringLiteral("critic|0|600")));
    EXPECT_TRUE(before.contains(QStringLiteral("genre_explorer|0|100")));

    AchStats same = s;
    // 0.1 of 168 hours is about 0.595 permille and has to be cut to 0; rounding to the nearest
    // would give 1 and a different signature.
    same.totalListenHours = 0.1;  // 0.6 permille of a week: nothing visible
    same.topArtistShare = 0.5;  // die_hard_fan still below 20 plays: (0, 20)
    EXPECT_EQ(ach::signature(ach::buildSections(ach::evaluate(same), {})), before);

    AchStats more = s;
    more.completedAlbums = 1;  // 0 → 100 permille
    EXPECT_NE(ach::signature(ach::buildSections(ach::evaluate(more), {})), before);

    // 12/50 → 13/50 moves the permille from 240 to 260.
    AchStats owl;
    owl.nightOwlPlays = 12;
    EXPECT_TRUE(ach::signature(ach::buildSections(ach::evaluate(owl), {})).contains("night_owl|0|240"));
    owl.nightOwlPlays = 13;
    EXPECT_TRUE(ach::signature(ach::buildSections(ach::evaluate(owl), {})).contains("night_owl|0|260"));

    const QStringList earned = ach::signature(ach::buildSections(ach::evaluate(earning(1)), {}));
    EXPECT_EQ(earned[0], QStringLiteral("#Ganados|1/25"));
    EXPECT_EQ(earned[1], QStringLiteral("collector|1|1000"));
}

TEST(AchievementSections, ProgressFractionGuards)
{
    const AchBadge& b = AchBadge::all().front();
    EXPECT_EQ(ach::progressFraction({b, true, std::nullopt}), 1.0);
    EXPECT_EQ(ach::progressFraction({b, false, std::nullopt}), 0.0);
    // A target of zero or below and an infinite value give 0 instead of a quotient that no bar
    // could show.
    EXPECT_EQ(ach::progressFraction({b, false, AchProgress{5, 0}}), 0.0);
    EXPECT_EQ(ach::progressFraction({b, false, AchProgress{5, -1}}), 0.0);
    EXPECT_EQ(ach::progressFraction({b, false, AchProgress{INFINITY, 10}}), 0.0);
    EXPECT_EQ(ach::progressFraction({b, false, AchProgress{150, 100}}), 1.5);  // the bar clamps when drawing
}

TEST(AchievementSections, GridLayout)
{
    // Cards share the width left by side margins of 18 and gaps of 14: (400 - 36 - 14) / 2 = 175.
    EXPECT_EQ(ach::columns(400, false), 2);
    EXPECT_EQ(ach::itemSize(400, false, QStringLiteral("Normal")), QSizeF(175, 150));
    EXPECT_EQ(ach::itemSize(400, true, QStringLiteral("Normal")), QSizeF(175, 190));
    EXPECT_EQ(ach::columns(1000, false), 5);
    // (1000 - 36 - 4 × 14) / 5 = 181.6, cut to 181 so that five cards still fit the row.
    EXPECT_EQ(ach::itemSize(1000, false, std::nullopt).width(), 181);
    EXPECT_EQ(ach::columns(1000, true), 3);
    EXPECT_EQ(ach::itemSize(1000, true, std::nullopt).width(), 312);
    EXPECT_EQ(ach::columns(100, false), 2);  // below 300 counts as 300
    // Larger text sizes make the cards taller, but the small one does not go below the normal 150.
    EXPECT_EQ(ach::itemSize(400, false, QStringLiteral("Grande")).height(), 156);
    EXPECT_EQ(ach::itemSize(400, true, QStringLiteral("Muy grande")).height(), 201);
    EXPECT_EQ(ach::itemSize(400, false, QStringLiteral("Pequeña")).height(), 150);
    // An unknown name such as "Enorme", or no name, falls back to the normal height of 40.
    const std::vector<std::pair<std::optional<QString>, double>> headers{
        {QStringLiteral("Pequeña"), 40}, {QStringLiteral("Normal"), 40}, {QStringLiteral("Grande"), 45},
        {QStringLiteral("Muy grande"), 50}, {QStringLiteral("Enorme"), 40}, {std::nullopt, 40}};
    for (const auto& [name, height] : headers)
        EXPECT_EQ(ach::headerHeight(name), height);
    EXPECT_EQ(ach::topInset(true), 0);
    EXPECT_EQ(ach::topInset(false), 2);
}

TEST(AchievementSections, GridFramesPlaceHeadersAndCards)
{
    const auto sections = ach::buildSections(ach::evaluate(earning(5)), {});
    const ach::GridFrames frames = ach::gridFrames(sections, 400, QStringLiteral("Normal"));
    ASSERT_EQ(frames.items.size(), 3);
    EXPECT_EQ(frames.headers[0], QRectF(0, 0, 400, 40));
    EXPECT_EQ(frames.items[0][0], QRectF(18, 40, 175, 190));
    // 18 + 175 + 14 = 207. The third card wraps to a second row at 40 + 190 + 14 = 244.
    EXPECT_EQ(frames.items[0][1], QRectF(207, 40, 175, 190));
    EXPECT_EQ(frames.items[0][2], QRectF(18, 244, 175, 190));
    // Large section ends at 434, bottom inset 14; no header, top inset 2.
    EXPECT_TRUE(frames.headers[1].isNull());
    // 434 + 14 + 2 = 450. Two cards fill a single row, so the next header starts at 450 + 150 + 14
    // = 614.
    EXPECT_EQ(frames.items[1][0], QRectF(18, 450, 175, 150));
    EXPECT_EQ(frames.headers[2], QRectF(0, 614, 400, 40));
    EXPECT_EQ(frames.items[2][0].top(), 654);
    EXPECT_EQ(frames.height, 654 + 10 * 150 + 9 * 14 + 14);  // 20 cards in 2 columns
}

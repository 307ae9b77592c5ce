/*
 * Checks the figures that StatsSnapshot::compute derives from a list of tracks, with the present
 * fixed at a Wednesday afternoon in Madrid so that results do not depend on the machine's clock or
 * zone. Play count and play history are separate inputs: totals, artists, albums and genres follow
 * the counters, while weeks, weekdays, streaks and the heatmap follow the dates. Tests build
 * tracks, run one computation and compare the fields of the result. The last test instead keeps an
 * AchHistoryTally across two computations and compares the second with one made from scratch.
 */
#include "stats/StatsSnapshot.h"

#include "stats/AchHistoryTally.h"

#include "stats/AchievementFixtures.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace sondrel;
using sondrel::test::achTrack;
using sondrel::test::localDate;

namespace {

// Built on first use and then shared, so each call hands out the same zone object by reference.
const QTimeZone& madrid()
{
    static const QTimeZone zone("Europe/Madrid");
    return zone;
}

// Wednesday 2026-12-16 15:00 in Madrid.
Date now() { return localDate(madrid(), 2026, 12, 16, 15, 0); }

StatsSnapshot compute(const QList<Track>& tracks) { return StatsSnapshot::compute(tracks, now(), madrid()); }

// The counter and the dates are set independently and nothing reconciles them: played(4) is a
// track with four plays and no history, which the counter tests rely on.
Track played(qint64 plays, const QList<Date>& history = {})
{
    Track t = achTrack(QStringLiteral("Artista"), QStringLiteral("Disco"), plays);
    t.playHistory = history;
    return t;
}

QStringList titles(const QList<Track>& tracks)
{
    QStringList out;
    for (const Track& t : tracks)
        out << t.title;
    return out;
}

}  // namespace

TEST(StatsSnapshot, EmptyLibrary)
{
    // With no tracks the ranked lists are empty, but the series keep their full length (7
    // weekdays, 5 ratings, 30 days, 98 heatmap cells) with zero counts, so code that draws them
    // can index without checking for an empty library.
    const StatsSnapshot s = compute({});
    EXPECT_EQ(s.totalPlays, 0);
    EXPECT_EQ(s.totalSkips, 0);
    EXPECT_EQ(s.totalListenTime, 0);
    EXPECT_EQ(s.neverPlayedCount, 0);
    EXPECT_TRUE(s.topTracks.isEmpty() && s.leastPlayed.isEmpty() && s.topThisMonth.isEmpty());
    EXPECT_TRUE(s.topArtists.isEmpty() && s.topGenres.isEmpty() && s.topAlbums.isEmpty());
    // An assertion rather than an expectation, because the loop below indexes up to 6 and must not
    // run on a shorter list.
    ASSERT_EQ(s.weekdayCounts.size(), 7);
    // Monday comes first. Just the beginning of each name is compared, so both short and longer
    // forms of the day names pass.
    const QStringList names{"lun", "mar", "mié", "jue", "vie", "sáb", "dom"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_TRUE(s.weekdayCounts[i].name.startsWith(names[i])) << s.weekdayCounts[i].name.toStdString();
        EXPECT_EQ(s.weekdayCounts[i].count, 0);
    }
    // The weekday maximum stays at 0 with no data, unlike the rating and heatmap maxima below,
    // which are 1. Dividing by it needs hasWeekdayData to be checked first.
    EXPECT_EQ(s.maxWeekdayCount, 0);
    EXPECT_FALSE(s.hasWeekdayData);
    EXPECT_EQ(s.currentStreak, 0);
    EXPECT_EQ(s.longestStreak, 0);
    EXPECT_FALSE(s.hasRatings);
    ASSERT_EQ(s.ratingDistribution.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s.ratingDistribution[i], (StatsSnapshot::RatingCount{i + 1, 0}));
    EXPECT_EQ(s.unratedPercentage, 0);
    EXPECT_EQ(s.maxRatingCount, 1);
    ASSERT_EQ(s.playsLast30Days.size(), 30);
    ASSERT_EQ(s.heatmap.size(), 98);
    for (const auto& day : s.playsLast30Days)
        EXPECT_EQ(day.count, 0);
    for (const auto& cell : s.heatmap)
        EXPECT_EQ(cell.count, 0);
    EXPECT_EQ(s.maxHeatmapCount, 1);
}

TEST(StatsSnapshot, CountersWithoutHistoryFeedTotalsAndListsOnly)
{
    Track a = played(4);
    a.skipCount = 2;
    a.duration = 90;
    // 4 plays of 90 seconds give 360 seconds of listening. The second track adds nothing to the
    // totals, counts as never played and is left out of both track lists, which hold one entry
    // each.
    const StatsSnapshot s = compute({a, played(0)});
    EXPECT_EQ(s.totalPlays, 4);
    EXPECT_EQ(s.totalSkips, 2);
    EXPECT_EQ(s.totalListenTime, 360);
    EXPECT_EQ(s.neverPlayedCount, 1);
    EXPECT_EQ(s.topTracks.size(), 1);
    EXPECT_EQ(s.leastPlayed.size(), 1);
    EXPECT_FALSE(s.hasWeekdayData);
    EXPECT_EQ(s.playsThisWeek + s.playsLastWeek + s.currentStreak + s.longestStreak, 0);
}

TEST(StatsSnapshot, TrackListsKeepInputOrderOnTies)
{
    QList<Track> tracks;
    // Twelve tracks tied at 3 plays are more than either list holds, so the test sees both the
    // limits (10 and 5) and the tie rule: the earliest tracks of the input are kept, in their
    // order.
    for (int i = 0; i < 12; ++i) {
        Track t = played(3);
        t.title = QStringLiteral("T%1").arg(i);
        tracks << t;
    }
    Track never = played(0);
    never.title = QStringLiteral("nunca");
    never.lastPlayed = now() - 3600;  // played this month by its date, never by its count
    tracks << never;
    const StatsSnapshot s = compute(tracks);
    EXPECT_EQ(titles(s.topTracks), (QStringList{"T0", "T1", "T2", "T3", "T4", "T5", "T6", "T7", "T8", "T9"}));
    EXPECT_EQ(titles(s.leastPlayed), (QStringList{"T0", "T1", "T2", "T3", "T4"}));
    EXPECT_EQ(titles(s.topThisMonth), (QStringList{"nunca"}));
}

TEST(StatsSnapshot, NamedTopLists)
{
    QList<Track> tracks;
    // The genre is optional so that a missing genre, an empty one and a placeholder text can each
    // be given.
    const auto add = [&](const QString& artist, const QString& album, std::optional<QString> genre, qint64 plays) {
        Track t = achTrack(artist, album, plays);
        t.genre = genre;
        tracks << t;
    };
    // Ana's two albums tie at 7 plays and are added in reverse alphabetical order. As an artist
    // she gets the sum, 14.
    add("Ana", "Beta", QStringLiteral("Rock"), 7);
    add("Ana", "Alfa", QStringLiteral("Sin género"), 7);
    add("Bruno", "Unknown Album", std::nullopt, 50);
    add("Cecilia", "", QStringLiteral(""), 40);
    add("Dario", "Cero", QStringLiteral("Jazz"), 0);
    // The same name typed decomposed counts with the composed one.
    add(QStringLiteral("Jose\u0301"), "Gamma", QStringLiteral("Tango"), 1);
    add(QStringLiteral("José"), "Gamma", QStringLiteral("Tango"), 1);
    const StatsSnapshot s = compute(tracks);

    // Ties are ordered by name, so Alfa precedes Beta. The placeholder album and the empty one are
    // dropped despite 50 and 40 plays, and Cero is dropped for having none.
    EXPECT_EQ(s.topAlbums, (QList<StatsSnapshot::NamedCount>{{"Alfa", 7}, {"Beta", 7}, {"Gamma", 2}}));
    // The genre list drops the placeholder, the missing and the empty genre, and Jazz, which has
    // no plays. The two spellings of José bring Tango to 1 + 1 = 2.
    EXPECT_EQ(s.topGenres, (QList<StatsSnapshot::NamedCount>{{"Rock", 7}, {"Tango", 2}}));
    // Artists are not filtered: one with no plays is listed.
    EXPECT_EQ(s.topArtists, (QList<StatsSnapshot::NamedCount>{
                                {"Bruno", 50}, {"Cecilia", 40}, {"Ana", 14}, {QStringLiteral("José"), 2}, {"Dario", 0}}));

    // Tracks without an artist make no row, played or not.
    const StatsSnapshot blank = compute({achTrack("", "Uno", 0), achTrack(" ", "Dos", 9), achTrack("Ana", "Tres", 3)});
    EXPECT_EQ(blank.topArtists, (QList<StatsSnapshot::NamedCount>{{"Ana", 3}}));
}

TEST(StatsSnapshot, Ratings)
{
    QList<Track> tracks;
    // Two ratings in range, one above it, and three forms of unrated: zero, negative and absent.
    for (std::optional<qint64> rating : {std::optional<qint64>(3), std::optional<qint64>(3), std::optional<qint64>(7),
                                         std::optional<qint64>(0), std::optional<qint64>(-2), std::optional<qint64>()}) {
        Track t = played(1);
        t.rating = rating;
        tracks << t;
    }
    const StatsSnapshot s = compute(tracks);
    EXPECT_TRUE(s.hasRatings);
    // The 7 falls in no bucket, so the buckets add up to 2 although three of the six tracks count
    // as rated.
    EXPECT_EQ(s.ratingDistribution,
              (QList<StatsSnapshot::RatingCount>{{1, 0}, {2, 0}, {3, 2}, {4, 0}, {5, 0}}));
    EXPECT_EQ(s.maxRatingCount, 2);
    EXPECT_DOUBLE_EQ(s.unratedPercentage, 50.0);  // 0, -2 and none; 7 counts as rated
}

TEST(StatsSnapshot, WeeksAreCountedFromNow)
{
    const Date n = now();
    const Date sevenDaysAgo = localDate(madrid(), 2026, 12, 9, 15, 0);
    // Now is 16 December at 15:00, so this week starts on the 9th at 15:00 and last week on the
    // 2nd at 15:00, both bounds included. The play at 14:59 on the 2nd is older than both weeks,
    // which leaves four of the five dates counted. This week has no upper bound, so a date in the
    // future belongs to it.
    const StatsSnapshot s = compute({played(5, {sevenDaysAgo, sevenDaysAgo - 1, localDate(madrid(), 2026, 12, 2, 15, 0),
                                                localDate(madrid(), 2026, 12, 2, 14, 59), n + 86400})});
    EXPECT_EQ(s.playsThisWeek, 2);  // exactly seven days ago, and tomorrow
    EXPECT_EQ(s.playsLastWeek, 2);  // a second earlier, and exactly fourteen days ago
}

TEST(StatsSnapshot, WeekStartIsACalendarAdditionAcrossDaylightSaving)
{
    // Sunday 2026-11-01 12:00 in New York; a week earlier the clocks were an hour ahead of UTC-5.
    const QTimeZone newYork("America/New_York");
    const Date n = localDate(newYork, 2026, 11, 1, 12, 0);
    const Date weekStart = localDate(newYork, 2026, 10, 25, 12, 0);
    // Makes sure the zone data really has the clock change, without which the test would prove
    // nothing. The real distance is 7 × 86400 + 3600 = 608400 seconds.
    ASSERT_NE(n - weekStart, 7 * 86400.0);
    // Going back a flat 604800 seconds would put the start of the week at 13:00 on 25 October, and
    // the play at 12:00 would slip into last week. Going back seven calendar days keeps it at
    // 12:00, so that play is in this week and the one a second before is in the previous one.
    const StatsSnapshot s = StatsSnapshot::compute({played(2, {weekStart, weekStart - 1})}, n, newYork);
    EXPECT_EQ(s.playsThisWeek, 1);
    EXPECT_EQ(s.playsLastWeek, 1);
}

TEST(StatsSnapshot, Streaks)
{
    struct Case {
        const char* name;
        QList<int> daysAgo;  // listening days before today (negative: after)
        qint64 current;
        qint64 longest;
    };
    // The current streak is the run ending at the latest listening day, and it counts if that day
    // is yesterday or later. In the second case the latest day is two days ago, so the current
    // streak is 0 while the run of days 2, 3 and 4 remains the longest with 3.
    const Case cases[] = {
        {"today and yesterday", {0, 1}, 2, 2},
        {"last listening day two days ago", {2, 3, 4, 10}, 0, 3},
        {"yesterday only", {1}, 1, 1},
        {"run broken before yesterday", {0, 1, 3, 4, 5, 6}, 2, 4},
        {"tomorrow keeps the streak alive", {-1, 0, 5}, 2, 2},
    };
    for (const Case& c : cases) {
        QList<Date> history;
        // Whole days are subtracted as seconds. That keeps 00:30 local time because the dates
        // used, 6 to 17 December, cross no clock change in Madrid.
        for (int ago : c.daysAgo)
            history << localDate(madrid(), 2026, 12, 16, 0, 30).operator-(86400.0 * ago);
        // The cases list the newest day first, so the dates are put in ascending order as in a
        // normal history.
        std::sort(history.begin(), history.end());
        const StatsSnapshot s = compute({played(history.size(), history)});
        EXPECT_EQ(s.currentStreak, c.current) << c.name;
        EXPECT_EQ(s.longestStreak, c.longest) << c.name;
    }
}

TEST(StatsSnapshot, DaysWeekdaysAndHeatmapAroundMidnight)
{
    // 23:59 and 00:01 local fall on different days (and weekdays) though under an hour apart in UTC.
    const Date lateMonday = localDate(madrid(), 2026, 12, 14, 23, 59);
    const Date earlyTuesday = localDate(madrid(), 2026, 12, 15, 0, 1);
    const Date tomorrow = now() + 86400;
    // In UTC the first three plays all fall on Monday, at 22:59, 23:01 and 23:02. Grouping by UTC
    // day would give Monday 3 plays instead of 1 for Monday and 2 for Tuesday.
    const StatsSnapshot s = compute({played(4, {lateMonday, earlyTuesday, earlyTuesday + 60, tomorrow})});

    EXPECT_EQ(s.weekdayCounts[0].count, 1);  // Monday
    EXPECT_EQ(s.weekdayCounts[1].count, 2);  // Tuesday
    EXPECT_EQ(s.weekdayCounts[3].count, 1);  // Thursday, tomorrow
    EXPECT_EQ(s.maxWeekdayCount, 2);
    EXPECT_TRUE(s.hasWeekdayData);

    ASSERT_EQ(s.playsLast30Days.size(), 30);
    // The series runs from the oldest day to today, each dated at its local midnight, so index 29
    // is today, 28 is Tuesday and 27 is Monday.
    EXPECT_EQ(s.playsLast30Days.last().date, localDate(madrid(), 2026, 12, 16, 0, 0));
    EXPECT_EQ(s.playsLast30Days[28], (StatsSnapshot::DayCount{localDate(madrid(), 2026, 12, 15, 0, 0), 2}));
    EXPECT_EQ(s.playsLast30Days[27].count, 1);

    // Columns of seven days from the oldest; rows by weekday, 0 = Sunday. Tomorrow is in neither series.
    ASSERT_EQ(s.heatmap.size(), 98);
    const StatsSnapshot::HeatDay& today = s.heatmap.last();
    // The column is the cell's index divided by seven: 97 / 7 = 13. Columns therefore start on the
    // weekday of the oldest cell, 10 September, a Thursday, and not on a fixed first day of the
    // week.
    EXPECT_EQ(today.week, 13);
    EXPECT_EQ(today.weekday, 3);  // Wednesday
    EXPECT_EQ(today.count, 0);
    EXPECT_EQ(s.heatmap[96], (StatsSnapshot::HeatDay{localDate(madrid(), 2026, 12, 15, 0, 0), 13, 2, 2}));
    EXPECT_EQ(s.heatmap[0].week, 0);
    EXPECT_EQ(s.heatmap[0].date, localDate(madrid(), 2026, 9, 10, 0, 0));
    EXPECT_EQ(s.maxHeatmapCount, 2);
    int total = 0;
    for (const auto& cell : s.heatmap)
        total += int(cell.count);
    // Three of the four plays: the weekday counts above include tomorrow's play, the heatmap does
    // not.
    EXPECT_EQ(total, 3);
    EXPECT_EQ(s.currentStreak, 1);  // counted back from tomorrow, which today (no plays) does not join
}

TEST(StatsSnapshot, UnsortedHistoriesAreReadWhole)
{
    // The recent play first: a history out of order is not cut short by its last, older date.
    const Track unsorted = played(2, {now() - 3600, now() - 86400 * 30});
    const StatsSnapshot s = compute({unsorted, played(1, {now() - 60}), unsorted});  // one list shared twice
    // One recent play from each of the three tracks. The play of 30 days ago is outside the week,
    // and also outside the 30-day series, whose first day is 17 November.
    EXPECT_EQ(s.playsThisWeek, 3);
    // The shared list's days count for both tracks, as its week's plays do.
    qint64 weekdays = 0;
    for (const auto& day : s.weekdayCounts)
        weekdays += day.count;
    // Two dates for each use of the shared list plus the single play: 2 + 2 + 1.
    EXPECT_EQ(weekdays, 5);
    EXPECT_EQ(s.playsLast30Days.last().count, 3);
}

TEST(StatsSnapshot, KeptCalendarDaysFollowTheLibrary)
{
    QList<Track> tracks{played(2, {now() - 86400 * 3, now() - 60}), played(1, {now() - 86400 * 9})};
    AchHistoryTally histories(madrid());
    // This first run is made for its effect on the tally, and its result is dropped. The second
    // run then meets a tally that already knows the old histories.
    StatsSnapshot::compute(tracks, now(), histories);

    tracks[0].playHistory.append(now() - 30);          // a play
    tracks[1].playHistory = {now() - 86400 * 2};       // a history replaced
    tracks << played(1, {now() - 86400});              // a new track
    tracks.removeAt(0);                                // a deleted one
    const StatsSnapshot kept = StatsSnapshot::compute(tracks, now(), histories);
    const StatsSnapshot fresh = compute(tracks);
    EXPECT_EQ(kept.heatmap, fresh.heatmap);
    EXPECT_EQ(kept.weekdayCounts, fresh.weekdayCounts);
    // After the changes two tracks are left, with plays two days ago and yesterday: a streak of 2
    // and two plays this week. Days kept from the deleted track would add today and make it 3.
    EXPECT_EQ(kept.currentStreak, 2);
    EXPECT_EQ(kept.longestStreak, fresh.longestStreak);
    EXPECT_EQ(kept.playsThisWeek, 2);
}

#include "stats/AchStats.h"
#include "stats/AchievementFixtures.h"

#include <gtest/gtest.h>

using namespace sondrel;
using sondrel::test::achTrack;
using sondrel::test::localDate;

namespace {
const QTimeZone kMadrid("Europe/Madrid");

Track withHistory(QList<Date> dates)
{
    Track t = achTrack(QStringLiteral("A"), QStringLiteral("X"), dates.size());
    t.playHistory = std::move(dates);
    return t;
}
}  // namespace

TEST(AchStats, EmptyLibrary)
{
    const AchStats s = AchStats::compute({}, kMadrid);
    EXPECT_EQ(s, AchStats{});
    EXPECT_EQ(s.backRatio, 1.0);
    EXPECT_EQ(s.skipRatio, 1.0);
    EXPECT_FALSE(s.everyTrackPlayed10);
    EXPECT_EQ(s.longestStreak, 0);
    EXPECT_EQ(s.averageCappedPlays, 0.0);
}

TEST(AchStats, CountersAndRatioFloors)
{
    Track t = achTrack(QStringLiteral("A"), QString(), 3, 3600);
    t.skipCount = 2;
    t.backCount = 1;
    AchStats s = AchStats::compute({t}, kMadrid);
    EXPECT_EQ(s.totalNexts, 4);
    EXPECT_EQ(s.totalListenHours, 3.0);
    EXPECT_EQ(s.backRatio, 1.0);
    EXPECT_EQ(s.skipRatio, 1.0);

    // 51 forward moves and 21 plays reach the floors; one below each does not.
    struct Case {
        qint64 plays, skips, backs;
        double backRatio, skipRatio;
    };
    for (const Case& c : {Case{21, 30, 0, 1.0, 30.0 / 21}, Case{21, 31, 3, 3.0 / 54, 31.0 / 21},
                          Case{20, 32, 3, 3.0 / 54, 1.0}, Case{1, 50, 5, 1.0, 1.0}}) {
        Track x = achTrack(QStringLiteral("A"), QString(), c.plays);
        x.skipCount = c.skips;
        x.backCount = c.backs;
        s = AchStats::compute({x}, kMadrid);
        EXPECT_DOUBLE_EQ(s.backRatio, c.backRatio) << c.plays << " " << c.skips;
        EXPECT_DOUBLE_EQ(s.skipRatio, c.skipRatio) << c.plays << " " << c.skips;
    }
}

TEST(AchStats, AlbumsArtistsGenresAndRatings)
{
    QList<Track> tracks;
    // "Uno": 3 tracks all played, by two artists (one album all the same); "Dos": 3 tracks, one unplayed;
    // "Tres": 2 played tracks (too short).
    tracks << achTrack("A", "Uno", 1) << achTrack("B", "Uno", 4) << achTrack("A", "Uno", 2);
    tracks << achTrack("A", "Dos", 1) << achTrack("A", "Dos", 0) << achTrack("A", "Dos", 1);
    tracks << achTrack("C", "Tres", 1) << achTrack("C", "Tres", 1);
    tracks << achTrack("", "", 6);  // empty artist: one more artist, not in the share
    tracks[0].genre = QStringLiteral("Rock");
    tracks[1].genre = QStringLiteral("rock");  // case-sensitive
    tracks[2].genre = QString();               // present but empty
    tracks[4].genre = QStringLiteral("Jazz");  // never played
    tracks[0].rating = 0;
    tracks[1].rating = 1;
    tracks[2].rating = 5;
    tracks[3].rating = 7;
    const AchStats s = AchStats::compute(tracks, kMadrid);
    EXPECT_EQ(s.trackCount, 9);
    EXPECT_EQ(s.totalPlays, 17);
    EXPECT_EQ(s.completedAlbums, 1);
    EXPECT_EQ(s.uniqueAlbums, 3);
    EXPECT_EQ(s.uniqueArtists, 4);
    EXPECT_EQ(s.uniqueGenresPlayed, 2);
    EXPECT_EQ(s.ratedCount, 3);
    EXPECT_EQ(s.fiveStarCount, 2);
    EXPECT_DOUBLE_EQ(s.topArtistShare, 5.0 / 17);  // A: 1 + 2 + 1 + 0 + 1
    EXPECT_FALSE(s.everyTrackPlayed10);
    EXPECT_DOUBLE_EQ(s.averageCappedPlays, 17.0 / 9);
}

TEST(AchStats, TopShareNeedsANamedArtistAndCappedAverage)
{
    EXPECT_EQ(AchStats::compute({achTrack("", "", 30)}, kMadrid).topArtistShare, 0.0);
    const AchStats s = AchStats::compute({achTrack("A", "", 25), achTrack("B", "", 10)}, kMadrid);
    EXPECT_TRUE(s.everyTrackPlayed10);
    EXPECT_DOUBLE_EQ(s.averageCappedPlays, 10.0);
    EXPECT_DOUBLE_EQ(s.topArtistShare, 25.0 / 35);
}

TEST(AchStats, StreaksCountLocalCalendarDays)
{
    const QTimeZone zone = kMadrid;
    QList<Date> dates;
    for (int day : {1, 2, 3, 5, 6})
        dates << localDate(zone, 2026, 3, day, 12, 0);
    dates << localDate(zone, 2026, 3, 2, 18, 0);  // a second play the same day counts once
    EXPECT_EQ(AchStats::compute({withHistory(dates)}, zone).longestStreak, 3);

    // 23:30 and 00:10 the next day: two days; the second is also a night-owl play.
    AchStats s = AchStats::compute(
        {withHistory({localDate(zone, 2026, 3, 9, 23, 30), localDate(zone, 2026, 3, 10, 0, 10)})}, zone);
    EXPECT_EQ(s.longestStreak, 2);
    EXPECT_EQ(s.nightOwlPlays, 1);
    EXPECT_EQ(s.earlyBirdPlays, 0);

    // The same two instants seen from a zone three hours behind fall on one day, at 19:30 and 20:10.
    const Date a = localDate(zone, 2026, 3, 9, 23, 30), b = localDate(zone, 2026, 3, 10, 0, 10);
    s = AchStats::compute({withHistory({a, b})}, QTimeZone("America/Argentina/Buenos_Aires"));
    EXPECT_EQ(s.longestStreak, 1);
    EXPECT_EQ(s.nightOwlPlays, 0);
}

TEST(AchStats, StreakAndHoursAcrossDaylightSavingChanges)
{
    const QTimeZone zone = kMadrid;
    // One play a day at 00:30 local from 25 March to 1 April 2026 (the clocks go forward on the 29th, a 23-hour
    // day) and from 22 to 28 October (back on the 25th, a 25-hour day): the start-of-day instants are not
    // 24 hours apart, the runs must still count.
    QList<Date> spring, autumn;
    for (int d = 25; d <= 31; ++d)
        spring << localDate(zone, 2026, 3, d, 0, 30);
    spring << localDate(zone, 2026, 4, 1, 0, 30);
    for (int d = 22; d <= 28; ++d)
        autumn << localDate(zone, 2026, 10, d, 0, 30);
    AchStats s = AchStats::compute({withHistory(spring), withHistory(autumn)}, zone);
    EXPECT_EQ(s.longestStreak, 8);
    EXPECT_EQ(s.nightOwlPlays, 15);

    // Around the changes: 01:59 before, 03:00 after the spring gap; the repeated 02:30 of October (both of
    // them) and 04:59 / 05:00 / 07:59 / 08:00 the day after.
    const Date autumnFirst = Date::fromUnix(1792888200);   // 02:30 summer time
    const Date autumnSecond = Date::fromUnix(1792891800);  // 02:30 winter time
    s = AchStats::compute({withHistory({localDate(zone, 2026, 3, 29, 1, 59), localDate(zone, 2026, 3, 29, 3, 0),
                                        autumnFirst, autumnSecond, localDate(zone, 2026, 10, 26, 4, 59),
                                        localDate(zone, 2026, 10, 26, 5, 0), localDate(zone, 2026, 10, 26, 7, 59),
                                        localDate(zone, 2026, 10, 26, 8, 0)})},
                          zone);
    EXPECT_EQ(s.nightOwlPlays, 5);
    EXPECT_EQ(s.earlyBirdPlays, 2);
    EXPECT_EQ(s.longestStreak, 2);  // 25 and 26 October
}

TEST(AchStats, StreaksOverManyTracksOutOfOrderAndStrayDates)
{
    const QTimeZone zone = kMadrid;
    // 40 consecutive days spread over tracks in scrambled order, one gap, plus dates far in the past and
    // future (damaged records) that must neither crash nor join a run.
    QList<Track> tracks;
    for (int i = 0; i < 40; ++i) {
        const int day = (i * 17) % 40;
        if (day == 20)
            continue;  // the gap: 20 before, 19 after
        tracks << withHistory({localDate(zone, 2025, 12, 1, 9, 0) + day * 86400.0});
    }
    tracks << withHistory({Date::fromUnix(-6.0e11), Date::fromUnix(6.0e11), Date::fromUnix(6.0e11 + 86400)});
    const AchStats s = AchStats::compute(tracks, zone);
    EXPECT_EQ(s.longestStreak, 20);
}

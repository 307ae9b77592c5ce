#include "stats/AchHistoryTally.h"
#include "stats/AchStats.h"
#include "stats/AchievementFixtures.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace sondrel;

namespace {

// Tracks with histories of up to 40 plays over two years, at random hours.
QList<Track> randomLibrary(QRandomGenerator& random, int count)
{
    QList<Track> tracks;
    for (int i = 0; i < count; ++i) {
        Track t = sondrel::test::achTrack(QStringLiteral("A"), QString(), 0);
        const int plays = random.bounded(41);
        for (int k = 0; k < plays; ++k)
            t.playHistory << Date::fromUnix(1.74e9 + random.bounded(2 * 365 * 86400.0));
        t.playCount = plays;
        tracks << t;
    }
    return tracks;
}

void expectSame(AchHistoryTally& kept, const QList<Track>& tracks, const char* step)
{
    kept.update(tracks);
    const AchStats fresh = AchStats::compute(tracks, kept.zone());
    EXPECT_EQ(kept.nightOwlPlays(), fresh.nightOwlPlays) << step;
    EXPECT_EQ(kept.earlyBirdPlays(), fresh.earlyBirdPlays) << step;
    EXPECT_EQ(kept.longestStreak(), fresh.longestStreak) << step;
}

}  // namespace

// A tally kept across library changes always agrees with one computed from scratch.
TEST(AchHistoryTally, KeptTallyFollowsEveryKindOfChange)
{
    QRandomGenerator random(11);
    AchHistoryTally kept(QTimeZone("Europe/Madrid"));
    QList<Track> tracks = randomLibrary(random, 300);
    expectSame(kept, tracks, "first");

    tracks[3].playHistory.append(Date::fromUnix(1.80e9));  // a play recorded
    expectSame(kept, tracks, "play");
    tracks.removeAt(10);  // a track deleted
    tracks.removeAt(20);
    expectSame(kept, tracks, "delete");
    tracks.append(tracks[5]);  // a copy sharing its history
    tracks.append(tracks[5]);
    expectSame(kept, tracks, "shared");
    tracks.removeLast();
    expectSame(kept, tracks, "one copy less");
    tracks[5].playHistory.clear();  // the original reset: the copy keeps the dates
    expectSame(kept, tracks, "reset");
    std::reverse(tracks[7].playHistory.begin(), tracks[7].playHistory.end());  // reordered in place
    expectSame(kept, tracks, "reordered");
    tracks[8].playHistory = {Date::fromUnix(-5e11), Date::fromUnix(9e11)};  // damaged dates
    expectSame(kept, tracks, "far off");
    tracks[8].playHistory.clear();
    expectSame(kept, tracks, "far off gone");
    tracks.clear();
    expectSame(kept, tracks, "empty");
    EXPECT_EQ(kept.longestStreak(), 0);
    EXPECT_EQ(kept.nightOwlPlays(), 0);
}

TEST(AchHistoryTally, StreakBreaksWhenTheBridgingDayIsRemoved)
{
    const QTimeZone zone("America/Argentina/Buenos_Aires");
    AchHistoryTally kept(zone);
    QList<Track> tracks;
    for (int day = 1; day <= 9; ++day) {
        Track t = sondrel::test::achTrack(QStringLiteral("A"), QString(), 1);
        t.playHistory << sondrel::test::localDate(zone, 2026, 5, day, 6, 30);
        tracks << t;
    }
    kept.update(tracks);
    EXPECT_EQ(kept.longestStreak(), 9);
    EXPECT_EQ(kept.earlyBirdPlays(), 9);
    tracks.removeAt(4);  // 5 May
    kept.update(tracks);
    EXPECT_EQ(kept.longestStreak(), 4);
    EXPECT_EQ(kept.earlyBirdPlays(), 8);
}

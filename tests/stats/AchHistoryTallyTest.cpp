#include "stats/AchHistoryTally.h"
#include "stats/AchStats.h"
#include "stats/AchievementFixtures.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <vector>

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

// A large first computation is shared between threads; it agrees with the same library tallied a few
// tracks at a time on one thread.
TEST(AchHistoryTally, LargeFirstComputationAgreesWithSmallSteps)
{
    const QTimeZone zone("America/New_York");
    QRandomGenerator random(5);
    QList<Track> tracks;
    for (int i = 0; i < 400; ++i) {
        Track t = sondrel::test::achTrack(QStringLiteral("A"), QString(), 0);
        // Sorted plays over eight years (every daylight-saving change crossed), a few out of order and far off.
        std::vector<double> dates(500);
        for (double& d : dates)
            d = 1.5e9 + random.bounded(8 * 365.25 * 86400);
        std::sort(dates.begin(), dates.end());
        if (i % 50 == 0) {
            std::swap(dates[3], dates[400]);
            dates[10] = -4e11;
            dates[11] = double(qint64(dates[11]));  // a whole second
        }
        for (double d : dates)
            t.playHistory << Date::fromUnix(d);
        t.playCount = 500;
        tracks << t;
    }

    AchHistoryTally stepped(zone);
    for (qsizetype n = 50; n <= tracks.size(); n += 50)
        stepped.update(tracks.first(n));
    AchHistoryTally whole(zone);
    whole.update(tracks);
    EXPECT_EQ(whole.nightOwlPlays(), stepped.nightOwlPlays());
    EXPECT_EQ(whole.earlyBirdPlays(), stepped.earlyBirdPlays());
    EXPECT_EQ(whole.longestStreak(), stepped.longestStreak());
    EXPECT_GT(whole.longestStreak(), 10);
    EXPECT_GT(whole.nightOwlPlays(), 0);

    tracks.removeAt(7);  // and it keeps following changes afterwards
    tracks.removeAt(100);
    stepped.update(tracks);
    whole.update(tracks);
    EXPECT_EQ(whole.nightOwlPlays(), stepped.nightOwlPlays());
    EXPECT_EQ(whole.longestStreak(), stepped.longestStreak());
}

#include "stats/AchHistoryTally.h"
#include "stats/AchStats.h"
#include "stats/DateRunTally.h"
#include "stats/AchievementFixtures.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>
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

// The reference: every date of every track converted on its own by Qt (a list shared by several tracks
// counts for each of them).
struct Plain {
    std::map<qint64, qint64> days;
    qint64 beforeFive = 0;
    qint64 beforeEight = 0;
};

Plain plainTally(const QList<Track>& tracks, const QTimeZone& zone)
{
    QHash<const Date*, Plain> perList;  // each list converted once
    Plain out;
    for (const Track& t : tracks) {
        if (t.playHistory.isEmpty())
            continue;
        auto found = perList.find(t.playHistory.constData());
        if (found == perList.end()) {
            Plain list;
            for (const Date& d : t.playHistory) {
                const qint64 whole = qint64(std::floor(d.toUnix()));
                const QDateTime local = QDateTime::fromSecsSinceEpoch(whole, QTimeZone::utc()).toTimeZone(zone);
                const int second = local.time().msecsSinceStartOfDay() / 1000;
                ++list.days[QDate(1970, 1, 1).daysTo(local.date())];
                list.beforeFive += second < 5 * 3600;
                list.beforeEight += second < 8 * 3600;
            }
            found = perList.insert(t.playHistory.constData(), list);
        }
        for (const auto& [day, count] : found->days)
            out.days[day] += count;
        out.beforeFive += found->beforeFive;
        out.beforeEight += found->beforeEight;
    }
    return out;
}

void expectPlain(const AchHistoryTally& tally, const Plain& plain, const std::string& what)
{
    std::map<qint64, qint64> days;
    tally.days().forEachDay([&](qint64 day, qint64 count) { days[day] = count; });
    EXPECT_EQ(days, plain.days) << what;
    EXPECT_EQ(tally.nightOwlPlays(), plain.beforeFive) << what;
    EXPECT_EQ(tally.earlyBirdPlays(), plain.beforeEight - plain.beforeFive) << what;
}

void expectPlain(const AchHistoryTally& tally, const QList<Track>& tracks, const std::string& what)
{
    expectPlain(tally, plainTally(tracks, tally.zone()), what);
}

void expectSame(AchHistoryTally& kept, const QList<Track>& tracks, const char* step)
{
    kept.update(tracks);
    expectPlain(kept, tracks, step);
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

// Histories around every clock change of a zone over a few years, against each date converted on its own:
// sorted lists crossing the changes, the same dates reversed, fractions of a second, lists shared by two
// tracks, and enough dates for the first computation to be shared between threads.
TEST(AchHistoryTally, DaysAndHoursAroundClockChangesAgreeWithPlainConversion)
{
    struct Case {
        const char* zone;
        int fromYear;
        int toYear;
    };
    for (const Case& c : {Case{"America/Argentina/Buenos_Aires", 2007, 2009}, Case{"Europe/Madrid", 2025, 2026},
                          Case{"Australia/Lord_Howe", 2025, 2025}}) {
        const QTimeZone zone(c.zone);
        ASSERT_TRUE(zone.isValid()) << c.zone;
        const auto changes = zone.transitions(QDate(c.fromYear, 1, 1).startOfDay(zone),
                                              QDate(c.toYear, 12, 31).endOfDay(zone));
        ASSERT_GE(changes.size(), 2) << c.zone;
        QList<Track> tracks;
        const double fractions[] = {0, 0.25, 0.5, 0.75};
        int step = 0;
        for (const QTimeZone::OffsetData& change : changes) {
            // Two days either side of the change, a date every 7 to 13 minutes, split into lists of 150.
            const double at = double(change.atUtc.toSecsSinceEpoch());
            QList<Date> dates;
            for (double t = at - 2 * 86400; t < at + 2 * 86400; t += 420 + 60 * (step++ % 7))
                dates << Date::fromUnix(t + fractions[step % 4]);
            dates << Date::fromUnix(at - 1) << Date::fromUnix(at) << Date::fromUnix(at + 0.5);
            std::sort(dates.begin(), dates.end());
            for (qsizetype from = 0; from < dates.size(); from += 150) {
                Track t = sondrel::test::achTrack(QStringLiteral("A"), QString(), 0);
                t.playHistory = dates.mid(from, 150);
                tracks << t;
                std::reverse(t.playHistory.begin(), t.playHistory.end());  // a list of its own, out of order
                tracks << t;
                tracks << t;  // sharing that list
            }
        }
        // The same lists many times over (copies of their own): converted on several threads.
        QList<Track> many;
        for (qsizetype dates = 0; dates < 120'000;) {
            for (Track t : tracks) {
                t.playHistory = QList<Date>(t.playHistory.begin(), t.playHistory.end());
                dates += t.playHistory.size();
                many << t;
            }
        }
        const Plain plainFew = plainTally(tracks, zone), plainMany = plainTally(many, zone);
        // Eight and four dates at a time where the processor can, and one at a time.
        for (const int lanes : {8, 4, 1}) {
            DateRunTally::limitLanes(lanes);
            const std::string what = std::string(c.zone) + " by " + std::to_string(DateRunTally::lanes());
            AchHistoryTally small(zone);
            small.update(tracks);
            expectPlain(small, plainFew, what + ", few dates");
            AchHistoryTally large(zone);
            large.update(many);
            expectPlain(large, plainMany, what + ", many dates");
        }
        DateRunTally::limitLanes(8);
    }
}

// A helper the system puts aside in the middle of its share holds nothing up: the update takes that share back
// and ends with every date counted, and the helper, when it runs again, changes nothing.
TEST(AchHistoryTally, AHelperHeldUpInItsShareHoldsNothingUp)
{
    QRandomGenerator random(11);
    QList<Track> tracks = randomLibrary(random, 12000);
    std::mutex mutex;
    std::condition_variable resumed;
    bool resume = false;
    bool gaveUp = false;  // the update did not end while the helper was held
    std::atomic<bool> left{false};
    std::atomic<int> chunks{0};
    // The first helper to take a chunk is held until the update has ended (or 20 s have passed); the updating
    // thread waits for a helper to take part before it converts its own first chunk.
    AchHistoryTally::tookChunkForTesting = [&](bool helper) {
        if (!helper) {
            const QDeadlineTimer deadline(20000);
            while (chunks.load() == 0 && !deadline.hasExpired())
                std::this_thread::yield();
            return;
        }
        if (chunks.fetch_add(1) != 0)
            return;
        {
            std::unique_lock lock(mutex);
            gaveUp = !resumed.wait_for(lock, std::chrono::seconds(20), [&] { return resume; });
        }
        left = true;
    };
    {
        AchHistoryTally tally;
        tally.update(tracks);
        {
            std::lock_guard lock(mutex);
            resume = true;
        }
        resumed.notify_all();
        expectPlain(tally, tracks, "with a helper held up");
        tracks.clear();  // the helper's lists outlive the tracks
    }
    ASSERT_GE(chunks.load(), 1) << "no helper took part";
    while (!left)
        std::this_thread::yield();
    AchHistoryTally::tookChunkForTesting = {};
    std::lock_guard lock(mutex);
    EXPECT_FALSE(gaveUp) << "the update waited for the held helper";
}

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
#include <limits>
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

namespace {

// What a history gave, walked as the tally walks it: by runs, with the calendar handing each run on.
struct Walked {
    std::map<qint64, qint64> days;
    qint64 beforeFive = 0;
    qint64 beforeEight = 0;
    bool ascends = true;
    double latest = -std::numeric_limits<double>::infinity();
    bool operator==(const Walked&) const = default;
};

Walked walk(const QTimeZone& zone, const QList<Date>& history)
{
    LocalCalendar calendar(zone);
    DayCounts days;
    const DateRunTally dates = DateRunTally::ofHistory(days, +1, history, calendar);
    Walked out{{}, dates.beforeFive(), dates.beforeEight(), dates.ascends(), dates.latest()};
    days.forEachDay([&](qint64 day, qint64 count) { out.days[day] = count; });
    return out;
}

// Each date on its own through LocalCalendar::local().
Walked oneAtATime(const QTimeZone& zone, const QList<Date>& history)
{
    LocalCalendar calendar(zone);
    Walked out;
    double previous = -std::numeric_limits<double>::infinity();
    for (const Date& d : history) {
        const LocalCalendar::LocalTime t = calendar.local(d.toUnix());
        ++out.days[t.day];
        out.beforeFive += t.secondOfDay < 5 * 3600;
        out.beforeEight += t.secondOfDay < 8 * 3600;
        out.ascends = out.ascends && !(d.seconds < previous);
        out.latest = d.seconds > out.latest ? d.seconds : out.latest;
        previous = d.seconds;
    }
    return out;
}

}  // namespace

// Histories whose groups of eight or four dates straddle a clock change (or two), the end of the counted days or
// the end of the list, with dates at local midnight, at a change's first second, NaN and out of order: every form
// gives what each date converted on its own gives.
TEST(DateRunTally, EveryFormAgreesWithEachDateOnItsOwn)
{
    const QTimeZone madrid("Europe/Madrid");
    const double spring = 1774746000, autumn = 1792890000;  // 2026-03-29 and 2026-10-25, 01:00 UTC
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto dates = [](std::initializer_list<double> unix) {
        QList<Date> out;
        for (double t : unix)
            out << Date::fromUnix(t);
        return out;
    };
    const auto every = [](double from, double to, double step, double fraction) {
        QList<Date> out;
        for (double t = from; t < to; t += step)
            out << Date::fromUnix(t + fraction);
        return out;
    };
    QList<Date> midnights;  // local midnights and the seconds either side, around the spring change
    for (int day = 20; day <= 31; ++day) {
        const double midnight = double(QDate(2026, 3, day).startOfDay(madrid).toSecsSinceEpoch());
        midnights << Date::fromUnix(midnight - 1) << Date::fromUnix(midnight) << Date::fromUnix(midnight + 0.5);
    }
    QList<Date> descending = every(spring - 3 * 3600, spring + 3 * 3600, 1020, 0.25);
    std::reverse(descending.begin(), descending.end());
    QList<Date> backAcross = every(spring - 3 * 3600, spring + 3 * 3600, 1020, 0.25);  // then back before the change
    backAcross << Date::fromUnix(spring - 2 * 3600 + 0.25) << Date::fromUnix(spring - 3600);
    QList<Date> withNan = every(spring - 86400, spring + 86400, 3000, 0.75);
    withNan[3] = Date{nan};
    withNan[12] = Date{nan};
    QList<Date> farOff = every(spring - 5 * 86400, spring + 5 * 86400, 9000, 0);
    farOff[9] = Date::fromUnix(-4e11);  // a day far beyond the counters, inside a group
    farOff[10] = Date::fromUnix(spring + 40 * 365.0 * 86400);  // and one that widens them

    struct Case {
        const char* what;
        QTimeZone zone;
        QList<Date> history;
    };
    const Case cases[] = {
        {"across the spring change", madrid, every(spring - 4 * 3600, spring + 4 * 3600, 1020, 0.25)},
        {"across the autumn change", madrid, every(autumn - 4 * 3600, autumn + 4 * 3600, 780, 0.5)},
        {"a change's first second", madrid,
         dates({spring - 7, spring - 1, spring, spring + 1, spring + 2, spring + 3, spring + 4, spring + 5,
                spring + 9})},
        {"two changes in one group", madrid,
         dates({spring - 86400, spring - 60, spring + 60, spring + 86400, autumn - 86400, autumn - 1, autumn,
                autumn + 1, autumn + 86400})},
        {"local midnights", madrid, midnights},
        {"descending", madrid, descending},
        {"back across a change", madrid, backAcross},
        {"NaN among them", madrid, withNan},
        {"far-off days", madrid, farOff},
        {"fewer than four", madrid, dates({spring - 1, spring + 1, spring + 2})},
        {"half-hour changes", QTimeZone("Australia/Lord_Howe"), every(1.712e9, 1.7125e9, 3571, 0.25)},
        {"no changes", QTimeZone::utc(), every(1.7e9, 1.7e9 + 5 * 86400, 4999, 0.5)},
    };
    for (const Case& c : cases) {
        const Walked expected = oneAtATime(c.zone, c.history);
        for (const int lanes : {8, 4, 1}) {
            DateRunTally::limitLanes(lanes);
            EXPECT_EQ(walk(c.zone, c.history), expected) << c.what << ", by " << DateRunTally::lanes();
        }
    }
    DateRunTally::limitLanes(8);

    // A fraction within rounding of a whole second goes the exact way where a run would start with it; every form
    // agrees there too.
    const QList<Date> nearlyWhole = every(spring - 3600, spring + 3600, 577, 1e-7);
    DateRunTally::limitLanes(1);
    const Walked single = walk(madrid, nearlyWhole);
    for (const int lanes : {8, 4}) {
        DateRunTally::limitLanes(lanes);
        EXPECT_EQ(walk(madrid, nearlyWhole), single) << "by " << DateRunTally::lanes();
    }
    DateRunTally::limitLanes(8);
}

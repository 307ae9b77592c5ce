#include "stats/StatsSnapshot.h"

#include "stats/AchHistoryTally.h"
#include "stats/DayCounts.h"
#include "stats/LocalCalendar.h"
#include "stats/TrackNames.h"
#include "platform/WorkerPools.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <vector>

namespace sondrel {

namespace {

// The worker that takes jobs of a snapshot beside the thread computing it (see compute()).
QThreadPool& sidePool()
{
    static QThreadPool& pool = WorkerPools::make(1, true);
    return pool;
}

constexpr qint64 kJulianDayOf1970 = 2440588;

// 0 = Sunday … 6 = Saturday for a day counted from 1970-01-01 (a Thursday).
int weekdayIndex(qint64 day)
{
    return int(((day + 4) % 7 + 7) % 7);
}

Date startOfDay(qint64 day, const QTimeZone& zone)
{
    const QDateTime start = QDate::fromJulianDay(day + kJulianDayOf1970).startOfDay(zone);
    return start.isValid() ? Date::fromQDateTime(start) : Date::fromUnix(double(day) * 86400.0);
}

// The tally's entries merged by their composed (NFC) form, so that one name typed two ways counts once.
QList<StatsSnapshot::NamedCount> entries(const QHash<QString, qint64>& tally)
{
    QList<StatsSnapshot::NamedCount> out;
    out.reserve(tally.size());
    QHash<QString, qsizetype> composed;
    for (auto it = tally.cbegin(); it != tally.cend(); ++it) {
        QString name = it.key().normalized(QString::NormalizationForm_C);
        const auto found = composed.constFind(name);
        if (found != composed.cend()) {
            out[*found].plays += it.value();
            continue;
        }
        composed.insert(name, out.size());
        out.append({std::move(name), it.value()});
    }
    return out;
}

// The first `limit` of `candidates` (track indexes in library order) by play count, descending or
// ascending; equal counts keep library order.
QList<Track> firstByPlays(const QList<Track>& tracks, std::vector<qsizetype> candidates, size_t limit,
                          bool descending)
{
    const size_t count = std::min(limit, candidates.size());
    std::partial_sort(candidates.begin(), candidates.begin() + qsizetype(count), candidates.end(),
                      [&](qsizetype a, qsizetype b) {
                          const qint64 pa = tracks[a].playCount, pb = tracks[b].playCount;
                          if (pa != pb)
                              return descending ? pa > pb : pa < pb;
                          return a < b;
                      });
    QList<Track> out;
    for (size_t i = 0; i < count; ++i)
        out.append(tracks[candidates[i]]);
    return out;
}

}  // namespace

QList<StatsSnapshot::NamedCount> StatsSnapshot::topFive(QList<NamedCount> tally, bool filter)
{
    if (filter) {
        tally.removeIf([](const NamedCount& entry) {
            return entry.plays < 1 || entry.name.isEmpty() || entry.name == QLatin1String("Unknown Album");
        });
    }
    // Names compared by code point of their composed form.
    std::vector<std::pair<QList<uint>, qsizetype>> keys;
    keys.reserve(size_t(tally.size()));
    for (qsizetype i = 0; i < tally.size(); ++i)
        keys.emplace_back(tally[i].name.normalized(QString::NormalizationForm_C).toUcs4(), i);
    const size_t count = std::min<size_t>(5, keys.size());
    std::partial_sort(keys.begin(), keys.begin() + qsizetype(count), keys.end(), [&](const auto& a, const auto& b) {
        const qint64 pa = tally[a.second].plays, pb = tally[b.second].plays;
        if (pa != pb)
            return pa > pb;
        return a.first < b.first;
    });
    QList<NamedCount> out;
    for (size_t i = 0; i < count; ++i)
        out.append(tally[keys[i].second]);
    return out;
}

StatsSnapshot StatsSnapshot::compute(const QList<Track>& tracks)
{
    return compute(tracks, Clock::now(), QTimeZone::systemTimeZone());
}

StatsSnapshot StatsSnapshot::compute(const QList<Track>& tracks, Date now, const QTimeZone& zone)
{
    AchHistoryTally histories(zone);
    return compute(tracks, now, histories);
}

StatsSnapshot StatsSnapshot::compute(const QList<Track>& tracks, Date now, AchHistoryTally& histories)
{
    StatsSnapshot s;
    LocalCalendar calendar(histories.zone());

    // Reference instants: week starts are calendar additions to now (same local time of day).
    const QDateTime nowLocal = now.toQDateTime().toTimeZone(calendar.zone());
    const QDateTime weekStartTime = nowLocal.addDays(-7);
    const QDateTime previousWeekStartTime = nowLocal.addDays(-14);
    const double weekStart = weekStartTime.isValid() ? Date::fromQDateTime(weekStartTime).seconds : now.seconds;
    const double previousWeekStart =
        previousWeekStartTime.isValid() ? Date::fromQDateTime(previousWeekStartTime).seconds : now.seconds;
    const qint64 today = calendar.local(now.toUnix()).day;

    // The weeks by plain comparisons (dates after now count as this week); an ascending history is read from
    // its end back to the first date before the two weeks.
    struct Weeks {
        qint64 thisWeek = 0, lastWeek = 0;
    };
    Weeks weeks;
    const auto readWeeks = [weekStart, previousWeekStart](Weeks& into, const QList<Date>& history, bool ascending,
                                                           qint64 sign) {
        for (qsizetype i = history.size() - 1; i >= 0; --i) {
            const double d = history[i].seconds;
            if (ascending && d < previousWeekStart)
                break;
            const bool inThisWeek = d >= weekStart;
            into.thisWeek += sign * inThisWeek;
            into.lastWeek += sign * (!inThisWeek & (d >= previousWeekStart));
        }
    };
    constexpr qsizetype kAhead = 8;  // the end of a history lies elsewhere in memory: fetched a few tracks ahead
    const auto prefetchEnd = [](const QList<Date>& history) {
        if (!history.isEmpty())
            __builtin_prefetch(history.constData() + history.size() - 1);
    };
    // A first computation reads every history as if it ascended, alongside the conversion, and those that do
    // not again afterwards; later ones know each history's order and latest date and read only those that
    // reach into the two weeks.
    const bool first = histories.isEmpty();
    // Two jobs go to a worker beside this thread, which takes back the ones the worker has not begun once its
    // own reading is done: the albums' plays and, for a first computation, that reading of the weeks.
    struct Aside {
        int jobs = 1;
        std::atomic<int> next{0};      // the next job to take
        std::atomic<int> finished{0};  // jobs done
        QHash<QString, qint64> albums;
        Weeks weeks;
    };
    const auto aside = std::make_shared<Aside>();
    aside->jobs = first ? 2 : 1;
    // The tracks outlive every job begun: this thread waits for them.
    const auto runAside = [&tracks, readWeeks, prefetchEnd](Aside& work) {
        for (int job; (job = work.next.fetch_add(1, std::memory_order_acq_rel)) < work.jobs;) {
            if (job == 0) {
                for (qsizetype i = 0; i < tracks.size(); ++i) {
                    if (i + kAhead < tracks.size())
                        __builtin_prefetch(tracks[i + kAhead].album.constData());
                    work.albums[tracks[i].album] += tracks[i].playCount;
                }
            } else {
                for (qsizetype index = 0; index < tracks.size(); ++index) {
                    if (index + kAhead < tracks.size())
                        prefetchEnd(tracks[index + kAhead].playHistory);
                    readWeeks(work.weeks, tracks[index].playHistory, true, +1);
                }
            }
            work.finished.fetch_add(1, std::memory_order_acq_rel);
            work.finished.notify_all();
        }
    };
    if (!tracks.isEmpty())
        sidePool().start([aside, runAside] { runAside(*aside); });

    // The counters, names and track lists are taken while other threads convert the play histories.
    const auto readTracks = [&] {
        const QString noGenre = QCoreApplication::translate("Stats", "Sin género");
        QHash<QString, qint64> artists, genres;
        qint64 stars[6] = {};  // tracks rated exactly 1 … 5
        qint64 rated = 0, unrated = 0;
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            prefetchNames(tracks, i);
            const Track& t = tracks[i];
            s.totalPlays += t.playCount;
            s.totalSkips += t.skipCount;
            s.totalListenTime += t.duration * double(t.playCount);
            if (t.playCount == 0)
                ++s.neverPlayedCount;
            artists[t.artist] += t.playCount;
            if (t.genre && !t.genre->isEmpty() && *t.genre != noGenre)
                genres[*t.genre] += t.playCount;
            const qint64 rating = t.rating.value_or(0);
            if (rating < 1)
                ++unrated;
            else
                ++rated;
            if (rating >= 1 && rating <= 5)
                ++stars[rating];
        }

        // Track lists.
        std::vector<qsizetype> played;
        for (qsizetype i = 0; i < tracks.size(); ++i)
            if (tracks[i].playCount > 0)
                played.push_back(i);
        s.topTracks = firstByPlays(tracks, played, 10, true);
        s.leastPlayed = firstByPlays(tracks, std::move(played), 5, false);
        {
            const QDate date = nowLocal.date();
            const QDateTime monthStartTime = QDate(date.year(), date.month(), 1).startOfDay(calendar.zone());
            const Date monthStart = monthStartTime.isValid() ? Date::fromQDateTime(monthStartTime) : now;
            std::vector<qsizetype> month;
            for (qsizetype i = 0; i < tracks.size(); ++i)
                if (tracks[i].lastPlayed.value_or(Date::distantPast()) >= monthStart)
                    month.push_back(i);
            s.topThisMonth = firstByPlays(tracks, std::move(month), 5, true);
        }

        s.hasRatings = rated > 0;
        s.unratedPercentage = tracks.isEmpty() ? 0.0 : double(unrated) / double(tracks.size()) * 100.0;
        for (int rating = 1; rating <= 5; ++rating) {
            const qint64 count = stars[rating];
            s.ratingDistribution.append({rating, count});
            s.maxRatingCount = std::max(s.maxRatingCount, count);
        }

        // Tracks without an artist are left out, as the albums leave out "Unknown Album"; artists without
        // plays stay.
        QList<NamedCount> artistEntries = entries(artists);
        artistEntries.removeIf([](const NamedCount& entry) { return entry.name.trimmed().isEmpty(); });
        s.topArtists = topFive(std::move(artistEntries), false);
        s.topGenres = topFive(entries(genres), true);
    };
    histories.update(tracks, readTracks);
    const DayCounts& days = histories.days();

    runAside(*aside);
    for (int done; (done = aside->finished.load(std::memory_order_acquire)) < aside->jobs;)
        aside->finished.wait(done, std::memory_order_acquire);
    s.topAlbums = topFive(entries(aside->albums), true);
    if (first) {
        weeks = aside->weeks;
        for (qsizetype index = 0; index < tracks.size(); ++index) {
            if (!histories.isSorted(index)) {
                readWeeks(weeks, tracks[index].playHistory, true, -1);
                readWeeks(weeks, tracks[index].playHistory, false, +1);
            }
        }
    } else {
        for (qsizetype index = 0; index < tracks.size(); ++index) {
            if (index + kAhead < tracks.size() && histories.latest(index + kAhead) >= previousWeekStart)
                prefetchEnd(tracks[index + kAhead].playHistory);
            if (histories.latest(index) >= previousWeekStart)
                readWeeks(weeks, tracks[index].playHistory, histories.isSorted(index), +1);
        }
    }
    s.playsThisWeek = weeks.thisWeek;
    s.playsLastWeek = weeks.lastWeek;

    // Weekdays (Monday first) and streaks over the listening days.
    qint64 weekdays[7] = {};
    std::vector<qint64> listeningDays;
    days.forEachDay([&](qint64 day, qint64 count) {
        weekdays[weekdayIndex(day)] += count;
        listeningDays.push_back(day);
    });
    const QLocale locale(QLocale::Spanish, QLocale::Argentina);
    for (int index : {1, 2, 3, 4, 5, 6, 0}) {
        // Qt numbers the days Monday 1 … Sunday 7.
        const QString name = locale.dayName(index == 0 ? 7 : index, QLocale::ShortFormat);
        s.weekdayCounts.append({name, weekdays[index]});
        s.maxWeekdayCount = std::max(s.maxWeekdayCount, weekdays[index]);
    }
    s.hasWeekdayData = s.maxWeekdayCount > 0;

    if (!listeningDays.empty()) {
        const qint64 last = listeningDays.back();
        if (today - last <= 1) {
            s.currentStreak = 1;
            for (size_t i = listeningDays.size() - 1; i > 0 && listeningDays[i] - listeningDays[i - 1] == 1; --i)
                ++s.currentStreak;
        }
        s.longestStreak = histories.longestStreak();
    }

    for (int k = kLast30Days - 1; k >= 0; --k)
        s.playsLast30Days.append({startOfDay(today - k, calendar.zone()), days.count(today - k)});
    for (int k = kHeatmapDays - 1; k >= 0; --k) {
        const qint64 day = today - k;
        const qint64 count = days.count(day);
        s.heatmap.append({startOfDay(day, calendar.zone()), (kHeatmapDays - 1 - k) / 7, weekdayIndex(day), count});
        s.maxHeatmapCount = std::max(s.maxHeatmapCount, count);
    }
    return s;
}

}  // namespace sondrel

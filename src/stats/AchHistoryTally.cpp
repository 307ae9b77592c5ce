#include "stats/AchHistoryTally.h"

#include <QThread>

#include <algorithm>
#include <limits>
#include <thread>

namespace sondrel {

namespace {
// New dates from which their conversion is shared between threads (one more thread per half as many again).
constexpr qint64 kParallelDates = 100'000;
}

AchHistoryTally::AchHistoryTally(const QTimeZone& zone)
    : m_calendar(zone)
{
}

void AchHistoryTally::tally(LocalCalendar& calendar, DayCounts& days, const QList<Date>& history, int delta,
                            qint64& beforeFive, qint64& beforeEight, bool& sorted)
{
    // The hot loop of a first computation: no branch depends on the dates, whose hours are unpredictable.
    qint64 five = 0, eight = 0;
    const Date* date = history.constData();  // the date being converted (each comes once, in order)
    double previous = -std::numeric_limits<double>::infinity();
    bool descends = false;
    std::int32_t* counts = days.data();
    qint64 base = days.base();
    quint64 size = days.size();
    calendar.forEachLocal(history, [&](qint64 day, int second) {
        const quint64 at = quint64(day - base);
        if (at < size) {
            counts[at] += delta;
        } else {
            days.add(day, delta);
            counts = days.data();
            base = days.base();
            size = days.size();
        }
        five += second < 5 * 3600;
        eight += second < 8 * 3600;
        descends |= date->seconds < previous;
        previous = date->seconds;
        ++date;
    });
    beforeFive = five;
    beforeEight = eight;
    sorted = !descends;
}

void AchHistoryTally::tallyNew(const std::vector<Entry*>& fresh, qint64 dates)
{
    // Each worker converts whole lists with a calendar and day counts of its own (a zone built anew, so that
    // no zone data is shared between threads); the counts are summed afterwards.
    const QTimeZone own = dates < kParallelDates ? QTimeZone() : QTimeZone(zone().id());
    const int workers = !own.isValid()
        ? 1
        : int(std::clamp<qint64>(dates / (kParallelDates / 2), 1, std::clamp(QThread::idealThreadCount(), 1, 8)));
    if (workers == 1) {
        for (Entry* entry : fresh)
            tally(m_calendar, m_days, entry->history, +1, entry->beforeFive, entry->beforeEight, entry->sorted);
        return;
    }
    std::vector<DayCounts> days(static_cast<size_t>(workers));
    const auto run = [&](int worker) {
        LocalCalendar calendar(own);
        for (size_t i = size_t(worker); i < fresh.size(); i += size_t(workers)) {
            Entry* entry = fresh[i];
            tally(calendar, days[size_t(worker)], entry->history, +1, entry->beforeFive, entry->beforeEight,
                  entry->sorted);
        }
    };
    std::vector<std::thread> threads;
    for (int worker = 1; worker < workers; ++worker)
        threads.emplace_back(run, worker);
    run(0);
    for (std::thread& thread : threads)
        thread.join();
    for (const DayCounts& counts : days)
        m_days.addAll(counts);
}

void AchHistoryTally::update(const QList<Track>& tracks)
{
    const quint64 generation = ++m_generation;
    std::vector<Key> fresh;  // entries to tally once every insertion is done
    std::vector<std::pair<qsizetype, qsizetype>> sortedLater;  // track index, index in `fresh`
    m_sorted.assign(size_t(tracks.size()), true);
    qint64 freshDates = 0;
    if (m_entries.isEmpty())
        m_entries.reserve(tracks.size());
    for (const Track& track : tracks) {
        const QList<Date>& history = track.playHistory;
        if (history.isEmpty())
            continue;
        const qsizetype index = &track - tracks.constData();
        Entry& entry = m_entries[Key{history.constData(), history.size()}];
        if (entry.generation == generation) {
            ++entry.uses;
        } else {
            if (entry.history.isEmpty()) {  // new: this buffer was not seen before
                entry.history = history;
                entry.fresh = qsizetype(fresh.size());
                fresh.push_back(Key{history.constData(), history.size()});
                freshDates += history.size();
            }
            entry.generation = generation;
            entry.uses = 1;
        }
        // The order of a new list is known once it is tallied.
        if (entry.fresh >= 0)
            sortedLater.emplace_back(index, entry.fresh);
        else
            m_sorted[size_t(index)] = entry.sorted;
    }

    std::vector<Entry*> entries;
    entries.reserve(fresh.size());
    for (const Key& key : fresh)
        entries.push_back(&m_entries[key]);
    tallyNew(entries, freshDates);
    for (const auto& [index, which] : sortedLater)
        m_sorted[size_t(index)] = entries[size_t(which)]->sorted;
    for (Entry* entry : entries)
        entry->fresh = -1;

    m_beforeFive = m_beforeEight = 0;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->generation != generation) {  // gone from the library, or changed by it
            qint64 five, eight;
            bool sorted;
            tally(m_calendar, m_days, it->history, -1, five, eight, sorted);
            it = m_entries.erase(it);
            continue;
        }
        m_beforeFive += it->beforeFive * it->uses;
        m_beforeEight += it->beforeEight * it->uses;
        ++it;
    }
    m_longestStreak = m_days.longestRun();
}

}  // namespace sondrel

namespace sondrel {

bool AchHistoryTally::isSorted(qsizetype trackIndex) const
{
    return trackIndex >= 0 && size_t(trackIndex) < m_sorted.size() && m_sorted[size_t(trackIndex)];
}

}  // namespace sondrel

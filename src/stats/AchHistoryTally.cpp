#include "stats/AchHistoryTally.h"

#include <algorithm>

namespace sondrel {

namespace {
constexpr qint64 kMaxSpan = qint64(1) << 21;  // about 5,700 years of days in 8 MiB
}

void AchHistoryTally::DayCounts::addOutside(qint64 day, int delta)
{
    if (m_counts.empty()) {
        m_base = day - 2048;
        m_counts.assign(4096, 0);
    } else {
        const qint64 end = m_base + qint64(m_counts.size());
        const qint64 low = std::min(m_base, day);
        const qint64 high = std::max(end, day + 1);
        if (high - low > kMaxSpan) {
            if ((m_far[day] += delta) == 0)
                m_far.erase(day);
            return;
        }
        // At least double the range, on the side it grows, so that a run of new days does not regrow every time.
        const qint64 span = std::min(std::max(high - low, 2 * (end - m_base)), kMaxSpan);
        const qint64 newBase = day < m_base ? high - span : low;
        std::vector<std::int32_t> counts(size_t(std::max(high, newBase + span) - newBase), 0);
        std::copy(m_counts.begin(), m_counts.end(), counts.begin() + (m_base - newBase));
        m_counts = std::move(counts);
        m_base = newBase;
    }
    m_counts[size_t(day - m_base)] += delta;
}

qint64 AchHistoryTally::DayCounts::longestRun() const
{
    qint64 longest = 0, run = 0, previous = 0;
    bool first = true;
    const auto visit = [&](qint64 day) {
        run = (!first && day - previous == 1) ? run + 1 : 1;
        longest = std::max(longest, run);
        previous = day;
        first = false;
    };
    auto far = m_far.begin();
    for (size_t i = 0; i < m_counts.size(); ++i) {
        if (m_counts[i] <= 0)
            continue;
        const qint64 day = m_base + qint64(i);
        for (; far != m_far.end() && far->first <= day; ++far)
            if (far->first < day && far->second > 0)
                visit(far->first);
        visit(day);
    }
    for (; far != m_far.end(); ++far)
        if (far->second > 0)
            visit(far->first);
    return longest;
}

AchHistoryTally::AchHistoryTally(const QTimeZone& zone)
    : m_calendar(zone)
{
}

void AchHistoryTally::tally(const QList<Date>& history, int delta, qint64& beforeFive, qint64& beforeEight)
{
    // The hot loop of a first computation: no branch depends on the dates, whose hours are unpredictable.
    qint64 five = 0, eight = 0;
    m_calendar.forEachLocal(history, [&](qint64 day, double second) {
        m_days.add(day, delta);
        five += second < 5 * 3600;
        eight += second < 8 * 3600;
    });
    beforeFive = five;
    beforeEight = eight;
}

void AchHistoryTally::update(const QList<Track>& tracks)
{
    const quint64 generation = ++m_generation;
    for (const Track& track : tracks) {
        const QList<Date>& history = track.playHistory;
        if (history.isEmpty())
            continue;
        Entry& entry = m_entries[Key{history.constData(), history.size()}];
        if (entry.generation == generation) {
            ++entry.uses;
            continue;
        }
        if (entry.history.isEmpty()) {  // new: this buffer was not seen before
            entry.history = history;
            tally(history, +1, entry.beforeFive, entry.beforeEight);
        }
        entry.generation = generation;
        entry.uses = 1;
    }

    m_beforeFive = m_beforeEight = 0;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->generation != generation) {  // gone from the library, or changed by it
            qint64 five, eight;
            tally(it->history, -1, five, eight);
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

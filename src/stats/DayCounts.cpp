/*
 * Keeps a dense array of counters over a contiguous range of days and a map for days too far from
 * it to include. Updates outside the array either enlarge it or go to the map, so reads have to
 * combine the two.
 */
#include "stats/DayCounts.h"

#include <algorithm>

namespace sondrel {

namespace {
constexpr qint64 kMaxSpan = qint64(1) << 21;  // about 5,700 years of days in 8 MiB
}

void DayCounts::addOutside(qint64 day, int delta)
{
    // The first day lands in the middle, at index 2048, leaving room for earlier and later dates.
    if (m_counts.empty()) {
        m_base = day - 2048;
        m_counts.assign(4096, 0);
    } else {
        const qint64 end = m_base + qint64(m_counts.size());
        const qint64 low = std::min(m_base, day);
        const qint64 high = std::max(end, day + 1);
        if (high - low > kMaxSpan) {
            // A far day whose count returns to zero leaves the map.
            if ((m_far[day] += delta) == 0)
                m_far.erase(day);
            return;
        }
        // At least double the range, on the side it grows, so that a run of new days does not regrow every time.
        const qint64 span = std::min(std::max(high - low, 2 * (end - m_base)), kMaxSpan);
        // Growing backwards keeps the end fixed: 4096 counters from day 10000, asked for day 9990,
        // become 8192 from day 5904.
        const qint64 newBase = day < m_base ? high - span : low;
        std::vector<std::int32_t> counts(size_t(std::max(high, newBase + span) - newBase), 0);
        std::copy(m_counts.begin(), m_counts.end(), counts.begin() + (m_base - newBase));
        m_counts = std::move(counts);
        m_base = newBase;
    }
    m_counts[size_t(day - m_base)] += delta;
}

qint64 DayCounts::count(qint64 day) const
{
    const qint64 offset = day - m_base;
    const auto far = m_far.find(day);
    return (quint64(offset) < quint64(m_counts.size()) ? m_counts[size_t(offset)] : 0)
        + (far != m_far.end() ? far->second : 0);
}

qint64 DayCounts::longestRun() const
{
    qint64 longest = 0, run = 0, previous = 0;
    bool first = true;
    // Days arrive ascending and distinct, so 3, 4, 5, 9 give 3.
    forEachDay([&](qint64 day, qint64) {
        run = (!first && day - previous == 1) ? run + 1 : 1;
        longest = std::max(longest, run);
        previous = day;
        first = false;
    });
    return longest;
}

void DayCounts::addAll(const DayCounts& other)
{
    // Going through add() allows the two ranges to have different bases.
    for (size_t i = 0; i < other.m_counts.size(); ++i)
        if (other.m_counts[i] != 0)
            add(other.m_base + qint64(i), other.m_counts[i]);
    for (const auto& [day, count] : other.m_far)
        add(day, int(count));
}

}  // namespace sondrel

#pragma once

#include <QtGlobal>

#include <cstdint>
#include <map>
#include <vector>

namespace sondrel {

// How many dates fall on each local day (days since 1970-01-01): a counter per day over the range seen
// so far, far-off days (damaged dates) kept aside so that one stray date does not blow the range up.
class DayCounts {
public:
    void add(qint64 day, int delta)
    {
        const qint64 offset = day - m_base;
        if (quint64(offset) < quint64(m_counts.size()))
            m_counts[size_t(offset)] += delta;
        else
            addOutside(day, delta);
    }
    qint64 count(qint64 day) const;
    // Calls f(day, count) for every day with a count above 0, oldest first.
    template <typename F>
    void forEachDay(F&& f) const
    {
        // Two sorted sequences merged; a day in both (the range grew over a far day) counts once, summed.
        auto far = m_far.begin();
        for (size_t i = 0; i < m_counts.size(); ++i) {
            const qint64 day = m_base + qint64(i);
            qint64 count = m_counts[i];
            for (; far != m_far.end() && far->first <= day; ++far) {
                if (far->first == day)
                    count += far->second;
                else if (far->second > 0)
                    f(far->first, far->second);
            }
            if (count > 0)
                f(day, count);
        }
        for (; far != m_far.end(); ++far)
            if (far->second > 0)
                f(far->first, far->second);
    }
    // The most consecutive days with a count above 0.
    qint64 longestRun() const;
    void addAll(const DayCounts& other);

    // The counters of days base() … base() + size() - 1, for a hot loop; add() may move them.
    std::int32_t* data() { return m_counts.data(); }
    qint64 base() const { return m_base; }
    quint64 size() const { return quint64(m_counts.size()); }

private:
    void addOutside(qint64 day, int delta);
    qint64 m_base = 0;
    std::vector<std::int32_t> m_counts;
    std::map<qint64, qint64> m_far;
};

}  // namespace sondrel

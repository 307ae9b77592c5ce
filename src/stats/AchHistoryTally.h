#pragma once

#include "library/Track.h"
#include "stats/DayCounts.h"
#include "stats/LocalCalendar.h"

#include <QHash>
#include <QList>
#include <QTimeZone>

#include <utility>
#include <vector>

namespace sondrel {

// The play-history part of the achievement statistics (days with a play, plays by hour of the day), kept
// between recomputes. Each history list is converted once and remembered by its shared buffer, which the
// tally holds on to: a list the library has not changed since is not read again, a changed one (the
// library detaches it to change it) is read anew. One thread at a time.
class AchHistoryTally {
public:
    explicit AchHistoryTally(const QTimeZone& zone = QTimeZone::systemTimeZone());

    // Brings the tally to exactly the histories of `tracks`.
    void update(const QList<Track>& tracks);

    qint64 nightOwlPlays() const { return m_beforeFive; }                // 0:00 to 4:59 local time
    qint64 earlyBirdPlays() const { return m_beforeEight - m_beforeFive; }  // 5:00 to 7:59
    qint64 longestStreak() const { return m_longestStreak; }             // consecutive local days
    // How many dates fall on each local day, over every history of the last update.
    const DayCounts& days() const { return m_days; }
    // Whether the history of the track at `trackIndex` in the last update is in ascending order.
    bool isSorted(qsizetype trackIndex) const;
    const QTimeZone& zone() const { return m_calendar.zone(); }

private:
    struct Entry {
        QList<Date> history;  // holds the buffer, so that its address is not reused while remembered
        qint64 beforeFive = 0;
        qint64 beforeEight = 0;
        bool sorted = true;    // ascending
        qsizetype fresh = -1;  // while being tallied for the first time: its place among the new lists
        qint64 uses = 0;     // tracks sharing the list in the last update
        quint64 generation = 0;
    };
    using Key = std::pair<const Date*, qsizetype>;

    // Adds (+1) or removes (-1) the list's dates to `days`; counts its early hours.
    static void tally(LocalCalendar& calendar, DayCounts& days, const QList<Date>& history, int delta,
                      qint64& beforeFive, qint64& beforeEight, bool& sorted);
    // Tallies lists not seen before, spread over several threads when there are many dates to convert.
    void tallyNew(const std::vector<Entry*>& fresh, qint64 dates);

    LocalCalendar m_calendar;
    DayCounts m_days;
    QHash<Key, Entry> m_entries;
    std::vector<bool> m_sorted;  // per track of the last update
    quint64 m_generation = 0;
    qint64 m_beforeFive = 0;
    qint64 m_beforeEight = 0;
    qint64 m_longestStreak = 0;
};

}  // namespace sondrel

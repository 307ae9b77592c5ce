#pragma once

#include "library/Track.h"
#include "stats/DayCounts.h"
#include "stats/LocalCalendar.h"

#include <QList>
#include <QTimeZone>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace sondrel {

// The play-history part of the achievement statistics (days with a play, plays by hour of the day), kept
// between recomputes. Each track's history list is converted once and remembered by its shared buffer, which
// the tally holds on to: a list the library has not changed since is not read again, a changed one (the
// library detaches it to change it) is read anew. Every track counts with all its dates, also when it shares
// its list with another. One thread at a time.
class AchHistoryTally {
public:
    explicit AchHistoryTally(const QTimeZone& zone = QTimeZone::systemTimeZone());
    ~AchHistoryTally();
    AchHistoryTally(const AchHistoryTally&) = delete;
    AchHistoryTally& operator=(const AchHistoryTally&) = delete;

    // Brings the tally to exactly the histories of `tracks`. `meanwhile`, when given, runs on the calling
    // thread while other threads convert the histories (or before the conversion when there are few); it
    // must not use the tally.
    void update(const QList<Track>& tracks, const std::function<void()>& meanwhile = {});

    // No track remembered: before the first update, or after one with no tracks.
    bool isEmpty() const { return m_slots.empty(); }
    qint64 nightOwlPlays() const { return m_beforeFive; }                   // 0:00 to 4:59 local time
    qint64 earlyBirdPlays() const { return m_beforeEight - m_beforeFive; }  // 5:00 to 7:59
    qint64 longestStreak() const { return m_longestStreak; }                // consecutive local days
    // How many dates fall on each local day, over every history of the last update.
    const DayCounts& days() const { return m_days; }
    // Whether the history of the track at `trackIndex` in the last update is in ascending order.
    bool isSorted(qsizetype trackIndex) const
    {
        return trackIndex >= 0 && size_t(trackIndex) < m_slots.size() && m_slots[size_t(trackIndex)].sorted;
    }
    // The greatest date of that history (NaN dates left out); -infinity when it has none.
    double latest(qsizetype trackIndex) const
    {
        return trackIndex >= 0 && size_t(trackIndex) < m_slots.size() ? m_slots[size_t(trackIndex)].latest
                                                                         : -std::numeric_limits<double>::infinity();
    }
    const QTimeZone& zone() const { return m_calendar.zone(); }

    // Called each time a thread has taken a chunk of histories and begins converting them: a helper thread (true)
    // or the updating one (false).
    static inline std::function<void(bool helper)> tookChunkForTesting;

private:
    // What one history gave: its order and latest date (its early hours go into the totals).
    struct Figures {
        double latest = -std::numeric_limits<double>::infinity();
        bool sorted = true;  // ascending
    };
    // One track's history, in the track's place.
    struct Slot : Figures {
        QList<Date> history;  // holds the buffer, so that its address is not reused while remembered
        bool holds(const QList<Date>& list) const
        {
            return history.constData() == list.constData() && history.size() == list.size();
        }
    };
    // Dates before 5:00 and before 8:00 local time that a thread's lists added (or took off, below zero).
    struct EarlyHours {
        qint64 beforeFive = 0;
        qint64 beforeEight = 0;
    };
    // A list to convert: added to the day counts into `slot`, or taken off them (`slot` null).
    struct Job {
        Slot* slot;
        const QList<Date>* list;
    };

    struct Work;

    // Adds (+1) or removes (-1) the list's dates to `days` and their early hours to `hours`; returns its order and
    // latest date.
    static Figures tally(LocalCalendar& calendar, DayCounts& days, const QList<Date>& history, int delta,
                         EarlyHours& hours);
    // Runs the jobs, spread over several threads when there are many dates to convert; `meanwhile` on this one.
    void run(std::vector<Job> jobs, qint64 dates, const std::function<void()>& meanwhile);
    // Converts the chunk of jobs from `from` (their lists in `lists`), giving what each list with a slot gave to
    // `keep(job, figures)`.
    template <typename Keep>
    static void convert(const Work& work, size_t from, const QList<Date>* const* lists, LocalCalendar& calendar,
                        DayCounts& days, EarlyHours& hours, Keep&& keep);
    // A helper thread's share of the work.
    static void help(const std::shared_ptr<Work>& work, size_t index);
    // Lets go of the slots' lists, many at a time.
    static void release(std::vector<Slot>& slots);

    LocalCalendar m_calendar;
    DayCounts m_days;
    std::vector<Slot> m_slots;  // per track of the last update
    qint64 m_beforeFive = 0;
    qint64 m_beforeEight = 0;
    qint64 m_longestStreak = 0;
};

}  // namespace sondrel

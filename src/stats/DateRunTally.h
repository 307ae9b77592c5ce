#pragma once

#include "platform/Date.h"
#include "stats/DayCounts.h"
#include "stats/LocalCalendar.h"

#include <cstdint>
#include <limits>

namespace sondrel {

// Counts one history's dates while a LocalCalendar walks it (LocalCalendar::forEachRun()): each date's local
// day in `days` (by `delta`), the dates before 5:00 and before 8:00 local time, whether the history ascends and
// its latest date. A run within one offset stretch takes eight or four dates at a time with vector instructions
// where the processor has them (the same whole-number results as one at a time).
class DateRunTally {
public:
    // `calendar`, when given, is the one walking the history: a run then goes on into the following stretch
    // without returning (see LocalCalendar::followingRun()).
    DateRunTally(DayCounts& days, int delta, const Date* first, LocalCalendar* calendar = nullptr);
    // The tally of all of `history`, walked by `calendar`.
    static DateRunTally ofHistory(DayCounts& days, int delta, const QList<Date>& history, LocalCalendar& calendar);

    // The dates from `p` on while low <= date < high (seconds since 2001), each as the local second
    // floor(date + shift) since 1970 (not negative); returns the first date not taken.
    const Date* run(const Date* p, const Date* end, double low, double high, double shift);
    // A date converted the exact way.
    void add(qint64 day, int secondOfDay, double seconds);

    qint64 beforeFive() const;
    qint64 beforeEight() const;
    bool ascends() const { return !m_figures.descends; }
    // The greatest date seen (NaN left out); -infinity before any.
    double latest() const;

    // The most dates runs take at a time (8, 4 or 1), as far as the processor has the instructions; for tests
    // of every form. lanes() is the number they take.
    static void limitLanes(int lanes);
    static int lanes();

private:
    struct Figures {
        qint64 beforeFive = 0;
        qint64 beforeEight = 0;
        bool descends = false;
        double previous = -std::numeric_limits<double>::infinity();
        double latest = -std::numeric_limits<double>::infinity();
    };
    // One date into its day's counter and into `figures`.
    void count(Figures& figures, qint64 day, int secondOfDay, double seconds);
    const Date* runOneByOne(const Date* p, const Date* end, double low, double high, double shift);
    const Date* runByFour(const Date* p, const Date* end, double low, double high, double shift);
    const Date* runByEight(const Date* p, const Date* end, double& low, double& high, double& shift);
    void refreshCounters();

    // What the eight-lane form has counted so far, lane by lane (added to the figures when read).
    struct alignas(64) Lanes {
        qint64 beforeFive[8] = {};
        qint64 beforeEight[8] = {};
        double latest[8];
    };

    DayCounts& m_days;
    const int m_delta;
    const Date* const m_first;  // the history's first date: a date after it has one before it to compare with
    LocalCalendar* const m_calendar;
    const int m_lanes;
    std::int32_t* m_counts;
    qint64 m_base;
    quint64 m_size;
    Figures m_figures;
    Lanes m_byLane;
};

}  // namespace sondrel

#pragma once

#include "platform/Date.h"
#include "stats/DayCounts.h"

#include <cstdint>
#include <limits>

namespace sondrel {

// Counts one history's dates while a LocalCalendar walks it (LocalCalendar::forEachRun()): each date's local
// day in `days` (by `delta`), the dates before 5:00 and before 8:00 local time, whether the history ascends and
// its latest date. A run within one offset stretch takes four dates at a time with vector instructions where
// the processor has them (the same whole-number results as one at a time).
class DateRunTally {
public:
    DateRunTally(DayCounts& days, int delta, const Date* first);

    // The dates from `p` on while low <= date < high (seconds since 2001), each as the local second
    // floor(date + shift) since 1970 (not negative); returns the first date not taken.
    const Date* run(const Date* p, const Date* end, double low, double high, double shift);
    // A date converted the exact way.
    void add(qint64 day, int secondOfDay, double seconds);

    qint64 beforeFive() const { return m_figures.beforeFive; }
    qint64 beforeEight() const { return m_figures.beforeEight; }
    bool ascends() const { return !m_figures.descends; }
    // The greatest date seen (NaN left out); -infinity before any.
    double latest() const { return m_figures.latest; }

    // Whether runs may use vector instructions (where the processor has them); for tests of both forms.
    static void allowVectors(bool allowed);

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
    void refreshCounters();

    DayCounts& m_days;
    const int m_delta;
    const Date* const m_first;  // the history's first date: a date after it has one before it to compare with
    const bool m_byFour;
    std::int32_t* m_counts;
    qint64 m_base;
    quint64 m_size;
    Figures m_figures;
};

}  // namespace sondrel

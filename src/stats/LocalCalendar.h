#pragma once

#include "platform/Date.h"

#include <QList>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sondrel {

// Turns instants into local calendar days and times of day for one time zone, cheaply enough for
// millions of instants: the zone's UTC offset is looked up once per stretch between two of its
// transitions and remembered, so a conversion is a few comparisons and additions.
// Not shared between threads: each user keeps its own instance.
class LocalCalendar {
public:
    explicit LocalCalendar(const QTimeZone& zone = QTimeZone::systemTimeZone());

    struct LocalTime {
        qint64 day = 0;       // days since 1970-01-01 in the local calendar
        int secondOfDay = 0;  // 0 … 86399 (86400 and more never; a repeated hour maps onto the same seconds)
        int hour() const { return secondOfDay / 3600; }
    };

    // `unixSeconds`: seconds since 1970-01-01 00:00 UTC. Values beyond about ±30,000 years are held at that bound.
    LocalTime local(double unixSeconds)
    {
        // Branch-free but for the stretch test, which only fails at a zone transition or a jump in time.
        if (!(unixSeconds >= m_current.start && unixSeconds < m_current.end)) {
            unixSeconds = held(unixSeconds);
            m_current = stretchAt(unixSeconds);
        }
        return split(unixSeconds + m_current.offset);
    }

    // Local seconds since 1970 (within about ±50,000 years) → day and second of the day.
    static LocalTime split(double localSeconds)
    {
        constexpr qint64 kBiasDays = 20'000'000;
        qint64 whole = qint64(localSeconds);
        whole -= qint64(localSeconds < double(whole));  // floor for negative values too
        const quint64 biased = quint64(whole + kBiasDays * 86400);
        return LocalTime{qint64(biased / 86400) - kBiasDays, int(biased % 86400)};
    }

    // Calls f(day, secondOfDay) for every date of `dates` in order, with the whole second of the day
    // (0 … 86399), as local() gives them. The cheap form for long lists (see forEachRun()).
    template <typename F>
    void forEachLocal(const QList<Date>& dates, F&& f)
    {
        forEachRun(
            dates,
            [&f](const Date* p, const Date* end, double low, double high, double shift) {
                for (; p != end && p->seconds >= low && p->seconds < high; ++p) {
                    const LocalTime t = inRun(p->seconds, shift);
                    f(t.day, t.secondOfDay);
                }
                return p;
            },
            [&f](LocalTime exact, const Date&) { f(exact.day, exact.secondOfDay); });
    }

    // A date of a run (see forEachRun()) as its local day and second of the day.
    static LocalTime inRun(double seconds, double shift)
    {
        const quint64 whole = quint64(qint64(seconds + shift));
        const quint64 day = whole / 86400;
        return LocalTime{qint64(day), int(whole - day * 86400)};
    }

    // Walks `dates` in order, a run of them at a time within one offset stretch, in whole-number arithmetic:
    // run(p, end, low, high, shift) takes the dates from p on while low <= date < high (seconds since 2001),
    // each as the local second floor(date + shift) since 1970 (not negative), and returns the first it did not
    // take. The offset stretches are walked forward as a sorted history crosses them. A date no run may take
    // as local() would (before the start of its local day 1970-01-01, off the known stretches, a fraction
    // within rounding of a whole second at a stretch's first date) comes to exact(local time, date).
    template <typename Run, typename Exact>
    void forEachRun(const QList<Date>& dates, Run&& run, Exact&& exact)
    {
        const Date* p = dates.constData();
        const Date* const end = p + dates.size();
        while (p != end) {
            const Date* const from = p;
            if (enterStretch(p->seconds)) {
                const Bounds bounds = currentRun();
                p = run(p, end, bounds.low, bounds.high, bounds.shift);
            }
            if (p == from) {
                exact(local(p->toUnix()), *p);
                ++p;
            }
        }
    }

    // A run's bounds and shift (see forEachRun()).
    struct Bounds {
        double low;
        double high;
        double shift;
    };
    // For a run that ended at `seconds`, the first date it did not take: the run forEachRun() starts there, when
    // it takes that date (false otherwise, and forEachRun() goes on from that date as usual).
    bool followingRun(double seconds, Bounds& run)
    {
        // Mostly the next stretch known, which enterStretch() would take: checked here, without a call.
        const size_t next = m_last + 1;
        if (next < m_stretches.size()) {
            const Stretch& following = m_stretches[next];
            const double t = seconds + Date::kUnixOffset;
            if (!(t >= m_current.start && t < m_current.end) && t >= following.start && t < following.end) {
                const double whole = double(qint64(seconds));  // within the held range
                if (runsTake(seconds - (whole - double(whole > seconds)))) {
                    m_last = next;
                    m_current = following;
                    run = currentRun();
                    return seconds >= run.low && seconds < run.high;
                }
            }
        }
        if (!enterStretch(seconds))
            return false;
        run = currentRun();
        return seconds >= run.low && seconds < run.high;
    }

    // Seconds east of UTC in force at that instant.
    int utcOffset(double unixSeconds);

    const QTimeZone& zone() const { return m_zone; }

private:
    struct Stretch {
        double start;  // inclusive, unix seconds
        double end;    // exclusive
        int offset;
    };
    const Stretch& stretchAt(double unixSeconds);
    // Bounds and shift of the current stretch in the dates' own scale (seconds since 2001); local seconds are not
    // negative within the bounds, so truncating them is taking their floor.
    Bounds currentRun() const
    {
        const double shift = Date::kUnixOffset + m_current.offset;
        return Bounds{std::max(m_current.start - Date::kUnixOffset, -shift), m_current.end - Date::kUnixOffset, shift};
    }
    bool enterStretch(double seconds);
    // Whether runs take a date with this fractional part of a second: whole seconds, and fractions clear of a whole
    // second by far more than a double's error; the others are converted the exact way.
    static bool runsTake(double fraction) { return fraction == 0 || (fraction >= 1e-6 && fraction <= 1 - 1e-6); }
    static double held(double unixSeconds);

    QTimeZone m_zone;
    bool m_hasTransitions = false;
    std::vector<Stretch> m_stretches;  // sorted by start, disjoint
    size_t m_last = 0;                 // index of the stretch that answered last
    Stretch m_current{0, 0, 0};        // copy of the stretch of the last conversion (empty at first)
};

}  // namespace sondrel

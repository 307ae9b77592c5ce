#include "stats/LocalCalendar.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace sondrel {

namespace {
constexpr double kBound = 1e12;  // about 31,700 years either side of 1970

}  // namespace

double LocalCalendar::held(double unixSeconds)
{
    if (std::isnan(unixSeconds))
        return 0;
    return std::clamp(unixSeconds, -kBound, kBound - 1);
}

LocalCalendar::LocalCalendar(const QTimeZone& zone)
    : m_zone(zone.isValid() ? zone : QTimeZone::utc())
{
    m_hasTransitions = m_zone.hasTransitions();
}

const LocalCalendar::Stretch& LocalCalendar::stretchAt(double t)
{
    if (!m_stretches.empty()) {
        const Stretch& last = m_stretches[m_last];
        if (t >= last.start && t < last.end)
            return last;
        // A sorted history walks into the next stretch.
        if (m_last + 1 < m_stretches.size()) {
            const Stretch& following = m_stretches[m_last + 1];
            if (t >= following.start && t < following.end) {
                ++m_last;
                return following;
            }
        }
        auto it = std::upper_bound(m_stretches.begin(), m_stretches.end(), t,
                                   [](double value, const Stretch& s) { return value < s.start; });
        if (it != m_stretches.begin()) {
            const auto& candidate = *(it - 1);
            if (t < candidate.end) {
                m_last = size_t(it - 1 - m_stretches.begin());
                return candidate;
            }
        }
    }

    // Not seen yet: ask the zone for the offset and for the transitions around the instant.
    const qint64 whole = qint64(std::floor(t));
    const QDateTime at = QDateTime::fromSecsSinceEpoch(whole, QTimeZone::utc());
    // Bounded, so that the fast path never sees an instant beyond the held range.
    Stretch s{-kBound, kBound, m_zone.offsetFromUtc(at)};
    if (m_hasTransitions) {
        const QTimeZone::OffsetData before = m_zone.previousTransition(at.addSecs(1));
        if (before.atUtc.isValid())
            s.start = std::max(s.start, double(before.atUtc.toSecsSinceEpoch()));
        const QTimeZone::OffsetData after = m_zone.nextTransition(at);
        if (after.atUtc.isValid())
            s.end = std::min(s.end, double(after.atUtc.toSecsSinceEpoch()));
    }
    // Keep the stretches disjoint even if the zone's answers overlap a stretch already known.
    auto it = std::upper_bound(m_stretches.begin(), m_stretches.end(), t,
                               [](double value, const Stretch& x) { return value < x.start; });
    if (it != m_stretches.begin())
        s.start = std::max(s.start, (it - 1)->end);
    if (it != m_stretches.end())
        s.end = std::min(s.end, it->start);
    if (!(t >= s.start && t < s.end)) {  // a zone that answers inconsistently: remember this second alone
        s.start = double(whole);
        s.end = double(whole) + 1;
    }
    it = m_stretches.insert(it, s);
    m_last = size_t(it - m_stretches.begin());
    return *it;
}

// Makes the stretch holding `seconds` (since 2001) current when the cheap form gives for that date exactly
// what local() gives: the stretch is the current one or the next known, and the date is a whole second or
// its fraction is far enough from a whole second that no rounding of the sums moves it across one.
bool LocalCalendar::enterStretch(double seconds)
{
    if (!runsTake(seconds - std::floor(seconds)))
        return false;
    const double t = seconds + Date::kUnixOffset;
    if (t >= m_current.start && t < m_current.end)
        return true;
    if (m_stretches.empty() || !(t >= -kBound && t < kBound))
        return false;
    m_current = stretchAt(t);
    return true;
}

int LocalCalendar::utcOffset(double unixSeconds) { return stretchAt(held(unixSeconds)).offset; }

}  // namespace sondrel

/*
 * Reads the current time from a replaceable source and converts between the 2001-based seconds and
 * Qt's date type, passing through Unix time in both directions.
 */
#include "platform/Date.h"

#include <QTimeZone>

#include <chrono>
#include <cmath>

namespace sondrel {

namespace {
std::function<Date()>& clockSource()
{
    static std::function<Date()> source;
    return source;
}

Date systemNow()
{
    using namespace std::chrono;
    const auto since = system_clock::now().time_since_epoch();
    return Date::fromUnix(duration_cast<duration<double>>(since).count());
}
}  // namespace

Date Date::now() { return Clock::now(); }

Date Date::fromQDateTime(const QDateTime& dt)
{
    return fromUnix(double(dt.toMSecsSinceEpoch()) / 1000.0);
}

QDateTime Date::toQDateTime() const
{
    // Rounded, not truncated: a double may hold a millisecond value slightly low, and cutting it
    // off would give the millisecond before.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(toUnix() * 1000.0)), Qt::UTC);
}

namespace Clock {
Date now()
{
    auto& source = clockSource();
    return source ? source() : systemNow();
}

void setForTesting(std::function<Date()> source) { clockSource() = std::move(source); }
}  // namespace Clock

}  // namespace sondrel

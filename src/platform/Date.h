#pragma once

#include <QDateTime>
#include <compare>
#include <functional>

namespace sondrel {

// A point in time as seconds (with fraction) since 2001-01-01 00:00:00 UTC.
// Kept as a double so that a date written to JSON and read back is the same value.
struct Date {
    double seconds = 0;

    static constexpr double kUnixOffset = 978307200.0;

    static Date now();
    // 0001-01-01 00:00:00 UTC: the date before every other one.
    static constexpr Date distantPast() { return Date{-63114076800.0}; }
    static Date fromUnix(double unixSeconds) { return Date{unixSeconds - kUnixOffset}; }
    static Date fromQDateTime(const QDateTime& dt);

    double toUnix() const { return seconds + kUnixOffset; }
    QDateTime toQDateTime() const;

    Date operator+(double s) const { return Date{seconds + s}; }
    Date operator-(double s) const { return Date{seconds - s}; }
    double operator-(Date other) const { return seconds - other.seconds; }
    auto operator<=>(const Date&) const = default;
};

// The process-wide clock. Tests replace it to control "now".
namespace Clock {
Date now();
void setForTesting(std::function<Date()> source);  // an empty function restores the system clock
}

}  // namespace sondrel

#include <QMetaType>
Q_DECLARE_METATYPE(sondrel::Date)

/*
 * Snaps slider values and turns them into texts, passing each whole number through one clamp so
 * that NaN or huge values never reach an out-of-range cast.
 */
#include "prefs/PrefFormat.h"

#include <cmath>
#include <limits>

namespace sondrel::prefs {

double snapToStep(double value, double step)
{
    // Written as a negation so that a NaN step is caught too.
    if (!(step > 0) || !std::isfinite(value) || !std::isfinite(step))
        return value;
    return step * std::round(value / step);
}

namespace {
// A whole number of a double that fits a 64-bit integer; 0 for NaN.
qint64 clampedWhole(double value)
{
    if (std::isnan(value))
        return 0;
    // Just under 2^63 (about 9.22e18), so whatever passes both checks fits the cast.
    constexpr double limit = 9.2e18;
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    if (value <= -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}
}  // namespace

// Rounding absorbs binary error: 0.29 * 100 comes out just below 29 and still gives "29%".
QString percentText(double value)
{
    return QString::number(clampedWhole(std::round(value * 100))) + QLatin1Char('%');
}

QString unitText(double value, const QString& suffix)
{
    return QString::number(clampedWhole(std::trunc(value))) + suffix;
}

}  // namespace sondrel::prefs

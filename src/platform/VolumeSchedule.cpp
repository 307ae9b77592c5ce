/*
 * Builds the point list of a volume ramp and interpolates in it. Both functions rely on at least
 * one point being there.
 */
#include "platform/VolumeSchedule.h"

#include <algorithm>

namespace sondrel {

void VolumeSchedule::setLine(double from, float fromVolume, double to, float toVolume)
{
    // Written as a negation so that a NaN bound also gives the constant.
    if (!(to > from)) {
        setConstant(toVolume);
        return;
    }
    m_points = {{from, fromVolume}, {to, toVolume}};
    if (from > 0)
        m_points.prepend({0.0, fromVolume});
}

float VolumeSchedule::valueAt(double position) const
{
    if (position <= m_points.first().first)
        return m_points.first().second;
    for (qsizetype i = 1; i < m_points.size(); ++i) {
        const auto& [t1, v1] = m_points[i];
        if (position < t1) {
            const auto& [t0, v0] = m_points[i - 1];
            // The position lies in [t0, t1), so the divisor is above zero: from (10, 1) to (20,
            // 0), position 15 gives 0.5.
            const double share = (position - t0) / (t1 - t0);
            return float(double(v0) + (double(v1) - double(v0)) * share);
        }
    }
    return m_points.last().second;
}

}  // namespace sondrel

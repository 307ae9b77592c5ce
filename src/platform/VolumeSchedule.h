#pragma once

#include <QList>

#include <utility>

namespace sondrel {

// The player's volume as a function of the position in the stream (seconds): a constant, or straight
// lines between points, holding the first point's value before it and the last one's after it.
class VolumeSchedule {
public:
    explicit VolumeSchedule(float volume = 1.0f) { setConstant(volume); }

    void setConstant(float volume) { m_points = {{0.0, volume}}; }
    // From `from` (at fromVolume) to `to` (at toVolume), linearly.
    void setLine(double from, float fromVolume, double to, float toVolume);

    float valueAt(double position) const;
    bool isConstant() const { return m_points.size() == 1; }
    double lastChange() const { return m_points.last().first; }  // from here on the value holds
    float finalValue() const { return m_points.last().second; }
    const QList<std::pair<double, float>>& points() const { return m_points; }

private:
    QList<std::pair<double, float>> m_points;  // ascending positions, never empty
};

}  // namespace sondrel

#pragma once

// Value texts and snapping of the preference sliders.

#include <QString>

namespace sondrel::prefs {

// The value moved to the nearest multiple of `step` (halves away from zero); the value itself for a
// step that is not positive or a value that is not finite.
double snapToStep(double value, double step);
// The value times 100, rounded half away from zero, followed by "%" (0.85 → "85%").
QString percentText(double value);
// The whole part of the value followed by the suffix (4.6 and " pt" → "4 pt").
QString unitText(double value, const QString& suffix);

}  // namespace sondrel::prefs

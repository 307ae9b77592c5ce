/*
 * Reads go through the row's optional getters and fall back to a value that can be shown, so a
 * widget needs no case for a missing store. Writes copy the callbacks they need out of the row
 * before calling them, because a write may rebuild the pane and destroy the row while its method
 * is still running.
 */
#include "prefs/PrefRow.h"

#include "prefs/PrefFormat.h"
#include "settings/ThemeColors.h"

#include <algorithm>
#include <cmath>

namespace sondrel {

bool PrefRow::isOn() const
{
    const auto value = readBool ? readBool() : std::nullopt;
    return value.value_or(false);
}

int PrefRow::selectedIndex() const
{
    const auto index = readIndex ? readIndex() : std::nullopt;
    return index && *index >= 0 && *index < optionTitles.size() ? *index : 0;
}

double PrefRow::sliderValue() const
{
    const auto value = readNumber ? readNumber() : std::nullopt;
    // NaN is caught here because std::clamp would hand it back unchanged; clamp also needs minimum
    // <= maximum.
    if (!value || std::isnan(*value))
        return minimum;
    return std::clamp(*value, minimum, maximum);
}

QString PrefRow::valueText(double value) const { return format ? format(value) : QString::number(value); }

void PrefRow::setOn(bool on) const
{
    const auto write = writeBool;
    const auto after = onChange;
    if (write)
        write(on);
    if (after)
        after();
}

void PrefRow::choose(int index) const
{
    // Choosing the option already shown still writes and runs onChange.
    if (index < 0 || index >= optionTitles.size())
        return;
    const auto write = writeIndex;
    const auto after = onChange;
    if (write)
        write(index);
    if (after)
        after();
}

double PrefRow::slide(double value) const
{
    const double snapped = prefs::snapToStep(value, step);
    if (const auto write = writeNumber)
        write(snapped);
    return snapped;
}

void PrefRow::pickColor(const QColor& color) const
{
    if (const auto callback = onColor)
        callback(hexFromColor(color));
}

void PrefRow::press() const
{
    if (const auto callback = action)
        callback();
}

}  // namespace sondrel

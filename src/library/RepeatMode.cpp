/*
 * Maps repeat modes to their stored names and back, with the names spelled in one place.
 */
#include "library/RepeatMode.h"

namespace sondrel {

QString repeatModeName(RepeatMode mode)
{
    switch (mode) {
    case RepeatMode::off:
        return QStringLiteral("off");
    case RepeatMode::all:
        return QStringLiteral("all");
    case RepeatMode::one:
        return QStringLiteral("one");
    }
    // Reached only by a value outside the enumerators, which then counts as off.
    return QStringLiteral("off");
}

std::optional<RepeatMode> repeatModeFromName(const QString& name)
{
    for (RepeatMode mode : allRepeatModes()) {
        if (repeatModeName(mode) == name)
            return mode;
    }
    return std::nullopt;
}

const QList<RepeatMode>& allRepeatModes()
{
    // Built on the first call; the returned reference stays valid afterwards.
    static const QList<RepeatMode> modes{RepeatMode::off, RepeatMode::all, RepeatMode::one};
    return modes;
}

}  // namespace sondrel

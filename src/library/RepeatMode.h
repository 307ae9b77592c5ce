#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace sondrel {

// The player's repeat mode, stored by name ("off", "all", "one").
enum class RepeatMode { off, all, one };

QString repeatModeName(RepeatMode mode);
// Exact, case-sensitive; any other text gives nothing.
std::optional<RepeatMode> repeatModeFromName(const QString& name);
const QList<RepeatMode>& allRepeatModes();  // off, all, one

inline size_t qHash(RepeatMode mode, size_t seed = 0) noexcept { return qHash(repeatModeName(mode), seed); }

}  // namespace sondrel

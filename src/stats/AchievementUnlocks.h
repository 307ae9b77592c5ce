#pragma once

#include "platform/Date.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace sondrel {

// When each badge was first seen earned: "badgeUnlockDates" in the user-defaults store, a dictionary from
// badge id to seconds since 1970. Entries are never removed, so a badge lost and earned again keeps its
// first date. Main thread only.
class AchievementUnlocks {
public:
    static inline const QString key = QStringLiteral("badgeUnlockDates");

    // The stored dates. An entry that is not a number is skipped; the others are kept.
    static QHash<QString, double> load();
    // Gives every id that has no readable date the current time (Clock::now) and writes the dictionary
    // back, entries it could not read included. True when something was added; nothing is written otherwise.
    static bool record(const QStringList& ids);
    static std::optional<Date> unlockDate(const QString& id);
};

}  // namespace sondrel

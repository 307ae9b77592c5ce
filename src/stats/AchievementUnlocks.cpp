/*
 * Keeps the time each badge was first recorded as earned in one dictionary of the user defaults.
 * Every call reads that dictionary afresh and judges its values through the same helper, so an
 * entry that load() skips also counts as undated for record() and unlockDate().
 */
#include "stats/AchievementUnlocks.h"

#include "platform/UserDefaults.h"

#include <QVariantMap>

#include <cmath>

namespace sondrel {

namespace {
std::optional<double> readable(const QVariant& value)
{
    // Infinite and NaN values are refused as well as non-numbers, so the dates handed out can be
    // compared and sorted.
    if (!UserDefaults::isNumber(value))
        return std::nullopt;
    const double seconds = value.toDouble();
    return std::isfinite(seconds) ? std::optional<double>(seconds) : std::nullopt;
}
}  // namespace

QHash<QString, double> AchievementUnlocks::load()
{
    QHash<QString, double> dates;
    const std::optional<QVariantMap> stored = UserDefaults::standard().dictionaryValue(key);
    if (!stored)
        return dates;
    for (auto it = stored->cbegin(); it != stored->cend(); ++it)
        if (const auto seconds = readable(it.value()))
            dates.insert(it.key(), *seconds);
    return dates;
}

bool AchievementUnlocks::record(const QStringList& ids)
{
    if (ids.isEmpty())
        return false;
    UserDefaults& defaults = UserDefaults::standard();
    QVariantMap stored = defaults.dictionaryValue(key).value_or(QVariantMap());
    // Read once for the whole batch, so badges recorded together share exactly the same date.
    const double now = Clock::now().toUnix();
    bool added = false;
    for (const QString& id : ids) {
        // A readable date is never overwritten; an unreadable value under a requested id is
        // replaced.
        if (readable(stored.value(id)))
            continue;
        stored.insert(id, now);
        added = true;
    }
    if (added)
        defaults.set(key, stored);
    return added;
}

std::optional<Date> AchievementUnlocks::unlockDate(const QString& id)
{
    const std::optional<QVariantMap> stored = UserDefaults::standard().dictionaryValue(key);
    if (!stored)
        return std::nullopt;
    if (const auto seconds = readable(stored->value(id)))
        return Date::fromUnix(*seconds);
    return std::nullopt;
}

}  // namespace sondrel

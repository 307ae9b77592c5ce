/*
 * Reads and writes go to the private map when there is one and to the process's user defaults
 * otherwise; a read that finds nothing gives false or 0.
 */
#include "sync/SyncSettings.h"

#include "platform/UserDefaults.h"

namespace sondrel {

bool SyncSettings::boolValue(const QString& key) const
{
    if (!m_values)
        return UserDefaults::standard().boolValue(key).value_or(false);
    const QVariant v = m_values->value(key);
    // The type test comes first because QVariant::toBool converts: the text "1" would otherwise
    // read as true.
    return v.typeId() == QMetaType::Bool && v.toBool();
}

qint64 SyncSettings::integerValue(const QString& key) const
{
    if (!m_values)
        return UserDefaults::standard().integerValue(key).value_or(0);
    const QVariant v = m_values->value(key);
    return UserDefaults::isInteger(v) ? v.toLongLong() : 0;
}

void SyncSettings::set(const QString& key, const QVariant& value)
{
    if (m_values)
        m_values->insert(key, value);
    else
        UserDefaults::standard().set(key, value);
}

}  // namespace sondrel

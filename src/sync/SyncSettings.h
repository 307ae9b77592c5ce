#pragma once

#include <QString>
#include <QVariantMap>

#include <memory>

namespace sondrel {

// The sync client's user-defaults keys: the process's store, or a private map (tests, second clients) that
// copies share.
class SyncSettings {
public:
    static inline const QString enabledKey = QStringLiteral("cloudSyncEnabled");
    static inline const QString subscribedKey = QStringLiteral("cloudSyncSubscribed");
    static inline const QString matchRevKey = QStringLiteral("cloudSyncMatchRev");

    static SyncSettings standard() { return SyncSettings(nullptr); }
    static SyncSettings inMemory() { return SyncSettings(std::make_shared<QVariantMap>()); }

    bool boolValue(const QString& key) const;          // false when absent or of another kind
    qint64 integerValue(const QString& key) const;     // 0 when absent or of another kind
    void set(const QString& key, const QVariant& value);

private:
    explicit SyncSettings(std::shared_ptr<QVariantMap> values) : m_values(std::move(values)) {}
    std::shared_ptr<QVariantMap> m_values;  // none: the user-defaults store
};

}  // namespace sondrel

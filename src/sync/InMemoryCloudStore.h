#pragma once

#include "sync/CloudDatabase.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <map>

namespace sondrel {

// The server side of the in-memory cloud database: zones, records, assets and quota, shared by every
// InMemoryCloudDatabase connected to it (one per simulated device). Main thread only.
class InMemoryCloudStore : public QObject {
    Q_OBJECT
public:
    struct StoredRecord {
        QString type;
        QHash<QString, CloudValue> fields;  // assets kept as hash and size, without a file
        qint64 changeNumber = 0;
        bool deleted = false;                // a tombstone keeps the type for the deletion report
        bool hasAsset = false;               // a field holds an asset
        bool unreadable = false;             // stored in a form no client can read
    };
    struct Zone {
        Zone() = default;
        Zone(Zone&&) = default;
        Zone& operator=(Zone&&) = default;
        Zone(const Zone&) = delete;  // byChange would point into the other zone
        Zone& operator=(const Zone&) = delete;
        QUuid generation;
        qint64 lastChange = 0;
        std::map<QString, StoredRecord> records;
        // Each record under its change number (map entries stay put while others are added).
        std::map<qint64, const std::pair<const QString, StoredRecord>*> byChange;
        QSet<QString> subscriptions;
    };

    using QObject::QObject;

    // Limits: total stored bytes (-1: none) and the largest asset accepted.
    qint64 quotaBytes = -1;
    qint64 maxAssetBytes = 32 * 1024 * 1024;
    // Changes per fetch page.
    int pageSize = 500;

    const Zone* zone(const QString& name) const;
    const QByteArray* assetBytes(const QByteArray& sha256) const;
    qint64 usedBytes() const;
    // Makes every token issued so far expire (fetches with one fail with code 21).
    void expireTokens(const QString& zone);
    // Stores a record whose fields no client can read (as if written into the server by other means):
    // fetches report it as a failed record until a save replaces it.
    void writeUnreadable(const QString& zone, const QString& name, const QString& type);
    // A server that stops and starts again: while it is down every call fails for lack of connection;
    // when it is back, listening connections are told once per zone, as after a reconnection.
    bool isOnline() const { return m_online; }
    void setOnline(bool online);

    CloudResult<QString> saveZone(const QString& name);
    CloudResult<QString> deleteZone(const QString& name);
    CloudResult<QString> saveSubscription(const QString& zone, const QString& subscriptionID);
    // `withAssets`, when given, receives the positions in the page's records of those holding an asset.
    CloudResult<CloudZoneChanges> fetchChanges(const QString& zone, const std::optional<QByteArray>& token,
                                               QList<qsizetype>* withAssets = nullptr) const;
    // Per-record failures forced by the caller: record name -> error.
    CloudResult<CloudModifyResult> modifyRecords(const QString& zone, const QList<CloudRecordSave>& saves,
                                                 const QStringList& deletions, const QString& writer,
                                                 const QHash<QString, CloudError>& forcedFailures);

Q_SIGNALS:
    void changed(const QString& zone, const QString& writer);
    void cameBack(const QStringList& zones);

private:
    static qint64 sizeOf(const QHash<QString, CloudValue>& fields);
    std::optional<CloudError> applySave(Zone& zone, const CloudRecordSave& save);

    std::map<QString, Zone> m_zones;  // zones and records stay in place: byChange points into them
    QHash<QByteArray, QByteArray> m_assets;  // by SHA-256
    bool m_online = true;
};

}  // namespace sondrel

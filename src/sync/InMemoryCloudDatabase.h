#pragma once

#include "sync/CloudAssetCache.h"
#include "sync/CloudDatabase.h"

#include <QHash>
#include <QList>
#include <QPointer>

#include <deque>

namespace sondrel {

class InMemoryCloudStore;

// One device's connection to an InMemoryCloudStore, with fault injection for tests: whole-call
// failures, per-record failures, an account status, a delay before every answer, and a log of calls.
class InMemoryCloudDatabase : public CloudDatabase {
    Q_OBJECT
public:
    enum class Operation { accountStatus, saveZone, deleteZone, saveSubscription, fetchChanges, modifyRecords };

    struct Call {
        Call(Operation op, QString zoneName = {}) : operation(op), zone(std::move(zoneName)) {}
        Operation operation;
        QString zone;
        int saves = 0;
        QStringList saveNames;
        QStringList deletions;
        bool hadToken = false;
    };

    InMemoryCloudDatabase(InMemoryCloudStore* store, QString deviceID, QObject* parent = nullptr);

    QCoro::Task<CloudResult<CloudAccountStatus>> accountStatus() override;
    QCoro::Task<CloudResult<QString>> saveZone(QString zone) override;
    QCoro::Task<CloudResult<QString>> deleteZone(QString zone) override;
    QCoro::Task<CloudResult<QString>> saveSubscription(QString zone, QString subscriptionID) override;
    QCoro::Task<CloudResult<CloudZoneChanges>> fetchChanges(QString zone, std::optional<QByteArray> token) override;
    QCoro::Task<CloudResult<CloudModifyResult>> modifyRecords(QString zone, QList<CloudRecordSave> saves,
                                                              QStringList deletions) override;
    void registerForNotifications() override { m_notifications = true; }
    bool isRegisteredForNotifications() const { return m_notifications; }

    // ---- fault injection ----
    CloudAccountStatus status = CloudAccountStatus::available;
    // The next call of `operation` fails as a whole with `error` (queued: one entry per call).
    void failNext(Operation operation, CloudError error) { m_failures.push_back({operation, std::move(error)}); }
    // Every save or deletion of the record fails with `error` until cleared.
    void failRecord(const QString& name, CloudError error) { m_recordFailures.insert(name, std::move(error)); }
    void clearRecordFailures() { m_recordFailures.clear(); }
    // The fetch reports the record as a per-record failure instead of delivering it.
    void failFetchOf(const QString& name, CloudError error) { m_fetchFailures.insert(name, std::move(error)); }
    // Every answer comes after this many milliseconds.
    int delayMs = 0;

    const QList<Call>& calls() const { return m_calls; }
    QList<Call> callsOf(Operation operation) const;
    void clearCalls() { m_calls.clear(); }

private:
    QCoro::Task<std::optional<CloudError>> begin(Call call);
    QCoro::Task<> materializeAssets(QList<CloudRecord>& records, const QList<qsizetype>& withAssets);

    QPointer<InMemoryCloudStore> m_store;
    QString m_deviceID;
    bool m_notifications = false;
    std::deque<std::pair<Operation, CloudError>> m_failures;
    QHash<QString, CloudError> m_recordFailures;
    QHash<QString, CloudError> m_fetchFailures;
    QList<Call> m_calls;
    CloudAssetCache m_assets;
};

}  // namespace sondrel

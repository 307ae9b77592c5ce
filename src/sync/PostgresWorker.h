#pragma once

#include "sync/CloudAssetCache.h"
#include "sync/CloudDatabase.h"

#include <QHash>
#include <QObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <functional>
#include <optional>

class QTimer;

namespace sondrel {

// The PostgreSQL side of the cloud database. Lives on its own thread and owns two connections to the
// configured service: one for requests and one that listens for change notifications. Every method runs
// on that thread and blocks it, never the main thread.
class PostgresWorker : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QString service;
        QString deviceID;
        int pageSize = 500;
        int statementTimeoutMs = 30000;
        int healthIntervalMs = 30000;     // how often the listening connection is checked
        int reconnectFirstDelayMs = 1000; // then doubled after every failed attempt
        int reconnectMaxDelayMs = 300000;
    };

    static constexpr int kSchemaVersion = 1;
    static inline const QString kChannel = QStringLiteral("sondrel_changes");

    explicit PostgresWorker(Settings settings);
    ~PostgresWorker() override;

    CloudResult<QString> saveZone(const QString& zone);
    CloudResult<QString> deleteZone(const QString& zone);
    CloudResult<QString> saveSubscription(const QString& zone, const QString& subscriptionID);
    CloudResult<CloudZoneChanges> fetchChanges(const QString& zone, const std::optional<QByteArray>& token);
    CloudResult<CloudModifyResult> modifyRecords(const QString& zone, const QList<CloudRecordSave>& saves,
                                                 const QStringList& deletions);

    void startListening();
    // Loads the driver plugin and the client library it brings (once; a later connection then only connects).
    void loadDriver();
    // Closes both connections (before the thread ends).
    void shutdown();

Q_SIGNALS:
    // Another device changed the zone, or the listener came back after a break (once per zone).
    void remoteChange(const QString& zone);
    // The listener could not be started: once per start, not for every retry that follows.
    void listenFailed(const QString& description);

private:
    struct PendingSave;
    struct Outcome;

    template <typename T>
    CloudResult<T> request(const std::function<CloudResult<T>()>& body);
    CloudResult<QString> saveZoneOnce(const QString& zone);
    CloudResult<QString> deleteZoneOnce(const QString& zone);
    CloudResult<QString> saveSubscriptionOnce(const QString& zone, const QString& subscriptionID);
    CloudResult<CloudZoneChanges> fetchChangesOnce(const QString& zone, const std::optional<QByteArray>& token);
    CloudResult<CloudModifyResult> modifyRecordsOnce(const QString& zone, const QList<CloudRecordSave>& saves,
                                                     const QStringList& deletions);

    // The request connection, opened (and its schema checked) when needed.
    std::optional<CloudError> ensureOpen();
    std::optional<CloudError> openConnection(const QString& name, const QString& applicationName);
    void dropConnection(const QString& name);
    // A cached prepared statement of the request connection.
    QSqlQuery& prepared(const QString& sql);
    // Runs a prepared statement with its values; the error (and a closed connection when it was lost).
    std::optional<CloudError> run(QSqlQuery& query, const QVariantList& values);
    std::optional<CloudError> runText(const QString& sql);
    CloudError failure(const QSqlError& error, bool opening);
    void rollback();

    // `storedDates`: the dates the save wrote, as stored.
    std::optional<CloudError> saveOne(const QString& zone, const CloudRecordSave& save, qint64& change,
                                      qint64& used, std::optional<qint64> quota, qint64 maxAsset,
                                      QHash<QString, Date>& storedDates);
    std::optional<CloudError> deleteOne(const QString& zone, const QString& name, qint64& change, qint64& used);
    // The step that undoes one record: counters back to their values now, its savepoint rolled back.
    std::function<std::optional<CloudError>(CloudError)> recordUndo(qint64& change, qint64& used);
    std::optional<CloudError> addAssetReference(const QString& zone, const QByteArray& sha256,
                                                const QByteArray* bytes, qint64& used);
    std::optional<CloudError> dropAssetReference(const QString& zone, const QByteArray& sha256, qint64& used);
    std::optional<CloudError> downloadAssets(const QString& zone, CloudRecord& record);

    void listenAttempt();
    void listenAttemptFailed(const QString& description);
    void checkListener();
    void onNotification(const QString& name, const QVariant& payload);
    void scheduleReconnect();

    Settings m_settings;
    QString m_requestName;
    QString m_listenName;
    bool m_open = false;
    QHash<QString, QSqlQuery*> m_statements;
    CloudAssetCache m_assets;

    bool m_listening = false;
    bool m_listenerDown = false;  // a break happened: the next success brings one catch-up signal
    int m_reconnectDelayMs = 0;
    QTimer* m_health = nullptr;
};

}  // namespace sondrel

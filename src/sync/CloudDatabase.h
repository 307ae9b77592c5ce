#pragma once

#include "sync/CloudError.h"
#include "sync/CloudRecord.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <variant>

namespace sondrel {

// The outcome of a cloud call: a value or an error.
template <typename T>
class CloudResult {
public:
    CloudResult() : m_data(CloudError{}) {}  // an internal error: no answer
    CloudResult(T value) : m_data(std::move(value)) {}
    CloudResult(CloudError error) : m_data(std::move(error)) {}

    bool ok() const { return m_data.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const { return std::get<0>(m_data); }
    T& value() { return std::get<0>(m_data); }
    const T* operator->() const { return &value(); }
    const CloudError& error() const { return std::get<1>(m_data); }

private:
    std::variant<T, CloudError> m_data;
};

enum class CloudAccountStatus { available, noAccount, restricted, couldNotDetermine, temporarilyUnavailable };

// A record removed from the zone, as a change fetch reports it.
struct CloudDeletion {
    QString name;
    QString type;
    bool operator==(const CloudDeletion&) const = default;
};

// A record that the fetch could not deliver.
struct CloudRecordFailure {
    QString name;
    CloudError error;
};

// One page of a zone's changes since a token. Each record name appears at most once, with its latest
// state, either among `records` or among `deletions`.
struct CloudZoneChanges {
    QList<CloudRecord> records;
    QList<CloudRecordFailure> failedRecords;
    QList<CloudDeletion> deletions;
    QByteArray token;          // the position after this page; pass it to the next fetch
    bool moreComing = false;   // fetch again with `token` for the rest
};

// The per-record outcome of a modify call: one entry per save and one per deletion, in request order.
struct CloudItemResult {
    QString name;
    std::optional<CloudError> error;  // nothing: success
    // Of a successful save: the dates it wrote, as the database stored them (a server may store a date later
    // than its own clock as the time of the write), by key.
    QHash<QString, Date> storedDates;
};
struct CloudModifyResult {
    QList<CloudItemResult> saves;
    QList<CloudItemResult> deletions;
};

struct CloudUnit {};

// The cloud database the sync client talks to: one private database with named record zones.
// Every call is awaited on the main thread; none of them blocks it.
class CloudDatabase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~CloudDatabase() override = default;

    virtual QCoro::Task<CloudResult<CloudAccountStatus>> accountStatus() = 0;
    // Why the account is not usable, in the words of this database (empty: no more than the status says).
    virtual QString accountProblem() const { return {}; }

    // Creates the zone; saving an existing zone succeeds and keeps its records. Hands back the zone name.
    virtual QCoro::Task<CloudResult<QString>> saveZone(QString zone) = 0;
    // Removes the zone with all its records and subscriptions. Hands back the zone name.
    virtual QCoro::Task<CloudResult<QString>> deleteZone(QString zone) = 0;
    // Subscribes to changes of the zone (content-available notifications). Hands back the identifier.
    virtual QCoro::Task<CloudResult<QString>> saveSubscription(QString zone, QString subscriptionID) = 0;

    // One page of the zone's changes after `token` (from the beginning without one). An unreadable
    // token counts as none; a token of an earlier incarnation of the zone fails with code 21, a missing
    // zone with code 26.
    virtual QCoro::Task<CloudResult<CloudZoneChanges>> fetchChanges(QString zone, std::optional<QByteArray> token) = 0;

    // Saves (changed keys only) and deletes records, each on its own: per-record results, or a failure
    // of the whole call (a missing zone gives code 26). Deleting a missing record gives code 11 for it.
    virtual QCoro::Task<CloudResult<CloudModifyResult>> modifyRecords(QString zone, QList<CloudRecordSave> saves,
                                                                      QStringList deletions) = 0;

    // Starts delivering `zoneChanged` for changes made by other connections (other devices).
    virtual void registerForNotifications() = 0;

    // Makes the first call cheap for the caller's thread: loads what the connection needs (client
    // libraries), without connecting. Never fails; the calls report their own problems.
    virtual QCoro::Task<> prepare() { co_return; }

Q_SIGNALS:
    // Another device changed something in the zone.
    void zoneChanged(const QString& zone);
    // registerForNotifications could not start listening (said once per registration, not per retry).
    void notificationRegistrationFailed(const QString& description);
};

}  // namespace sondrel

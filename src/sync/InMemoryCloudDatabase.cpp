/*
 * Plays a remote cloud service for one device on top of a store shared in memory. A call first
 * goes through begin, which logs it, waits and decides whether it fails as a whole; zone and
 * record calls then get their answer from the store without suspending again. A fetch has one more
 * stage, where asset bytes are written to files on worker threads and the file names put into the
 * records. In the other direction, the store's signals become zoneChanged, posted for later.
 */
#include "sync/InMemoryCloudDatabase.h"

#include "platform/Task.h"
#include "sync/InMemoryCloudStore.h"
#include "sync/SyncWorkers.h"

#include <algorithm>

namespace sondrel {

InMemoryCloudDatabase::InMemoryCloudDatabase(InMemoryCloudStore* store, QString deviceID, QObject* parent)
    : CloudDatabase(parent)
    , m_store(store)
    , m_deviceID(std::move(deviceID))
{
    // Connected from construction, but m_notifications is read when the change happens, so changes
    // made before registerForNotifications are dropped rather than queued. The writer check keeps
    // a device from being told of its own saves.
    connect(store, &InMemoryCloudStore::changed, this, [this](const QString& zone, const QString& writer) {
        if (!m_notifications || writer == m_deviceID)
            return;
        // Delivered later, like a push from the server.
        postToMain(this, [this, zone] { Q_EMIT zoneChanged(zone); });
    });
    connect(store, &InMemoryCloudStore::cameBack, this, [this](const QStringList& zones) {
        if (!m_notifications)
            return;
        postToMain(this, [this, zones] {
            for (const QString& zone : zones)
                Q_EMIT zoneChanged(zone);
        });
    });
}

QList<InMemoryCloudDatabase::Call> InMemoryCloudDatabase::callsOf(Operation operation) const
{
    QList<Call> found;
    for (const Call& call : m_calls)
        if (call.operation == operation)
            found.append(call);
    return found;
}

// Gives nullopt when the call may go on. That also means this object and the store both outlived
// the wait, which is why callers touch m_store only after checking for a failure.
QCoro::Task<std::optional<CloudError>> InMemoryCloudDatabase::begin(Call call)
{
    const Operation operation = call.operation;
    m_calls.append(std::move(call));
    QPointer<InMemoryCloudDatabase> self(this);
    if (delayMs > 0) {
        auto pause = sleepFor(delayMs / 1000.0);
        co_await pause;
    } else {
        // Even with no delay the answer comes on a later loop pass, so callers meet the same
        // asynchronous order as with a real server.
        auto pause = nextLoopPass();
        co_await pause;
    }
    if (!self || !self->m_store)
        co_return CloudError::make(CloudError::networkFailure, QStringLiteral("Se cortó la conexión."));
    if (operation != Operation::accountStatus && !self->m_store->isOnline())
        co_return CloudError::make(CloudError::networkUnavailable, QStringLiteral("No se pudo conectar con el servidor."));
    // Reached only when the call got past the offline check, so a queued failure isn't used up
    // while offline. The first match is taken: with saveZone, fetchChanges, fetchChanges queued, a
    // fetch removes the second entry and leaves the other two.
    for (auto it = self->m_failures.begin(); it != self->m_failures.end(); ++it) {
        if (it->first == operation) {
            CloudError error = it->second;
            self->m_failures.erase(it);
            co_return error;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<CloudResult<CloudAccountStatus>> InMemoryCloudDatabase::accountStatus()
{
    auto started = begin(Call(Operation::accountStatus));
    const auto failure = co_await started;
    if (failure)
        co_return *failure;
    // Read after the wait, so a status set during the delay is the one reported.
    co_return status;
}

QCoro::Task<CloudResult<QString>> InMemoryCloudDatabase::saveZone(QString zone)
{
    auto started = begin(Call(Operation::saveZone, zone));
    const auto failure = co_await started;
    if (failure)
        co_return *failure;
    co_return m_store->saveZone(zone);
}

QCoro::Task<CloudResult<QString>> InMemoryCloudDatabase::deleteZone(QString zone)
{
    auto started = begin(Call(Operation::deleteZone, zone));
    const auto failure = co_await started;
    if (failure)
        co_return *failure;
    co_return m_store->deleteZone(zone);
}

QCoro::Task<CloudResult<QString>> InMemoryCloudDatabase::saveSubscription(QString zone, QString subscriptionID)
{
    auto started = begin(Call(Operation::saveSubscription, zone));
    const auto failure = co_await started;
    if (failure)
        co_return *failure;
    co_return m_store->saveSubscription(zone, subscriptionID);
}

// The records belong to the caller's coroutine, which must keep them in place until this one ends.
// After the workers finish, only locals and those records are used, no members, since the database
// may be gone by then.
QCoro::Task<> InMemoryCloudDatabase::materializeAssets(QList<CloudRecord>& records, const QList<qsizetype>& withAssets)
{
    if (!m_assets.isValid())
        co_return;
    // Each asset's file is written once, on the sync workers, as a server's client writes what it downloads
    // off the window's thread.
    struct Use {
        qsizetype record;
        QString field;
        qsizetype file;
    };
    QList<Use> uses;
    QList<std::pair<QString, QByteArray>> files;
    QHash<QByteArray, qsizetype> fileOf;
    for (qsizetype i : withAssets) {
        const CloudRecord& record = records.at(i);
        for (auto it = record.fields.cbegin(); it != record.fields.cend(); ++it) {
            const auto* asset = std::get_if<CloudAsset>(&*it);
            const QByteArray* bytes = asset ? m_store->assetBytes(asset->sha256) : nullptr;
            if (!bytes)
                continue;
            // Files are shared by hash: three records with the same artwork give one entry in
            // files and three in uses.
            auto file = fileOf.constFind(asset->sha256);
            if (file == fileOf.cend()) {
                file = fileOf.insert(asset->sha256, files.size());
                files.append({m_assets.path(asset->sha256), *bytes});
            }
            uses.append({i, it.key(), *file});
        }
    }
    if (files.isEmpty())
        co_return;
    // Sized in full beforehand so that the workers can each set their own elements through the raw
    // pointer without the list reallocating. It lives in this coroutine's frame, which waits for
    // them below.
    QList<bool> written(files.size(), false);
    bool* const done = written.data();
    auto writing = SyncWorkers::inStretches(files.size(), 16, [files, done](qsizetype from, qsizetype to) {
        for (qsizetype f = from; f < to; ++f)
            done[f] = CloudAssetCache::write(files[f].first, files[f].second);
    });
    co_await writing;
    for (const Use& use : std::as_const(uses)) {
        if (written.at(use.file))
            std::get<CloudAsset>(records[use.record].fields[use.field]).fileName = files[use.file].first;
    }
}

QCoro::Task<CloudResult<CloudZoneChanges>> InMemoryCloudDatabase::fetchChanges(QString zone,
                                                                               std::optional<QByteArray> token)
{
    Call call(Operation::fetchChanges, zone);
    call.hadToken = token.has_value();
    auto started = begin(std::move(call));
    const auto failure = co_await started;
    if (failure)
        co_return *failure;
    QList<qsizetype> withAssets;
    auto result = m_store->fetchChanges(zone, token, &withAssets);
    if (!result)
        co_return result;
    CloudZoneChanges& changes = result.value();
    // Only the records holding an asset get their own fields (the others stay shared with the store).
    QPointer<InMemoryCloudDatabase> self(this);
    auto materializing = materializeAssets(changes.records, withAssets);
    co_await materializing;
    if (!self)
        co_return CloudError::make(CloudError::networkFailure, QStringLiteral("Se cortó la conexión."));
    // Must follow materializeAssets, because withAssets holds positions in changes.records and
    // removing a record would shift them. The token already covers a record moved to
    // failedRecords, so the next fetch with it won't bring that record again unless it changes.
    if (!m_fetchFailures.isEmpty()) {
        changes.records.removeIf([&](const CloudRecord& record) {
            const auto forced = m_fetchFailures.constFind(record.name);
            if (forced == m_fetchFailures.cend())
                return false;
            changes.failedRecords.append({record.name, *forced});
            return true;
        });
    }
    co_return std::move(result);
}

QCoro::Task<CloudResult<CloudModifyResult>> InMemoryCloudDatabase::modifyRecords(QString zone,
                                                                                 QList<CloudRecordSave> saves,
                                                                                 QStringList deletions)
{
    Call call(Operation::modifyRecords, zone);
    call.saves = saves.size();
    for (const CloudRecordSave& save : saves)
        call.saveNames.append(save.name);
    call.deletions = deletions;
    auto started = begin(std::move(call));
    const auto failure = co_await started;
    if (failure)
        co_return *failure;
    co_return m_store->modifyRecords(zone, saves, deletions, m_deviceID, m_recordFailures);
}

}  // namespace sondrel

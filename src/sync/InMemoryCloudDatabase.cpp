#include "sync/InMemoryCloudDatabase.h"

#include "platform/Task.h"
#include "sync/InMemoryCloudStore.h"

#include <algorithm>

namespace sondrel {

InMemoryCloudDatabase::InMemoryCloudDatabase(InMemoryCloudStore* store, QString deviceID, QObject* parent)
    : CloudDatabase(parent)
    , m_store(store)
    , m_deviceID(std::move(deviceID))
{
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

QCoro::Task<std::optional<CloudError>> InMemoryCloudDatabase::begin(Call call)
{
    const Operation operation = call.operation;
    m_calls.append(std::move(call));
    QPointer<InMemoryCloudDatabase> self(this);
    if (delayMs > 0) {
        auto pause = sleepFor(delayMs / 1000.0);
        co_await pause;
    } else {
        auto pause = nextLoopPass();
        co_await pause;
    }
    if (!self || !self->m_store)
        co_return CloudError::make(CloudError::networkFailure, QStringLiteral("Se cortó la conexión."));
    if (operation != Operation::accountStatus && !self->m_store->isOnline())
        co_return CloudError::make(CloudError::networkUnavailable, QStringLiteral("No se pudo conectar con el servidor."));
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

void InMemoryCloudDatabase::materializeAssets(CloudRecord& record)
{
    for (auto it = record.fields.begin(); it != record.fields.end(); ++it) {
        auto* asset = std::get_if<CloudAsset>(&*it);
        if (!asset)
            continue;
        const QByteArray* bytes = m_store->assetBytes(asset->sha256);
        if (bytes) {
            if (auto file = m_assets.store(asset->sha256, *bytes))
                asset->fileName = *file;
        }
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
    for (qsizetype i : std::as_const(withAssets))
        materializeAssets(changes.records[i]);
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

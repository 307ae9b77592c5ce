/*
 * Hands each cloud call to a worker object on its own thread as a queued closure, and completes
 * the caller's task when the closure has run. The two account answers skip the worker and look
 * only at the local service configuration. The worker's signals return through queued connections,
 * and the destructor stops the worker, then its thread, before freeing it.
 */
#include "sync/PostgresCloudDatabase.h"

#include "sync/PostgresService.h"

namespace sondrel {

// m_service is declared before m_worker, so the name is copied out before the settings are moved
// into the worker.
PostgresCloudDatabase::PostgresCloudDatabase(PostgresWorker::Settings settings, QObject* parent)
    : CloudDatabase(parent)
    , m_service(settings.service)
    , m_worker(new PostgresWorker(std::move(settings)))
{
    m_thread.setObjectName(QStringLiteral("sondrel-cloud-db"));
    m_worker->moveToThread(&m_thread);
    connect(m_worker, &PostgresWorker::remoteChange, this, &CloudDatabase::zoneChanged, Qt::QueuedConnection);
    connect(m_worker, &PostgresWorker::listenFailed, this, &CloudDatabase::notificationRegistrationFailed,
            Qt::QueuedConnection);
    m_thread.start();
}

PostgresCloudDatabase::~PostgresCloudDatabase()
{
    PostgresWorker* worker = m_worker;
    // The worker shuts down on its own thread, after the calls queued before it. Blocking here
    // keeps quit() from ending the event loop first; destroying this object from the worker's
    // thread would deadlock.
    QMetaObject::invokeMethod(worker, [worker] { worker->shutdown(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    // The thread has ended, so nothing runs in the worker now. Closures still queued die with it,
    // and their guards finish the pending promises with lostWorker().
    delete m_worker;
}

CloudError PostgresCloudDatabase::lostWorker()
{
    return CloudError::make(CloudError::networkFailure, QStringLiteral("Se cerró la conexión con el servidor de sincronización."));
}

QCoro::Task<CloudResult<CloudAccountStatus>> PostgresCloudDatabase::accountStatus()
{
    // The cached answer of the configuration: problems of the server show in the real calls.
    const bool configured = PostgresService::find(m_service).has_value();
    co_return configured ? CloudAccountStatus::available : CloudAccountStatus::noAccount;
}

QString PostgresCloudDatabase::accountProblem() const
{
    if (PostgresService::find(m_service))
        return {};
    return tr("No hay un servidor de sincronización configurado: ningún archivo de servicios de PostgreSQL define "
              "el servicio «%1» (se buscó en %2).")
        .arg(m_service, PostgresService::serviceFiles().join(QStringLiteral(", ")));
}

QCoro::Task<CloudResult<QString>> PostgresCloudDatabase::saveZone(QString zone)
{
    // The closure runs after this function has returned, so it captures its arguments by value.
    return onWorker<QString>([zone](PostgresWorker& worker) { return worker.saveZone(zone); });
}

QCoro::Task<CloudResult<QString>> PostgresCloudDatabase::deleteZone(QString zone)
{
    return onWorker<QString>([zone](PostgresWorker& worker) { return worker.deleteZone(zone); });
}

QCoro::Task<CloudResult<QString>> PostgresCloudDatabase::saveSubscription(QString zone, QString subscriptionID)
{
    return onWorker<QString>(
        [zone, subscriptionID](PostgresWorker& worker) { return worker.saveSubscription(zone, subscriptionID); });
}

QCoro::Task<CloudResult<CloudZoneChanges>> PostgresCloudDatabase::fetchChanges(QString zone, std::optional<QByteArray> token)
{
    return onWorker<CloudZoneChanges>([zone, token](PostgresWorker& worker) { return worker.fetchChanges(zone, token); });
}

QCoro::Task<CloudResult<CloudModifyResult>> PostgresCloudDatabase::modifyRecords(QString zone, QList<CloudRecordSave> saves,
                                                                                 QStringList deletions)
{
    return onWorker<CloudModifyResult>(
        [zone, saves, deletions](PostgresWorker& worker) { return worker.modifyRecords(zone, saves, deletions); });
}

void PostgresCloudDatabase::registerForNotifications()
{
    PostgresWorker* worker = m_worker;
    // Nothing is awaited: a failure arrives later as notificationRegistrationFailed.
    QMetaObject::invokeMethod(worker, [worker] { worker->startListening(); }, Qt::QueuedConnection);
}

QCoro::Task<> PostgresCloudDatabase::prepare()
{
    // CloudUnit only fills the result onWorker needs; it is discarded, so a lost worker goes
    // unreported here.
    auto loading = onWorker<CloudUnit>([](PostgresWorker& worker) {
        worker.loadDriver();
        return CloudResult<CloudUnit>(CloudUnit{});
    });
    co_await loading;
}

}  // namespace sondrel

#pragma once

#include "sync/CloudDatabase.h"
#include "sync/PostgresWorker.h"

#include <QFuture>
#include <QPromise>
#include <QThread>

#include <qcoro/qcorofuture.h>

#include <functional>
#include <memory>

namespace sondrel {

// The cloud database on a PostgreSQL server that the user runs, reached through the libpq service
// (by default "sondrel" in ~/.pg_service.conf or $PGSERVICEFILE; the password in ~/.pgpass). The
// connections live on a worker thread; every call is awaited without blocking the caller's thread.
class PostgresCloudDatabase : public CloudDatabase {
    Q_OBJECT
public:
    static inline const QString kDefaultService = QStringLiteral("sondrel");

    explicit PostgresCloudDatabase(PostgresWorker::Settings settings, QObject* parent = nullptr);
    ~PostgresCloudDatabase() override;

    QCoro::Task<CloudResult<CloudAccountStatus>> accountStatus() override;
    QString accountProblem() const override;
    QCoro::Task<CloudResult<QString>> saveZone(QString zone) override;
    QCoro::Task<CloudResult<QString>> deleteZone(QString zone) override;
    QCoro::Task<CloudResult<QString>> saveSubscription(QString zone, QString subscriptionID) override;
    QCoro::Task<CloudResult<CloudZoneChanges>> fetchChanges(QString zone, std::optional<QByteArray> token) override;
    QCoro::Task<CloudResult<CloudModifyResult>> modifyRecords(QString zone, QList<CloudRecordSave> saves,
                                                              QStringList deletions) override;
    void registerForNotifications() override;
    QCoro::Task<> prepare() override;

private:
    // Runs `work` on the worker thread; the result comes back to the awaiting coroutine. When the worker
    // goes away first, the result is a network failure.
    template <typename T>
    QCoro::Task<CloudResult<T>> onWorker(std::function<CloudResult<T>(PostgresWorker&)> work)
    {
        auto promise = std::make_shared<QPromise<CloudResult<T>>>();
        QFuture<CloudResult<T>> future = promise->future();
        promise->start();
        std::shared_ptr<void> guard(nullptr, [promise](void*) {
            if (!promise->future().isFinished()) {
                promise->addResult(CloudResult<T>(lostWorker()));
                promise->finish();
            }
        });
        PostgresWorker* worker = m_worker;
        QMetaObject::invokeMethod(
            worker,
            [worker, work = std::move(work), promise, guard]() {
                promise->addResult(work(*worker));
                promise->finish();
            },
            Qt::QueuedConnection);
        guard.reset();
        auto awaited = qCoro(future).waitForFinished();
        CloudResult<T> result = co_await awaited;
        co_return result;
    }
    static CloudError lostWorker();

    QString m_service;
    QThread m_thread;
    PostgresWorker* m_worker;
};

}  // namespace sondrel

// The sync client's threads run as background work: on a busy machine the window's thread gets a core before them.

#include "CloudBackends.h"
#include "SyncDevice.h"

#include "platform/WorkerPools.h"
#include "sync/SyncWorkers.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QThread>

#include <algorithm>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace sondrel;
using namespace sondrel::test;

namespace {

// A thread's nice value as the system shows it (the 19th field of its stat line); -100 when unreadable.
int niceOf(const QString& statPath)
{
    QFile file(statPath);
    if (!file.open(QIODevice::ReadOnly))
        return -100;
    const QByteArray line = file.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 16 ? fields.at(16).toInt() : -100;
}

// The nice values of the process's threads named `name` (as the system shortens it).
QList<int> nicesOfThreadsNamed(const QString& name)
{
    QList<int> nices;
    const QString tasks = QStringLiteral("/proc/self/task");
    for (const QString& id : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + QLatin1Char('/') + id + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll().trimmed()) == name.left(15))
            nices.append(niceOf(tasks + QLatin1Char('/') + id + QStringLiteral("/stat")));
    }
    return nices;
}

int processNice() { return niceOf(QStringLiteral("/proc/%1/stat").arg(::getpid())); }
int backgroundNice() { return std::min(19, processNice() + WorkerPools::kBackgroundNiceness); }

}  // namespace

TEST(SyncThreadPriority, TheSyncWorkersRunAtBackgroundPriorityAndTheCallerKeepsItsOwn)
{
    const int before = niceOf(QStringLiteral("/proc/thread-self/stat"));
    // As many jobs at once as there are threads, so that every thread of the pool runs one.
    QList<QFuture<int>> jobs;
    for (int i = 0; i < SyncWorkers::pool().maxThreadCount(); ++i)
        jobs.append(SyncWorkers::run([] {
            QThread::msleep(20);
            return niceOf(QStringLiteral("/proc/thread-self/stat"));
        }));
    for (QFuture<int>& job : jobs)
        EXPECT_EQ(job.result(), backgroundNice());
    EXPECT_EQ(niceOf(QStringLiteral("/proc/thread-self/stat")), before);
    EXPECT_EQ(processNice(), before);
}

TEST(SyncThreadPriority, ThePostgresClientThreadRunsAtBackgroundPriority)
{
    PostgresBackend backend;
    ASSERT_TRUE(backend.ready()) << backend.error().toStdString();
    auto db = backend.connect(QStringLiteral("priority"));
    // One request answered: the client's thread is running.
    const QString zone = QStringLiteral("Zone-priority");
    ASSERT_TRUE(await(db->saveZone(zone)).ok());
    EXPECT_EQ(nicesOfThreadsNamed(QStringLiteral("sondrel-cloud-db")), QList<int>{backgroundNice()});
    await(db->deleteZone(zone));
}

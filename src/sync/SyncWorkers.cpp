#include "sync/SyncWorkers.h"

#include "platform/WorkerPools.h"

#include <QThread>

#include <algorithm>

namespace sondrel {

QThreadPool& SyncWorkers::pool()
{
    // Kept once started: a pass after a pause does not wait for threads to start.
    static QThreadPool& pool = WorkerPools::make(QThread::idealThreadCount() - 1, true);
    return pool;
}

}  // namespace sondrel

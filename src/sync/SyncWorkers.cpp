#include "sync/SyncWorkers.h"

#include "platform/WorkerPools.h"

#include <QThread>

#include <algorithm>
#include <cerrno>

#include <sys/resource.h>

namespace sondrel {

namespace {
// Nice steps below the window's thread: a worker then weighs about a tenth of it.
constexpr int kNiceSteps = 10;
}  // namespace

QThreadPool& SyncWorkers::pool()
{
    static QThreadPool& pool = WorkerPools::make(QThread::idealThreadCount());
    return pool;
}

void SyncWorkers::lowerThisThread()
{
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    // On Linux the nice value belongs to the calling thread alone.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, 0);
    if (errno == 0)
        setpriority(PRIO_PROCESS, 0, std::min(current + kNiceSteps, 19));
}

}  // namespace sondrel

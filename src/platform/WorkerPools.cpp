#include "platform/WorkerPools.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>

#include <glib.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace sondrel::WorkerPools {

namespace {
struct Registry {
    QMutex mutex;
    std::vector<std::unique_ptr<QThreadPool>> pools;
};

Registry& registry()
{
    // Never destroyed: pools may be asked for from static destructors and workers until the very end.
    static Registry* made = new Registry;
    return *made;
}

bool waitFor(QThreadPool& pool, const QDeadlineTimer& deadline)
{
    if (deadline.isForever())
        return pool.waitForDone(-1);
    return pool.waitForDone(static_cast<int>(std::max<qint64>(0, deadline.remainingTime())));
}
}  // namespace

QThreadPool& make(int maxThreads, bool keepIdleThreads)
{
    auto pool = std::make_unique<QThreadPool>();
    pool->setMaxThreadCount(std::max(1, maxThreads));
    if (keepIdleThreads)
        pool->setExpiryTimeout(-1);
    Registry& all = registry();
    QMutexLocker lock(&all.mutex);
    all.pools.push_back(std::move(pool));
    return *all.pools.back();
}

bool waitForAll(int msecs)
{
    const QDeadlineTimer deadline(msecs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(msecs));
    std::vector<QThreadPool*> pools;
    {
        Registry& all = registry();
        QMutexLocker lock(&all.mutex);
        for (const auto& pool : all.pools)
            pools.push_back(pool.get());
    }
    bool done = true;
    // A job of one pool may queue work on another, so the global pool is waited for first and last.
    done = waitFor(*QThreadPool::globalInstance(), deadline) && done;
    for (QThreadPool* pool : pools)
        done = waitFor(*pool, deadline) && done;
    done = waitFor(*QThreadPool::globalInstance(), deadline) && done;
    // GStreamer's streaming threads go back to GLib's shared pool when their stream stops, and an idle one
    // ends by itself some seconds later: end them now. Threads still streaming are left alone.
    g_thread_pool_set_max_unused_threads(0);
    g_thread_pool_stop_unused_threads();
    while (g_thread_pool_get_num_unused_threads() > 0 && !deadline.hasExpired())
        QThread::msleep(1);
    done = g_thread_pool_get_num_unused_threads() == 0 && done;
    return done;
}

}  // namespace sondrel::WorkerPools

#include "sync/SyncWorkers.h"

#include <QThread>

#include <algorithm>

namespace sondrel {

QThreadPool& SyncWorkers::pool()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        // Kept once started: a pass after a pause does not wait for threads to start.
        made->setExpiryTimeout(-1);
        return made;
    }();
    return *pool;
}

}  // namespace sondrel

#pragma once

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace sondrel {

// The threads the sync client's work over the whole library runs on (keys, fetched records, the upload's
// records, letting go of a pass's data): one per core, each below the window's thread in priority, so that a
// pass keeping every core busy does not hold the window up.
class SyncWorkers {
public:
    static QThreadPool& pool();
    // Runs `work` on one of the threads.
    template <typename F>
    static auto run(F work)
    {
        return QtConcurrent::run(&pool(), [work = std::move(work)]() mutable {
            lowerThisThread();
            return work();
        });
    }

private:
    // Lowers the priority of the calling thread (the pool's), once per thread.
    static void lowerThisThread();
};

}  // namespace sondrel

#pragma once

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace sondrel {

// The threads the sync client's work over the whole library runs on (keys, fetched records, the upload's
// records, letting go of a pass's data): one per core but one, so that a pass keeping them busy leaves the window's
// thread a core of its own. They run at the window's priority: a lowered one would let every other process's
// work come first, and on a busy machine a pass, and the window waiting on it, would crawl.
class SyncWorkers {
public:
    static QThreadPool& pool();
    // Runs `work` on one of the threads.
    template <typename F>
    static auto run(F work)
    {
        return QtConcurrent::run(&pool(), std::move(work));
    }
    // Lets go of the values on one of the threads: freeing a large list or a pass's fetched records one by
    // one takes a while.
    template <typename... Values>
    static void release(Values&&... values)
    {
        auto held = std::make_shared<std::tuple<std::decay_t<Values>...>>(std::forward<Values>(values)...);
        run([held = std::move(held)]() mutable { held.reset(); });
    }
};

}  // namespace sondrel

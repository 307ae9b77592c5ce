#pragma once

#include <QFuture>
#include <QList>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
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
    // Runs `work(begin, end)` on the threads over [0, size) in stretches of `stretch` items (the last one
    // shorter); resolves once every stretch is done.
    template <typename Work>
    static QCoro::Task<> inStretches(qsizetype size, qsizetype stretch, Work work)
    {
        stretch = std::max<qsizetype>(1, stretch);
        QList<QFuture<void>> running;
        running.reserve((size + stretch - 1) / stretch);
        for (qsizetype from = 0; from < size; from += stretch) {
            const qsizetype to = std::min(size, from + stretch);
            running.append(run([work, from, to] { work(from, to); }));
        }
        for (QFuture<void>& part : running) {
            auto done = qCoro(part).waitForFinished();
            co_await done;
        }
    }
};

}  // namespace sondrel

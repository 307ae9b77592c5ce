#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace sondrel::test {

// The longest time in milliseconds the event loop went without a pass while `work` ran (the longest gap of a timer
// of `intervalMs`). `work` runs the loop itself, as an awaited import or a wait for events does.
template <typename Work>
qint64 longestGapWhile(Work&& work, int intervalMs = 5)
{
    QElapsedTimer gap;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(intervalMs);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, gap.restart()); });
    gap.start();
    ticker.start();
    work();
    longest = std::max(longest, gap.elapsed());
    return longest;
}

}  // namespace sondrel::test

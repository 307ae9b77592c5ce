// Walks on the main thread give the event loop a turn once their slice of time is used up, whatever their steps
// weigh.

#include "sync/TimeSlice.h"

#include <QCoreApplication>
#include <QThread>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace sondrel;

namespace {

// The step at which a walk of `steps` steps, each taking `stepMs` after `lightSteps` that take no time, first
// yields with slices of `sliceMs`; -1 when it never does.
QCoro::Task<int> firstYield(qint64 sliceMs, int lightSteps, int stepMs, int steps)
{
    TimeSlice slice(sliceMs);
    for (int i = 0; i < lightSteps + steps; ++i) {
        auto turn = slice.turn();
        if (co_await turn)
            co_return i;
        if (i >= lightSteps)
            QThread::msleep(stepMs);
    }
    co_return -1;
}

}  // namespace

TEST(TimeSlice, AWalkOfHeavyStepsYieldsOnceItsSliceIsUsedUp)
{
    // 3 ms steps in 8 ms slices: the turn comes after the third heavy step (a busy machine only makes the
    // steps longer, and the turn sooner). Light steps before them let the clock be read less often: every 16
    // steps at most.
    struct Case {
        int lightSteps;
        int latestHeavyStep;
    };
    for (const Case c : {Case{0, 3}, Case{200, 16}}) {
        const int first = QCoro::waitFor(firstYield(8, c.lightSteps, 3, 40));
        EXPECT_GE(first, c.lightSteps + 1) << c.lightSteps;
        EXPECT_LE(first, c.lightSteps + c.latestHeavyStep) << c.lightSteps;
    }
}

TEST(TimeSlice, AWalkMadeInOneGoNeverYields)
{
    const auto walk = []() -> QCoro::Task<int> {
        TimeSlice slice(0, false);
        int yielded = 0;
        for (int i = 0; i < 100; ++i) {
            auto turn = slice.turn(1000);
            yielded += co_await turn ? 1 : 0;
        }
        co_return yielded;
    };
    EXPECT_EQ(QCoro::waitFor(walk()), 0);
}

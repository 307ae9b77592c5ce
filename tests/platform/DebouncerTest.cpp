/*
 * Drives the delayed action and the signal observers through a real Qt event loop and counts how
 * often their callbacks run. Each callback writes to a local variable declared outside the context
 * object's life, so a call that came after the context's end would be counted and fail the test.
 */
#include "platform/Debouncer.h"
#include "platform/Observe.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

using namespace sondrel;
using sondrel::test::processEventsFor;
using sondrel::test::waitUntil;

TEST(Debouncer, BurstOfTriggersRunsTheActionOnceAfterThePause)
{
    QObject owner;
    int runs = 0;
    // Triggers 10 ms apart (more on a busy machine) all fall well within the pause.
    auto* debouncer = new Debouncer(400, &owner, [&] { ++runs; });
    QElapsedTimer clock;
    clock.start();
    qint64 lastTrigger = 0;
    for (int i = 0; i < 5; ++i) {
        debouncer->trigger();
        // Read after trigger() returns, so up to a millisecond may already have gone: a timer
        // started at 40 and read at 41 fires at 440, which measures 399. Hence the bound below.
        lastTrigger = clock.elapsed();
        processEventsFor(10);
    }
    ASSERT_TRUE(waitUntil([&] { return runs > 0; }, 5000));
    EXPECT_GE(clock.elapsed() - lastTrigger, 399);
    // Had each trigger kept a timer of its own, the other runs would follow about 10 ms apart and
    // show up in this time.
    processEventsFor(100);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(debouncer->isPending());
}

TEST(Debouncer, FlushRunsAPendingActionAtOnceAndCancelDropsIt)
{
    QObject owner;
    int runs = 0;
    // Ten seconds can't pass within this test, so a run can only come from flush().
    auto* debouncer = new Debouncer(10000, &owner, [&] { ++runs; });
    debouncer->flush();
    EXPECT_EQ(runs, 0);  // nothing pending
    debouncer->trigger();
    debouncer->flush();
    EXPECT_EQ(runs, 1);
    debouncer->trigger();
    debouncer->cancel();
    EXPECT_FALSE(debouncer->isPending());
    EXPECT_EQ(runs, 1);
}

TEST(Debouncer, StopsWithItsContext)
{
    int runs = 0;
    {
        QObject owner;
        auto* debouncer = new Debouncer(10, &owner, [&] { ++runs; });
        debouncer->trigger();
    }
    processEventsFor(50);
    EXPECT_EQ(runs, 0);
}

namespace {
// Emits on each setValue(), also for an unchanged value, and starts at 7 so that a first call with
// a mere default of 0 would be noticed.
class Counter : public QObject {
    Q_OBJECT
public:
    int value() const { return m_value; }
    void setValue(int v)
    {
        m_value = v;
        Q_EMIT valueChanged(v);
    }
Q_SIGNALS:
    void valueChanged(int value);

private:
    int m_value = 7;
};
}  // namespace

TEST(Observe, CallsNowWithTheCurrentValueThenOnEveryChangeUntilTheContextGoes)
{
    Counter counter;
    QList<int> seen;
    auto* context = new QObject;
    observeValue(&counter, &Counter::value, &Counter::valueChanged, context, [&](int v) { seen << v; });
    EXPECT_EQ(seen, QList<int>{7});
    counter.setValue(8);
    counter.setValue(9);
    EXPECT_EQ(seen, (QList<int>{7, 8, 9}));
    delete context;
    counter.setValue(10);
    EXPECT_EQ(seen, (QList<int>{7, 8, 9}));
}

TEST(Observe, QueuedStartDefersTheFirstCallAndIgnoresSignalArguments)
{
    Counter counter;
    QObject context;
    int calls = 0;
    observe(&counter, &Counter::valueChanged, &context, [&] { ++calls; }, ObserveStart::queued);
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    // Once started, the observer is called within the emission itself: the count is 2 without
    // another turn of the event loop.
    counter.setValue(1);
    EXPECT_EQ(calls, 2);
}

#include "DebouncerTest.moc"

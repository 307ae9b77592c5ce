/*
 * Checks that spawned coroutines start on a later pass of the event loop, that a sleep ends early
 * through its token, and that a notification reaches observers of its name until their context
 * object is destroyed. The coroutines report through locals of the test captured by reference, so
 * the test pumps the loop until the result is there before it judges it.
 */
#include "platform/NotificationCenter.h"
#include "platform/Task.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>

using namespace sondrel;

TEST(Task, SpawnRunsOnALaterLoopPassAndKeepsCapturesAlive)
{
    QStringList order;
    bool done = false;
    {
        // The block destroys this original before the loop runs, so the body can only be reading
        // the copy inside the lambda.
        const QString captured = QStringLiteral("capturado");
        spawn([&order, &done, captured]() -> QCoro::Task<> {
            order << QStringLiteral("body:") + captured;
            co_await sleepFor(0.01);
            order << QStringLiteral("after sleep:") + captured;  // the lambda object must still be alive here
            done = true;
        });
        order << QStringLiteral("caller");
    }
    // The loop has not turned since spawn(); a body run inside the call would have put its entry
    // first.
    EXPECT_EQ(order, QStringList{QStringLiteral("caller")});
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(order, (QStringList{QStringLiteral("caller"), QStringLiteral("body:capturado"),
                                  QStringLiteral("after sleep:capturado")}));
}

TEST(Task, CancelledSleepReturnsEarlyAndSaysSo)
{
    std::optional<bool> cancelled;
    QElapsedTimer clock;
    clock.start();
    const CancelToken token = spawn([&cancelled](CancelToken t) -> QCoro::Task<> {
        cancelled = co_await sleepFor(30.0, t);
    });
    // Lets the body reach its sleep first, so that the cancel meets a sleep under way.
    test::processEventsFor(20);
    token.cancel();
    ASSERT_TRUE(test::waitUntil([&] { return cancelled.has_value(); }, 5000));
    EXPECT_TRUE(*cancelled);
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST(Task, SleepOnAnAlreadyCancelledTokenReturnsAtOnce)
{
    CancelToken token;
    token.cancel();
    std::optional<bool> cancelled;
    spawn([&cancelled, token]() -> QCoro::Task<> { cancelled = co_await sleepFor(30.0, token); });
    ASSERT_TRUE(test::waitUntil([&] { return cancelled.has_value(); }, 2000));
    EXPECT_TRUE(*cancelled);
}

TEST(Task, UncancelledSleepLastsItsTime)
{
    std::optional<bool> cancelled;
    QElapsedTimer clock;
    clock.start();
    spawn([&cancelled]() -> QCoro::Task<> { cancelled = co_await sleepFor(0.15); });
    ASSERT_TRUE(test::waitUntil([&] { return cancelled.has_value(); }, 5000));
    EXPECT_FALSE(*cancelled);
    EXPECT_GE(clock.elapsed(), 150);
}

TEST(NotificationCenter, DeliversByNameAndForgetsADestroyedObserver)
{
    int themeCount = 0;
    QVariant lastObject;
    auto* context = new QObject();
    NotificationCenter::shared().observe(Notifications::themeDidChange, context, [&](const QVariant& object) {
        ++themeCount;
        lastObject = object;
    });
    NotificationCenter::shared().post(Notifications::themeDidChange, QStringLiteral("x"));
    // Another name, so the count has to stay at 1.
    NotificationCenter::shared().post(Notifications::transitionModeChanged);
    EXPECT_EQ(themeCount, 1);
    EXPECT_EQ(lastObject.toString(), QStringLiteral("x"));
    delete context;
    NotificationCenter::shared().post(Notifications::themeDidChange);
    EXPECT_EQ(themeCount, 1);
}

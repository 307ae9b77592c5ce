/*
 * Tests when the sync client plans a pass and when it drops one. Each scheduleSync call restarts a
 * delay, so a burst of requests ends in a single pass, which the tests follow through passCount
 * and hasPendingPass while they process events.
 */
#include "LibraryFixture.h"

#include "platform/UserDefaults.h"

#include <QElapsedTimer>

using namespace sondrel;
using namespace sondrel::test;

class CloudSyncScheduling : public LibraryTest {
protected:
    // Sets the delay on each call because a reset replaces the client, and the waiting times below
    // rely on 0.3 seconds.
    CloudSyncManager& sync()
    {
        CloudSyncManager& client = CloudSyncManager::shared();
        client.debounceDelay = 0.3;
        return client;
    }
};

TEST_F(CloudSyncScheduling, EnabledStateComesFromUserDefaults)
{
    EXPECT_FALSE(CloudSyncManager::shared().isEnabled());
    CloudSyncManager::resetForTesting();
    UserDefaults::standard().set(CloudSyncManager::enabledKey, true);
    EXPECT_TRUE(CloudSyncManager::shared().isEnabled());
}

TEST_F(CloudSyncScheduling, BurstGivesOnePassAfterTheLastRequest)
{
    CloudSyncManager& client = sync();
    client.setIsEnabled(true);
    QElapsedTimer clock;
    clock.start();
    client.scheduleSync();
    processEventsFor(150);
    client.scheduleSync();
    const qint64 lastRequest = clock.elapsed();
    client.scheduleSync();
    ASSERT_TRUE(waitUntil([&] { return client.passCount() > 0; }, 5000));
    // Allows 20 ms less than the delay for timer inaccuracy.
    EXPECT_GE(clock.elapsed() - lastRequest, 280);
    // Waits twice the delay, long enough for a second pass to show up.
    processEventsFor(600);
    EXPECT_EQ(client.passCount(), 1);
    EXPECT_FALSE(client.hasPendingPass());
}

TEST_F(CloudSyncScheduling, OffOrSuppressedSchedulesNothing)
{
    CloudSyncManager& client = sync();
    client.scheduleSync();
    EXPECT_FALSE(client.hasPendingPass());

    client.setIsEnabled(true);
    client.suppress = true;
    client.scheduleSync();
    EXPECT_FALSE(client.hasPendingPass());
    processEventsFor(500);
    EXPECT_EQ(client.passCount(), 0);
}

TEST_F(CloudSyncScheduling, PendingPassEndsWithTheClient)
{
    sync().setIsEnabled(true);
    sync().scheduleSync();
    CloudSyncManager::resetForTesting();
    processEventsFor(500);  // the cancelled pass must not touch the destroyed client
    EXPECT_EQ(CloudSyncManager::shared().passCount(), 0);
}

// The in-memory backend's fault injection, which the sync client's tests rely on.

#include "SyncDevice.h"
#include "support/TestEnvironment.h"
#include "sync/InMemoryCloudDatabase.h"
#include "sync/InMemoryCloudStore.h"

#include <QElapsedTimer>

#include <qcoro/qcorotask.h>

using namespace sondrel;
using namespace sondrel::test;
using Operation = InMemoryCloudDatabase::Operation;

namespace {
const QString kZone = QStringLiteral("SondrelZone");

// Uses one string as both record name and title, so a test can find a record again by the name it
// passed in.
CloudRecordSave track(const QString& name)
{
    return CloudRecordSave(QStringLiteral("Track"), name).set(QStringLiteral("title"), name);
}
}  // namespace

// Queues one failure for each of two operations, then makes each call twice. The first must return
// the queued error and the second must succeed, which shows that one call uses a failure up.
TEST(InMemoryCloudDatabase, InjectedFailuresHitTheNextCallOfTheirOperationOnly)
{
    InMemoryCloudStore store;
    InMemoryCloudDatabase db(&store, QStringLiteral("A"));
    ASSERT_TRUE(await(db.saveZone(kZone)).ok());
    db.failNext(Operation::modifyRecords, CloudError::make(CloudError::networkUnavailable, QStringLiteral("sin red")));
    db.failNext(Operation::fetchChanges, CloudError::make(CloudError::changeTokenExpired, QStringLiteral("vencida")));

    // Saving a zone is neither of the queued operations, so it must succeed without using up
    // either failure.
    EXPECT_TRUE(await(db.saveZone(kZone)).ok());
    auto failedWrite = await(db.modifyRecords(kZone, {track(QStringLiteral("T1"))}, {}));
    ASSERT_FALSE(failedWrite.ok());
    EXPECT_EQ(failedWrite.error().code, CloudError::networkUnavailable);
    // Looks into the store itself, because the failed call must also have left no record behind.
    EXPECT_EQ(store.zone(kZone)->records.size(), 0u);
    EXPECT_TRUE(await(db.modifyRecords(kZone, {track(QStringLiteral("T1"))}, {})).ok());

    auto failedFetch = await(db.fetchChanges(kZone, std::nullopt));
    ASSERT_FALSE(failedFetch.ok());
    EXPECT_EQ(failedFetch.error().code, CloudError::changeTokenExpired);
    EXPECT_TRUE(await(db.fetchChanges(kZone, std::nullopt)).ok());
}

TEST(InMemoryCloudDatabase, PerRecordFailuresAndFetchFailuresLeaveTheRestAlone)
{
    InMemoryCloudStore store;
    InMemoryCloudDatabase db(&store, QStringLiteral("A"));
    ASSERT_TRUE(await(db.saveZone(kZone)).ok());
    db.failRecord(QStringLiteral("T2"), CloudError::make(CloudError::quotaExceeded, QStringLiteral("lleno")));
    // T2 is named both as a save and as a deletion. A failure set by record name hits both lists,
    // while T1 is saved and the call as a whole still succeeds.
    auto result = await(db.modifyRecords(kZone, {track(QStringLiteral("T1")), track(QStringLiteral("T2"))}, {QStringLiteral("T2")}));
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(result->saves[0].error.has_value());
    EXPECT_EQ(result->saves[1].error->code, CloudError::quotaExceeded);
    EXPECT_EQ(result->deletions[0].error->code, CloudError::quotaExceeded);
    db.clearRecordFailures();
    EXPECT_FALSE(await(db.modifyRecords(kZone, {track(QStringLiteral("T2"))}, {}))->saves[0].error.has_value());

    db.failFetchOf(QStringLiteral("T1"), CloudError::make(CloudError::internalError, QStringLiteral("roto")));
    auto fetched = await(db.fetchChanges(kZone, std::nullopt));
    ASSERT_TRUE(fetched.ok());
    // T1 was stored by the first write and T2 by the one after clearRecordFailures. The fetch
    // therefore meets two records: one is delivered, the other is listed as failed.
    ASSERT_EQ(fetched->records.size(), 1);
    EXPECT_EQ(fetched->records[0].name, QStringLiteral("T2"));
    ASSERT_EQ(fetched->failedRecords.size(), 1);
    EXPECT_EQ(fetched->failedRecords[0].name, QStringLiteral("T1"));
}

TEST(InMemoryCloudDatabase, StatusDelayExpiryAndTheCallLog)
{
    InMemoryCloudStore store;
    InMemoryCloudDatabase db(&store, QStringLiteral("A"));
    db.status = CloudAccountStatus::restricted;
    EXPECT_EQ(await(db.accountStatus()).value(), CloudAccountStatus::restricted);

    ASSERT_TRUE(await(db.saveZone(kZone)).ok());
    // Taken before expireTokens, so the next fetch presents a token that was good when it was
    // issued.
    const QByteArray token = await(db.fetchChanges(kZone, std::nullopt))->token;
    store.expireTokens(kZone);
    EXPECT_EQ(await(db.fetchChanges(kZone, token)).error().code, CloudError::changeTokenExpired);

    db.delayMs = 150;
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(await(db.modifyRecords(kZone, {track(QStringLiteral("T1"))}, {QStringLiteral("X")})).ok());
    // Ten milliseconds below the configured delay, which leaves room for a timer that fires
    // slightly early.
    EXPECT_GE(clock.elapsed(), 140);

    const auto writes = db.callsOf(Operation::modifyRecords);
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes[0].saves, 1);
    EXPECT_EQ(writes[0].saveNames, QStringList{QStringLiteral("T1")});
    EXPECT_EQ(writes[0].deletions, QStringList{QStringLiteral("X")});
    const auto fetches = db.callsOf(Operation::fetchChanges);
    ASSERT_EQ(fetches.size(), 2);
    EXPECT_FALSE(fetches[0].hadToken);
    EXPECT_TRUE(fetches[1].hadToken);
    // accountStatus, saveZone, two fetches and one write make five, so the refused fetch is logged
    // too.
    EXPECT_EQ(db.calls().size(), 5);
    db.clearCalls();
    EXPECT_TRUE(db.calls().isEmpty());
}

TEST(InMemoryCloudDatabase, OnlyRegisteredConnectionsHearOfOtherDevicesWrites)
{
    InMemoryCloudStore store;
    InMemoryCloudDatabase a(&store, QStringLiteral("A")), b(&store, QStringLiteral("B")), c(&store, QStringLiteral("C"));
    int heardB = 0, heardC = 0;
    QObject::connect(&b, &CloudDatabase::zoneChanged, [&] { ++heardB; });
    QObject::connect(&c, &CloudDatabase::zoneChanged, [&] { ++heardC; });
    b.registerForNotifications();
    EXPECT_TRUE(b.isRegisteredForNotifications());
    ASSERT_TRUE(await(a.saveZone(kZone)).ok());
    ASSERT_TRUE(await(a.modifyRecords(kZone, {track(QStringLiteral("T1"))}, {})).ok());
    ASSERT_TRUE(waitUntil([&] { return heardB == 1; }));
    // B has been told by now. The extra wait gives a wrong signal to C time to arrive, since
    // checking at once could pass too early.
    processEventsFor(50);
    EXPECT_EQ(heardC, 0);
}

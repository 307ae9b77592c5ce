// When passes run: the delayed pass after library saves, the due check, follow-up cycles, the account
// check, and switching sync on and off.

#include "SyncDevice.h"

#include "sync/InMemoryCloudDatabase.h"
#include "sync/InMemoryCloudStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

using namespace sondrel;
using namespace sondrel::test;

namespace {
using Op = InMemoryCloudDatabase::Operation;

// Every database that connect builds works on the fixture's one store, so records saved by one
// device can be fetched by another. Passes are driven in two ways: awaited directly, or left to
// the event loop while a test waits. The tests that wait check real elapsed time, so their delays
// and margins belong together.
class CloudSyncClient : public InMemorySyncTest {
protected:
    // Copied into each database as the factory creates it, so a test has to set it before building
    // the device it is meant for.
    CloudAccountStatus account = CloudAccountStatus::available;
    CloudSyncClient()
    {
        connect = [this](const QString& id) {
            auto cloud = std::make_shared<InMemoryCloudDatabase>(&store, id);
            cloud->status = account;
            return cloud;
        };
    }
};
}  // namespace

// With saves at about 0, 200 and 400 ms and a delay of 800 ms, the pass is due near 1200 ms. If a
// save did not restart the delay, the pass would start near 800 ms, only 400 ms after the last
// save, and miss the lower bound below.
TEST_F(CloudSyncClient, BurstOfSavesGivesOnePassADelayAfterTheLast)
{
    // The times of the real thing (8 s, saves 2 s apart) scaled down by ten.
    SyncDevice device(connect);
    device.enable();
    CloudSyncManager& client = device.sync();
    client.debounceDelay = 0.8;
    device.library->onSave = [&] { client.scheduleSync(); };
    QList<qint64> passTimes;
    QElapsedTimer clock;
    clock.start();
    // Connected after enable(), so the pass that switching on runs is not among the recorded
    // times.
    QObject::connect(&client, &CloudSyncManager::passStarted, [&] { passTimes.append(clock.elapsed()); });
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            processEventsFor(200);
        await(device.library->save());
    }
    // Read once the last save has returned, slightly after its onSave restarted the delay; the
    // bound of 780 rather than 800 ms leaves room for that.
    const qint64 lastSave = clock.elapsed();
    ASSERT_TRUE(waitUntil([&] { return !passTimes.isEmpty(); }, 10000));
    // Longer than the 800 ms delay, so a second pass left over from one of the earlier saves would
    // show up in the count.
    processEventsFor(1200);
    ASSERT_EQ(passTimes.size(), 1);
    EXPECT_GE(passTimes.first() - lastSave, 780);
}

TEST_F(CloudSyncClient, NoDelayedPassWhileSuppressedOrOff)
{
    SyncDevice device(connect);
    CloudSyncManager& client = device.sync();
    client.scheduleSync();
    EXPECT_FALSE(client.hasPendingPass()) << "off";
    device.enable();
    client.suppress = true;
    client.scheduleSync();
    EXPECT_FALSE(client.hasPendingPass()) << "suppressed";
    client.suppress = false;
    // Short enough that the 600 ms wait further down covers it twice; a delayed pass that survived
    // disable() would have run by then.
    client.debounceDelay = 0.3;
    client.scheduleSync();
    EXPECT_TRUE(client.hasPendingPass());
    const int passes = client.passCount();
    client.disable();
    EXPECT_FALSE(client.hasPendingPass());
    processEventsFor(600);
    EXPECT_EQ(client.passCount(), passes) << "switching off cancels the delayed pass";
    EXPECT_EQ(client.status(), CloudSyncStatus::idle());
}

// The clock is pinned, so the limit can be tested exactly: the last pass is at 1000, a check at
// 1003.0 is still too early and one at 1003.01 runs.
TEST_F(CloudSyncClient, DueCheckRunsOnlyMoreThanThreeSecondsAfterTheLastPass)
{
    SyncDevice device(connect);
    device.fixedNow = Date{1000};
    CloudSyncManager& client = device.sync();
    await(client.syncIfDue());
    EXPECT_EQ(client.passCount(), 0) << "off";
    device.enable();
    // Switching on runs passes of its own, so later counts are compared with this one rather than
    // with zero.
    const int afterEnable = client.passCount();
    for (double later : {0.0, 2.9, 3.0}) {
        device.fixedNow = Date{1000 + later};
        await(client.syncIfDue());
        EXPECT_EQ(client.passCount(), afterEnable) << later;
    }
    device.fixedNow = Date{1003.01};
    await(client.syncIfDue());
    EXPECT_EQ(client.passCount(), afterEnable + 1);
}

TEST_F(CloudSyncClient, RequestsDuringAPassBecomeOneFollowUpCycle)
{
    SyncDevice device(connect);
    device.enable();
    CloudSyncManager& client = device.sync();
    InMemoryCloudDatabase& cloud = db(device);
    // Drops the calls made by enable(), so the fetch count below covers only the cycles started
    // here.
    cloud.clearCalls();
    // Slows the database down so that the first pass is still running when the further requests
    // arrive.
    cloud.delayMs = 30;
    const QString deviceRecord = client.thisDeviceID();
    bool done = false;
    // Started without waiting for it, since the test has to act while this pass is under way; done
    // tells when the whole run, follow-up included, has ended.
    spawn([&]() -> QCoro::Task<> {
        co_await client.sync(false);
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return client.isSyncing(); }));
    EXPECT_EQ(client.status(), CloudSyncStatus::syncing());
    for (int i = 0; i < 4; ++i)
        await(client.sync(false));
    await(client.sync(true));
    // The forced request resets the noted total at once, while the pass is still running. With -1
    // there, the follow-up saves the Device record although nothing in the library has changed.
    EXPECT_EQ(client.state().pushedDeviceTotal, -1);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // Five requests came in during the pass, yet they add one fetch, not five.
    EXPECT_EQ(cloud.callsOf(Op::fetchChanges).size(), 2) << "one cycle and one follow-up";
    bool deviceSaved = false;
    for (const auto& call : cloud.callsOf(Op::modifyRecords))
        deviceSaved = deviceSaved || call.saveNames.contains(deviceRecord);
    EXPECT_TRUE(deviceSaved) << "the forced follow-up saves the Device record again";
    EXPECT_EQ(client.status().kind, CloudSyncStatus::Kind::synced);
    EXPECT_FALSE(client.isSyncing());
}

TEST_F(CloudSyncClient, AccountProblemsAndCycleErrors)
{
    struct Case {
        CloudAccountStatus status;
        const char* text;
    };
    for (const Case& c : {Case{CloudAccountStatus::noAccount, "No hay un servidor de sincronización configurado."},
                          Case{CloudAccountStatus::restricted, "La nube está restringida en este dispositivo."},
                          Case{CloudAccountStatus::temporarilyUnavailable, "La nube no está disponible ahora."}}) {
        account = c.status;
        SyncDevice device(connect);
        device.library->trackList = {makeTrack("a", "b", "c", 10)};
        await(device.library->save());
        auto& client = device.sync();
        device.enable();
        EXPECT_EQ(client.status(), CloudSyncStatus::unavailable(QString::fromUtf8(c.text)));
        EXPECT_FALSE(client.isEnabled());
        EXPECT_FALSE(client.isSyncing());
        // An account problem stops the switch-on before the library is backed up; a successful one
        // leaves this folder behind.
        EXPECT_FALSE(QFileInfo::exists(device.dir.path() + QStringLiteral("/PreSyncBackup")));
    }

    // The loop leaves the last problem status set, and the next device would be connected with it.
    account = CloudAccountStatus::available;
    SyncDevice device(connect);
    device.enable();
    const auto before = device.sync().lastSyncDate();
    ASSERT_TRUE(before);
    // Fails one fetch only. The error's own description, "reset", appears as the second line of
    // the status text.
    db(device).failNext(Op::fetchChanges, CloudError::make(CloudError::networkFailure, "reset"));
    device.pass();
    EXPECT_EQ(device.sync().status(), CloudSyncStatus::failed(QStringLiteral("Sin conexión. Se reintentará más tarde.\nreset")));
    // A failed pass must not move the date of the last successful one.
    EXPECT_EQ(device.sync().lastSyncDate(), before);
    EXPECT_FALSE(device.sync().progressText());
    EXPECT_FALSE(device.sync().isSyncing());
}

// Three treatments of the description: codes 3 and 4 add it on a second line if there is one, 9
// and 15 show it in place of a general text, and 25 leaves it out.
TEST_F(CloudSyncClient, ErrorTextsCarryTheDatabaseLayersReason)
{
    struct Case {
        int code;
        const char* description;
        const char* text;
    };
    for (const Case& c : {
             Case{3, "No se pudo conectar con el servidor de sincronización: Connection refused",
                  "Sin conexión. Se reintentará más tarde.\nNo se pudo conectar con el servidor de sincronización: "
                  "Connection refused"},
             Case{4, "", "Sin conexión. Se reintentará más tarde."},
             Case{9, "El servidor de sincronización rechazó el inicio de sesión: password authentication failed",
                  "El servidor de sincronización rechazó el inicio de sesión: password authentication failed"},
             Case{9, "", "El servidor de sincronización rechazó el inicio de sesión."},
             Case{25, "x", "Tu almacenamiento de la nube está lleno."},
             Case{15, "El servidor dijo que no", "El servidor dijo que no"},
         }) {
        EXPECT_EQ(CloudSyncManager::cloudErrorText(CloudError::make(c.code, QString::fromUtf8(c.description))),
                  QString::fromUtf8(c.text))
            << c.code;
    }
}

TEST_F(CloudSyncClient, SwitchingOnWithTheConsentChoice)
{
    for (bool ignore : {true, false}) {
        SyncDevice device(connect);
        // One track with plays and one without: the second must get no play record whichever
        // choice is made.
        device.library->trackList = {makeTrack("Uno", "A", "X", 100, 3), makeTrack("Dos", "A", "X", 120, 0)};
        await(device.library->save());
        std::optional<SyncState> writtenBeforePass;
        CloudSyncManager& client = device.sync();
        // Reads the state file from disk as a pass starts, which shows that the ignored counts are
        // stored before anything is uploaded and not just held in memory.
        QObject::connect(&client, &CloudSyncManager::passStarted, [&] {
            QFile f(client.stateFilePath());
            if (f.open(QIODevice::ReadOnly))
                writtenBeforePass = SyncState::decode(f.readAll());
        });
        device.enable(ignore);
        ASSERT_TRUE(client.isEnabled());
        EXPECT_EQ(client.status().kind, CloudSyncStatus::Kind::synced);
        EXPECT_TRUE(QFileInfo::exists(device.dir.path() + QStringLiteral("/PreSyncBackup/tracks.json")));
        const QString first = device.identityOf(0);
        const QString second = device.identityOf(1);
        const QString deviceID = client.thisDeviceID();
        if (ignore) {
            ASSERT_TRUE(writtenBeforePass);
            EXPECT_EQ(writtenBeforePass->ignored.value(first), 3);
            EXPECT_EQ(writtenBeforePass->ignored.value(second), 0);
            // value() also gives 0 for a missing key, so only contains() proves that the unplayed
            // track was noted.
            EXPECT_TRUE(writtenBeforePass->ignored.contains(second));
            // Play counts are stored per track and device, under the track's identity and the
            // device ID joined by a bar. With all 3 plays ignored there is nothing to upload.
            EXPECT_EQ(liveRecord(store, first + "|" + deviceID), nullptr);
        } else {
            EXPECT_FALSE(client.state().ignored.contains(first));
            const auto* plays = liveRecord(store, first + "|" + deviceID);
            ASSERT_NE(plays, nullptr);
            EXPECT_EQ(std::get<qint64>(plays->fields.value("count")), 3);
        }
        EXPECT_EQ(liveRecord(store, second + "|" + deviceID), nullptr);
        // Both rounds share the store. Without this, the second device would find the first one's
        // records for the same two songs and pair with them.
        store.deleteZone(CloudSyncManager::zoneName);
    }
}

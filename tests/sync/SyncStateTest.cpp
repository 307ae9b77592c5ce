// The state file's form, its strict reading and what happens to a file that cannot be read.

#include "SyncDevice.h"

#include "sync/InMemoryCloudDatabase.h"
#include "sync/InMemoryCloudStore.h"
#include "sync/SyncStateWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace sondrel;
using namespace sondrel::test;

namespace {

// Gives each map an entry and each optional a value, so that a field lost in encoding or decoding
// breaks the round trip.
SyncState sampleState()
{
    SyncState s = SyncState::fresh();
    // The length is passed because the token is raw bytes: two control bytes and five letters make
    // 7. Such bytes need Base64 to travel in JSON.
    s.tokenData = QByteArray("\x01\x02token", 7);
    s.baseline.insert(QStringLiteral("A"), 4);
    s.ignored.insert(QStringLiteral("A"), 4);
    s.plays[QStringLiteral("A")].insert(QStringLiteral("D1"), 10);
    // An eighth of a second is exact in binary, so the test can compare the date for equality
    // after the round trip.
    s.lastPlayed.insert(QStringLiteral("A"), Date{757382400.125});
    s.pushedOwn.insert(QStringLiteral("A"), 2);
    s.seenSig.insert(QStringLiteral("A"), QStringLiteral("0123456789abcdef"));
    s.pushedSig.insert(QStringLiteral("A"), QStringLiteral("0123456789abcdef"));
    s.pushedArt.insert(QStringLiteral("A"), QStringLiteral("none"));
    s.modified.insert(QStringLiteral("A"), Date::distantPast());
    s.playlistSig.insert(QStringLiteral("P"), QStringLiteral("fedcba9876543210"));
    s.smartSig.insert(QStringLiteral("S"), QStringLiteral("aaaaaaaaaaaaaaaa"));
    s.unresolved.insert(QStringLiteral("P"), {QStringLiteral("B"), QStringLiteral("C")});
    s.remoteDevices.insert(QStringLiteral("D1"), DeviceRec{QStringLiteral("Sala"), 12, Date{1.5}});
    s.pushedDeviceTotal = 7;
    s.lastDevicePush = Date{100};
    s.nameOverride = QStringLiteral("Mío");
    s.pushedDeviceName = QStringLiteral("Mío");
    // False is set on purpose: it must come back as a stored false, not as an absent value.
    s.renamePending = false;
    s.lastSync = Date{200.5};
    s.remoteTrackInfo.insert(QStringLiteral("A"), QStringLiteral("T — A · f.mp3"));
    s.remotePlaylistInfo.insert(QStringLiteral("P"), PlaylistRemote{QStringLiteral("Lista"), 3});
    return s;
}

// Bytes that do not parse as a JSON object give an empty object, so the checks on its keys then
// fail.
QJsonObject objectOf(const QByteArray& bytes) { return QJsonDocument::fromJson(bytes).object(); }

}  // namespace

TEST(SyncStateFile, RoundTripsEveryFieldWithTheFileKeysAndEncodings)
{
    const SyncState state = sampleState();
    const auto bytes = state.encode();
    ASSERT_TRUE(bytes);
    const QJsonObject o = objectOf(*bytes);
    // The 22 fields set in sampleState and the deviceID make 23. A new field in the state has to
    // be added there and counted here.
    EXPECT_EQ(o.keys().size(), 23);
    EXPECT_EQ(o.value("tokenData").toString(), QString::fromLatin1(state.tokenData->toBase64()));
    EXPECT_EQ(o.value("lastPlayed").toObject().value("A").toDouble(), 757382400.125);
    EXPECT_EQ(o.value("plays").toObject().value("A").toObject().value("D1").toInt(), 10);
    const QJsonObject device = o.value("remoteDevices").toObject().value("D1").toObject();
    // QJsonObject returns its keys sorted, so this checks which keys exist, not the order in which
    // they were written.
    EXPECT_EQ(device.keys(), (QStringList{"name", "total", "updated"}));
    const QJsonObject list = o.value("remotePlaylistInfo").toObject().value("P").toObject();
    EXPECT_EQ(list.keys(), (QStringList{"count", "name"}));
    EXPECT_FALSE(bytes->contains('\n'));
    EXPECT_EQ(SyncState::decode(*bytes), state);
}

TEST(SyncStateFile, FreshStateLeavesOptionalFieldsOut)
{
    const SyncState fresh = SyncState::fresh();
    EXPECT_EQ(fresh.pushedDeviceTotal, -1);
    EXPECT_FALSE(fresh.tokenData);
    EXPECT_FALSE(json::parseUuid(fresh.deviceID).isNull());
    const QJsonObject o = objectOf(*fresh.encode());
    // An unset optional is left out of the file altogether, not written as null.
    for (const char* key : {"tokenData", "lastDevicePush", "nameOverride", "pushedDeviceName", "renamePending", "lastSync"})
        EXPECT_FALSE(o.contains(key)) << key;
    // Each fresh state draws its own device ID; with a shared one, two devices would count as the
    // same device.
    EXPECT_NE(SyncState::fresh().deviceID, fresh.deviceID);
}

TEST(SyncStateFile, StrictReading)
{
    const QJsonObject good = objectOf(*sampleState().encode());
    struct Case {
        const char* what;
        std::function<void(QJsonObject&)> change;
        bool reads;
    };
    // The deviceID and pushedDeviceTotal must be there, while a missing map reads as empty and a
    // missing optional as unset. A value of the wrong type refuses the whole file, even deep
    // inside a map: the text "4" is not accepted as the count 4.
    const QList<Case> cases = {
        {"as written", [](QJsonObject&) {}, true},
        {"no deviceID", [](QJsonObject& o) { o.remove("deviceID"); }, false},
        {"no pushedDeviceTotal", [](QJsonObject& o) { o.remove("pushedDeviceTotal"); }, false},
        {"map missing reads empty", [](QJsonObject& o) { o.remove("remotePlaylistInfo"); }, true},
        {"map of another type", [](QJsonObject& o) { o.insert("baseline", QJsonArray()); }, false},
        {"count as text", [](QJsonObject& o) { o.insert("baseline", QJsonObject{{"A", "4"}}); }, false},
        {"device without total", [](QJsonObject& o) {
             o.insert("remoteDevices", QJsonObject{{"D", QJsonObject{{"name", "x"}, {"updated", 1}}}});
         }, false},
        {"renamePending absent", [](QJsonObject& o) { o.remove("renamePending"); }, true},
        {"renamePending of another type", [](QJsonObject& o) { o.insert("renamePending", 1); }, false},
        {"token not Base64", [](QJsonObject& o) { o.insert("tokenData", "%%%"); }, false},
        {"not an object", [](QJsonObject& o) { o = QJsonObject(); }, false},
    };
    // Each case changes its own copy of the good object, so a refusal comes from that one change.
    for (const Case& c : cases) {
        QJsonObject o = good;
        c.change(o);
        const auto read = SyncState::decode(QJsonDocument(o).toJson(QJsonDocument::Compact));
        EXPECT_EQ(read.has_value(), c.reads) << c.what;
    }
    QJsonObject withoutMap = good;
    withoutMap.remove("remotePlaylistInfo");
    withoutMap.remove("renamePending");
    const auto read = SyncState::decode(QJsonDocument(withoutMap).toJson(QJsonDocument::Compact));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->remotePlaylistInfo.isEmpty());
    // This tests whether the optional holds a value, not the flag itself. The next line shows the
    // other side: a stored false is read as a value of false.
    EXPECT_FALSE(read->renamePending);
    EXPECT_EQ(SyncState::decode(*sampleState().encode())->renamePending, std::optional<bool>(false));
}

// The store belongs to the fixture and connect passes a pointer to it, so it outlives the devices
// in a test body and keeps its records when one of them relaunches.
class SyncStateOnDisk : public IsolatedTest {
protected:
    InMemoryCloudStore store;
    std::function<std::shared_ptr<CloudDatabase>(const QString&)> connect = [this](const QString& id) {
        return std::make_shared<InMemoryCloudDatabase>(&store, id);
    };
};

TEST_F(SyncStateOnDisk, UnreadableFileIsMovedAsideAndStopsSyncUntilReset)
{
    SyncDevice device(connect);
    device.enable();
    ASSERT_EQ(device.sync().status().kind, CloudSyncStatus::Kind::synced);
    const QString oldID = device.sync().thisDeviceID();
    const QString path = device.sync().stateFilePath();
    // States are written in the background. Without this wait a late write could replace the
    // damaged content put in below.
    ASSERT_TRUE(device.sync().waitForStateWrites());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The object is never closed, so this is not valid JSON, like a file cut off in the middle of
    // a write.
    file.write("{\"deviceID\": 12");
    file.close();
    device.relaunch();

    // Taken after the relaunch, because that destroys the earlier client and a reference to it
    // would dangle.
    CloudSyncManager& client = device.sync();
    EXPECT_EQ(client.status().kind, CloudSyncStatus::Kind::failed);
    EXPECT_TRUE(client.status().reason.contains(QStringLiteral("Restablecé")));
    EXPECT_FALSE(QFile::exists(path)) << "moved aside, not overwritten";
    // The damaged content is kept under a name with a suffix, and exactly one such copy is made.
    const QStringList aside = QDir(device.dir.path()).entryList({QStringLiteral("cloud_sync_state.json.unreadable-*")});
    EXPECT_EQ(aside.size(), 1);

    // No pass runs and no new identity is written or published.
    device.pass();
    EXPECT_EQ(client.status().kind, CloudSyncStatus::Kind::failed);
    EXPECT_FALSE(QFile::exists(path));
    // A device's record is named by its device ID. The first client's record may still be in the
    // store, so the check looks for the ID in use now.
    EXPECT_EQ(liveRecord(store, client.thisDeviceID()), nullptr);

    // Resetting is the way out of the failed state: it writes a readable file with a new device ID
    // and leaves the client idle, so sync has to be enabled again.
    await(client.resetCloud());
    EXPECT_EQ(client.status().kind, CloudSyncStatus::Kind::idle);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_NE(client.thisDeviceID(), oldID);
    device.enable();
    EXPECT_EQ(client.status().kind, CloudSyncStatus::Kind::synced);
}

TEST_F(SyncStateOnDisk, MissingFileStartsFresh)
{
    SyncDevice device(connect);
    // A missing file is an ordinary first start, not a failure like an unreadable one, and
    // starting alone does not create it.
    EXPECT_EQ(device.sync().status(), CloudSyncStatus::idle());
    EXPECT_EQ(device.sync().state().pushedDeviceTotal, -1);
    EXPECT_FALSE(QFile::exists(device.sync().stateFilePath()));
}

namespace {
// A file that cannot be opened reads as empty, which the writer test takes to mean that it is not
// there yet.
QByteArray readWhole(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

TEST(SyncStateWriterTest, EveryReadFindsAWholeFileAndTheLastSnapshotLands)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(CloudSyncManager::stateFileName);
    SyncState state = sampleState();
    // Thousands of entries make each write long enough for the reads below to overlap with it.
    for (int i = 0; i < 3000; ++i)
        state.remoteTrackInfo.insert(QString::number(i), QStringLiteral("Tema %1 — Artista · archivo.mp3").arg(i));
    // Declared after the folder, so it is destroyed first and finishes its writes while the folder
    // still exists.
    SyncStateWriter writer(path);
    int reads = 0;
    for (int round = 1; round <= 40; ++round) {
        state.pushedDeviceTotal = round;
        writer.write(state);
        // Snapshots are taken when handed over: changing the state afterwards does not reach that write.
        state.baseline.insert(QStringLiteral("A"), -round);
        // Reads while the writer works; the first round waits for the first file.
        QElapsedTimer waited;
        waited.start();
        // Each round makes at least 20 attempts. Until a first file has been read it goes on for
        // up to 10 seconds, so a slow disk does not leave the test without reads.
        for (int attempt = 0; attempt < 20 || (reads == 0 && waited.elapsed() < 10000); ++attempt) {
            const QByteArray bytes = readWhole(path);
            if (bytes.isEmpty())
                continue;
            ++reads;
            const auto read = SyncState::decode(bytes);
            ASSERT_TRUE(read) << "a half-written file at round " << round;
            // The file may lag behind the rounds but cannot be ahead of them.
            EXPECT_LE(read->pushedDeviceTotal, round);
            // Ties the two values to one snapshot. Round 1 is handed over with the sample's 4, and
            // after round n the entry becomes -n, so round 5 carries -4, which is 1 - 5. Any other
            // pair would mean that a later change had leaked into a write.
            EXPECT_EQ(read->baseline.value(QStringLiteral("A")),
                      read->pushedDeviceTotal == 1 ? 4 : 1 - read->pushedDeviceTotal);
        }
    }
    // Without at least one read, the checks inside the loop would have passed by never running.
    EXPECT_GT(reads, 0);
    ASSERT_TRUE(writer.wait());
    const auto last = SyncState::decode(readWhole(path));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->pushedDeviceTotal, 40) << "the newest snapshot is the last written";
    // Round 40 was handed over with the value set after round 39. The -40 set after it was never
    // given to the writer.
    EXPECT_EQ(last->baseline.value(QStringLiteral("A")), -39);
    EXPECT_EQ(last->remoteTrackInfo.size(), state.remoteTrackInfo.size());
}

TEST(SyncStateWriterTest, ClosingWaitsForTheWriteAndAFailureIsReported)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(CloudSyncManager::stateFileName);
    SyncState state = sampleState();
    state.pushedDeviceTotal = 77;
    {
        SyncStateWriter writer(path);
        // There is no wait() here: the writer's destructor, at the end of this block, has to
        // finish the write by itself.
        writer.write(state);
    }
    const auto written = SyncState::decode(readWhole(path));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->pushedDeviceTotal, 77);

    // A folder that cannot exist: a regular file stands in its way.
    QFile blocker(dir.filePath(QStringLiteral("a-file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A path that runs through a regular file fails for any user, whereas a folder without write
    // permission would not stop an administrator.
    SyncStateWriter failing(dir.filePath(QStringLiteral("a-file/inside/")) + CloudSyncManager::stateFileName);
    failing.write(state);
    EXPECT_FALSE(failing.wait());
    // The failure is still reported after wait() has returned it.
    EXPECT_TRUE(failing.lastWriteFailed());
}

TEST_F(SyncStateOnDisk, APassThatChangesNothingButItsDateLeavesTheFileUntilTheClientCloses)
{
    SyncDevice device(connect);
    device.library->trackList = {makeTrack("Uno", "A", "X", 100, 1)};
    device.enable();
    ASSERT_EQ(device.sync().status().kind, CloudSyncStatus::Kind::synced);
    // This pass takes in the changes the first one sent, which alters the state. Without it the
    // pass measured below would still have something to write.
    device.pass();  // the own writes come back once
    ASSERT_TRUE(device.sync().waitForStateWrites());
    // Count and content are taken once the writer is at rest, so a write still under way cannot
    // pass for one made by the next pass.
    const int writes = device.sync().stateWrites();
    const QByteArray before = readWhole(device.sync().stateFilePath());

    // A fixed clock 100 seconds ahead makes sure that the pass gets a different date, so the
    // unchanged file is not due to an equal one.
    device.fixedNow = Date::now() + 100.0;
    device.pass();
    EXPECT_EQ(device.sync().stateWrites(), writes);
    ASSERT_TRUE(device.sync().waitForStateWrites());
    // Even the date in the file is the old one at this point; the newer date is held in memory.
    EXPECT_EQ(readWhole(device.sync().stateFilePath()), before);

    // A change is written with the pass that made it.
    device.library->trackList[0].playCount = 3;
    device.pass();
    // One play count going from 1 to 3 costs exactly one write, not one for each step of the pass.
    EXPECT_EQ(device.sync().stateWrites(), writes + 1);

    // Closing writes the last pass's date.
    const Date last = *device.sync().lastSyncDate();
    device.fixedNow = *device.fixedNow + 50.0;
    device.pass();
    const Date newest = *device.sync().lastSyncDate();
    // Makes sure that there is a newer date to lose; otherwise the last check would hold even if
    // closing wrote nothing.
    EXPECT_GT(newest, last);
    // The old client is destroyed before the new one is made, so its closing write is finished
    // when the new one reads the file.
    device.relaunch();
    EXPECT_EQ(device.sync().lastSyncDate(), newest);
}

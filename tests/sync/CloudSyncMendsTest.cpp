// What the client does where a plain reading would lose or corrupt data.

#include "SyncDevice.h"

#include "platform/SpillFile.h"
#include "sync/CloudRecordTypes.h"
#include "sync/InMemoryCloudDatabase.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <limits>

#include <unistd.h>

using namespace sondrel;
using namespace sondrel::test;

namespace {
using Op = InMemoryCloudDatabase::Operation;

// A connection whose fetched artwork files cannot be read.
class UnreadableAssets : public CloudDatabase {
public:
    // Takes a share of the wrapped connection. Every call except registerForNotifications()
    // reaches it, so writes made through the wrapper land in the same store and only fetched pages
    // are altered.
    explicit UnreadableAssets(std::shared_ptr<CloudDatabase> inner) : m_inner(std::move(inner)) {}
    // While true, each successful page loses its readable artwork. A test sets it to false on the
    // live object to let the same connection read properly again, with no relaunch.
    bool spoil = true;
    QCoro::Task<CloudResult<CloudAccountStatus>> accountStatus() override { return m_inner->accountStatus(); }
    QCoro::Task<CloudResult<QString>> saveZone(QString z) override { return m_inner->saveZone(z); }
    QCoro::Task<CloudResult<QString>> deleteZone(QString z) override { return m_inner->deleteZone(z); }
    QCoro::Task<CloudResult<QString>> saveSubscription(QString z, QString id) override
    {
        return m_inner->saveSubscription(z, id);
    }
    QCoro::Task<CloudResult<CloudZoneChanges>> fetchChanges(QString z, std::optional<QByteArray> token) override
    {
        // The inner fetch runs first and its page is edited afterwards, so record names, tokens
        // and plain fields such as the rating arrive intact. A failed result has no value to edit
        // and is passed on as it came.
        CloudResult<CloudZoneChanges> page = co_await m_inner->fetchChanges(z, token);
        if (page.ok() && spoil) {
            for (CloudRecord& r : page.value().records) {
                for (auto it = r.fields.begin(); it != r.fields.end(); ++it) {
                    // get_if gives null for a field of another type, so only assets are touched.
                    // The pointer goes into the page itself, which makes the new file name part of
                    // what is returned.
                    if (auto* asset = std::get_if<CloudAsset>(&*it))
                        asset->fileName = QStringLiteral("/nonexistent/asset.jpg");
                }
            }
        }
        co_return page;
    }
    QCoro::Task<CloudResult<CloudModifyResult>> modifyRecords(QString z, QList<CloudRecordSave> s, QStringList d) override
    {
        return m_inner->modifyRecords(z, s, d);
    }
    void registerForNotifications() override {}

private:
    std::shared_ptr<CloudDatabase> m_inner;
};

// The devices of a test share `store`, while db(device) reaches the connection of one device. A
// failure injected there hits that device alone, and the others go on reading and writing
// normally.
class CloudSyncMends : public InMemorySyncTest {
protected:
    // A folder path that cannot be created (its parent is a file).
    QString unwritableFolder()
    {
        // A directory below a regular file cannot be created whatever the user's rights are, so
        // this also fails for root, where removing write permission would not.
        const QString file = tempPath(QStringLiteral("a-file"));
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.close();
        return file + QStringLiteral("/inside");
    }
    // Enables `device` with one track carrying artwork; the track's identity.
    QString enableWithArtwork(SyncDevice& device)
    {
        device.library->trackList = {makeTrack("Uno", "A", "B", 100)};
        // The cover has to be set before enable(), so that the first pass uploads it and
        // artworkOf() finds an asset to read.
        device.library->trackList[0].artworkData = QByteArray(500, 'a');
        device.enable();
        return device.identityOf(0);
    }
    // The artwork the cloud holds for the track `id`.
    CloudAsset artworkOf(const QString& id) { return std::get<CloudAsset>(liveRecord(store, id)->fields.value("artwork")); }
};

QByteArray bytesOfLength(int n, char fill) { return QByteArray(n, fill); }
}  // namespace

TEST_F(CloudSyncMends, RecordWhoseFetchFailedIsFetchedAgain)
{
    SyncDevice a(connect);
    SyncDevice b(connect);
    a.library->trackList = {makeTrack("Uno", "A", "B", 100)};
    a.enable();
    b.library->trackList = {makeTrack("Uno", "A", "B", 100)};
    b.enable();
    // The failure below is registered under A's identity for the song, so it only concerns B's
    // copy if both devices paired on the same one.
    ASSERT_EQ(b.identityOf(0), a.identityOf(0));
    a.library->trackList[0].rating = 4;
    a.pass();
    const auto tokenBefore = b.sync().state().tokenData;
    db(b).failFetchOf(a.identityOf(0), CloudError::make(CloudError::networkFailure, "cortado"));
    // Drops the calls made while enabling, which may have saved this track. The loop below must
    // see those of the failing pass only.
    db(b).clearCalls();
    b.pass();
    EXPECT_EQ(b.sync().status().kind, CloudSyncStatus::Kind::failed);
    EXPECT_EQ(b.sync().state().tokenData, tokenBefore) << "the token does not pass the missing record";
    // B still holds the old rating here. Saving its copy before it has read A's 4 could put the
    // older value back in the cloud.
    for (const auto& call : db(b).callsOf(Op::modifyRecords))
        EXPECT_FALSE(call.saveNames.contains(a.identityOf(0))) << "nothing of it is pushed meanwhile";

    b.relaunch();  // a connection that reads the record
    b.pass();
    EXPECT_EQ(b.sync().status().kind, CloudSyncStatus::Kind::synced);
    EXPECT_EQ(b.library->trackList[0].rating, 4);
}

TEST_F(CloudSyncMends, UnwrittenLibraryFailsTheCycleBeforeTheTokenAndStateAreSaved)
{
    SyncDevice a(connect);
    SyncDevice b(connect);
    a.library->trackList = {makeTrack("Uno", "A", "B", 100)};
    a.enable();
    b.library->trackList = {makeTrack("Uno", "A", "B", 100)};
    b.enable();
    a.library->trackList[0].title = QStringLiteral("Uno (otra toma)");
    a.pass();

    // State is written in the background, so the file is read only once the pending writes are
    // done. Otherwise the bytes kept for comparison could be from an earlier state.
    ASSERT_TRUE(b.sync().waitForStateWrites());
    QFile stateFile(b.sync().stateFilePath());
    ASSERT_TRUE(stateFile.open(QIODevice::ReadOnly));
    const QByteArray stateBefore = stateFile.readAll();
    stateFile.close();
    const QString folder = b.library->folder();
    // Only the library's folder changes. The state file keeps its path, so a state saved by the
    // failing pass would show up as different bytes in it.
    b.library->setFolder(unwritableFolder());
    b.pass();
    EXPECT_EQ(b.sync().status().kind, CloudSyncStatus::Kind::failed);
    // Ties the failure to writing the library, as a pass that failed for another reason would also
    // leave the state file alone.
    EXPECT_TRUE(b.sync().status().reason.contains(QStringLiteral("biblioteca")));
    ASSERT_TRUE(stateFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(stateFile.readAll(), stateBefore);
    stateFile.close();

    b.library->setFolder(folder);
    b.pass();
    EXPECT_EQ(b.sync().status().kind, CloudSyncStatus::Kind::synced);
    // Reads the file and not b.library, because the list in memory may hold the new title even
    // when it was never written.
    const auto files = decodeTrackList([&] {
        QFile f(folder + QStringLiteral("/tracks.json"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }());
    ASSERT_TRUE(files);
    EXPECT_EQ(files->value(0).title, "Uno (otra toma)");
}

TEST_F(CloudSyncMends, ListsAreNotDeletedAfterTheirFileFailedToLoad)
{
    SyncDevice a(connect);
    Playlist p;
    p.id = QUuid::createUuid();
    p.name = QStringLiteral("Guardada");
    a.library->playlistList = {p};
    SmartPlaylist s;
    s.id = QUuid::createUuid();
    s.name = QStringLiteral("Inteligente");
    a.library->smartList = {s};
    a.enable();
    // Without this the checks after the damaged launch would prove nothing, since a list that was
    // never uploaded cannot be wrongly deleted.
    ASSERT_NE(liveRecord(store, json::uuidString(p.id)), nullptr);

    // A launch where both list files could not be read.
    a.library->playlistList.clear();
    a.library->smartList.clear();
    // An empty list looks the same whether the user deleted everything or the file did not load.
    // These flags are what tells the pass the difference.
    a.library->playlistsDamaged = true;
    a.library->smartDamaged = true;
    a.pass();
    EXPECT_NE(liveRecord(store, json::uuidString(p.id)), nullptr);
    EXPECT_NE(liveRecord(store, json::uuidString(s.id)), nullptr);

    // Loaded whole, a missing list is a deletion.
    a.library->playlistsDamaged = false;
    // Cleared again so that the list is missing whatever the previous pass left in it.
    // smartDamaged stays set, and only the playlist is checked from here on.
    a.library->playlistList.clear();
    a.pass();
    EXPECT_EQ(liveRecord(store, json::uuidString(p.id)), nullptr);
}

TEST_F(CloudSyncMends, ArtworkFileThatCannotBeWrittenLeavesTheCloudsArtworkAndIsRetried)
{
    SyncDevice a(connect);
    const QString id = enableWithArtwork(a);
    const auto firstArt = artworkOf(id);

    // The covers differ in length, 500 bytes against 600, so the asset's size alone tells which
    // one the cloud holds.
    a.library->trackList[0].artworkData = bytesOfLength(600, 'b');
    a.sync().artworkFolder = unwritableFolder();
    a.pass();
    EXPECT_EQ(artworkOf(id), firstArt);
    EXPECT_NE(a.sync().state().pushedArt.value(id), a.sync().state().seenSig.value(id));

    // Emptying the override makes the folder usable again. The track is not edited in between, so
    // the pass has to know by itself that the cover is still to be sent.
    a.sync().artworkFolder.clear();
    a.pass();
    const auto asset = std::get<CloudAsset>(liveRecord(store, id)->fields.value("artwork"));
    EXPECT_EQ(asset.size, 600);
}

// A cover kept in a cache file that now gives other bytes is not sent: the cloud keeps its artwork and the upload is
// tried again.
TEST_F(CloudSyncMends, ArtworkThatNoLongerReadsBackFromItsCacheIsNotSentAndIsRetried)
{
    SyncDevice a(connect);
    const QString id = enableWithArtwork(a);
    const auto firstArt = artworkOf(id);

    const QString folder = tempPath(QStringLiteral("cache"));
    ASSERT_TRUE(QDir().mkpath(folder));
    SpillFile spill(folder);
    const QByteArray changed = bytesOfLength(600, 'b');
    const std::optional<QByteArray> cached = spill.store(changed, SpillFile::checksum(changed));
    ASSERT_TRUE(cached);
    // The track gets the bytes handed back by the cache, not `changed`, which has memory of its
    // own and would not notice the file being overwritten.
    a.library->trackList[0].artworkData = *cached;
    const QByteArray zeros(600, '\0');
    // Overwrites all 600 bytes from offset 0 behind the cache's back. The length stays 600, so
    // only the content shows that the cover is no longer the one stored.
    ASSERT_EQ(::pwrite(spill.descriptorForTesting(), zeros.constData(), size_t(zeros.size()), 0), zeros.size());
    a.pass();
    EXPECT_EQ(artworkOf(id), firstArt);
    EXPECT_NE(a.sync().state().pushedArt.value(id), a.sync().state().seenSig.value(id));
}

TEST_F(CloudSyncMends, UnreadableDownloadedArtworkKeepsTheLocalArtwork)
{
    SyncDevice a(connect);
    // Filled by the connect function below, which gives the test a handle on B's wrapper to switch
    // `spoil` off later. It is declared before B because the lambda captures it by reference.
    std::shared_ptr<UnreadableAssets> spoiled;
    SyncDevice b([&](const QString& id) {
        spoiled = std::make_shared<UnreadableAssets>(std::make_shared<InMemoryCloudDatabase>(&store, id));
        return spoiled;
    });
    a.library->trackList = {makeTrack("Uno", "A", "B", 100)};
    a.enable();
    b.library->trackList = {makeTrack("Uno", "A", "B", 100)};
    b.library->trackList[0].artworkData = bytesOfLength(300, 'l');
    b.enable();
    // Lets A take in whatever B sent while enabling, so that the 400-byte cover set next is a
    // change made after it.
    a.pass();
    a.library->trackList[0].artworkData = bytesOfLength(400, 'n');
    a.library->trackList[0].rating = 5;
    a.pass();

    b.pass();
    EXPECT_EQ(b.library->trackList[0].artworkData, bytesOfLength(300, 'l'));
    EXPECT_EQ(std::get<CloudAsset>(liveRecord(store, a.identityOf(0))->fields.value("artwork")).size, 400)
        << "the cloud keeps the newer artwork";
    // Nothing changes on A between the two passes. B gets the 400-byte cover only if the first
    // pass left the record marked to be read again.
    spoiled->spoil = false;
    b.pass();
    EXPECT_EQ(b.library->trackList[0].artworkData, bytesOfLength(400, 'n'));
    EXPECT_EQ(b.library->trackList[0].rating, 5);
}

TEST_F(CloudSyncMends, ResetWaitsForARunningPassAndReportsAFailedDeletion)
{
    SyncDevice a(connect);
    a.library->trackList = {makeTrack("Uno", "A", "B", 100, 3)};
    a.enable();
    const QString oldID = a.sync().thisDeviceID();

    // Fails only the next zone deletion. The second resetCloud() below goes through and leaves no
    // zone in the store.
    db(a).failNext(Op::deleteZone, CloudError::make(CloudError::networkUnavailable, "sin red"));
    await(a.sync().resetCloud());
    EXPECT_EQ(a.sync().status().kind, CloudSyncStatus::Kind::failed);
    EXPECT_TRUE(a.sync().status().reason.startsWith(
        QStringLiteral("Se restableció la sincronización en este dispositivo, pero no se pudieron borrar los datos del "
                       "servidor: ")))
        << a.sync().status().reason.toStdString();
    EXPECT_NE(a.sync().thisDeviceID(), oldID) << "this device is reset all the same";
    ASSERT_NE(liveRecord(store, oldID), nullptr) << "the cloud data stayed";

    a.enable();
    const QString secondID = a.sync().thisDeviceID();
    a.sync().setIsEnabled(true);
    // Slows down A's database calls, so that the pass is still running when resetCloud() is
    // called.
    db(a).delayMs = 40;
    bool passEnded = false;
    spawn([&]() -> QCoro::Task<> {
        co_await a.sync().sync(false);
        passEnded = true;
    });
    // The reset must find a pass under way. Called earlier, it could finish first and `passEnded`
    // would say nothing about waiting.
    ASSERT_TRUE(waitUntil([&] { return a.sync().isSyncing(); }));
    await(a.sync().resetCloud());
    EXPECT_TRUE(passEnded);
    EXPECT_EQ(a.sync().status(), CloudSyncStatus::idle());
    ASSERT_TRUE(a.sync().waitForStateWrites());
    QFile f(a.sync().stateFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto written = SyncState::decode(f.readAll());
    ASSERT_TRUE(written);
    // A pass saving its state after the reset would leave secondID and its pushed signatures in
    // the file, so both are checked on disk and not in memory.
    EXPECT_NE(written->deviceID, secondID);
    EXPECT_TRUE(written->pushedSig.isEmpty()) << "the pass did not write its state over the reset";
    EXPECT_EQ(store.zone(CloudSyncManager::zoneName), nullptr);
}

TEST_F(CloudSyncMends, ZoneDeletedElsewhereIsFilledAgain)
{
    SyncDevice a(connect);
    a.library->trackList = {makeTrack("Uno", "A", "B", 100, 3)};
    a.library->playlistList = {Playlist{QUuid::createUuid(), QStringLiteral("L"), {}, {}, {}, {}, {}, false}};
    a.enable();
    // Deleted directly in the store, so A's saved state still claims that everything was pushed.
    // One pass must notice this and send the track, its plays, the device and the playlist again.
    store.deleteZone(CloudSyncManager::zoneName);
    a.pass();
    EXPECT_EQ(a.sync().status().kind, CloudSyncStatus::Kind::synced);
    EXPECT_NE(liveRecord(store, a.identityOf(0)), nullptr);
    EXPECT_NE(liveRecord(store, a.identityOf(0) + "|" + a.sync().thisDeviceID()), nullptr);
    EXPECT_NE(liveRecord(store, a.sync().thisDeviceID()), nullptr);
    EXPECT_NE(liveRecord(store, json::uuidString(a.library->playlistList[0].id)), nullptr);
}

TEST_F(CloudSyncMends, FailedDeletionsOfDeviceRemovalAndRecoveryAreReported)
{
    SyncDevice a(connect);
    SyncDevice b(connect);
    a.library->trackList = {makeTrack("Uno", "A", "B", 100, 3)};
    // Recovery takes its counts from the copy made when sync is switched on, so the library has to
    // be on disk before enable().
    await(a.library->save());
    a.enable();
    b.library->trackList = {makeTrack("Uno", "A", "B", 100, 0)};
    b.enable();
    b.library->trackList[0].playCount += 2;
    b.pass();
    a.pass();
    // A's own 3 plays plus the 2 made on B after pairing.
    ASSERT_EQ(a.library->trackList[0].playCount, 5);

    const QString bPlays = a.identityOf(0) + "|" + b.sync().thisDeviceID();
    // Only B's plays record for this song fails, so the removal is carried out in part and the
    // message has to count one record.
    db(a).failRecord(bPlays, CloudError::make(CloudError::networkFailure, "x"));
    await(a.sync().removeDevice(b.sync().thisDeviceID()));
    EXPECT_EQ(a.sync().status().kind, CloudSyncStatus::Kind::failed);
    EXPECT_TRUE(a.sync().status().reason.contains(QStringLiteral("No se pudo borrar 1 registro")) ||
                a.sync().status().reason.contains(QStringLiteral("1 registros")))
        << a.sync().status().reason.toStdString();
    db(a).clearRecordFailures();

    // Recovery empties the local counts of the other devices: they are read again from the cloud.
    a.pass();
    EXPECT_EQ(a.library->trackList[0].playCount, 5) << "B's plays that stayed in the cloud count again";
    db(a).failRecord(bPlays, CloudError::make(CloudError::networkFailure, "x"));
    await(a.sync().recoverCounters());
    EXPECT_EQ(a.sync().status().kind, CloudSyncStatus::Kind::failed);
    db(a).clearRecordFailures();
    a.pass();
    EXPECT_EQ(a.sync().status().kind, CloudSyncStatus::Kind::synced);
}

TEST(CloudSyncFetchedNumbers, ImplausibleValuesCountAsAbsent)
{
    CloudRecord track{CloudRecordTypes::track, QStringLiteral("T"), {}};
    // The two bad numbers end differently: the duration keeps its earlier 100, while the optional
    // start time is emptied and loses its 1.0.
    track.fields.insert("duration", std::numeric_limits<double>::quiet_NaN());
    track.fields.insert("startTime", std::numeric_limits<double>::infinity());
    track.fields.insert("endTime", 12.5);
    Track t;
    t.duration = 100;
    t.startTime = 1.0;
    CloudRecordTypes::readTrackMetadata(track, t);
    EXPECT_EQ(t.duration, 100);
    EXPECT_FALSE(t.startTime);
    EXPECT_EQ(t.endTime, 12.5);
    EXPECT_TRUE(t.hasFiniteNumbers());

    struct Case {
        qint64 count;
        bool read;
    };
    // Zero is a valid count and is read. The first value above kMaxPlausibleCount is already
    // refused, as are negative ones.
    for (const Case& c : {Case{0, true}, Case{7, true}, Case{-1, false}, Case{CloudRecordTypes::kMaxPlausibleCount + 1, false},
                          Case{std::numeric_limits<qint64>::max(), false}}) {
        CloudRecord plays{CloudRecordTypes::trackPlays, QStringLiteral("T|D"), {}};
        plays.fields.insert("trackSyncID", QStringLiteral("T"));
        plays.fields.insert("deviceID", QStringLiteral("D"));
        plays.fields.insert("count", c.count);
        EXPECT_EQ(CloudRecordTypes::readTrackPlays(plays).has_value(), c.read) << c.count;
        CloudRecord device{CloudRecordTypes::device, QStringLiteral("D"), {}};
        device.fields.insert("total", c.count);
        // An implausible total does not discard the device as it does a plays record: the device
        // is still read, with 0. With -1, readTrackPlays() gives nothing and readDevice() gives a
        // total of 0.
        EXPECT_EQ(CloudRecordTypes::readDevice(device).total, c.read ? c.count : 0) << c.count;
    }
}

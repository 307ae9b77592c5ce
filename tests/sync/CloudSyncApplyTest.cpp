// Pairing fetched Track records with local tracks, and the diagnostics of what did not pair.

#include "SyncDevice.h"

#include "sync/InMemoryCloudDatabase.h"

using namespace sondrel;
using namespace sondrel::test;

namespace {
using CloudSyncApply = InMemorySyncTest;
}  // namespace

TEST_F(CloudSyncApply, PairingRules)
{
    struct Case {
        const char* what;
        Track cloud;
        QList<Track> local;
        bool paired;
    };
    Track withAlbum = makeTrack("Zamba", "Trío", "Disco", 200);
    const auto noAlbum = [](double duration) { return makeTrack("zamba ", "TRÍO", "", duration); };
    Track byFile = makeTrack("Otro título", "Otra banda", "Otro", 100);
    const auto sameFile = [&](double duration) {
        Track t = makeTrack("Nada que ver", "Nadie", "Ninguno", duration);
        t.localPath = json::uuidString(QUuid::createUuid()) + QStringLiteral("-Otro título.mp3");
        return t;
    };
    const QList<Case> cases = {
        {"title and artist, no local album, 1.5 s longer", withAlbum, {noAlbum(201.5)}, true},
        {"title and artist, no local album, 2.5 s longer", withAlbum, {noAlbum(202.5)}, false},
        {"two local tracks with that title and artist", withAlbum, {noAlbum(200), noAlbum(200)}, false},
        {"file key, durations 0.8 s apart", byFile, {sameFile(100.8)}, true},
        {"file key, durations 3 s apart", byFile, {sameFile(103)}, false},
        {"same match key", withAlbum, {makeTrack("ZAMBA", "trio", "disco", 200.4)}, true},
    };
    for (const Case& c : cases) {
        store.deleteZone(CloudSyncManager::zoneName);
        SyncDevice a(connect);
        Track cloud = c.cloud;
        cloud.localPath = json::uuidString(QUuid::createUuid()) + QLatin1Char('-') + cloud.title + QStringLiteral(".mp3");
        a.library->trackList = {cloud};
        a.enable();
        SyncDevice b(connect);
        b.library->trackList = c.local;
        b.enable();
        ASSERT_EQ(b.sync().status().kind, CloudSyncStatus::Kind::synced) << c.what;
        const QString identity = a.identityOf(0);
        EXPECT_EQ(b.identityOf(0) == identity, c.paired) << c.what;
        if (c.paired) {
            EXPECT_EQ(b.library->trackList[0].title, cloud.title) << c.what << ": the cloud's metadata wins";
        }
    }
}

TEST_F(CloudSyncApply, APushedTrackTakesOverAnEarlierIdentityOnlyAndRetiresItsOwn)
{
    const QString early = QStringLiteral("00000000-0000-4000-8000-000000000001");
    const QString late = QStringLiteral("FFFFFFFF-0000-4000-8000-000000000001");
    SyncDevice a(connect);
    a.library->trackList = {makeTrack("Uno", "A", "B", 100, 2)};
    a.library->trackList[0].syncID = json::parseUuid(early);
    a.library->trackList[0].dateAdded = Date{1000};
    a.enable();
    // B uploads its copy of the song under a later identity without seeing A's record.
    bool blind = true;
    SyncDevice b([&](const QString& id) {
        auto cloud = std::make_shared<InMemoryCloudDatabase>(&store, id);
        if (blind)
            cloud->failFetchOf(early, CloudError::make(CloudError::networkFailure, "x"));
        return cloud;
    });
    b.library->trackList = {makeTrack("Uno", "A", "B", 100, 3)};
    b.library->trackList[0].syncID = json::parseUuid(late);
    b.enable();
    ASSERT_NE(liveRecord(store, late), nullptr);
    ASSERT_EQ(b.identityOf(0), late);

    // With both records fetched, B's track takes over the earlier identity and retires its own.
    blind = false;
    b.relaunch();
    b.pass();
    EXPECT_EQ(b.identityOf(0), early);
    EXPECT_EQ(liveRecord(store, late), nullptr);
    EXPECT_EQ(liveRecord(store, late + "|" + b.sync().thisDeviceID()), nullptr);
    a.pass();
    b.pass();
    EXPECT_EQ(a.identityOf(0), early);
    EXPECT_EQ(a.library->trackList[0].playCount, 5);
    EXPECT_EQ(b.library->trackList[0].playCount, 5);
}

TEST_F(CloudSyncApply, Diagnostics)
{
    SyncDevice a(connect);
    for (int i = 0; i < 12; ++i)
        a.library->trackList.append(makeTrack(QStringLiteral("Tema %1").arg(QChar('L' - i)), "Banda", "Disco", 100 + i));
    Playlist route;
    route.id = QUuid::createUuid();
    route.name = QStringLiteral("Ruta");
    route.trackIDs = {a.library->trackList[0].id, a.library->trackList[1].id, a.library->trackList[2].id};
    a.library->playlistList = {route};
    a.enable();

    SyncDevice b(connect);
    b.library->trackList = {makeTrack("Tema L", "Banda", "Disco", 100)};
    b.enable();
    SyncDiagnostics d = b.sync().diagnostics();
    EXPECT_EQ(d.localTracks, 1);
    EXPECT_EQ(d.matched, 1);
    EXPECT_EQ(d.cloudTracks, 12);
    EXPECT_EQ(d.unmatchedCloud, 11);
    EXPECT_EQ(d.unresolvedInLists, 2);
    ASSERT_EQ(d.samples.size(), 8);
    EXPECT_EQ(d.samples.first(), "Tema A — Banda · tema a.mp3");
    EXPECT_TRUE(std::is_sorted(d.samples.begin(), d.samples.end()));
    EXPECT_TRUE(d.playlistDiffs.isEmpty()) << "1 here + 2 pending = 3 in the cloud";

    // A second copy of the paired track counts once as matched; an unsent local change shows a difference.
    Track copy = b.library->trackList[0];
    copy.id = QUuid::createUuid();
    b.library->trackList.append(copy);
    b.library->playlistList[0].trackIDs.append(copy.id);
    db(b).failRecord(json::uuidString(route.id), CloudError::make(CloudError::networkFailure, "x"));
    b.pass();
    b.sync().refreshStats();
    d = b.sync().diagnostics();
    EXPECT_EQ(d.localTracks, 2);
    EXPECT_EQ(d.matched, 1);
    EXPECT_EQ(d.playlistDiffs, QStringList{QStringLiteral("Ruta: 2 aquí (+2 sin resolver) · 3 en la nube")});
}

TEST_F(CloudSyncApply, APairedTrackIsNotedUnderItsNewIdentityAndItsEditsReachTheOtherDevice)
{
    SyncDevice a(connect);
    a.library->trackList = {makeTrack("Zamba", "Trío", "Disco", 200)};
    a.enable();
    SyncDevice b(connect);
    b.library->trackList = {makeTrack("Zamba", "Trío", "Disco", 200), makeTrack("Chacarera", "Dúo", "Otro", 150)};
    b.enable();
    const QString paired = a.identityOf(0);
    ASSERT_EQ(b.identityOf(0), paired);
    const QString own = b.identityOf(1);
    const SyncState& s = b.sync().state();
    // Only the current identities are noted; the paired track's note is the cloud record's, as pushed.
    EXPECT_EQ(QSet<QString>(s.seenSig.keyBegin(), s.seenSig.keyEnd()), (QSet<QString>{paired, own}));
    EXPECT_EQ(s.seenSig.value(paired), s.pushedSig.value(paired));
    EXPECT_EQ(s.seenSig.value(own), s.pushedSig.value(own));
    EXPECT_EQ(s.modified.size(), 2);
    EXPECT_NE(liveRecord(store, own), nullptr);

    // An edit on B after the pairing is one: it reaches A.
    b.library->trackList[0].title = QStringLiteral("Zamba de mi esperanza");
    b.pass();
    EXPECT_GT(b.sync().state().modified.value(paired), Date::distantPast());
    a.pass();
    EXPECT_EQ(a.library->trackList[0].title, QStringLiteral("Zamba de mi esperanza"));
}

TEST_F(CloudSyncApply, ATrackFirstSeenInAPassWhoseFetchFailsIsStillNoted)
{
    SyncDevice b(connect);
    b.library->trackList = {makeTrack("Zamba", "Trío", "Disco", 200)};
    b.enable();
    b.library->trackList.append(makeTrack("Chacarera", "Dúo", "Otro", 150));
    db(b).failNext(InMemoryCloudDatabase::Operation::fetchChanges, CloudError::make(CloudError::networkFailure, "x"));
    b.pass();
    ASSERT_EQ(b.sync().status().kind, CloudSyncStatus::Kind::failed);
    const QString added = b.identityOf(1);
    ASSERT_FALSE(added.isEmpty());
    EXPECT_TRUE(b.sync().state().seenSig.contains(added));
    // So an edit before the next pass counts as an edit.
    b.library->trackList[1].title = QStringLiteral("Chacarera del rancho");
    b.pass();
    EXPECT_GT(b.sync().state().modified.value(added), Date::distantPast());
    ASSERT_NE(liveRecord(store, added), nullptr);
    EXPECT_EQ(std::get<QString>(liveRecord(store, added)->fields.value(QStringLiteral("title"))),
              QStringLiteral("Chacarera del rancho"));
}

TEST_F(CloudSyncApply, ALargeLibraryPairsAsASmallOneDoes)
{
    // Many records are read on worker threads, few on this one: the pairing must not differ.
    for (const int size : {40, 300}) {
        store.deleteZone(CloudSyncManager::zoneName);
        SyncDevice a(connect);
        for (int i = 0; i < size; ++i) {
            a.library->trackList.append(makeTrack(QStringLiteral("Tema %1").arg(i), QStringLiteral("Banda %1").arg(i % 7),
                                                  QStringLiteral("Disco %1").arg(i % 11), 100 + i));
            a.library->trackList[i].dateAdded = Date{1000.0 + i};
        }
        a.library->trackList[0] = makeTrack("Otro título", "Otra banda", "Otro", 100);
        a.library->trackList[1] = makeTrack("Lejos", "Nadie", "Otro", 100);
        // The song of track 2 once more, as old: of two records as old, the one fetched first pairs.
        a.library->trackList[size - 1] = a.library->trackList[2];
        a.library->trackList[size - 1].id = QUuid::createUuid();
        a.enable();

        SyncDevice b(connect);
        for (int i = 0; i < size; ++i) {
            Track t = a.library->trackList[i];
            t.id = QUuid::createUuid();
            t.syncID.reset();
            t.fingerprint.reset();
            t.dateAdded = Date{5000.0 + i};
            // Every tenth track is found through the library rather than by its own path.
            if (i % 10 == 0)
                t.localPath.reset();
            else
                t.localPath = json::uuidString(t.id) + QLatin1Char('-') + t.title + QStringLiteral(".mp3");
            b.library->trackList.append(t);
        }
        // Only the file keys agree: 0.5 s apart pairs, 3 s apart does not.
        b.library->trackList[0] = makeTrack("Nada que ver", "Nadie", "Ninguno", 100.5);
        b.library->trackList[0].localPath.reset();
        b.library->trackList[1] = makeTrack("Nada", "Nadie", "Ninguno", 103);
        b.library->trackList[1].localPath = json::uuidString(QUuid::createUuid()) + QStringLiteral("-Lejos.mp3");
        b.library->trackList[size - 1] = makeTrack("Solo aquí", "Nadie", "Ninguno", 10);
        b.library->resolve = [](const Track& t) -> std::optional<QUrl> {
            const QString name = t.title == QStringLiteral("Nada que ver") ? QStringLiteral("Otro título") : t.title;
            return QUrl::fromLocalFile(QStringLiteral("/música/") + name + QStringLiteral(".mp3"));
        };
        // A later copy of a song stays apart: the earlier one pairs.
        Track later = b.library->trackList[5];
        later.id = QUuid::createUuid();
        later.dateAdded = Date{9000};
        b.library->trackList.append(later);
        b.enable();
        ASSERT_EQ(b.sync().status().kind, CloudSyncStatus::Kind::synced) << size;

        QSet<QString> cloud;
        for (int i = 0; i < size; ++i)
            cloud.insert(a.identityOf(i));
        for (int i = 0; i < size - 1; ++i) {
            if (i != 1) {
                EXPECT_EQ(b.identityOf(i), a.identityOf(i)) << size << " tracks, track " << i;
            }
        }
        for (const int apart : {1, size - 1, size})
            EXPECT_FALSE(cloud.contains(b.identityOf(apart))) << size << " tracks, track " << apart;
        EXPECT_EQ(b.library->trackList[0].title, QStringLiteral("Otro título")) << size;

        // Each track is noted once, under its identity now.
        const SyncState& s = b.sync().state();
        QSet<QString> identities;
        for (int i = 0; i <= size; ++i)
            identities.insert(b.identityOf(i));
        EXPECT_EQ(QSet<QString>(s.seenSig.keyBegin(), s.seenSig.keyEnd()), identities) << size;
        EXPECT_EQ(QSet<QString>(s.pushedSig.keyBegin(), s.pushedSig.keyEnd()), identities) << size;
        for (const QString& id : std::as_const(identities))
            EXPECT_EQ(s.seenSig.value(id), s.pushedSig.value(id)) << size;
        // The cloud's records as fetched, and the three that B uploaded (the tracks that stayed apart).
        EXPECT_EQ(QSet<QString>(s.remoteTrackInfo.keyBegin(), s.remoteTrackInfo.keyEnd()), cloud + identities) << size;
    }
}

TEST_F(CloudSyncApply, TwoTracksWithOneIdentityOnAFreshDevice)
{
    // A has one song twice, under S and under the smaller Y; S is the older record. B carries S on two copies.
    const QString s = QStringLiteral("B0000000-0000-4000-8000-000000000001");
    const QString y = QStringLiteral("A0000000-0000-4000-8000-000000000001");
    SyncDevice a(connect);
    a.library->trackList = {makeTrack("Zamba", "Trío", "Disco", 200), makeTrack("Zamba", "Trío", "Disco", 200)};
    a.library->trackList[0].syncID = json::parseUuid(s);
    a.library->trackList[0].dateAdded = Date{1000};
    a.library->trackList[1].syncID = json::parseUuid(y);
    a.library->trackList[1].dateAdded = Date{2000};
    a.enable();

    SyncDevice b(connect);
    b.library->trackList = {makeTrack("Zamba", "Trío", "Disco", 200), makeTrack("Zamba", "Trío", "Disco", 200)};
    for (Track& t : b.library->trackList)
        t.syncID = json::parseUuid(s);
    b.enable();
    // S goes to the later copy; the earlier one, whose S is noted by then, gives way to Y.
    EXPECT_EQ(b.identityOf(0), y);
    EXPECT_EQ(b.identityOf(1), s);
    const SyncState& state = b.sync().state();
    EXPECT_TRUE(state.pushedSig.contains(y));
    EXPECT_TRUE(state.seenSig.contains(s));
    EXPECT_TRUE(state.seenSig.contains(y));
}

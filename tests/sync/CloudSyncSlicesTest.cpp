// Passes walk the library in slices between event-loop passes: what the library gains meanwhile is kept and
// sent, never overwritten by what a slice read before.

#include "SyncDevice.h"

#include "sync/InMemoryCloudDatabase.h"

#include <QTimer>

using namespace sondrel;
using namespace sondrel::test;

namespace {
using CloudSyncSlices = InMemorySyncTest;

constexpr int kTracks = 400;  // several slices per walk when every slice is used up at once

QList<Track> library(qint64 firstPlays)
{
    QList<Track> tracks;
    for (int i = 0; i < kTracks; ++i)
        tracks.append(
            makeTrack(QStringLiteral("Canción %1").arg(i), "Artista", "Disco", 100 + i, i == 0 ? firstPlays : 0));
    return tracks;
}

QString titleIn(const InMemoryCloudStore& store, const QString& name)
{
    const auto* record = liveRecord(store, name);
    return record ? std::get<QString>(record->fields.value(QStringLiteral("title"))) : QString();
}
}  // namespace

TEST_F(CloudSyncSlices, PlaysAndEditsMadeWhileAPassRunsAreKeptAndSent)
{
    SyncDevice a(connect, QStringLiteral("A"));
    a.library->trackList = library(5);
    a.enable();
    SyncDevice b(connect, QStringLiteral("B"));
    b.library->trackList = library(2);
    b.enable();
    ASSERT_EQ(b.library->trackList[0].playCount, 7);
    // A plays the first song again; B imports as many new songs, seen and sent in B's next pass.
    a.library->trackList[0].playCount += 3;
    a.pass();
    for (int i = 0; i < kTracks; ++i)
        b.library->trackList.append(makeTrack(QStringLiteral("Nueva %1").arg(i), "Otro", "Otro disco", 200 + i));

    // B's walks yield after every few tracks; each time the window gets a turn, the first song is played
    // once more, an old and a new song are renamed.
    b.sync().sliceMilliseconds = 0;
    int turns = 0;
    QTimer window;
    window.setInterval(0);
    QObject::connect(&window, &QTimer::timeout, [&] {
        if (!b.sync().isSyncing() || turns >= 60)
            return;
        ++turns;
        b.library->modifyTracks([&](QList<Track>& tracks) {
            tracks[0].playCount += 1;
            tracks[1].title = QStringLiteral("Renombrada %1").arg(turns);
            tracks[kTracks + 1].title = QStringLiteral("Nueva renombrada %1").arg(turns);
        });
    });
    window.start();
    b.pass();
    window.stop();
    ASSERT_GT(turns, 5) << "the pass gave the window turns";
    ASSERT_EQ(b.sync().status().kind, CloudSyncStatus::Kind::synced);

    b.pass();
    a.pass();
    b.pass();
    const qint64 expected = 8 + 2 + turns;
    EXPECT_EQ(b.library->trackList[0].playCount, expected) << "no play made during the pass was lost";
    EXPECT_EQ(a.library->trackList[0].playCount, expected);
    const QString renamed = QStringLiteral("Renombrada %1").arg(turns);
    EXPECT_EQ(b.library->trackList[1].title, renamed);
    EXPECT_EQ(titleIn(store, b.identityOf(1)), renamed);
    EXPECT_EQ(a.library->trackList[1].title, renamed);
    EXPECT_EQ(titleIn(store, b.identityOf(kTracks + 1)), QStringLiteral("Nueva renombrada %1").arg(turns));
    for (int i = 0; i < 2 * kTracks; ++i) {
        if (i != 1 && i != kTracks + 1) {
            ASSERT_EQ(titleIn(store, b.identityOf(i)), b.library->trackList[i].title) << i;
        }
    }
    EXPECT_EQ(b.sync().diagnostics().matched, 2 * kTracks);
}

TEST_F(CloudSyncSlices, AFirstUploadInSlicesSendsWhatOneWalkSends)
{
    // The same library uploaded by a client that yields after every few tracks and by one that never does.
    for (const qint64 slice : {qint64(0), qint64(1'000'000)}) {
        InMemoryCloudStore cloud;
        SyncDevice device(
            [&cloud](const QString& id) { return std::make_shared<InMemoryCloudDatabase>(&cloud, id); });
        device.library->trackList = library(3);
        for (int i = 0; i < kTracks; i += 7)
            device.library->trackList[i].rating = i % 6;
        device.sync().sliceMilliseconds = slice;
        device.enable();
        ASSERT_EQ(device.sync().status().kind, CloudSyncStatus::Kind::synced) << slice;
        const SyncState& state = device.sync().state();
        EXPECT_EQ(state.seenSig.size(), kTracks) << slice;
        EXPECT_EQ(state.pushedSig, state.seenSig) << slice;
        EXPECT_EQ(state.baseline.size(), kTracks) << slice;
        EXPECT_EQ(state.pushedOwn.value(device.identityOf(0)), 3) << slice;
        EXPECT_EQ(device.sync().diagnostics().matched, kTracks) << slice;
        for (int i = 0; i < kTracks; ++i) {
            const auto* record = liveRecord(cloud, device.identityOf(i));
            ASSERT_NE(record, nullptr) << slice << " " << i;
            const Track& t = device.library->trackList[i];
            EXPECT_EQ(titleIn(cloud, device.identityOf(i)), t.title);
            if (t.rating) {
                EXPECT_EQ(std::get<qint64>(record->fields.value(QStringLiteral("rating"))), *t.rating) << i;
            }
        }
        EXPECT_EQ(device.library->trackList[0].playCount, 3) << slice;
    }
}

TEST_F(CloudSyncSlices, ANewDevicesPairingGivesTheWindowTurnsAndKeepsWhatChangesMeanwhile)
{
    // Fewer songs than the records read on workers: between the fetch's answer and the pairing's end, only
    // the pairing's own slices give the window turns.
    constexpr int kSongs = 200;
    SyncDevice a(connect, QStringLiteral("A"));
    a.library->trackList = library(4).mid(0, kSongs);
    a.enable();
    ASSERT_EQ(a.sync().status().kind, CloudSyncStatus::Kind::synced);
    SyncDevice b(connect, QStringLiteral("B"));
    b.library->trackList = library(1).mid(0, kSongs);
    b.sync().sliceMilliseconds = 0;

    int pairingTurns = 0;
    bool edited = false;
    QTimer window;
    window.setInterval(0);
    QObject::connect(&window, &QTimer::timeout, [&] {
        if (!b.database || !b.sync().isSyncing() || db(b).callsOf(InMemoryCloudDatabase::Operation::fetchChanges).isEmpty() ||
            !db(b).callsOf(InMemoryCloudDatabase::Operation::modifyRecords).isEmpty() || b.identityOf(0) == a.identityOf(0))
            return;
        // Fetched, nothing sent yet, the library not yet paired.
        if (++pairingTurns == 3) {
            b.library->modifyTracks([&](QList<Track>& tracks) {
                tracks[9].playCount += 1;
                tracks.append(makeTrack("Importada durante el emparejamiento", "Otro", "Otro disco", 321));
            });
            edited = true;
        }
    });
    window.start();
    b.enable();
    window.stop();
    ASSERT_EQ(b.sync().status().kind, CloudSyncStatus::Kind::synced) << b.sync().status().reason.toStdString();
    EXPECT_GT(pairingTurns, 3) << "the pairing gave the window no turns";
    ASSERT_TRUE(edited);

    // Every track paired with the cloud's; the play and the import made during the pairing kept and sent.
    ASSERT_EQ(b.library->trackList.size(), kSongs + 1);
    for (int i = 0; i < kSongs; ++i)
        ASSERT_EQ(b.identityOf(i), a.identityOf(i)) << i;
    EXPECT_EQ(b.library->trackList[0].playCount, 5);
    EXPECT_EQ(b.library->trackList[9].playCount, 1);
    b.pass();
    a.pass();
    EXPECT_EQ(titleIn(store, b.identityOf(kSongs)), QStringLiteral("Importada durante el emparejamiento"));
    EXPECT_EQ(a.library->trackList[0].playCount, 5);
    EXPECT_EQ(a.library->trackList[9].playCount, 1);
}

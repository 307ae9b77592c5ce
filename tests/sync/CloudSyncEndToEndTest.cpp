// Two devices with their own libraries syncing through one cloud database, in memory and on PostgreSQL.

#include "SyncOverBackend.h"

#include "sync/CloudRecordTypes.h"
#include "sync/SyncKeys.h"

using namespace sondrel;
using namespace sondrel::test;

namespace {
template <typename Backend>
class CloudSyncEndToEnd : public SyncOverBackend<Backend> {};
TYPED_TEST_SUITE(CloudSyncEndToEnd, SyncBackends, SyncBackendNames);
}  // namespace

TYPED_TEST(CloudSyncEndToEnd, PlayCountsOfTheWorkedExample)
{
    SyncDevice a(this->connect, QStringLiteral("Compu A"));
    SyncDevice b(this->connect, QStringLiteral("Compu B"));
    a.library->trackList = {makeTrack("Tema", "Artista", "Disco", 200, 10)};
    b.library->trackList = {makeTrack("Tema", "Artista", "Disco", 200.2, 4)};

    a.enable(false);  // "Sumar mis reproducciones"
    ASSERT_EQ(a.sync().status().kind, CloudSyncStatus::Kind::synced) << a.sync().status().reason.toStdString();
    b.enable(true);  // "Ignorar las existentes"
    ASSERT_EQ(b.sync().status().kind, CloudSyncStatus::Kind::synced) << b.sync().status().reason.toStdString();
    EXPECT_EQ(b.identityOf(0), a.identityOf(0)) << "the same song pairs by its match key";
    EXPECT_EQ(b.library->trackList[0].playCount, 10);

    b.library->trackList[0].playCount += 2;
    b.pass();
    a.pass();
    EXPECT_EQ(a.library->trackList[0].playCount, 12);
    EXPECT_EQ(b.library->trackList[0].playCount, 12);
    b.pass();
    EXPECT_EQ(b.library->trackList[0].playCount, 12);

    // Device totals: each device's own plays.
    a.sync().refreshStats();
    const QList<DeviceStat> stats = a.sync().deviceStats();
    ASSERT_EQ(stats.size(), 2);
    EXPECT_EQ(stats[0].name, "Compu A");
    EXPECT_EQ(stats[0].totalPlays, 10);
    EXPECT_TRUE(stats[0].isThisDevice);
    EXPECT_EQ(stats[1].name, "Compu B");
    EXPECT_EQ(stats[1].totalPlays, 2);

    // Renaming the other device, then removing it with its plays.
    await(a.sync().renameDevice(b.sync().thisDeviceID(), QStringLiteral("  Living  ")));
    b.pass();
    EXPECT_EQ(b.sync().deviceName(), "Living");
    await(a.sync().removeDevice(b.sync().thisDeviceID()));
    EXPECT_EQ(a.library->trackList[0].playCount, 10) << "B's plays leave A's count";
    EXPECT_EQ(a.sync().deviceStats().size(), 1);
    EXPECT_FALSE(this->cloudRecord(b.sync().thisDeviceID()));
    EXPECT_FALSE(this->cloudRecord(a.identityOf(0) + "|" + b.sync().thisDeviceID()));
}

TYPED_TEST(CloudSyncEndToEnd, TheCloudsNotificationOfAnotherDevicesChangeStartsAPassThatAppliesIt)
{
    SyncDevice a(this->connect, QStringLiteral("A"));
    SyncDevice b(this->connect, QStringLiteral("B"));
    a.library->trackList = {makeTrack("Tema", "Artista", "Disco", 200)};
    b.library->trackList = {makeTrack("Tema", "Artista", "Disco", 200)};
    a.enable();
    b.enable();  // listens for the other devices' changes from here on
    ASSERT_EQ(b.sync().status().kind, CloudSyncStatus::Kind::synced) << b.sync().status().reason.toStdString();
    ASSERT_EQ(b.identityOf(0), a.identityOf(0));
    const int passesBefore = b.sync().passCount();
    b.fixedNow = Date::now() + 60.0;  // well past the due gap of B's last pass

    a.library->trackList[0].title = QStringLiteral("Tema (en vivo)");
    a.library->trackList[0].rating = 4;
    a.pass();
    ASSERT_EQ(a.sync().status().kind, CloudSyncStatus::Kind::synced) << a.sync().status().reason.toStdString();

    // No pass is asked for on B: only the cloud's notification can start one.
    EXPECT_FALSE(b.sync().hasPendingPass());
    ASSERT_TRUE(waitUntil(
        [&] { return b.library->trackList[0].title == QStringLiteral("Tema (en vivo)") && !b.sync().isSyncing(); },
        20000))
        << "B's passes: " << b.sync().passCount() - passesBefore;
    EXPECT_EQ(b.library->trackList[0].rating, 4);
    EXPECT_EQ(b.sync().status().kind, CloudSyncStatus::Kind::synced);
    EXPECT_GE(b.sync().passCount(), passesBefore + 1);
    EXPECT_EQ(b.sync().lastSyncDate(), b.fixedNow);
}

TYPED_TEST(CloudSyncEndToEnd, MetadataArtworkRatingsListsAndDeletions)
{
    SyncDevice a(this->connect, QStringLiteral("A"));
    SyncDevice b(this->connect, QStringLiteral("B"));
    const Track x = makeTrack("Equis", "Banda", "Uno", 100);
    const Track y = makeTrack("Ye", "Banda", "Uno", 110);
    const Track z = makeTrack("Zeta", "Banda", "Uno", 120);
    a.library->trackList = {x, y, z};
    Track bx = makeTrack("Equis", "Banda", "Uno", 100);
    Track bz = makeTrack("Zeta", "Banda", "Uno", 120);
    b.library->trackList = {bx, bz};
    a.library->playlistList = {makePlaylist("Ruta", {x, y, z})};
    SmartPlaylist smart;
    smart.id = QUuid::createUuid();
    smart.name = QStringLiteral("Largas");
    smart.rules = {SmartRule{QUuid::createUuid(), RuleType::durationGreaterThan, QStringLiteral("5"), false, {}}};
    smart.symbolName = QStringLiteral("wand.and.stars");
    smart.colorHex = QStringLiteral("#7C3AED");
    smart.dateCreated = Date::now();
    a.library->smartList = {smart};

    a.enable();
    b.enable();
    ASSERT_EQ(b.sync().status().kind, CloudSyncStatus::Kind::synced) << b.sync().status().reason.toStdString();

    // The playlist arrives with the missing member pending, and the cloud gets A, C, B.
    ASSERT_EQ(b.library->playlistList.size(), 1);
    const Playlist& route = b.library->playlistList[0];
    EXPECT_EQ(route.name, "Ruta");
    EXPECT_EQ(route.trackIDs, (QList<QUuid>{bx.id, bz.id}));
    const QString yID = a.identityOf(1);
    EXPECT_EQ(b.sync().state().unresolved.value(json::uuidString(route.id)), QStringList{yID});
    const auto listRecord = this->cloudRecord(json::uuidString(route.id));
    ASSERT_TRUE(listRecord);
    EXPECT_EQ(listRecord->texts("trackSyncIDs"), (QStringList{a.identityOf(0), a.identityOf(2), yID}));
    EXPECT_EQ(b.library->smartList.size(), 1);
    EXPECT_EQ(b.library->smartList.value(0).rules, smart.rules);

    // The missing track arrives: it is appended after C, and nothing is pushed for the list.
    b.library->trackList.append(makeTrack("Ye", "Banda", "Uno", 110));
    b.pass();
    EXPECT_EQ(b.library->playlistList[0].trackIDs.size(), 3);
    EXPECT_EQ(b.library->playlistList[0].trackIDs.last(), b.library->trackList.last().id);
    EXPECT_TRUE(b.sync().state().unresolved.isEmpty());

    // Metadata, rating and artwork edits on A reach B; an artwork-only change too.
    const qsizetype ax = indexByTitle(a.library->trackList, "Equis");
    a.library->trackList[ax].title = QStringLiteral("Equis (en vivo)");
    a.library->trackList[ax].rating = 5;
    a.library->trackList[ax].genre.reset();
    a.pass();
    b.pass();
    const qsizetype bxi = indexByTitle(b.library->trackList, "Equis (en vivo)");
    ASSERT_GE(bxi, 0);
    EXPECT_EQ(b.library->trackList[bxi].rating, 5);

    const QByteArray art = pngOfSize(40);
    a.library->trackList[ax].artworkData = art;
    a.pass();
    b.pass();
    EXPECT_EQ(b.library->trackList[bxi].artworkData, art) << "an artwork-only change reaches the other device";
    a.library->trackList[ax].rating = 2;  // a rating change keeps the cloud's artwork
    a.pass();
    const auto trackRecord = this->cloudRecord(a.identityOf(ax));
    ASSERT_TRUE(trackRecord);
    EXPECT_TRUE(trackRecord->asset("artwork"));
    EXPECT_EQ(trackRecord->integer("rating"), 2);

    // Deleting the lists on B deletes them on A.
    b.library->playlistList.clear();
    b.library->smartList.clear();
    b.pass();
    a.pass();
    EXPECT_TRUE(a.library->playlistList.isEmpty());
    EXPECT_TRUE(a.library->smartList.isEmpty());
    EXPECT_FALSE(this->cloudRecord(json::uuidString(route.id)));
}

// Passes that find nothing to do leave their work out the next time; a change made after them is still sent.
// A second device with the same songs and no covers pairs with a cloud whose albums share a cover, or have one per
// track, or none: each track takes its cover, the tracks of one album hold one buffer, and the state keeps each
// cover's fingerprint, so that the next passes send nothing back. A track with a cover of its own keeps it. Few
// records are read at once, many on the workers in parts.
TYPED_TEST(CloudSyncEndToEnd, ASecondDevicePairingTakesEveryCoverWithItsFingerprint)
{
    for (const int count : {24, 300}) {
        auto gone = await(this->m_observer->deleteZone(CloudSyncManager::zoneName));  // the round before's
        Q_UNUSED(gone);
        SyncDevice a(this->connect, QStringLiteral("A"));
        SyncDevice b(this->connect, QStringLiteral("B"));
        const auto cover = [](int album, int track) {
            // Sizes apart: the fingerprint reads the size, the first and the last 2 KB.
            return QByteArray(5000 + 10 * album + track, char('a' + album % 26)) + QByteArray::number(album * 100 + track);
        };
        QList<QByteArray> expected;  // B's covers once paired
        for (int i = 0; i < count; ++i) {
            const int album = i / 6;
            const QString title = QStringLiteral("Tema %1").arg(i);
            const QString albumName = QStringLiteral("Disco %1").arg(album);
            Track onA = makeTrack(title, "Banda", albumName, 100 + i);
            if (album % 3 == 0)
                onA.artworkData = cover(album, 0);  // the album's cover
            else if (album % 3 == 1)
                onA.artworkData = cover(album, 1 + i % 6);  // a cover per track
            a.library->trackList.append(onA);
            b.library->trackList.append(makeTrack(title, "Banda", albumName, 100 + i));
            expected.append(onA.artworkData.value_or(QByteArray()));
        }
        const int own = 7;  // album 1: B's cover stays, its rating goes
        b.library->trackList[own].artworkData = cover(90, 0);
        b.library->trackList[own].rating = 3;
        expected[own] = cover(90, 0);
        a.enable();
        ASSERT_EQ(a.sync().status().kind, CloudSyncStatus::Kind::synced) << a.sync().status().reason.toStdString();
        b.enable();
        ASSERT_EQ(b.sync().status().kind, CloudSyncStatus::Kind::synced) << b.sync().status().reason.toStdString();

        const SyncState& state = b.sync().state();
        for (int i = 0; i < count; ++i) {
            const Track& t = b.library->trackList[i];
            ASSERT_EQ(b.identityOf(i), a.identityOf(i)) << count << " " << i;
            EXPECT_EQ(t.artworkData.value_or(QByteArray()), expected[i]) << count << " " << i;
            EXPECT_EQ(state.pushedArt.value(b.identityOf(i)), SyncKeys::artworkFingerprint(t.artworkData))
                << count << " " << i;
            if (i / 6 % 3 == 0 && i % 6 != 0) {
                EXPECT_EQ(t.artworkData->constData(), b.library->trackList[i - i % 6].artworkData->constData())
                    << "the album's tracks share one buffer: " << count << " " << i;
            }
        }

        // Nothing goes back: A's covers stay as they are, and its tracks unchanged.
        b.pass();
        a.pass();
        for (int i = 0; i < count; ++i) {
            const QByteArray onA = i == own ? cover(1, 1 + own % 6) : expected[i];
            EXPECT_EQ(a.library->trackList[i].artworkData.value_or(QByteArray()), onA) << count << " " << i;
        }
        EXPECT_EQ(state.pushedArt.value(b.identityOf(own)), SyncKeys::artworkFingerprint(cover(90, 0)));
    }
}

TYPED_TEST(CloudSyncEndToEnd, ChangesAfterPassesThatFoundNothingStillReachTheOtherDevice)
{
    SyncDevice a(this->connect, QStringLiteral("A"));
    SyncDevice b(this->connect, QStringLiteral("B"));
    for (SyncDevice* device : {&a, &b}) {
        device->library->trackList = {makeTrack("Equis", "Banda", "Uno", 100), makeTrack("Ye", "Banda", "Uno", 110),
                                      makeTrack("Zeta", "Banda", "Uno", 120)};
    }
    a.library->playlistList = {makePlaylist("Ruta", {a.library->trackList[0]})};
    a.enable();
    b.enable();
    ASSERT_EQ(b.sync().status().kind, CloudSyncStatus::Kind::synced) << b.sync().status().reason.toStdString();
    const QString ids[] = {a.identityOf(0), a.identityOf(1), a.identityOf(2)};
    const auto onB = [&](int which) -> const Track& {
        for (const Track& t : b.library->trackList) {
            if (t.syncID && json::uuidString(*t.syncID) == ids[which])
                return t;
        }
        ADD_FAILURE() << "no track on B carries " << ids[which].toStdString();
        return b.library->trackList[0];
    };
    const auto totalOfAOnB = [&] {
        b.sync().refreshStats();
        for (const DeviceStat& stat : b.sync().deviceStats()) {
            if (stat.name == QStringLiteral("A"))
                return stat.totalPlays;
        }
        return qint64(-1);
    };
    const QByteArray art = pngOfSize(24);
    struct Case {
        const char* change;
        std::function<void(QList<Track>& tracks, QList<Playlist>& lists)> make;
        std::function<bool()> arrived;
    };
    const QList<Case> cases = {
        {"título", [](QList<Track>& t, QList<Playlist>&) { t[0].title = QStringLiteral("Equis (en vivo)"); },
         [&] { return onB(0).title == QStringLiteral("Equis (en vivo)"); }},
        {"calificación", [](QList<Track>& t, QList<Playlist>&) { t[1].rating = 4; },
         [&] { return onB(1).rating == 4; }},
        {"carátula", [&](QList<Track>& t, QList<Playlist>&) { t[1].artworkData = art; },
         [&] { return onB(1).artworkData == art; }},
        {"reproducciones", [](QList<Track>& t, QList<Playlist>&) { t[2].playCount += 3; },
         [&] { return onB(2).playCount == 3 && totalOfAOnB() == 3; }},
        {"miembro de lista",
         [](QList<Track>& t, QList<Playlist>& l) {
             l[0].trackIDs.append(t[1].id);
             l[0].dateModified = Date::now();
         },
         [&] { return b.library->playlistList.value(0).trackIDs.size() == 2; }},
        {"tema borrado", [](QList<Track>& t, QList<Playlist>& l) {
             l[0].trackIDs.removeAll(t[2].id);
             t.removeAt(2);
         },
         [&] { return totalOfAOnB() == 0; }},
    };
    for (const Case& c : cases) {
        // Two passes with nothing to do: the second one finds everything as the first left it.
        a.pass();
        a.pass();
        b.pass();
        a.library->modifyTracks([&](QList<Track>& tracks) { c.make(tracks, a.library->playlistList); });
        a.pass();
        ASSERT_EQ(a.sync().status().kind, CloudSyncStatus::Kind::synced) << c.change;
        b.pass();
        EXPECT_TRUE(c.arrived()) << c.change;
    }
}

TYPED_TEST(CloudSyncEndToEnd, RepairActions)
{
    SyncDevice a(this->connect, QStringLiteral("A"));
    a.library->trackList = {makeTrack("Uno", "X", "Y", 100, 5), makeTrack("Dos", "X", "Y", 90, 1)};
    await(a.library->save());
    a.enable();
    const QString deviceID = a.sync().thisDeviceID();
    const QString one = a.identityOf(0);
    ASSERT_EQ(this->cloudRecord(one + "|" + deviceID)->integer("count"), 5);

    // Discarding: this device publishes 0 where it had published a count.
    await(a.sync().discardDevicePlays());
    EXPECT_EQ(this->cloudRecord(one + "|" + deviceID)->integer("count"), 0);
    EXPECT_EQ(a.library->trackList[0].playCount, 5) << "the counts shown stay";

    // Recovering: the counts of the copy made when sync was switched on are published again.
    a.library->trackList[0].playCount = 7;
    await(a.sync().recoverCounters());
    EXPECT_EQ(a.library->trackList[0].playCount, 5);
    EXPECT_EQ(this->cloudRecord(one + "|" + deviceID)->integer("count"), 5);
    EXPECT_EQ(this->cloudRecord(deviceID)->integer("total"), 6);

    // Sending the lists again.
    a.library->playlistList = {makePlaylist("Lista", {a.library->trackList[0]})};
    a.pass();
    const QString listID = json::uuidString(a.library->playlistList[0].id);
    const Date before = *this->cloudRecord(listID)->date("modified");
    await(a.sync().republishPlaylists());
    EXPECT_GT(*this->cloudRecord(listID)->date("modified"), before);

    // Reset: the zone goes, sync ends off, a new identity.
    await(a.sync().resetCloud());
    EXPECT_FALSE(a.sync().isEnabled());
    EXPECT_EQ(a.sync().status(), CloudSyncStatus::idle());
    EXPECT_NE(a.sync().thisDeviceID(), deviceID);
    EXPECT_FALSE(this->cloudRecord(one));
    a.enable();
    EXPECT_EQ(a.sync().status().kind, CloudSyncStatus::Kind::synced);
    EXPECT_TRUE(this->cloudRecord(one));
}

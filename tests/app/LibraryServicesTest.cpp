// The library as the launched application wires it to the services above it: its saves ask the sync client for a
// pass, an import completes albums through the application's web lookup, and the song list follows the sync
// client's changes.

#include "app/AppDelegate.h"
#include "artwork/ArtworkCache.h"
#include "library/LibraryManager.h"
#include "platform/AppPaths.h"
#include "platform/WebServices.h"
#include "sync/CloudSyncManager.h"
#include "sync/InMemoryCloudDatabase.h"
#include "sync/InMemoryCloudStore.h"
#include "sync/SharedSyncLibrary.h"
#include "views/library/TrackListModel.h"
#include "views/library/TrackListViewController.h"

#include "support/EncodedAudio.h"
#include "support/LaunchedAppTest.h"
#include "support/LocalHttpServer.h"
#include "support/TagFixtures.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QBuffer>
#include <QImage>

using namespace sondrel;
using namespace sondrel::test;

namespace {

// Launches the application on a library the test prepares and checks what reaches the services
// joined to it: pending sync passes, an album filled in from a local web server, identities given
// by an in-memory cloud, and artwork shared between tracks. Library files and web addresses are
// set before launch(), which loads and uses them, while the sync client is adjusted or replaced
// after it. The library, sync client and web addresses are shared objects, so tests reset the ones
// they have changed.
class LibraryServicesTest : public LaunchedAppTest {
protected:
    // The library file a launch loads.
    static bool storeLibrary(const QList<Track>& tracks)
    {
        // A list that can't be encoded gives false and leaves no file written.
        const std::optional<QByteArray> file = encodeTrackList(tracks);
        return file && writeFileAtomically(appSupportPath(LibraryManager::tracksFileName), *file);
    }
    // Sync on, with passes put off long enough that one asked for stays pending.
    static CloudSyncManager& syncClient()
    {
        // Works on the client that is shared at the time of the call, so it has to be called again
        // after each CloudSyncManager::resetForTesting().
        CloudSyncManager& client = CloudSyncManager::shared();
        client.debounceDelay = 600;
        client.setIsEnabled(true);
        return client;
    }
};

TEST_F(LibraryServicesTest, SavesOfTheLibraryAndOfALibraryLoadedLaterAskTheSyncClientForAPass)
{
    launch();
    // Switching sync on leaves no pass pending by itself, so the one found after the save was
    // asked for by the save.
    EXPECT_FALSE(syncClient().hasPendingPass());
    LibraryManager::shared().save();
    EXPECT_TRUE(CloudSyncManager::shared().hasPendingPass()) << "tracks and playlists";

    // A new client starts without the pass the first save asked for; otherwise the check after
    // saveSmartPlaylists() would pass whatever that call did.
    CloudSyncManager::resetForTesting();
    EXPECT_FALSE(syncClient().hasPendingPass());
    EXPECT_TRUE(LibraryManager::shared().saveSmartPlaylists());
    EXPECT_TRUE(CloudSyncManager::shared().hasPendingPass()) << "smart playlists";

    // Saves still under way finish before their library is dropped. The next shared() then makes a
    // library that did not exist when launch() ran, and its save has to reach the new client as
    // well.
    LibraryManager::waitForPendingSaves();
    LibraryManager::resetForTesting();
    CloudSyncManager::resetForTesting();
    EXPECT_FALSE(syncClient().hasPendingPass());
    LibraryManager::shared().save();
    EXPECT_TRUE(CloudSyncManager::shared().hasPendingPass()) << "a library loaded after the launch";
}

TEST_F(LibraryServicesTest, ImportCompletesAlbumsThroughTheApplicationsWebLookup)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.start());
    WebServices::resetForTesting();
    // All three addresses lead to the local server and are set before the launch, so these lookups
    // stay on this machine.
    WebServices::current().iTunesSearchBase = server.baseAddress();
    WebServices::current().musicBrainzBase = server.baseAddress();
    WebServices::current().coverArtArchiveBase = server.baseAddress();
    WebServices::current().requestTimeoutSeconds = 5;
    // Only a song search for exactly "Banda Uno", the file's artist and title, finds the album.
    // Any other request gets a valid but empty result.
    server.setHandler([](const LocalHttpServer::Request& r) {
        if (r.query(QStringLiteral("term")) == QStringLiteral("Banda Uno") &&
            r.query(QStringLiteral("entity")) == QStringLiteral("song"))
            return LocalHttpServer::Response::json(
                R"({"results":[{"wrapperType":"track","artistName":"Banda","trackName":"Uno","collectionName":"Disco"}]})");
        return LocalHttpServer::Response::json(R"({"resultCount":0,"results":[]})");
    });
    const QString file = tempPath(QStringLiteral("uno.mp3"));
    ASSERT_TRUE(encodeSine(file, AudioFormat::Mp3, 1.0));
    // The tags carry no album, so "Disco" can only come from the server's answer.
    ASSERT_TRUE(writeTags(file, AudioFormat::Mp3, {.title = QStringLiteral("Uno"), .artist = QStringLiteral("Banda")}));

    launch();
    const QList<QUuid> ids = QCoro::waitFor(LibraryManager::shared().importURLs({QUrl::fromLocalFile(file)}, std::nullopt, std::nullopt));
    ASSERT_EQ(ids.size(), 1);
    // The import may return before the album is filled in, so this waits for it. The index is
    // looked up again on each try, and a negative one means the track is not in the library.
    EXPECT_TRUE(waitUntil([&] {
        const qsizetype index = LibraryManager::shared().indexOfTrack(ids[0]);
        return index >= 0 && LibraryManager::shared().tracks()[index].album == QStringLiteral("Disco");
    }));
    WebServices::resetForTesting();
}

// Switching sync on gives every track of the library an identity; the song list shown in the window takes them
// without being rebuilt: its rows, their order and the selection stay as they were.
TEST_F(LibraryServicesTest, SwitchingSyncOnKeepsTheSongListAndItsSelection)
{
    QList<Track> tracks;
    // The tracks are stored without a syncID. The remainders spread them over 7 artists and 11
    // albums: track 120 gets "Artista 1", "Disco 10" and a duration of 220.
    for (int i = 0; i < 300; ++i) {
        Track track;
        track.id = QUuid::createUuid();
        track.title = QStringLiteral("Canción %1").arg(i);
        track.artist = QStringLiteral("Artista %1").arg(i % 7);
        track.album = QStringLiteral("Disco %1").arg(i % 11);
        track.duration = 100 + i;
        tracks << track;
    }
    ASSERT_TRUE(storeLibrary(tracks));

    launch();
    // The databases made below hold a pointer to this store, so the client using them is reset at
    // the end of the test, while the store still exists.
    InMemoryCloudStore cloud;
    CloudSyncManager::Environment env;
    env.library = std::make_shared<SharedSyncLibrary>();
    env.folder = appSupportFolder();
    env.settings = SyncSettings::inMemory();
    env.makeDatabase = [&cloud](const QString& id) { return std::make_shared<InMemoryCloudDatabase>(&cloud, id); };
    CloudSyncManager::installSharedForTesting(std::make_unique<CloudSyncManager>(std::move(env)));

    TrackListViewController* list = nullptr;
    // The list has to be complete and up to date before anything is recorded, or its first filling
    // would count as a rebuild.
    ASSERT_TRUE(waitUntil([&] {
        list = TrackListViewController::active();
        return list && list->model()->tracks().size() == tracks.size() && !list->isStale();
    }));
    processEventsFor(300);  // the observers' first delivery
    // Two rows far apart, so the selection is not one continuous range.
    list->selectRows({3, 120});
    const QList<Track> rowsBefore = list->model()->tracks();
    const QList<Track> selectedBefore = list->selectedTracks();
    const int rebuilds = list->rebuildCount();
    int resets = 0;
    // Connected after the first filling, so only resets caused by switching sync on are counted.
    // Changes to single rows do not emit this signal.
    QObject::connect(list->model(), &QAbstractItemModel::modelAboutToBeReset, list, [&] { ++resets; });

    QCoro::waitFor(CloudSyncManager::shared().enable(false));
    ASSERT_EQ(CloudSyncManager::shared().status().kind, CloudSyncStatus::Kind::synced);
    // The checks below expect that nothing happened; without this wait they would pass before the
    // list had reacted at all.
    processEventsFor(400);  // past the song list's delay for library changes

    const QList<Track>& library = LibraryManager::shared().tracks();
    ASSERT_EQ(library.size(), tracks.size());
    for (const Track& t : library)
        ASSERT_TRUE(t.syncID) << t.title.toStdString();
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(list->rebuildCount(), rebuilds);
    const QList<Track>& rows = list->model()->tracks();
    ASSERT_EQ(rows.size(), rowsBefore.size());
    // The ids show that no row moved. Comparing whole tracks then shows that each row took its new
    // identity, since the library's tracks now carry a syncID. The library is searched by id, so
    // its order need not match the list's.
    for (qsizetype row = 0; row < rows.size(); ++row) {
        ASSERT_EQ(rows[row].id, rowsBefore[row].id) << row;
        EXPECT_EQ(rows[row], library[LibraryManager::shared().indexOfTrack(rows[row].id)]) << row;
    }
    // Compared by id, because the tracks copied before the switch have no syncID and would differ
    // as a whole.
    const QList<Track> selected = list->selectedTracks();
    ASSERT_EQ(selected.size(), 2);
    EXPECT_EQ(selected[0].id, selectedBefore[0].id);
    EXPECT_EQ(selected[1].id, selectedBefore[1].id);
    CloudSyncManager::resetForTesting();
}

// The launch loads an album's cover, stored with each of its tracks, into one buffer.
TEST_F(LibraryServicesTest, TheLaunchHoldsEqualArtworkOnce)
{
    QList<Track> tracks;
    for (const char* title : {"Uno", "Dos", "Tres"}) {
        Track track;
        track.id = QUuid::createUuid();
        track.title = QLatin1String(title);
        track.artist = QStringLiteral("Banda");
        track.album = QStringLiteral("Disco");
        track.duration = 120;
        // Each cover is 40000 bytes of its title's first letter. "Uno" and "Dos" thus have covers
        // of equal size and different content, which must not be taken for one another.
        track.artworkData = QByteArray(40000, title[0]);
        tracks << track;
    }
    tracks[2].artworkData = tracks[0].artworkData;  // "Uno" and "Tres": one cover
    ASSERT_TRUE(storeLibrary(tracks));

    launch();
    const QList<Track>& loaded = LibraryManager::shared().tracks();
    ASSERT_EQ(loaded.size(), 3);
    ASSERT_EQ(loaded[0].artworkData, tracks[0].artworkData);
    ASSERT_EQ(loaded[1].artworkData, tracks[1].artworkData);
    // Comparing addresses, not bytes: equal pointers mean both tracks use one buffer. The sharing
    // in `tracks` above can't cause this, as the loaded tracks come from the file.
    EXPECT_EQ(loaded[0].artworkData->constData(), loaded[2].artworkData->constData());
    EXPECT_NE(loaded[0].artworkData->constData(), loaded[1].artworkData->constData());
}

// The launch reads the covers of the library it loads from a file without a name in the cache folder; the window's
// thumbnails get the images they hold.
TEST_F(LibraryServicesTest, TheLaunchReadsCoversFromTheCacheFolder)
{
    // A single colour survives both the lossless PNG and the scaling, so the thumbnail's pixel can
    // be compared exactly.
    QImage image(90, 60, QImage::Format_RGB32);
    image.fill(QColor(12, 140, 201));
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
    QList<Track> tracks;
    for (const char* title : {"Uno", "Dos"}) {
        Track track;
        track.id = QUuid::createUuid();
        track.title = QLatin1String(title);
        track.artist = QStringLiteral("Banda");
        track.duration = 120;
        track.artworkData = png;
        tracks << track;
    }
    ASSERT_TRUE(storeLibrary(tracks));

    launch();
    const QList<Track>& loaded = LibraryManager::shared().tracks();
    ASSERT_EQ(loaded.size(), 2);
    ASSERT_EQ(loaded[1].artworkData, png);
    EXPECT_EQ(loaded[0].artworkData->constData(), loaded[1].artworkData->constData());
    // Finds the mapped file that holds this address; no result means the bytes lie in ordinary
    // memory.
    const std::optional<FileMapping> mapping = fileMappingAt(loaded[1].artworkData->constData());
    ASSERT_TRUE(mapping) << "in memory";
    EXPECT_TRUE(mapping->file.contains(QStringLiteral("/cache/Sondrel/"))) << mapping->file.toStdString();
    // Linux adds this ending to the path of a mapped file whose name has been removed; the mapping
    // itself stays readable.
    EXPECT_TRUE(mapping->file.endsWith(QStringLiteral(" (deleted)"))) << mapping->file.toStdString();

    std::optional<QImage> thumbnail;
    bool delivered = false;
    QObject receiver;
    ArtworkCache::shared().loadThumbnail(45, *loaded[1].artworkData, *ArtworkCache::cacheKey(loaded[1], 45), &receiver,
                                         [&](const std::optional<QImage>& decoded) {
                                             thumbnail = decoded;
                                             delivered = true;
                                         });
    // Waits for the callback and not for an image, as it may also deliver none; the next check
    // tells the two apart.
    ASSERT_TRUE(waitUntil([&] { return delivered; }));
    ASSERT_TRUE(thumbnail);
    // The longer side shrinks from 90 to 45 and the shorter one with it, from 60 to 30. The pixel
    // read next lies near the middle.
    EXPECT_EQ(thumbnail->size(), QSize(45, 30));
    EXPECT_EQ(thumbnail->pixelColor(20, 15), QColor(12, 140, 201));
}

}  // namespace

/*
 * Exercises the library store's loading, migration and saving of tracks.json and playlists.json. A
 * test puts files or legacy UserDefaults entries in place before its first call to store(),
 * because that call creates the store and loads the lists. Lists are then changed in memory and
 * saved, and the result is checked through the file's bytes or through a second store from
 * reloaded(). Saving may still be running when save() returns, so checks go through waitForSaves()
 * or the fixture's reading helpers, which wait first. The two lists succeed or fail separately,
 * which several tests prove by damaging just one of them.
 */
#include "LibraryFixture.h"

#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QRegularExpression>

#include <cmath>

using namespace sondrel;
using namespace sondrel::test;

namespace {

// The optional is dereferenced without a check, so the tracks passed in must hold finite numbers;
// a NaN duration, for example, leaves no value to take.
QByteArray encoded(const QList<Track>& tracks) { return *encodeTrackList(tracks); }
QByteArray encoded(const QList<Playlist>& playlists) { return *encodePlaylistList(playlists); }

// Finds files only. A folder that was moved aside has to be listed with QDir::Dirs instead, and
// this helper does not wait for pending saves.
QStringList asideFiles(const QString& folder, const QString& name)
{
    return QDir(folder).entryList({name + QStringLiteral(".unreadable-*")}, QDir::Files);
}

}  // namespace

class LibraryStore : public LibraryTest {};

// Loading alone must not create files. exists() waits for writes in progress, so a late write
// could not slip past these checks.
TEST_F(LibraryStore, FirstLaunchStartsEmptyAndWritesNothing)
{
    EXPECT_TRUE(store().tracks().isEmpty());
    EXPECT_TRUE(store().playlists().isEmpty());
    EXPECT_FALSE(exists(QStringLiteral("tracks.json")));
    EXPECT_FALSE(exists(QStringLiteral("playlists.json")));
    EXPECT_FALSE(store().isImporting());
    EXPECT_EQ(store().importTotal(), 0);
    EXPECT_TRUE(store().artworkFetchStatus().isEmpty());
}

TEST_F(LibraryStore, SaveAndLoadRoundTrip)
{
    Track a = makeTrack(QStringLiteral("Uno"));
    a.artworkData = QByteArray(5000, 'a');
    a.playHistory = {Date{1.5}, Date{2.25}};
    const Track b = makeTrack(QStringLiteral("Dos"));
    // The identifiers stand in the opposite order to the library's tracks, so a playlist that came
    // back in library order would fail the comparison.
    const Playlist p = makePlaylist(QStringLiteral("Lista"), {b.id, a.id});
    store().setTracks({a, b});
    store().setPlaylists({p});
    store().save();
    // Waits for the writes started by save() and reports each file's outcome separately.
    const auto result = store().waitForSaves();
    EXPECT_TRUE(result.tracksWritten);
    EXPECT_TRUE(result.playlistsWritten);

    // From here on the lists come from disk, so equality covers the artwork bytes and the
    // fractional history dates as well.
    LibraryManager& again = reloaded();
    EXPECT_EQ(again.tracks(), (QList<Track>{a, b}));
    EXPECT_EQ(again.playlists(), QList<Playlist>{p});
}

// The store keeps each track's encoded form between saves; every kind of in-place change must still reach the file.
TEST_F(LibraryStore, InPlaceChangesReachTheFile)
{
    Track a = makeTrack(QStringLiteral("Uno"));
    a.artworkData = QByteArray(3000, 'x');
    Track b = makeTrack(QStringLiteral("Dos"));
    store().setTracks({a, b});
    // This first save gives the store encoded forms to keep; without it the later changes would
    // not meet a kept form at all.
    store().save();

    // One track changes content but not size, the other grows its history. A check by identifier
    // or by artwork length would miss the first change.
    store().modifyTracks([](QList<Track>& tracks) {
        (*tracks[0].artworkData)[10] = 'y';  // same size, other content
        tracks[1].playHistory.append(Date{5});
    });
    store().save();
    // Copied before reloaded() drops the store that owns the list.
    const QList<Track> changed = store().tracks();
    EXPECT_EQ(reloaded().tracks(), changed);

    // Reordered, one removed, one duplicated identifier with other content.
    QList<Track> next = store().tracks();
    // The twin has the identifier of "Uno" but another title. The saved order becomes Dos, Gemela,
    // Uno, so a kept form looked up by identifier alone would write the same text for both tracks.
    Track twin = next[0];
    twin.title = QStringLiteral("Gemela");
    next = {next[1], twin, next[0]};
    store().setTracks(next);
    store().save();
    EXPECT_EQ(reloaded().tracks(), next);
}

// The choice between file and legacy data is made per list: tracks have no file and come from
// UserDefaults, while the readable playlists.json makes the legacy playlists irrelevant.
TEST_F(LibraryStore, LegacyTracksMigrateWhilePlaylistsComeFromTheirFile)
{
    const Track legacy = makeTrack(QStringLiteral("Vieja"));
    const Playlist onDisk = makePlaylist(QStringLiteral("En disco"), {legacy.id});
    ASSERT_TRUE(writeLibraryFile(QStringLiteral("playlists.json"), encoded(QList<Playlist>{onDisk})));
    UserDefaults::standard().set(LibraryManager::tracksKey, encoded(QList<Track>{legacy}));
    UserDefaults::standard().set(LibraryManager::playlistsKey, encoded(QList<Playlist>{makePlaylist("ignorada")}));

    // This first access runs the load and the migration, so everything above must already be in
    // place.
    EXPECT_EQ(store().tracks(), QList<Track>{legacy});
    EXPECT_EQ(store().playlists(), QList<Playlist>{onDisk});
    // No save() was called, so the presence of tracks.json shows that the migration writes it by
    // itself.
    EXPECT_EQ(decodeTrackList(readLibraryFile(QStringLiteral("tracks.json"))), QList<Track>{legacy});
    EXPECT_EQ(decodePlaylistList(readLibraryFile(QStringLiteral("playlists.json"))), QList<Playlist>{onDisk});
    // A legacy key is dropped once its list has been migrated to a file; the playlists key was not
    // migrated and therefore stays.
    EXPECT_FALSE(UserDefaults::standard().contains(LibraryManager::tracksKey));
    EXPECT_TRUE(UserDefaults::standard().contains(LibraryManager::playlistsKey)) << "its file was readable";
}

// With neither file present, both lists are taken from UserDefaults, written out without a save()
// call, and both keys are removed.
TEST_F(LibraryStore, BothLegacyListsMigrate)
{
    const Track legacy = makeTrack(QStringLiteral("Vieja"));
    const Playlist list = makePlaylist(QStringLiteral("Vieja lista"), {legacy.id});
    UserDefaults::standard().set(LibraryManager::tracksKey, encoded(QList<Track>{legacy}));
    UserDefaults::standard().set(LibraryManager::playlistsKey, encoded(QList<Playlist>{list}));

    EXPECT_EQ(store().tracks(), QList<Track>{legacy});
    EXPECT_EQ(decodePlaylistList(readLibraryFile(QStringLiteral("playlists.json"))), QList<Playlist>{list});
    EXPECT_TRUE(exists(QStringLiteral("tracks.json")));
    EXPECT_FALSE(UserDefaults::standard().contains(LibraryManager::tracksKey));
    EXPECT_FALSE(UserDefaults::standard().contains(LibraryManager::playlistsKey));
}

TEST_F(LibraryStore, UndecodableLegacyDataIsLeftAlone)
{
    // Well-formed JSON that is no track: the title is a number and the other required fields are
    // absent. Keeping the key preserves the only copy of the data.
    UserDefaults::standard().set(LibraryManager::tracksKey, QByteArray("[{\"title\":1}]"));
    EXPECT_TRUE(store().tracks().isEmpty());
    EXPECT_FALSE(exists(QStringLiteral("tracks.json")));
    EXPECT_FALSE(exists(QStringLiteral("playlists.json")));
    EXPECT_TRUE(UserDefaults::standard().contains(LibraryManager::tracksKey));
}

// An existing readable tracks.json settles the matter, so the legacy value is neither merged in
// nor removed.
TEST_F(LibraryStore, ReadableFileWinsOverLegacyData)
{
    const Track onDisk = makeTrack(QStringLiteral("Disco"));
    ASSERT_TRUE(writeLibraryFile(QStringLiteral("tracks.json"), encoded(QList<Track>{onDisk})));
    UserDefaults::standard().set(LibraryManager::tracksKey, encoded(QList<Track>{makeTrack("Vieja")}));
    EXPECT_EQ(store().tracks(), QList<Track>{onDisk});
    EXPECT_TRUE(UserDefaults::standard().contains(LibraryManager::tracksKey));
    EXPECT_FALSE(exists(QStringLiteral("playlists.json"))) << "nothing migrated, nothing written";
}

TEST_F(LibraryStore, LegacyKeyStaysWhenItsFileCouldNotBeWritten)
{
    // "tracks.json" is a link into a folder that does not exist: nothing to read, and no file can be written there.
    QDir().mkpath(dataHome() + QStringLiteral("/Sondrel"));
    // The first argument is the link's target and the second its own name, so the link sits at
    // tracks.json and points nowhere.
    ASSERT_TRUE(QFile::link(dataHome() + QStringLiteral("/missing-folder/tracks.json"), libraryFile(QStringLiteral("tracks.json"))));
    const Track legacy = makeTrack(QStringLiteral("Vieja"));
    const Playlist list = makePlaylist(QStringLiteral("Lista"));
    UserDefaults::standard().set(LibraryManager::tracksKey, encoded(QList<Track>{legacy}));
    UserDefaults::standard().set(LibraryManager::playlistsKey, encoded(QList<Playlist>{list}));

    // The failed write does not cost the user the list: the tracks are in memory, and their key
    // remains as the stored copy. The playlists, whose file could be written, lose their key.
    EXPECT_EQ(store().tracks(), QList<Track>{legacy});
    EXPECT_TRUE(UserDefaults::standard().contains(LibraryManager::tracksKey));
    EXPECT_FALSE(UserDefaults::standard().contains(LibraryManager::playlistsKey));
    store().save();
    const auto result = store().waitForSaves();
    // An ordinary save meets the same obstacle and reports it for tracks only.
    EXPECT_FALSE(result.tracksWritten);
    EXPECT_TRUE(result.playlistsWritten);
}

TEST_F(LibraryStore, UndecodableFileIsMovedAsideBeforeAnySave)
{
    // The text breaks off inside the first object, so it cannot be parsed.
    const QByteArray damaged = "[{\"id\":\"broken\"";
    ASSERT_TRUE(writeLibraryFile(QStringLiteral("tracks.json"), damaged));
    const Playlist list = makePlaylist(QStringLiteral("Sana"));
    ASSERT_TRUE(writeLibraryFile(QStringLiteral("playlists.json"), encoded(QList<Playlist>{list})));

    // Logging has to be audible while the store loads, since the warning is looked for on standard
    // output. The first store() call must therefore fall between starting and ending the capture.
    Log::setSilentForTesting(false);
    testing::internal::CaptureStdout();
    LibraryManager& library = store();
    const std::string console = testing::internal::GetCapturedStdout();
    // Silences the log again unless SONDREL_TEST_LOG is set to something.
    Log::setSilentForTesting(qEnvironmentVariableIsEmpty("SONDREL_TEST_LOG"));
    EXPECT_TRUE(library.tracks().isEmpty());
    EXPECT_EQ(library.playlists(), QList<Playlist>{list});
    EXPECT_NE(console.find("⚠️ "), std::string::npos) << console;
    EXPECT_NE(console.find("tracks.json"), std::string::npos) << console;

    // The store holds no tracks now, so this save would overwrite the damaged text with an empty
    // list if it had not been moved away.
    library.save();
    const QStringList aside = asideFiles(dataHome() + QStringLiteral("/Sondrel"), QStringLiteral("tracks.json"));
    ASSERT_EQ(aside.size(), 1);
    // The suffix is eight digits, a dash and six digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^tracks\\.json\\.unreadable-\\d{8}-\\d{6}$")).match(aside[0]).hasMatch());
    // The bytes set aside must be exactly those found, so that they can still be recovered by
    // hand.
    EXPECT_EQ(readLibraryFile(aside[0]), damaged);
    EXPECT_EQ(readLibraryFile(QStringLiteral("tracks.json")), "[]");
    EXPECT_TRUE(asideFiles(dataHome() + QStringLiteral("/Sondrel"), QStringLiteral("playlists.json")).isEmpty());
}

TEST_F(LibraryStore, FileThatCannotBeOpenedIsMovedAsideNotReplaced)
{
    // Something that exists at the file's name but cannot be opened for reading (here a folder).
    const QString folder = dataHome() + QStringLiteral("/Sondrel");
    // The subfolder makes the obstacle non-empty and serves below as proof that its contents moved
    // along with it.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/playlists.json/inside")));

    LibraryManager& library = store();
    EXPECT_TRUE(library.playlists().isEmpty());
    library.save();
    // A folder was moved, so the search asks for folders rather than files.
    const QStringList aside = QDir(folder).entryList({QStringLiteral("playlists.json.unreadable-*")}, QDir::Dirs);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(QDir(folder + QLatin1Char('/') + aside[0] + QStringLiteral("/inside")).exists());
    // The name is free again, and the save can put an ordinary file with the empty list there.
    EXPECT_EQ(readLibraryFile(QStringLiteral("playlists.json")), "[]");
}

TEST_F(LibraryStore, NonFiniteTrackKeepsTheOldTracksFileButPlaylistsAreWritten)
{
    const Track good = makeTrack(QStringLiteral("Buena"));
    store().setTracks({good});
    store().save();
    // Reading waits for the first save, so these are the finished bytes with one track.
    const QByteArray before = readLibraryFile(QStringLiteral("tracks.json"));

    Track bad = makeTrack(QStringLiteral("Mala"));
    // JSON has no form for NaN, so this one track makes the encoding of the whole list fail.
    bad.duration = std::nan("");
    store().setTracks({good, bad});
    store().setPlaylists({makePlaylist(QStringLiteral("Nueva"))});
    store().save();
    const auto result = store().waitForSaves();
    EXPECT_FALSE(result.tracksWritten);
    EXPECT_TRUE(result.playlistsWritten);
    // Byte equality shows that the good track was not written alone either: the file is replaced
    // by the complete list or not touched.
    EXPECT_EQ(readLibraryFile(QStringLiteral("tracks.json")), before);
    EXPECT_EQ(decodePlaylistList(readLibraryFile(QStringLiteral("playlists.json")))->size(), 1);
    EXPECT_EQ(store().tracks().size(), 2) << "the unsaved state stays in memory";

    // Making the duration finite is enough; the failed save leaves nothing that has to be reset
    // before the next one.
    store().modifyTracks([](QList<Track>& tracks) { tracks[1].duration = 200; });
    store().save();
    EXPECT_TRUE(store().waitForSaves().tracksWritten) << "the next save tries again";
    EXPECT_EQ(decodeTrackList(readLibraryFile(QStringLiteral("tracks.json")))->size(), 2);
}

// The hook is connected by installLibraryServices() in the fixture. A save asks for a sync pass
// only while sync is enabled.
TEST_F(LibraryStore, SaveCallsTheSyncHook)
{
    store().save();
    EXPECT_FALSE(CloudSyncManager::shared().hasPendingPass()) << "sync is off";

    CloudSyncManager::shared().setIsEnabled(true);
    store().save();
    EXPECT_TRUE(CloudSyncManager::shared().hasPendingPass());
}

TEST_F(LibraryStore, PublishedPropertiesAnnounceAfterStoring)
{
    LibraryManager& library = store();
    // Starts at -1 so that a signal that never arrives can be told from one that reads a stored 0.
    qint64 seen = -1;
    // The handler reads the property back during the signal, which gives 12 only if the value was
    // stored before the announcement.
    QObject::connect(&library, &LibraryManager::importTotalChanged, [&] { seen = library.importTotal(); });
    library.setImportTotal(12);
    EXPECT_EQ(seen, 12);

    int changes = 0;
    QObject::connect(&library, &LibraryManager::tracksChanged, [&] { ++changes; });
    library.modifyTracks([](QList<Track>& tracks) { tracks.append(makeTrack(QStringLiteral("x"))); });
    // One modifyTracks() call counts as one change, announced once.
    EXPECT_EQ(changes, 1);
}

// Text loaded from the file is written back unchanged only when it holds the track exactly as decoded.
TEST_F(LibraryStore, LoadedTextIsKeptOnlyWhenItHoldsTheTrack)
{
    // The first track has all tolerated fields in readable form. The second lacks dateAdded and
    // gives playCount as text, so its decoded values differ from what the text says.
    const QByteArray handWritten = R"([
      {"id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","title":"Exacta","artist":"A","album":"","duration":10,
       "bookmarkData":"","dateAdded":5,"playCount":2,"playHistory":[1,2],"skipCount":0,"backCount":0,"extra":true},
      {"id":"7f9619ff-8b86-d011-b42d-00c04fc964ff","title":"Sin fecha","artist":"A","album":"","duration":10,
       "bookmarkData":"","playCount":"dos"}
    ])";
    ASSERT_TRUE(writeLibraryFile(QStringLiteral("tracks.json"), handWritten));
    // Supplies the date that a track without dateAdded receives on decoding.
    Clock::setForTesting([] { return Date{1000}; });
    const QList<Track> first = store().tracks();
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[1].dateAdded, Date{1000});
    store().save();

    // A later clock exposes a date that was not written: the reload would then give 2000 instead
    // of 1000.
    Clock::setForTesting([] { return Date{2000}; });
    EXPECT_EQ(reloaded().tracks(), first) << "the decoding moment was written for the track without a date";
    const QByteArray written = readLibraryFile(QStringLiteral("tracks.json"));
    EXPECT_TRUE(written.contains(R"("title":"Sin fecha")"));
    EXPECT_FALSE(written.contains(R"("dos")"));

    // A changed track is encoded afresh, the others keep their text.
    store().recordSkip(first[0].id);
    // No save() follows recordSkip(), so a count of 1 in the new store shows that recording a skip
    // saves by itself.
    EXPECT_EQ(reloaded().tracks()[0].skipCount, 1);
}

TEST_F(LibraryStore, SaveWritesLoadedTracksInTheirWrittenForm)
{
    // Readable as it stands, but not the form a track is written in: a null, a key of no field, a lower-case UUID.
    const QByteArray handWritten = R"([{"id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","title":"T","artist":"A","album":"",
      "duration":10,"bookmarkData":"","rating":null,"genre":null,"extra":true,"dateAdded":5,"playCount":2,
      "playHistory":[1,2],"skipCount":0,"backCount":0}])";
    ASSERT_TRUE(writeLibraryFile(QStringLiteral("tracks.json"), handWritten));
    const QList<Track> loaded = store().tracks();
    ASSERT_EQ(loaded.size(), 1);
    store().save();
    ASSERT_TRUE(store().waitForSaves().tracksWritten);

    const QByteArray written = readLibraryFile(QStringLiteral("tracks.json"));
    EXPECT_FALSE(written.contains("rating")) << written.constData();
    EXPECT_FALSE(written.contains("null")) << written.constData();
    EXPECT_FALSE(written.contains("extra")) << written.constData();
    EXPECT_TRUE(written.contains("6F9619FF-8B86-D011-B42D-00C04FC964FF")) << written.constData();
    // Byte equality with a fresh encoding is stricter than the checks above: key order and number
    // format must match too.
    EXPECT_EQ(written, encoded(loaded));
    EXPECT_EQ(reloaded().tracks(), loaded);
}

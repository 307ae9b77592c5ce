/*
 * Checks what restoring a library backup does to the shared library and to the user defaults. Each
 * test builds a LibraryBackup by hand or decodes the JSON fixture, chooses sections through a
 * BackupSelection, calls restoreBackup on the shared LibraryManager and compares the outcome with
 * the objects seeded in SetUp. The manager and the defaults are shared by the whole process, so
 * the manager is reset before seeding and after each test. Some tests also reset it halfway, so
 * that the next read comes from disk and shows that the restore was saved.
 */
#include "library/LibraryBackup.h"
#include "library/LibraryManager.h"
#include "library/SmartPlaylist.h"
#include "platform/AppPaths.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace sondrel;

namespace {

// The identifiers are random, so expected values are taken from the objects themselves and not
// written as literals.
QUuid newID() { return QUuid::createUuid(); }

// Gives fields such as the bookmark and the date added non-default values, so that losing one can
// show up when whole tracks are compared. The duration of 200 seconds also matters to the range
// test: an end time of 250 lies past it and is skipped.
Track makeTrack(const QString& title, const QString& artist)
{
    Track t;
    t.id = newID();
    t.title = title;
    t.artist = artist;
    t.album = QStringLiteral("Álbum");
    t.duration = 200;
    t.bookmarkData = QByteArray("bookmark");
    t.dateAdded = Date::fromUnix(1600000000);
    return t;
}

// Sets just the identifier and the two texts used for matching. A test then adds the fields it
// wants restored, and a field left out must not change the library's track.
TrackMeta metaFor(const QUuid& id, const QString& title, const QString& artist)
{
    TrackMeta m;
    m.id = id;
    m.title = title;
    m.artist = artist;
    return m;
}

Playlist makePlaylist(const QString& name, QList<QUuid> trackIDs)
{
    Playlist p;
    p.id = newID();
    p.name = name;
    p.trackIDs = std::move(trackIDs);
    p.dateCreated = Date::fromUnix(1700000000);
    p.dateModified = Date::fromUnix(1700000100);
    p.symbolName = QStringLiteral("music.note");
    p.colorHex = QStringLiteral("#112233");
    return p;
}

// The limit is a parameter so that two smart playlists whose names differ only in case can still
// be told apart, as with 10 and 99 in the replacement test.
SmartPlaylist makeSmart(const QString& name, qint64 limit = 10)
{
    SmartPlaylist s;
    s.id = newID();
    s.name = name;
    s.limit = limit;
    s.symbolName = QStringLiteral("star.fill");
    s.colorHex = QStringLiteral("#F59E0B");
    s.dateCreated = Date::fromUnix(1700000000);
    return s;
}

// Looks the track up afresh on each call, because a restore or a reset can change the list. Do not
// keep the reference across either of them.
const Track& trackWithID(const QUuid& id)
{
    const auto& tracks = LibraryManager::shared().tracks();
    const qsizetype i = LibraryManager::shared().indexOfTrack(id);
    EXPECT_GE(i, 0);
    return tracks[i];
}

// The directory macro must expand to a string literal, since it is joined to the file name at
// compile time. If the file cannot be opened, the expectation fails and an empty array is
// returned, so callers check the decoded result before using it.
QByteArray fullBackupFixture()
{
    QFile file(QStringLiteral(SONDREL_FIXTURES_DIR "/backup-full.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Seeds the same small library for each test and keeps the seeded objects as members. A test
// copies one, changes the fields that the restore should touch and compares the result, which also
// checks that the other fields were left alone.
class BackupRestore : public test::IsolatedTest {
protected:
    void SetUp() override
    {
        // The base class is set up first and torn down last, so the library is only used inside
        // the environment it provides.
        test::IsolatedTest::SetUp();
        Log::setSilentForTesting(true);
        LibraryManager::resetForTesting();
        // A populated library: five tracks (two share a title and artist), one playlist, two smart playlists.
        soda = makeTrack(QStringLiteral("Música ligera"), QStringLiteral("Soda Stereo"));
        // These values differ from those the merge test sends, so keeping and replacing give
        // different results: the play count of 10 becomes 3, while the skip count of 4 survives a
        // 0.
        soda.playCount = 10;
        soda.skipCount = 4;
        soda.backCount = 7;
        soda.rating = 3;
        soda.genre = QStringLiteral("Pop");
        soda.year = 1991;
        soda.artworkData = QByteArray("old art");
        soda.lastPlayed = Date::fromUnix(1700000500);
        soda.playHistory = {Date::fromUnix(1700000300), Date::fromUnix(1700000500)};
        soda.replayGain = -3.5f;
        // Written in lower case so that matching against the backup's spellings works only if case
        // is ignored.
        jijiji = makeTrack(QStringLiteral("ji ji ji"), QStringLiteral("patricio rey"));
        jijiji.playCount = 2;
        jijiji.playHistory = {Date::fromUnix(1700000000)};
        dupFirst = makeTrack(QStringLiteral("Dup"), QStringLiteral("X"));
        // The trailing space and the lower case still give the same match key as dupFirst. As the
        // later of the two in the list, this track is the one that a shared key finds.
        dupLast = makeTrack(QStringLiteral("dup "), QStringLiteral("x"));
        untouched = makeTrack(QStringLiteral("Otra"), QStringLiteral("Nadie"));
        untouched.playCount = 1;
        existingPlaylist = makePlaylist(QStringLiteral("Existente"), {soda.id});
        favourites = makeSmart(QStringLiteral("Favoritas"));
        top = makeSmart(QStringLiteral("Top"));

        LibraryManager& library = LibraryManager::shared();
        // The braced lists copy the members, so what a restore does to the library cannot alter
        // the expected values held here.
        library.setTracks({soda, jijiji, dupFirst, dupLast, untouched});
        library.setPlaylists({existingPlaylist});
        library.setSmartPlaylists({favourites, top});
    }

    // Undoes SetUp in reverse order, so the manager is dropped while the log is still silent and
    // the base environment still exists.
    void TearDown() override
    {
        LibraryManager::resetForTesting();
        Log::setSilentForTesting(false);
        test::IsolatedTest::TearDown();
    }

    // Builds a selection from the five section switches, in the order track data, artwork,
    // playlists, smart playlists, settings. The selected identifiers stay empty, so a test that
    // wants playlists restored has to fill them in as well.
    static BackupSelection only(bool meta, bool artwork, bool playlists, bool smart, bool settings)
    {
        BackupSelection s;
        s.includeTrackMeta = meta;
        s.includeArtwork = artwork;
        s.includePlaylists = playlists;
        s.includeSmartPlaylists = smart;
        s.includeUserSettings = settings;
        return s;
    }

    Track soda, jijiji, dupFirst, dupLast, untouched;
    Playlist existingPlaylist;
    SmartPlaylist favourites, top;
};

}  // namespace

// An entry is matched by identifier or, failing that, by a key made from title and artist that
// ignores case and surrounding whitespace. Each field then has its own rule on whether an empty or
// zero value replaces the library's.
TEST_F(BackupRestore, TrackDataMergesByIdentifierThenByTitleAndArtist)
{
    LibraryBackup backup;
    // Found by identifier although its title and artist differ.
    TrackMeta byID = metaFor(soda.id, QStringLiteral("Música ligera (en vivo)"), QStringLiteral("Soda"));
    byID.album = QString();                 // empty: kept
    byID.genre = QString();                 // present and empty: taken
    byID.rating = 0;                        // present: taken
    byID.playCount = 3;                     // replaces 10
    byID.skipCount = 0;                     // 0: kept
    byID.playHistory = {Date::fromUnix(1600000000)};
    byID.artworkData = QByteArray("new art");
    // Both times lie within the track's 200 seconds, so neither is skipped.
    byID.startTime = 2.5;
    byID.endTime = 180.0;
    // Found by its match key: spaces around the title, the artist in capitals.
    TrackMeta byKey = metaFor(newID(), QStringLiteral("  Ji ji ji \n"), QStringLiteral("PATRICIO REY"));
    // A zero leaves the library's play count of 2 in place, whereas the skip count and the year
    // below are taken.
    byKey.playCount = 0;
    byKey.skipCount = 6;
    byKey.year = 1986;
    // Two library tracks share this key: the later one takes it.
    TrackMeta shared = metaFor(newID(), QStringLiteral("DUP"), QStringLiteral("x"));
    shared.playCount = 9;
    // Has the same artist as the untouched track but another title, so it must match nothing. A
    // match on the artist alone would show up as a play count of 99.
    TrackMeta unmatched = metaFor(newID(), QStringLiteral("No existe"), QStringLiteral("Nadie"));
    unmatched.playCount = 99;
    backup.trackMeta = {byID, byKey, shared, unmatched};

    // The returned number counts added playlists and smart playlists, not merged tracks, so it is
    // 0 although three tracks change.
    const qint64 count = LibraryManager::shared().restoreBackup(backup, only(true, true, false, false, false));
    EXPECT_EQ(count, 0);

    // Starts from the seeded track and lists only the changes, so the album and the skip count of
    // 4 must come through the merge as they were.
    Track expectedSoda = soda;
    expectedSoda.title = byID.title;
    expectedSoda.artist = byID.artist;
    expectedSoda.genre = QString();
    expectedSoda.rating = 0;
    expectedSoda.playCount = 3;
    expectedSoda.playHistory = byID.playHistory;  // lastPlayed, backCount, gain, dates stay
    expectedSoda.artworkData = QByteArray("new art");
    expectedSoda.startTime = 2.5;
    expectedSoda.endTime = 180.0;
    EXPECT_EQ(trackWithID(soda.id), expectedSoda);

    Track expectedJijiji = jijiji;  // title and artist texts are not empty, so the backup's are taken
    expectedJijiji.title = byKey.title;
    expectedJijiji.artist = byKey.artist;
    expectedJijiji.skipCount = 6;
    expectedJijiji.year = 1986;
    EXPECT_EQ(trackWithID(jijiji.id), expectedJijiji);

    EXPECT_EQ(trackWithID(dupFirst.id), dupFirst);
    // Only the count is compared, because the merge also replaces the title with the backup's
    // spelling.
    EXPECT_EQ(trackWithID(dupLast.id).playCount, 9);
    EXPECT_EQ(trackWithID(untouched.id), untouched);
    EXPECT_EQ(LibraryManager::shared().tracks().size(), 5);  // no track is created

    // The merge is on disk.
    LibraryManager::resetForTesting();
    // The lookup creates a new manager after the reset, so these values come from the saved file
    // and not from memory.
    EXPECT_EQ(trackWithID(soda.id), expectedSoda);
}

// Artwork is restored only as a part of track data. The first restore asks for artwork alone and
// must change nothing; the second asks for track data alone, so the play count becomes 4 and the
// old picture stays.
TEST_F(BackupRestore, ArtworkNeedsBothTrackDataAndArtwork)
{
    LibraryBackup backup;
    TrackMeta meta = metaFor(soda.id, soda.title, soda.artist);
    meta.artworkData = QByteArray("new art");
    meta.playCount = 4;
    backup.trackMeta = {meta};

    LibraryManager::shared().restoreBackup(backup, only(false, true, false, false, false));
    EXPECT_EQ(trackWithID(soda.id), soda);

    LibraryManager::shared().restoreBackup(backup, only(true, false, false, false, false));
    EXPECT_EQ(trackWithID(soda.id).artworkData, QByteArray("old art"));
    EXPECT_EQ(trackWithID(soda.id).playCount, 4);
}

// A playlist is added if its identifier is selected and not yet in the library. Its track
// identifiers are translated to the library's own, and those that lead to no library track are
// left out.
TEST_F(BackupRestore, PlaylistsAreAddedOnceWithTracksMappedToTheLibrary)
{
    const QUuid unknown = newID();
    const QUuid jijijiInBackup = newID();  // the library knows this track under another identifier
    LibraryBackup backup;
    // Needed although the track data section is off: this entry supplies the title and artist that
    // lead from the backup's identifier to the library's track.
    backup.trackMeta = {metaFor(jijijiInBackup, QStringLiteral("Ji Ji Ji"), QStringLiteral("Patricio Rey"))};

    // The library already holds this identifier, so neither the new name nor the emptied track
    // list may overwrite the existing playlist.
    Playlist sameID = existingPlaylist;
    sameID.name = QStringLiteral("Cambiada");
    sameID.trackIDs = {};
    // Order and repeats survive the mapping and only the unknown entry drops out, so four
    // identifiers become three: jijiji, soda, jijiji.
    Playlist mapped = makePlaylist(QStringLiteral("Mapeada"), {jijijiInBackup, soda.id, unknown, jijijiInBackup});
    Playlist notSelected = makePlaylist(QStringLiteral("No elegida"), {soda.id});
    // None of its tracks can be found, yet the playlist is still added, with an empty track list.
    Playlist nothingKnown = makePlaylist(QStringLiteral("Vacía"), {unknown, newID()});
    Playlist again = mapped;  // the same identifier a second time in the backup
    again.name = QStringLiteral("Repetida");
    backup.playlists = {sameID, mapped, notSelected, nothingKnown, again};

    BackupSelection selection = only(false, false, true, false, false);
    selection.selectedPlaylistIDs = {sameID.id, mapped.id, nothingKnown.id};
    // Five entries give two additions, mapped and nothingKnown. Of the others, one is already in
    // the library, one is not selected and one repeats an identifier just added.
    EXPECT_EQ(LibraryManager::shared().restoreBackup(backup, selection), 2);

    Playlist expectedMapped = mapped;
    expectedMapped.trackIDs = {jijiji.id, soda.id, jijiji.id};
    Playlist expectedEmpty = nothingKnown;
    expectedEmpty.trackIDs = {};
    const QList<Playlist> expected{existingPlaylist, expectedMapped, expectedEmpty};
    EXPECT_EQ(LibraryManager::shared().playlists(), expected);

    // Restoring the same backup again adds nothing: every identifier is in the library now.
    EXPECT_EQ(LibraryManager::shared().restoreBackup(backup, selection), 0);
    EXPECT_EQ(LibraryManager::shared().playlists(), expected);

    LibraryManager::resetForTesting();
    EXPECT_EQ(LibraryManager::shared().playlists(), expected);
}

// With a section switched on, an empty list of selected identifiers means none of its entries, not
// all of them.
TEST_F(BackupRestore, NoPlaylistIsAddedWithoutSelectedIdentifiers)
{
    LibraryBackup backup;
    backup.playlists = {makePlaylist(QStringLiteral("Nueva"), {})};
    backup.smartPlaylists = {makeSmart(QStringLiteral("Nueva inteligente"))};
    EXPECT_EQ(LibraryManager::shared().restoreBackup(backup, only(false, false, true, true, false)), 0);
    EXPECT_EQ(LibraryManager::shared().playlists(), QList<Playlist>{existingPlaylist});
    EXPECT_EQ(LibraryManager::shared().smartPlaylists(), (QList<SmartPlaylist>{favourites, top}));
}

// Names are compared without regard to case. A match takes over the backup's content but keeps the
// library's identifier and place in the list. Without a match the entry is appended under its own
// identifier, unless the library already holds that identifier.
TEST_F(BackupRestore, SmartPlaylistsReplaceByNameKeepingTheLibraryIdentifierOrAreAppended)
{
    // The limit of 50 and the rule differ from the seeded Favoritas, which makes the replacement
    // visible.
    SmartPlaylist sameName = makeSmart(QStringLiteral("FAVORITAS"), 50);
    sameName.rules = {SmartRule{newID(), RuleType::ratingAtLeast, QStringLiteral("4"), false, QString()}};
    SmartPlaylist fresh = makeSmart(QStringLiteral("Nueva"));
    // Finds the entry that fresh added a moment earlier in the same restore, so names have to be
    // looked up in the list as it grows and not in a snapshot taken at the start.
    SmartPlaylist freshTwin = makeSmart(QStringLiteral("nueva"), 99);
    // The name is new but the identifier is taken, so this entry neither renames the library's
    // smart playlist nor is added beside it.
    SmartPlaylist renamed = makeSmart(QStringLiteral("Renombrada"));
    renamed.id = top.id;  // the library holds it under another name
    SmartPlaylist notSelected = makeSmart(QStringLiteral("No elegida"));

    LibraryBackup backup;
    backup.smartPlaylists = {sameName, fresh, freshTwin, renamed, notSelected};
    backup.playlists = {makePlaylist(QStringLiteral("Una"), {}), makePlaylist(QStringLiteral("Otra"), {})};
    BackupSelection selection = only(false, false, true, true, false);
    selection.selectedSmartIDs = {sameName.id, fresh.id, freshTwin.id, renamed.id};
    selection.selectedPlaylistIDs = {backup.playlists[0].id, backup.playlists[1].id};

    // Two playlists and one smart playlist added.
    EXPECT_EQ(LibraryManager::shared().restoreBackup(backup, selection), 3);

    SmartPlaylist expectedFavourites = sameName;
    expectedFavourites.id = favourites.id;
    SmartPlaylist expectedFresh = freshTwin;  // the twin replaced the first, under the first's identifier
    expectedFresh.id = fresh.id;
    // The replaced entry keeps first place, top is unchanged and the new one goes to the end.
    const QList<SmartPlaylist> expected{expectedFavourites, top, expectedFresh};
    EXPECT_EQ(LibraryManager::shared().smartPlaylists(), expected);

    LibraryManager::resetForTesting();
    EXPECT_EQ(LibraryManager::shared().smartPlaylists(), expected);
}

// Restores only the settings of the full fixture, then reads each value under its defaults key
// with the getter for its kind, so a wrong key or a wrong type fails.
TEST_F(BackupRestore, UserSettingsAreWrittenWithTheirKeysAndKinds)
{
    auto backup = decodeLibraryBackup(fullBackupFixture());
    // Stops the test here if decoding failed, since the optional is dereferenced below.
    ASSERT_TRUE(backup.has_value());
    UserDefaults& d = UserDefaults::standard();
    d.set(QStringLiteral("alternateIconName"), QStringLiteral("untouched"));

    LibraryManager::shared().restoreBackup(*backup, only(false, false, false, false, true));

    EXPECT_EQ(d.stringValue(QStringLiteral("userName")), QStringLiteral("Flor"));
    EXPECT_EQ(d.integerValue(QStringLiteral("shieldSeedInt")), 7);
    EXPECT_EQ(d.dateValue(QStringLiteral("memberSinceDate")), json::parseIsoDate("2023-05-20T08:00:00Z"));
    EXPECT_EQ(d.stringValue(QStringLiteral("themeID")), QStringLiteral("carbon"));
    EXPECT_EQ(d.stringValue(QStringLiteral("customAccentHex")), QStringLiteral("#4F46E5"));
    EXPECT_EQ(d.stringValue(QStringLiteral("transitionMode")), QStringLiteral("crossfade"));
    EXPECT_EQ(d.numberValue(QStringLiteral("crossfadeDuration")), 6.0);
    EXPECT_EQ(d.boolValue(QStringLiteral("normalizeVolume")), true);
    EXPECT_EQ(d.boolValue(QStringLiteral("shuffleBingo")), true);
    EXPECT_EQ(d.numberValue(QStringLiteral("playedThreshold")), 0.6);
    EXPECT_EQ(d.boolValue(QStringLiteral("safeVolumeEnabled")), true);
    // Compared as float because 0.45 has no exact binary form: 0.45f widened to double does not
    // equal the double 0.45.
    EXPECT_EQ(float(*d.numberValue(QStringLiteral("safeVolumeLevel"))), 0.45f);
    EXPECT_EQ(d.stringValue(QStringLiteral("miniPlayerStyle")), QStringLiteral("nano"));
    EXPECT_EQ(d.boolValue(QStringLiteral("playerUsesTheme")), true);
    EXPECT_EQ(d.boolValue(QStringLiteral("nowPlayingUsesTheme")), false);
    EXPECT_EQ(d.boolValue(QStringLiteral("nowPlayingArtworkColors")), true);
    EXPECT_EQ(d.boolValue(QStringLiteral("hearingProtectionPlus")), true);
    EXPECT_EQ(d.boolValue(QStringLiteral("useAdaptiveTheme")), true);
    EXPECT_EQ(d.stringValue(QStringLiteral("adaptiveLightThemeID")), QStringLiteral("everforest_light"));
    EXPECT_EQ(d.stringValue(QStringLiteral("adaptiveDarkThemeID")), QStringLiteral("sunny"));
    EXPECT_EQ(d.boolValue(QStringLiteral("largeCovers")), false);
    EXPECT_EQ(d.stringValue(QStringLiteral("alternateIconName")), QStringLiteral("untouched"));  // never applied
    // These are the names used in the backup's settings. The values belong under shieldSeedInt and
    // customAccentHex, so the names themselves must not turn up as keys.
    EXPECT_FALSE(d.contains(QStringLiteral("shieldSeed")));
    EXPECT_FALSE(d.contains(QStringLiteral("accentHex")));

    // The values are in the store's file, for the settings store to read at the next launch.
    UserDefaults::reloadForTesting();
    // The store is fetched again through standard() because d was obtained before the reload.
    EXPECT_EQ(UserDefaults::standard().integerValue(QStringLiteral("shieldSeedInt")), 7);
}

// A setting missing from the backup leaves its key as it was, which is why themeID stays
// sage_light. An empty user name is treated the same way.
TEST_F(BackupRestore, AbsentSettingsAndAnEmptyUserNameLeaveTheirKeys)
{
    UserDefaults& d = UserDefaults::standard();
    d.set(QStringLiteral("userName"), QStringLiteral("Antes"));
    d.set(QStringLiteral("themeID"), QStringLiteral("sage_light"));
    LibraryBackup backup;
    backup.userSettings = UserSettings{};
    backup.userSettings->userName = QString();
    backup.userSettings->adaptiveDarkThemeID = QString();  // other texts are written even when empty
    // Shows that the section was really processed, so the unchanged keys are not just the result
    // of a restore that did nothing.
    backup.userSettings->shieldSeed = 7;

    LibraryManager::shared().restoreBackup(backup, only(false, false, false, false, true));
    EXPECT_EQ(d.stringValue(QStringLiteral("userName")), QStringLiteral("Antes"));
    EXPECT_EQ(d.stringValue(QStringLiteral("themeID")), QStringLiteral("sage_light"));
    EXPECT_EQ(d.stringValue(QStringLiteral("adaptiveDarkThemeID")), QString());
    EXPECT_EQ(d.integerValue(QStringLiteral("shieldSeedInt")), 7);
}

// Runs each case as a restore of its own. The key first gets a marker text, and whether the marker
// is still there afterwards tells if the value was refused.
TEST_F(BackupRestore, SettingsOutsideTheirAllowedValuesAreSkippedAndTheRestRestored)
{
    // The function writes one field into fresh settings. The key is named separately because it
    // can differ from the field, as with accentHex, which is stored under customAccentHex.
    struct Case {
        const char* key;  // user-defaults key
        std::function<void(UserSettings&)> set;
        bool accepted;
    };
    // Text values must match exactly, so a capital letter or a leading space is enough to be
    // refused. An accent needs the # and six hexadecimal digits, in either case. NaN has its own
    // case because it compares false with both bounds, so a check that only asks whether a value
    // is too small or too large would let it pass.
    const std::vector<Case> cases = {
        {"transitionMode", [](UserSettings& s) { s.transitionMode = QStringLiteral("gapless"); }, true},
        {"transitionMode", [](UserSettings& s) { s.transitionMode = QStringLiteral("Gapless"); }, false},
        {"transitionMode", [](UserSettings& s) { s.transitionMode = QStringLiteral(" normal"); }, false},
        {"transitionMode", [](UserSettings& s) { s.transitionMode = QString(); }, false},
        {"miniPlayerStyle", [](UserSettings& s) { s.miniPlayerStyle = QStringLiteral("compact"); }, true},
        {"miniPlayerStyle", [](UserSettings& s) { s.miniPlayerStyle = QStringLiteral("huge"); }, false},
        {"customAccentHex", [](UserSettings& s) { s.accentHex = QStringLiteral("#a1b2C3"); }, true},
        {"customAccentHex", [](UserSettings& s) { s.accentHex = QStringLiteral("A1B2C3"); }, false},
        {"customAccentHex", [](UserSettings& s) { s.accentHex = QStringLiteral("#A1B2C"); }, false},
        {"customAccentHex", [](UserSettings& s) { s.accentHex = QStringLiteral("#A1B2C3FF"); }, false},
        {"customAccentHex", [](UserSettings& s) { s.accentHex = QStringLiteral("#GGHHII"); }, false},
        {"crossfadeDuration", [](UserSettings& s) { s.crossfadeDuration = 1.0; }, true},
        {"crossfadeDuration", [](UserSettings& s) { s.crossfadeDuration = 12.0; }, true},
        {"crossfadeDuration", [](UserSettings& s) { s.crossfadeDuration = 0.0; }, false},
        {"crossfadeDuration", [](UserSettings& s) { s.crossfadeDuration = 30.0; }, false},
        {"playedThreshold", [](UserSettings& s) { s.playedThreshold = 0.1; }, true},
        {"playedThreshold", [](UserSettings& s) { s.playedThreshold = 0.9; }, true},
        {"playedThreshold", [](UserSettings& s) { s.playedThreshold = 0.0; }, false},
        {"playedThreshold", [](UserSettings& s) { s.playedThreshold = 1.5; }, false},
        {"playedThreshold", [](UserSettings& s) { s.playedThreshold = std::nan(""); }, false},
        {"safeVolumeLevel", [](UserSettings& s) { s.safeVolumeLevel = 0.3f; }, true},
        {"safeVolumeLevel", [](UserSettings& s) { s.safeVolumeLevel = 0.75f; }, true},
        {"safeVolumeLevel", [](UserSettings& s) { s.safeVolumeLevel = 0.2f; }, false},
        {"safeVolumeLevel", [](UserSettings& s) { s.safeVolumeLevel = 1.0f; }, false},
    };
    UserDefaults& d = UserDefaults::standard();
    for (const Case& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        // Set again for each case because several cases share a key, and a value accepted earlier
        // would otherwise look like a new one.
        d.set(key, QStringLiteral("previous"));
        // Put back to false so that the true left by the previous case cannot satisfy the check at
        // the end of the loop.
        d.set(QStringLiteral("largeCovers"), false);
        LibraryBackup backup;
        backup.userSettings = UserSettings{};
        c.set(*backup.userSettings);
        backup.userSettings->largeCovers = true;  // a valid value beside it is restored all the same

        LibraryManager::shared().restoreBackup(backup, only(false, false, false, false, true));
        const QVariant stored = d.object(key);
        // No case uses the marker text as its value, so any difference means that the restore
        // wrote the key.
        EXPECT_EQ(stored != QVariant(QStringLiteral("previous")), c.accepted) << c.key << " " << stored.toString().toStdString();
        EXPECT_EQ(d.boolValue(QStringLiteral("largeCovers")), true) << c.key;
    }
}

// With the section selected but no settings in the backup, the restore must not write defaults of
// its own. Comparing the whole key list catches a stray key whatever its name.
TEST_F(BackupRestore, SettingsWithoutAUserSettingsSectionWriteNoKey)
{
    UserDefaults& d = UserDefaults::standard();
    const QStringList before = d.keys();
    LibraryBackup backup;
    LibraryManager::shared().restoreBackup(backup, only(false, false, false, false, true));
    EXPECT_EQ(d.keys(), before);
}

// The files are removed first, so finding them at the end shows that they were written again after
// that.
TEST_F(BackupRestore, AnEmptySelectionStillSavesEveryFileAndCountsNothing)
{
    for (const char* name : {"tracks.json", "playlists.json", "smart_playlists.json"})
        QFile::remove(appSupportPath(QString::fromLatin1(name)));
    // A backup with real content is used so that anything restored without being selected would
    // show up in the comparisons at the end.
    const auto backup = decodeLibraryBackup(fullBackupFixture());
    ASSERT_TRUE(backup.has_value());

    EXPECT_EQ(LibraryManager::shared().restoreBackup(*backup, BackupSelection{}), 0);
    // Saves can still be running when restoreBackup returns, so the files are looked for only
    // after they finish.
    LibraryManager::shared().waitForSaves();
    for (const char* name : {"tracks.json", "playlists.json", "smart_playlists.json"})
        EXPECT_TRUE(QFile::exists(appSupportPath(QString::fromLatin1(name)))) << name;
    EXPECT_EQ(trackWithID(soda.id), soda);
    EXPECT_EQ(LibraryManager::shared().playlists(), QList<Playlist>{existingPlaylist});
    EXPECT_EQ(LibraryManager::shared().smartPlaylists(), (QList<SmartPlaylist>{favourites, top}));
}

// A rating or time out of range is skipped with one log line and the library keeps its own value,
// so the rating of 3 survives a 99. The play history is not refused but sorted and cut to its
// newest 500 entries.
TEST_F(BackupRestore, TrackValuesOutsideTheirRangesAreBroughtInOrSkippedAndSaid)
{
    LibraryBackup backup;
    TrackMeta wild = metaFor(soda.id, soda.title, soda.artist);
    wild.rating = 99;
    // Negative counts act like a zero: the library's counts of 10 and 4 stay, and no log line is
    // expected for them.
    wild.playCount = -3;
    wild.skipCount = -1;
    // The times fall from 1,000,000 to 1 as the list grows, so keeping the last 500 entries
    // without sorting would keep the oldest ones.
    for (int i = 0; i < 1'000'000; ++i)
        wild.playHistory.append(Date{double(1'000'000 - i)});  // newest first
    wild.startTime = -5;
    wild.endTime = -1e308;
    // Each field is judged by itself: the start of 10 is taken even though the end of 250 and the
    // rating are skipped.
    TrackMeta mixed = metaFor(jijiji.id, jijiji.title, jijiji.artist);
    mixed.rating = -3;
    mixed.startTime = 10;
    mixed.endTime = 250;  // past the track's 200 s
    backup.trackMeta = {wild, mixed};

    QStringList console;
    // The sink writes to a local list by reference, so it is removed right after the restore,
    // before that list goes out of scope.
    Log::setSinkForTesting([&](const QString& line) { console << line; });
    LibraryManager::shared().restoreBackup(backup, only(true, false, false, false, false));
    Log::setSinkForTesting({});

    Track expectedSoda = soda;
    // The backup's history replaces the two seeded dates instead of being joined to them.
    expectedSoda.playHistory.clear();
    // Both ends are included, which gives 1,000,000 - 999,501 + 1 = 500 entries.
    for (int i = 999'501; i <= 1'000'000; ++i)
        expectedSoda.playHistory.append(Date{double(i)});  // the newest 500, oldest first
    EXPECT_EQ(trackWithID(soda.id), expectedSoda);
    Track expectedJijiji = jijiji;
    expectedJijiji.startTime = 10;
    EXPECT_EQ(trackWithID(jijiji.id), expectedJijiji);

    // The order matters, since the lines are compared by position: first the three from wild, then
    // the two from mixed, with the rating ahead of the times.
    const QStringList skipped{QStringLiteral("rating = 99"), QStringLiteral("startTime = -5"),
                              QStringLiteral("endTime = -1e+308"), QStringLiteral("rating = -3"),
                              QStringLiteral("endTime = 250")};
    // Stops on a different number of lines, both to keep the indexing below within range and to
    // show that nothing else was logged.
    ASSERT_EQ(console.size(), skipped.size()) << console.join('\n').toStdString();
    for (qsizetype i = 0; i < skipped.size(); ++i)
        EXPECT_TRUE(console[i].startsWith(QStringLiteral("⚠️ ")) && console[i].contains(skipped[i])) << console[i].toStdString();
}

// Texts holding U+0000 (a tag or a name may carry one) are written to every library file and read back whole:
// nothing is cut at the NUL.

#include "LibraryFixture.h"

#include "library/LibraryBackup.h"
#include "platform/UserDefaults.h"

using namespace sondrel;
using namespace sondrel::test;

namespace {

// "<before>", U+0000, "<after>".
QString withNul(const char* before, const char* after)
{
    // Built from three pieces because a plain C string ends at its first NUL, so one literal
    // holding the NUL would lose the rest in `fromUtf8`. Either part may be empty, which puts the
    // NUL first or last in the text.
    return QString::fromUtf8(before) + QChar(u'\0') + QString::fromUtf8(after);
}

class TextsWithNul : public LibraryTest {};

}  // namespace

TEST_F(TextsWithNul, LibraryFilesKeepEveryTextWhole)
{
    Track track = makeTrack(withNul("Mús", "ica"), withNul("Soda", " Stereo"));
    // The NUL comes first here and last in the genre below. A reader that cut at it would leave an
    // empty album, and one that trimmed the end would shorten the genre.
    track.album = withNul("", "Canción animal");
    track.genre = withNul("Rock", "");
    store().setTracks({track});
    store().setPlaylists({makePlaylist(withNul("Favo", "ritas"), {track.id})});
    // An existing smart playlist serves as the template, so the store must already hold one:
    // `first()` needs a list that isn't empty. The new identifier keeps the copy distinct from its
    // source.
    SmartPlaylist smart = store().smartPlaylists().first();
    smart.id = QUuid::createUuid();
    smart.name = withNul("Mis", "listas");
    SmartRule rule;
    rule.id = QUuid::createUuid();
    rule.type = RuleType::artist;
    rule.value = withNul("Soda", "");
    smart.rules = {rule};
    store().addSmartPlaylist(smart);
    store().save();
    ASSERT_TRUE(store().waitForSaves().ok());
    EXPECT_TRUE(readLibraryFile(LibraryManager::tracksFileName).contains(R"("title":"Mús\u0000ica")"));

    // Kept as values before the reload, so that the comparison does not read the reloaded store on
    // both sides.
    const QList<Track> tracks = store().tracks();
    const QList<Playlist> playlists = store().playlists();
    const QList<SmartPlaylist> smartPlaylists = store().smartPlaylists();
    LibraryManager& again = reloaded();
    EXPECT_EQ(again.tracks(), tracks);
    ASSERT_EQ(again.tracks().size(), 1);
    EXPECT_EQ(again.tracks().first().title, withNul("Mús", "ica"));
    EXPECT_EQ(again.playlists(), playlists);
    EXPECT_EQ(again.smartPlaylists(), smartPlaylists);
}

TEST_F(TextsWithNul, ABackupKeepsEveryTextWhole)
{
    Track track = makeTrack(withNul("Mús", "ica"), withNul("", "Soda"));
    UserDefaults::standard().set(QStringLiteral("userName"), withNul("Flor", "cita"));
    SmartPlaylist smart;
    smart.id = QUuid::createUuid();
    smart.name = withNul("Mis", "listas");
    smart.dateCreated = Date{700000000};
    const LibraryBackup backup = LibraryBackup::make({track}, {makePlaylist(withNul("Favo", "ritas"), {track.id})},
                                                     {smart}, UserDefaults::standard());
    // Both optionals are checked here because the last expectation reads through `userSettings`.
    ASSERT_TRUE(backup.userSettings && backup.userSettings->userName);

    const auto bytes = encodeLibraryBackup(backup);
    ASSERT_TRUE(bytes.has_value());
    const auto read = decodeLibraryBackup(*bytes);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->trackMeta, backup.trackMeta);
    EXPECT_EQ(read->playlists, backup.playlists);
    EXPECT_EQ(read->smartPlaylists, backup.smartPlaylists);
    EXPECT_EQ(read->userSettings, backup.userSettings);
    EXPECT_EQ(read->userSettings->userName, withNul("Flor", "cita"));
}

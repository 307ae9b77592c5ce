/*
 * Runs backup export and import through the administration controller with scripted dialogs, then
 * checks the status text, the written file and the restored library. The fixture fills the library
 * with known values; the main restore test exports them, overwrites them and applies the backup
 * once per combination of choices. Panel answers have to be queued before the controller call that
 * asks for them, and the end of the file work is waited for through isWorking(). The last two
 * tests need no library: they check how the import choices and their result text are worked out.
 */
#include "admin/AdminFixture.h"
#include "admin/BackupFiles.h"
#include "admin/BackupImportChoices.h"
#include "library/LibraryBackup.h"
#include "platform/UserDefaults.h"

#include <QRegularExpression>
#include <QTimeZone>

using namespace sondrel;
using sondrel::test::waitUntil;

namespace {

// Two tracks, two playlists, one smart list and the user name "Ana" form the starting state.
// alterLibrary() then gives each value checked after a restore a different one, so a check can
// tell restored data from data left alone.
class BackupFlowTest : public test::AdminTest {
protected:
    void SetUp() override
    {
        AdminTest::SetUp();
        song = makeTrack(QStringLiteral("Canción"));
        song.rating = 5;
        song.playCount = 7;
        song.artworkData = QByteArray("portada original");
        song.playHistory = {Date{700000100}, Date{700000200}};
        other = makeTrack(QStringLiteral("Otra"));
        // Playlists refer to tracks by id, so both tracks have to exist before these lines. `song`
        // is in both lists, `other` only in the second.
        first = makePlaylist(QStringLiteral("Primera"), {song.id});
        second = makePlaylist(QStringLiteral("Segunda"), {song.id, other.id});
        SmartPlaylist smart;
        smart.id = QUuid::createUuid();
        smart.name = QStringLiteral("Inteligente");
        smart.symbolName = QStringLiteral("star.fill");
        smart.colorHex = QStringLiteral("#112233");
        smart.dateCreated = Date{700000000};
        smartList = smart;
        store().setTracks({song, other});
        store().setPlaylists({first, second});
        store().setSmartPlaylists({smartList});
        UserDefaults::standard().set(QStringLiteral("userName"), QStringLiteral("Ana"));
    }

    // Imports `path` through the controller; the backup the sheet would show.
    std::optional<LibraryBackup> importFrom(const QString& path)
    {
        // Stays empty if the controller never presents the sheet, which is how callers recognise a
        // refused file.
        std::optional<LibraryBackup> shown;
        admin().presentImportSheet = [&](const LibraryBackup& backup) { shown = backup; };
        dialogs.openAnswers.enqueue({path});
        admin().importBackup();
        // The import is still running when importBackup() returns, so the result can only be read
        // after the wait below.
        EXPECT_TRUE(admin().isWorking());
        EXPECT_TRUE(waitUntil([&] { return !admin().isWorking(); }));
        // The callback captures the local `shown` by reference and the controller outlives this
        // call, so it must be removed before returning.
        admin().presentImportSheet = nullptr;
        return shown;
    }
    // The library as it is after the user changed things since the backup.
    void alterLibrary()
    {
        // Starts from a copy of `song` so the id stays the same while rating, play count, history
        // and cover change. The outcome is the same however often it is called, which lets the
        // restore test call it before each case.
        Track changed = song;
        changed.rating = 1;
        changed.playCount = 0;
        changed.playHistory.clear();
        changed.artworkData = QByteArray("portada nueva");
        store().setTracks({changed, other});
        store().setPlaylists({});
        store().setSmartPlaylists({});
        UserDefaults::standard().set(QStringLiteral("userName"), QStringLiteral("Beto"));
    }
    // Relies on `song` being stored first, as both SetUp() and alterLibrary() do.
    const Track& current() const { return LibraryManager::shared().tracks().first(); }

    Track song, other;
    Playlist first, second;
    SmartPlaylist smartList;
};

}  // namespace

TEST_F(BackupFlowTest, ExportWritesTheLibraryToTheChosenFileAndShowsIt)
{
    const QString path = tempPath(QStringLiteral("copia.json"));
    dialogs.saveAnswers.enqueue(path);
    admin().exportBackup();
    EXPECT_TRUE(admin().isWorking());
    EXPECT_FALSE(admin().buttons().exportBackup);
    EXPECT_FALSE(admin().buttons().importBackup);
    EXPECT_TRUE(admin().buttons().spinning);
    admin().exportBackup();  // ignored while working: no second panel
    ASSERT_TRUE(waitUntil([&] { return !admin().isWorking(); }));

    ASSERT_EQ(dialogs.savePanels.size(), 1);
    EXPECT_EQ(dialogs.savePanels[0].title, QStringLiteral("Exportar backup"));
    // Only the shape of the name is checked, because the date in it depends on the day the test
    // runs.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Sondrel-Backup-\\d{4}-\\d\\d-\\d\\d\\.json$"))
                    .match(dialogs.savePanels[0].proposedName)
                    .hasMatch());
    EXPECT_EQ(admin().statusText(), QStringLiteral("Backup guardado: copia.json"));
    EXPECT_EQ(revealed, QStringList{path});

    const auto read = BackupFiles::read(path);
    ASSERT_TRUE(read);
    // The export leaves the library untouched, so a backup built now from the same store must
    // equal what was read back from the file.
    const LibraryBackup expected = LibraryBackup::make(store().tracks(), store().playlists(), store().smartPlaylists(),
                                                       UserDefaults::standard());
    EXPECT_EQ(read->trackMeta, expected.trackMeta);
    EXPECT_EQ(read->playlists, expected.playlists);
    ASSERT_TRUE(read->userSettings);
    EXPECT_EQ(read->userSettings->userName, QStringLiteral("Ana"));
}

TEST_F(BackupFlowTest, ProposedNameUsesTheDateInUtc)
{
    // 23:30 at three hours behind UTC is 02:30 UTC on the following day, so 5 March locally must
    // give 2024-03-06 in the name.
    const QDateTime lateEvening(QDate(2024, 3, 5), QTime(23, 30), QTimeZone(-3 * 3600));
    EXPECT_EQ(BackupFiles::proposedName(lateEvening), QStringLiteral("Sondrel-Backup-2024-03-06.json"));
}

TEST_F(BackupFlowTest, CancelledPanelChangesNothingAndAFailedWriteSaysSo)
{
    // A status left from before makes the empty text below meaningful: cancelling the panel clears
    // it.
    admin().setStatus(QStringLiteral("anterior"));
    dialogs.saveAnswers.enqueue(std::nullopt);
    admin().exportBackup();
    EXPECT_FALSE(admin().isWorking());
    EXPECT_EQ(admin().statusText(), QString());

    const QString folder = tempPath(QStringLiteral("ocupado"));  // a folder cannot be replaced by the file
    // The inner folder makes the target non-empty, and finding it afterwards shows that the failed
    // write removed nothing.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/dentro")));
    exportTo(folder);
    EXPECT_EQ(admin().statusText(), QStringLiteral("No se pudo guardar el backup."));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/dentro")).isDir());
    EXPECT_TRUE(revealed.isEmpty());
}

TEST_F(BackupFlowTest, ImportRefusesWhatIsNotABackup)
{
    const QString path = tempPath(QStringLiteral("mal.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Well-formed JSON holding just two empty lists, so the refusal comes from what it lacks and
    // not from a syntax error.
    file.write(R"({"playlists":[],"smartPlaylists":[]})");
    file.close();
    const QList<Track> before = store().tracks();

    EXPECT_FALSE(importFrom(path));
    EXPECT_EQ(admin().statusText(), QStringLiteral("El archivo no es un backup válido."));
    // A path that was never created ends in the same message as a file with the wrong content.
    EXPECT_FALSE(importFrom(tempPath(QStringLiteral("no-existe.json"))));
    EXPECT_EQ(admin().statusText(), QStringLiteral("El archivo no es un backup válido."));
    EXPECT_EQ(store().tracks(), before);
    ASSERT_EQ(dialogs.openPanels.size(), 2);
    EXPECT_EQ(dialogs.openPanels[0].title, QStringLiteral("Importar backup"));
    EXPECT_FALSE(dialogs.openPanels[0].allowsMultiple);
}

// Export, change the library, then restore with each choice of the sheet.
TEST_F(BackupFlowTest, EachChoiceRestoresOnlyItsPart)
{
    const QString path = tempPath(QStringLiteral("copia.json"));
    // Exported while the library is still as SetUp() left it, so the backup holds rating 5, the
    // original cover, 2 + 1 lists and "Ana".
    exportTo(path);
    const auto backup = importFrom(path);
    ASSERT_TRUE(backup);

    // Each row gives the state expected after the restore. A part left out keeps its altered
    // value: rating 1, "portada nueva", no lists or "Beto". The count in the status adds both
    // kinds of list, so 2 playlists and 1 smart list give 3, and one playlist off gives 2. The
    // sentence about reopening the app appears in the rows that restore the profile.
    const struct Case {
        const char* name;
        std::function<void(BackupImportChoices&)> choose;
        std::optional<qint64> rating;
        QByteArray artwork;
        qsizetype playlists;
        qsizetype smart;
        const char* userName;
        const char* status;
    } cases[] = {
        {"everything", [](BackupImportChoices&) {}, 5, "portada original", 2, 1, "Ana",
         "3 listas importadas. La apariencia y las preferencias restauradas se aplican al volver a abrir la app."},
        {"no song data (covers stay ticked)", [](BackupImportChoices& c) { c.includeTrackMeta = false; }, 1,
         "portada nueva", 2, 1, "Ana",
         "3 listas importadas. La apariencia y las preferencias restauradas se aplican al volver a abrir la app."},
        {"no covers", [](BackupImportChoices& c) { c.includeArtwork = false; }, 5, "portada nueva", 2, 1, "Ana",
         "3 listas importadas. La apariencia y las preferencias restauradas se aplican al volver a abrir la app."},
        {"no profile", [](BackupImportChoices& c) { c.includeUserSettings = false; }, 5, "portada original", 2, 1,
         "Beto", "3 listas importadas."},
        {"one playlist off", [](BackupImportChoices& c) { c.setPlaylistSelected(1, false); }, 5, "portada original", 1,
         1, "Ana", "2 listas importadas. La apariencia y las preferencias restauradas se aplican al volver a abrir la app."},
        {"no lists",
         [](BackupImportChoices& c) {
             // Everything starts selected, so a single toggle clears each group.
             c.toggleAllPlaylists();
             c.toggleAllSmart();
         },
         5, "portada original", 0, 0, "Ana",
         "Metadatos y ajustes restaurados. La apariencia y las preferencias restauradas se aplican al volver a abrir la app."},
        {"nothing",
         [](BackupImportChoices& c) {
             // includeArtwork stays ticked here too, yet the cover is not restored, because
             // selection() drops covers when song data is off.
             c.includeTrackMeta = false;
             c.includeUserSettings = false;
             c.toggleAllPlaylists();
             c.toggleAllSmart();
         },
         1, "portada nueva", 0, 0, "Beto", "No se restauró nada: ningún dato del backup coincide con la biblioteca."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Altering the library again for each row keeps a value restored by the previous one from
        // satisfying this one's checks.
        alterLibrary();
        BackupImportChoices choices(*backup);
        c.choose(choices);
        // No wait follows: the checks below count on the restore being complete when this call
        // returns.
        admin().applyBackupSelection(*backup, choices.selection());
        EXPECT_EQ(current().rating, c.rating);
        EXPECT_EQ(current().artworkData, c.artwork);
        EXPECT_EQ(store().playlists().size(), c.playlists);
        EXPECT_EQ(store().smartPlaylists().size(), c.smart);
        EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("userName")), QString::fromUtf8(c.userName));
        EXPECT_EQ(admin().statusText(), QString::fromUtf8(c.status));
    }
}

// The toggle title names what the next click does: "Ninguna" while all are selected, "Todas" as
// soon as one is missing.
TEST(BackupImportChoices, ToggleTitlesFollowTheSelection)
{
    LibraryBackup backup;
    for (int i = 0; i < 3; ++i) {
        Playlist p;
        p.id = QUuid::createUuid();
        backup.playlists << p;
    }
    BackupImportChoices choices(backup);
    EXPECT_EQ(choices.playlistsToggleTitle(), QStringLiteral("Ninguna"));
    choices.setPlaylistSelected(1, false);
    EXPECT_EQ(choices.playlistsToggleTitle(), QStringLiteral("Todas"));
    EXPECT_EQ(choices.selectedPlaylistIDs().size(), 2);
    // Valid positions are 0 to 2, so 7 must be ignored and the selection stays at two.
    choices.setPlaylistSelected(7, false);  // outside the list
    EXPECT_EQ(choices.selectedPlaylistIDs().size(), 2);
    // From a partial selection the toggle first completes it, 2 to 3; only from a full one does it
    // clear it.
    choices.toggleAllPlaylists();
    EXPECT_EQ(choices.selectedPlaylistIDs().size(), 3);
    choices.toggleAllPlaylists();
    EXPECT_TRUE(choices.selectedPlaylistIDs().isEmpty());
    EXPECT_EQ(choices.playlistsToggleTitle(), QStringLiteral("Todas"));

    // With no playlist selected the whole part is switched off, not passed on as an empty list.
    const BackupSelection none = choices.selection();
    EXPECT_FALSE(none.includePlaylists);
    EXPECT_FALSE(none.includeSmartPlaylists);  // the backup has none
    EXPECT_TRUE(none.includeUserSettings);     // also without settings in the backup
    choices.includeTrackMeta = false;
    EXPECT_FALSE(choices.selection().includeArtwork);
}

// The text depends on what the restore achieved: one added list takes the singular, a replaced
// smart list is not counted as imported, and an empty outcome reports that nothing was restored
// even when the second argument is true.
TEST(BackupImportChoices, ResultTextFollowsWhatWasApplied)
{
    RestoreOutcome one;
    one.listsAdded = 1;
    EXPECT_EQ(BackupImportChoices::resultText(one, false), QStringLiteral("1 lista importada."));
    RestoreOutcome replacedOnly;
    replacedOnly.smartReplaced = 1;
    EXPECT_EQ(BackupImportChoices::resultText(replacedOnly, true), QStringLiteral("Metadatos y ajustes restaurados."));
    EXPECT_EQ(BackupImportChoices::resultText(RestoreOutcome{}, true),
              QStringLiteral("No se restauró nada: ningún dato del backup coincide con la biblioteca."));
}

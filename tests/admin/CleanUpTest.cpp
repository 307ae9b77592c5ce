/*
 * Exercises the controller behind the library admin page where it destroys or rewrites data:
 * clearing the "Unknown Album" name, deleting the stored audio copies and deleting the whole
 * library. It also covers the completion jobs and the space figure. Tests fill the store, call
 * settle() where figures must have caught up, queue answers for the scripted alerts and then call
 * the controller. Results are read from the recorded alerts, the status text, the files on disk
 * and, through reloaded(), the library as saved. An answer has to be queued before the call that
 * asks: 0 picks the confirming button, 1 picks "Cancelar".
 */
#include "admin/AdminFixture.h"
#include "admin/StoredCopies.h"
#include "platform/Bookmark.h"
#include "platform/UserDefaults.h"
#include "sync/CloudSyncManager.h"

using namespace sondrel;
using sondrel::test::waitUntil;

namespace {

class CleanUpTest : public test::AdminTest {
protected:
    // Builds the path as text and does not touch the disk, so it serves both for checking that a
    // file is gone and for planting a directory where a file is expected.
    QString musicFile(const QString& name) const { return musicStorageFolder() + QLatin1Char('/') + name; }
};

}  // namespace

TEST_F(CleanUpTest, UnknownAlbumIsEmptiedOnlyWhenWrittenExactly)
{
    Track exact = makeTrack(QStringLiteral("A"));
    exact.album = QStringLiteral("Unknown Album");
    Track lower = makeTrack(QStringLiteral("B"));
    lower.album = QStringLiteral("unknown album");
    store().setTracks({exact, lower});
    settle();
    // The number in the title counts exact matches, so the lower-case album is left out and it
    // reads 1, not 2.
    EXPECT_EQ(admin().cleanUnknownTitle(), QStringLiteral("Limpiar \"Unknown Album\" (1)"));
    admin().cleanUnknownAlbum();
    EXPECT_EQ(store().tracks()[0].album, QString());
    EXPECT_EQ(store().tracks()[1].album, QStringLiteral("unknown album"));
    // The album changes in the store at once, but the figures follow later, so they are read after
    // settling.
    settle();
    EXPECT_EQ(admin().stats().unknownAlbum, 0);
    EXPECT_EQ(reloaded().tracks()[0].album, QString());
    // No answer was queued: this clean-up runs without asking, unlike the deletions below.
    EXPECT_TRUE(dialogs.alerts.isEmpty());
}

TEST_F(CleanUpTest, DeletingStoredCopiesRemovesEachOnceRefusesUnsafeNamesAndKeepsWhatFailed)
{
    // Two tracks name shared.mp3, so its deletion has to count as one file while leaving two songs
    // without audio.
    storeFile(QStringLiteral("shared.mp3"), 1024);
    storeFile(QStringLiteral("own.mp3"), 1024);
    // mkpath creates the parents too, which makes stuck.mp3 itself a directory with something in
    // it. It supplies the single failure in the status text.
    ASSERT_TRUE(QDir().mkpath(musicFile(QStringLiteral("stuck.mp3")) + QStringLiteral("/inside")));  // cannot be removed
    // This file lies one level above the music folder, where the stored name "../outside.mp3"
    // leads.
    const QString outside = appSupportPath(QStringLiteral("outside.mp3"));
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    const QString original = tempPath(QStringLiteral("original.mp3"));
    {
        // The inner block closes the file, so its content is written out before the bookmark to it
        // is made.
        QFile file(original);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("original");
    }
    Track withOriginal = storedTrack(QStringLiteral("Con original"), QStringLiteral("own.mp3"));
    // With a bookmark to the original, this song can still play after its stored copy goes, so the
    // alert does not count it among the songs left without a file.
    withOriginal.bookmarkData = Bookmark::make(original);
    // The seven tracks cover one case each, apart from the sharing pair: a shared copy, a copy
    // with an original, a missing file, a copy that will not go, and two names that lead out of
    // the music folder.
    store().setTracks({storedTrack(QStringLiteral("A"), QStringLiteral("shared.mp3")),
                       storedTrack(QStringLiteral("B"), QStringLiteral("shared.mp3")), withOriginal,
                       storedTrack(QStringLiteral("Missing"), QStringLiteral("gone.mp3")),
                       storedTrack(QStringLiteral("Stuck"), QStringLiteral("stuck.mp3")),
                       storedTrack(QStringLiteral("Outside"), QStringLiteral("../outside.mp3")),
                       storedTrack(QStringLiteral("Dot"), QStringLiteral(".."))});
    settle();

    dialogs.alertAnswers.enqueue(1);  // "Cancelar"
    admin().deleteMusic();
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].message, QStringLiteral("Eliminar archivos de música"));
    // A and B lose their only file; the other stored copies have a fallback, are missing or stay.
    EXPECT_EQ(dialogs.alerts[0].informative,
              QStringLiteral("Se borrarán las copias de los archivos de audio guardadas en la app. Las listas y "
                             "metadatos se conservan. Esta acción no se puede deshacer. 2 canciones van a quedar sin "
                             "un archivo para reproducir."));
    EXPECT_EQ(dialogs.alerts[0].buttons, (QStringList{QStringLiteral("Eliminar"), QStringLiteral("Cancelar")}));
    // After "Cancelar" the copies are still there and no status is shown.
    EXPECT_TRUE(QFile::exists(musicFile(QStringLiteral("shared.mp3"))));
    EXPECT_EQ(admin().statusText(), QString());

    dialogs.alertAnswers.enqueue(0);
    admin().deleteMusic();
    // Two deleted files are shared.mp3 and own.mp3, and the failure is stuck.mp3. The missing file
    // and the two refused names count neither as deleted nor as failed.
    EXPECT_EQ(admin().statusText(), QStringLiteral("2 archivos eliminados. No se pudo eliminar 1 archivo."));
    EXPECT_FALSE(QFile::exists(musicFile(QStringLiteral("shared.mp3"))));
    EXPECT_FALSE(QFile::exists(musicFile(QStringLiteral("own.mp3"))));
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(QFile::exists(original));
    const QList<Track> after = reloaded().tracks();
    ASSERT_EQ(after.size(), 7);
    // A track gives up its stored name when the copy was deleted, was already missing or had a
    // refused name. The failed one keeps it, so the file that is still there is not orphaned and a
    // later deletion can find it again.
    for (const Track& t : after) {
        if (t.title == QStringLiteral("Stuck"))
            EXPECT_EQ(t.localPath, QStringLiteral("stuck.mp3"));
        else
            EXPECT_FALSE(t.localPath) << t.title.toStdString();
    }
    // The space figure is measured in the background and arrives later. The directory left at
    // stuck.mp3 adds nothing to it.
    EXPECT_TRUE(waitUntil([&] { return admin().spaceText() == QStringLiteral("0 KB"); }));
}

TEST(CleanUpTexts, CountedAdditionsTakeTheSingularForOne)
{
    const QString intro = QStringLiteral("Se borrarán las copias de los archivos de audio guardadas en la app. Las listas y "
                                         "metadatos se conservan. Esta acción no se puede deshacer. ");
    // Each count is used twice, once for songs losing their audio and once for failed files. A
    // count of 0 still gives a sentence in the first text but adds nothing to the second.
    const struct {
        qint64 count;
        QString orphaned, failed;
    } cases[] = {
        {0, QStringLiteral("0 canciones van a quedar sin un archivo para reproducir."), QString()},
        {1, QStringLiteral("1 canción va a quedar sin un archivo para reproducir."),
         QStringLiteral(" No se pudo eliminar 1 archivo.")},
        {2, QStringLiteral("2 canciones van a quedar sin un archivo para reproducir."),
         QStringLiteral(" No se pudieron eliminar 2 archivos.")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LibraryAdminController::deleteMusicMessage(c.count), intro + c.orphaned) << c.count;
        // Only the failed count is set here. The status text is passed in, so the case shows just
        // what is appended to it: "Hecho." stays as it is for 0 and gains a sentence for 1 or 2.
        StoredCopies::Deletion deletion;
        deletion.failed = c.count;
        EXPECT_EQ(LibraryAdminController::deletionStatus(deletion, QStringLiteral("Hecho.")), QStringLiteral("Hecho.") + c.failed)
            << c.count;
    }
}

TEST_F(CleanUpTest, OneDeletedFileIsToldInTheSingular)
{
    storeFile(QStringLiteral("uno.mp3"), 1024);
    store().setTracks({storedTrack(QStringLiteral("Uno"), QStringLiteral("uno.mp3"))});
    settle();
    dialogs.alertAnswers.enqueue(0);
    admin().deleteMusic();
    EXPECT_EQ(admin().statusText(), QStringLiteral("1 archivo eliminado."));
    EXPECT_FALSE(QFile::exists(musicFile(QStringLiteral("uno.mp3"))));
}

TEST_F(CleanUpTest, DeletingWithNoStoredCopiesReportsZeroAndStillSaves)
{
    // The track has no stored copy, yet the deletion still asks, reports zero and leaves a tracks
    // file on disk. The file is looked for with no settle() in between.
    store().setTracks({makeTrack(QStringLiteral("A"))});
    dialogs.alertAnswers.enqueue(0);
    admin().deleteMusic();
    EXPECT_EQ(admin().statusText(), QStringLiteral("0 archivos eliminados."));
    EXPECT_TRUE(exists(LibraryManager::tracksFileName));
}

TEST_F(CleanUpTest, DeletingTheLibraryEmptiesEverythingAndWarnsAboutSync)
{
    storeFile(QStringLiteral("a.mp3"), 2048);
    const Track a = storedTrack(QStringLiteral("A"), QStringLiteral("a.mp3"));
    store().setTracks({a, makeTrack(QStringLiteral("B"))});
    store().setPlaylists({makePlaylist(QStringLiteral("Lista"), {a.id})});
    // A setting that is not library data, read back at the end to show that deleting the library
    // leaves it alone.
    UserDefaults::standard().set(QStringLiteral("themeID"), QStringLiteral("bosque"));
    settle();

    // The first round is cancelled with sync not switched on by the test, so the text has no
    // warning and both tracks stay.
    dialogs.alertAnswers.enqueue(1);
    admin().deleteAll();
    EXPECT_EQ(dialogs.alerts[0].message, QStringLiteral("Eliminar toda la biblioteca"));
    EXPECT_EQ(dialogs.alerts[0].informative, QStringLiteral("Se borrarán todas las canciones, listas y datos de la app. "
                                                            "Esta acción no se puede deshacer."));
    EXPECT_EQ(store().tracks().size(), 2);

    // Sync changes only the wording asked for here: the same text gains a last sentence saying
    // that playlists disappear on other devices too.
    UserDefaults::standard().set(CloudSyncManager::enabledKey, true);
    dialogs.alertAnswers.enqueue(0);
    admin().deleteAll();
    EXPECT_EQ(dialogs.alerts[1].informative,
              QStringLiteral("Se borrarán todas las canciones, listas y datos de la app. Esta acción no se puede "
                             "deshacer. La sincronización con la nube está activada: las listas también se borrarán en "
                             "tus otros dispositivos."));
    EXPECT_EQ(dialogs.alerts[1].buttons.first(), QStringLiteral("Eliminar todo"));
    EXPECT_EQ(admin().statusText(), QStringLiteral("Biblioteca eliminada."));
    EXPECT_FALSE(QFile::exists(musicFile(QStringLiteral("a.mp3"))));
    // Reading the library again shows that the empty state was saved and not just held in memory.
    LibraryManager& fresh = reloaded();
    EXPECT_TRUE(fresh.tracks().isEmpty());
    EXPECT_TRUE(fresh.playlists().isEmpty());
    EXPECT_TRUE(fresh.smartPlaylists().isEmpty());  // the defaults are not seeded again
    EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("themeID")), QStringLiteral("bosque"));
}

TEST_F(CleanUpTest, DeletionsAreOffWhileAnImportRuns)
{
    storeFile(QStringLiteral("a.mp3"), 10);
    store().setTracks({storedTrack(QStringLiteral("A"), QStringLiteral("a.mp3"))});
    settle();
    EXPECT_TRUE(admin().buttons().deleteMusic);
    // The buttons are read straight after the flag changes, with no settle(), so they have to
    // follow it at once.
    store().setIsImporting(true);
    EXPECT_FALSE(admin().buttons().deleteMusic);
    EXPECT_FALSE(admin().buttons().deleteAll);
    EXPECT_TRUE(admin().buttons().exportBackup);  // the other cards stay available

    // The actions must refuse by themselves, not rely on a disabled button. No answer is queued,
    // and the empty alert list shows that they return before asking.
    admin().deleteMusic();
    admin().deleteAll();
    EXPECT_TRUE(dialogs.alerts.isEmpty());
    EXPECT_TRUE(QFile::exists(musicFile(QStringLiteral("a.mp3"))));
    EXPECT_EQ(store().tracks().size(), 1);

    store().setIsImporting(false);
    EXPECT_TRUE(admin().buttons().deleteAll);
}

TEST_F(CleanUpTest, RunningJobDisablesReviewAndDeletionsAndShowsItsProgress)
{
    // "A" and "a" with the same default artist form a duplicate group. Without one, the review
    // button would be off anyway and its check below would prove nothing.
    store().setTracks({makeTrack(QStringLiteral("A")), makeTrack(QStringLiteral("a"))});
    settle();
    // The figures are set before the running flag, and 4 of 10 matches the progress of 0.4. The
    // controller has to pass them on unchanged.
    store().setArtworkFetchTotal(10);
    store().setArtworkFetchDone(4);
    store().setArtworkFetchProgress(0.4);
    store().setArtworkFetchStatus(QStringLiteral("Buscando…"));
    store().setIsFetchingArtwork(true);
    const LibraryAdminFetchState expected{true, 0.4, 4, 10, QStringLiteral("Buscando…")};
    EXPECT_EQ(admin().artwork(), expected);
    EXPECT_FALSE(admin().buttons().reviewDuplicates);
    EXPECT_FALSE(admin().buttons().deleteMusic);
    EXPECT_TRUE(admin().buttons().analyze);  // the jobs do not lock each other out
    store().setIsFetchingArtwork(false);
    EXPECT_TRUE(admin().buttons().reviewDuplicates);
    EXPECT_EQ(admin().volume().status, QStringLiteral("Analizando volumen…"));
}

// On an empty library each job ends at once with its closing status, which shows that it ran.
TEST_F(CleanUpTest, CompletionButtonsStartTheirJobsAndTheForcedMetadataOneAsksFirst)
{
    admin();
    dialogs.alertAnswers.enqueue(1);  // "Cancelar"
    admin().refreshMetadata();
    // A job started in spite of the cancel would need the event loop to report, so it gets some
    // time before the status is checked to be still empty.
    test::processEventsFor(100);
    EXPECT_EQ(admin().metadata().status, QString());
    dialogs.alertAnswers.enqueue(0);
    admin().refreshMetadata();
    EXPECT_TRUE(waitUntil([&] { return admin().metadata().status == QStringLiteral("Todos los metadatos ya están completos."); }));
    // One confirmation, the refresh's own.
    ASSERT_EQ(dialogs.alerts.size(), 2);
    EXPECT_EQ(dialogs.alerts[0].message, QStringLiteral("¿Refrescar todos los metadatos?"));
    EXPECT_EQ(dialogs.alerts[0].informative,
              QStringLiteral("Se van a buscar de nuevo el álbum, el género y el año de todas las canciones, y los que "
                             "encuentre con una coincidencia exacta van a reemplazar los que tienen ahora."));
    EXPECT_EQ(dialogs.alerts[0].buttons, (QStringList{QStringLiteral("Refrescar"), QStringLiteral("Cancelar")}));

    admin().fetchMissingArtwork();
    EXPECT_TRUE(waitUntil([&] { return admin().artwork().status == QStringLiteral("Todas las canciones ya tienen portada."); }));
    // The refresh left its closing text in the same status. Clearing it means that the wait below
    // can end only on text written by completeMetadata().
    store().setMetadataFetchStatus(QString());
    admin().completeMetadata();
    EXPECT_TRUE(waitUntil([&] { return !admin().metadata().status.isEmpty(); }));
    EXPECT_EQ(dialogs.alerts.size(), 2);  // only the forced metadata job asks
}

// Space figures are measured off the main thread: one asked for earlier and finishing later never replaces the
// latest. The first measurement here has many names to look up; the second, for an empty library, has none.
TEST_F(CleanUpTest, AnEarlierSpaceFigureFinishingLaterNeverReplacesTheLatest)
{
    // This file makes the two figures differ: a measurement that counted it would show 4 KB, while
    // the empty library shows 0 KB.
    storeFile(QStringLiteral("kept.mp3"), 4096);
    QList<Track> many{storedTrack(QStringLiteral("Guardada"), QStringLiteral("kept.mp3"))};
    for (int i = 0; i < 300000; ++i)
        many.append(storedTrack(QString::number(i), QStringLiteral("falta-%1.mp3").arg(i)));
    admin();
    store().setTracks(many);
    settle();  // the long measurement has started
    ASSERT_TRUE(QFile::remove(musicFile(QStringLiteral("kept.mp3"))));
    store().setTracks({});
    EXPECT_TRUE(waitUntil([&] { return admin().stats().count == 0; }));
    EXPECT_TRUE(waitUntil([&] { return admin().spaceText() == QStringLiteral("0 KB"); }));
    // A fixed wait is needed because the text is already right. A late overwrite would show only
    // if the long measurement gets time to finish.
    test::processEventsFor(3000);  // the long measurement ends meanwhile
    EXPECT_EQ(admin().spaceText(), QStringLiteral("0 KB"));
}

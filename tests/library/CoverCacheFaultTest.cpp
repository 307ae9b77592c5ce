// A library whose covers' cache file fails under it: a save that cannot read them back is refused and told, the last
// file written stays as it was, the covers are read again from it (or, for covers imported since, from their songs'
// files), and the next save writes them right; quitting right after the refusal writes the change with the right
// covers too.

#include "ImportFixture.h"
#include "LibraryFixture.h"

#include "library/ArtworkPool.h"
#include "platform/SpillFile.h"

#include "support/CoverCacheFaults.h"
#include "support/TagFixtures.h"

#include <gtest/gtest.h>


using namespace sondrel;
using namespace sondrel::test;

namespace {

class CoverCacheFaultTest : public LibraryTest {
protected:
    // Writes tracks A and B sharing one cover and C with another (seeds from `seed`), loads them (the covers go to
    // the spill file of a fresh cache folder) and gives the file as written.
    QByteArray loadThreeWithSpilledCovers(char seed, const QString& cacheName)
    {
        Track a = makeTrack(QStringLiteral("A")), b = makeTrack(QStringLiteral("B")), c = makeTrack(QStringLiteral("C"));
        a.artworkData = coverBytes(seed);
        b.artworkData = coverBytes(seed);
        c.artworkData = coverBytes(char(seed + 1));
        const QByteArray file = *encodeTrackList({a, b, c});
        EXPECT_TRUE(writeLibraryFile(LibraryManager::tracksFileName, file));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(tempPath(cacheName)));
        EXPECT_EQ(reloaded().tracks().size(), 3);
        for (const Track& t : store().tracks())
            EXPECT_TRUE(ArtworkPool::shared().isSpilled(*t.artworkData)) << t.title.toStdString();
        return file;
    }
    // The covers by title in the tracks file on disk.
    QMap<QString, QByteArray> coversOnDisk()
    {
        QMap<QString, QByteArray> covers;
        const std::optional<QList<Track>> tracks = decodeTrackList(readLibraryFile(LibraryManager::tracksFileName));
        EXPECT_TRUE(tracks);
        for (const Track& t : tracks.value_or(QList<Track>()))
            covers.insert(t.title, t.artworkData.value_or(QByteArray()));
        return covers;
    }
};

TEST_F(CoverCacheFaultTest, ASaveThatCannotReadItsCoversIsRefusedAndTheNextOneWritesTheCoversReadAgain)
{
    enum class Then { runs, quits };
    char seed = 'a';
    for (const CoverCacheFault& fault : kCoverCacheFaults) {
        for (const Then then : {Then::runs, Then::quits}) {
            SCOPED_TRACE(std::string(fault.name) + (then == Then::runs ? ", the app runs on" : ", the app quits"));
            seed = char(seed + 2);
            const QByteArray lastGood = loadThreeWithSpilledCovers(seed, QStringLiteral("cache-%1").arg(seed));
            QStringList failed, recovered;
            QObject::connect(&store(), &LibraryManager::saveFailed, &store(),
                             [&](const QString& name, const QString& reason) { failed << name << reason; });
            QObject::connect(&store(), &LibraryManager::coversRecovered, &store(),
                             [&](const QString& text) { recovered << text; });
            ASSERT_TRUE(breakCoverCache(fault));

            store().modifyTracks([](QList<Track>& tracks) { tracks[0].title = QStringLiteral("A cambiada"); });
            QFuture<LibraryManager::SaveResult> saving = store().save();
            saving.waitForFinished();
            EXPECT_FALSE(saving.result().tracksWritten);
            EXPECT_TRUE(saving.result().coversUnreadable);
            QFile onDisk(libraryFile(LibraryManager::tracksFileName));
            ASSERT_TRUE(onDisk.open(QIODevice::ReadOnly));
            EXPECT_EQ(onDisk.readAll(), lastGood) << "the last file written stays byte for byte";

            if (then == Then::runs) {
                // The window is told, the covers are read again on a worker, and the library is saved with them.
                ASSERT_TRUE(waitUntil([&] { return !failed.isEmpty() && !recovered.isEmpty(); }));
                EXPECT_EQ(failed, QStringList({LibraryManager::tracksFileName, LibrarySaver::unreadableCoversText()}));
                EXPECT_EQ(recovered.first(),
                          QStringLiteral("Se volvieron a leer 2 portadas de la biblioteca guardada."));
            }
            // Quitting waits for the saves: the refused one is followed by the covers read again and a write.
            const LibraryManager::SaveResult last = store().waitForSaves();
            EXPECT_TRUE(last.ok());
            const QMap<QString, QByteArray> covers = coversOnDisk();
            EXPECT_EQ(covers.value(QStringLiteral("A cambiada")), coverBytes(seed));
            EXPECT_EQ(covers.value(QStringLiteral("B")), coverBytes(seed));
            EXPECT_EQ(covers.value(QStringLiteral("C")), coverBytes(char(seed + 1)));
            for (const Track& t : store().tracks())
                EXPECT_EQ(SpillFile::readBack(*t.artworkData), t.artworkData) << t.title.toStdString();

            // Later changes are saved as usual.
            store().modifyTracks([](QList<Track>& tracks) { tracks[2].title = QStringLiteral("C cambiada"); });
            store().save();
            EXPECT_EQ(coversOnDisk().value(QStringLiteral("C cambiada")), coverBytes(char(seed + 1)));
        }
    }
}

// A cover found neither in the cache file nor in the last file written (added since, then its cache failed) is taken
// off its track, and told: the library is saved without it rather than with other bytes.
TEST_F(CoverCacheFaultTest, ACoverTheLastFileDoesNotHoldIsTakenOffItsTrack)
{
    loadThreeWithSpilledCovers('x', QStringLiteral("cache-new"));
    const QByteArray added = ArtworkPool::shared().intern(coverBytes('n'));
    ASSERT_TRUE(ArtworkPool::shared().isSpilled(added)) << "a cover added in the session goes to the cache file too";
    store().modifyTracks([&](QList<Track>& tracks) { tracks[2].artworkData = added; });
    ASSERT_TRUE(breakCoverCache(kCoverCacheFaults[1]));
    QStringList recovered;
    QObject::connect(&store(), &LibraryManager::coversRecovered, &store(), [&](const QString& text) { recovered << text; });
    store().save();
    EXPECT_TRUE(store().waitForSaves().ok());
    ASSERT_EQ(recovered.size(), 1);
    EXPECT_EQ(recovered.first(),
              QStringLiteral("Se volvió a leer 1 portada de la biblioteca guardada. 1 portada no estaba en la "
                             "biblioteca guardada ni en el archivo de su canción y se quitó de «C»."));
    const QMap<QString, QByteArray> covers = coversOnDisk();
    EXPECT_EQ(covers.value(QStringLiteral("A")), coverBytes('x'));
    EXPECT_TRUE(covers.value(QStringLiteral("C")).isEmpty());
}

// The text told after covers were read again, for each mix of where they came from and of songs left without one.
TEST(CoverRecoveryText, SaysWhereTheCoversCameFromAndNamesTheSongsLeftWithoutOne)
{
    const struct {
        qsizetype fromLibrary, fromFiles, lost;
        QStringList songs;
        const char* told;
    } cases[] = {
        {2, 0, 0, {}, "Se volvieron a leer 2 portadas de la biblioteca guardada."},
        {0, 1, 0, {}, "Se volvió a leer 1 portada del archivo de su canción."},
        {0, 3, 0, {}, "Se volvieron a leer 3 portadas de los archivos de sus canciones."},
        {1, 1, 0, {}, "Se volvieron a leer 2 portadas: 1 de la biblioteca guardada y 1 del archivo de su canción."},
        {0, 0, 1, {"A", "B"},
         "1 portada no estaba en la biblioteca guardada ni en los archivos de sus canciones y se quitó de «A» y «B»."},
        {1, 0, 2, {"A", "B", "C", "D"},
         "Se volvió a leer 1 portada de la biblioteca guardada. 2 portadas no estaban en la biblioteca guardada ni en "
         "los archivos de sus canciones y se quitaron de «A», «B», «C» y 1 canción más."},
        {0, 0, 5, {"A", "B", "C", "D", "E", "F"},
         "5 portadas no estaban en la biblioteca guardada ni en los archivos de sus canciones y se quitaron de «A», «B», "
         "«C» y 3 canciones más."},
        {0, 2, 1, {}, "Se volvieron a leer 2 portadas de los archivos de sus canciones."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LibraryManager::coversRecoveredText(c.fromLibrary, c.fromFiles, c.lost, c.songs),
                  QString::fromUtf8(c.told));
}

class CoverCacheImportTest : public ImportFixture {};

// Covers imported since the last file was written, their cache failing before the import's save: each is read again
// from a file of a song that holds it, as the import read it, and written byte for byte; only a cover whose files
// are all gone is taken off its song, and that song is named.
TEST_F(CoverCacheImportTest, CoversImportedSinceTheLastSaveAreReadAgainFromTheirSongsFiles)
{
    struct Case {
        const CoverCacheFault& fault;
        bool quits;  // right after the import, before the covers read again on the worker are in
        bool copies;
    };
    const Case cases[] = {
        {kCoverCacheFaults[0], false, false},
        {kCoverCacheFaults[1], true, false},
        {kCoverCacheFaults[1], false, true},
    };
    char seed = 'A';
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault.name) + (c.quits ? ", the app quits" : ", the app runs on")
                     + (c.copies ? ", files copied" : ", files referenced"));
        seed = char(seed + 5);
        const QString round = QString(QLatin1Char(seed));
        setCopyMode(c.copies);
        Track saved;
        saved.id = QUuid::createUuid();
        saved.title = QStringLiteral("Guardada");
        saved.artist = QStringLiteral("Artista");
        saved.duration = 180;
        saved.dateAdded = Date{700000000};
        saved.artworkData = coverBytes(seed);
        QDir().mkpath(dataHome() + QStringLiteral("/Sondrel"));
        QFile libraryFile(dataHome() + QStringLiteral("/Sondrel/") + LibraryManager::tracksFileName);
        ASSERT_TRUE(libraryFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_TRUE(libraryFile.write(*encodeTrackList({saved})) > 0);
        libraryFile.close();
        qputenv("XDG_CACHE_HOME", QFile::encodeName(tempPath(QStringLiteral("cache-") + round)));
        LibraryManager::resetForTesting();
        ASSERT_EQ(library().tracks().size(), 1);

        // "Uno" and "Dos" share an album's cover. "Uno" loses the file it was imported from (a copy of it stays when
        // files are copied); "Cuatro" loses every file it has, and with them its cover.
        const QMap<QString, QByteArray> embedded{
            {QStringLiteral("Uno"), coverBytes(char(seed + 1))},
            {QStringLiteral("Dos"), coverBytes(char(seed + 1))},
            {QStringLiteral("Tres"), coverBytes(char(seed + 2))},
            {QStringLiteral("Cuatro"), coverBytes(char(seed + 3))},
        };
        QMap<QString, QString> files;
        for (auto it = embedded.begin(); it != embedded.end(); ++it) {
            const QString path = audio(round + QLatin1Char('/') + it.key() + QStringLiteral(".mp3"), "mp3");
            ASSERT_TRUE(writeTags(path, AudioFormat::Mp3, {.title = it.key(), .pictures = {it.value()}}));
            files.insert(it.key(), path);
        }
        // Once the import has put its songs in, before its save: the files go and the cache fails.
        QMap<QString, std::optional<QByteArray>> imported;
        bool broken = false;
        const auto gone = [&](const Track& t) {
            QStringList paths{files.value(t.title)};
            if (t.localPath)
                paths << storageFolder() + QLatin1Char('/') + *t.localPath;
            for (const QString& path : std::as_const(paths))
                EXPECT_TRUE(QFile::remove(path)) << path.toStdString();
        };
        QObject::connect(&library(), &LibraryManager::tracksChanged, &library(), [&] {
            if (broken || library().tracks().size() < 5)
                return;
            broken = true;
            for (const Track& t : library().tracks()) {
                if (t.title == QStringLiteral("Guardada"))
                    continue;
                imported.insert(t.title, SpillFile::readBack(*t.artworkData));
                EXPECT_TRUE(ArtworkPool::shared().isSpilled(*t.artworkData)) << t.title.toStdString();
                if (t.title == QStringLiteral("Cuatro")) {
                    gone(t);
                } else if (t.title == QStringLiteral("Uno")) {
                    EXPECT_TRUE(QFile::remove(files.value(t.title)));
                }
            }
            EXPECT_TRUE(breakCoverCache(c.fault));
        });
        QStringList recovered;
        QObject::connect(&library(), &LibraryManager::coversRecovered, &library(),
                         [&](const QString& text) { recovered << text; });

        ASSERT_EQ(import(files.values()).size(), 4);
        ASSERT_TRUE(broken);
        for (auto it = embedded.begin(); it != embedded.end(); ++it)
            EXPECT_EQ(imported.value(it.key()), it.value()) << "imported as embedded: " << it.key().toStdString();
        if (!c.quits) {
            ASSERT_TRUE(waitUntil([&] { return !recovered.isEmpty(); }));
        }
        EXPECT_TRUE(library().waitForSaves().ok());
        ASSERT_EQ(recovered.size(), 1);
        EXPECT_EQ(recovered.first(),
                  QStringLiteral("Se volvieron a leer 3 portadas: 1 de la biblioteca guardada y 2 de los archivos de "
                                 "sus canciones. 1 portada no estaba en la biblioteca guardada ni en el archivo de su "
                                 "canción y se quitó de «Cuatro»."));

        ASSERT_TRUE(libraryFile.open(QIODevice::ReadOnly));
        const std::optional<QList<Track>> written = decodeTrackList(libraryFile.readAll());
        libraryFile.close();
        ASSERT_TRUE(written);
        ASSERT_EQ(written->size(), 5);
        for (const Track& t : *written) {
            std::optional<QByteArray> expected = imported.value(t.title);
            if (t.title == QStringLiteral("Guardada"))
                expected = coverBytes(seed);
            if (t.title == QStringLiteral("Cuatro"))
                expected.reset();
            EXPECT_EQ(t.artworkData, expected) << t.title.toStdString();
        }
        for (const Track& t : library().tracks()) {
            EXPECT_EQ(t.artworkData.has_value(), t.title != QStringLiteral("Cuatro")) << t.title.toStdString();
            if (t.artworkData) {
                EXPECT_EQ(SpillFile::readBack(*t.artworkData), t.artworkData) << t.title.toStdString();
            }
        }
    }
}

}  // namespace

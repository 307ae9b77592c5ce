// A library whose covers' cache file fails under it: a save that cannot read them back is refused and told, the last
// file written stays as it was, the covers are read again from it, and the next save writes them right; quitting
// right after the refusal writes the change with the right covers too.

#include "LibraryFixture.h"

#include "library/ArtworkPool.h"
#include "platform/SpillFile.h"

#include "support/CoverCacheFaults.h"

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
                             "biblioteca guardada y se quitó de sus canciones."));
    const QMap<QString, QByteArray> covers = coversOnDisk();
    EXPECT_EQ(covers.value(QStringLiteral("A")), coverBytes('x'));
    EXPECT_TRUE(covers.value(QStringLiteral("C")).isEmpty());
}

}  // namespace

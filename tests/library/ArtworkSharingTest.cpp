// Equal artwork held once: tracks whose artwork bytes are equal share one buffer after a load, a restore and an
// edit, and a change to one track's artwork leaves the others' as they were. The covers of a loaded library are read
// from a file without a name in the cache folder, or kept in memory where that cannot be.

#include "LibraryFixture.h"

#include "library/ArtworkPool.h"
#include "library/LibraryBackup.h"
#include "library/LibrarySaver.h"
#include "platform/Log.h"
#include "trackedit/TrackEditForm.h"

#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <numeric>

#include <linux/magic.h>
#include <sys/vfs.h>

using namespace sondrel;
using namespace sondrel::test;

namespace {

// A cover of a realistic size, different for each seed.
QByteArray cover(char seed)
{
    QByteArray bytes("\xFF\xD8\xFF\xE0", 4);
    for (int i = 0; i < 30000; ++i)
        bytes.append(char(seed + i * 7));
    return bytes;
}

class ArtworkSharingTest : public LibraryTest {
protected:
    const Track& trackNamed(const QString& title)
    {
        for (const Track& t : store().tracks())
            if (t.title == title)
                return t;
        static const Track none;
        ADD_FAILURE() << "no track " << title.toStdString();
        return none;
    }
    const char* artworkBuffer(const QString& title)
    {
        const Track& t = trackNamed(title);
        return t.artworkData ? t.artworkData->constData() : nullptr;
    }
    // Whether the track's artwork is read from a spill file: a mapped file without a name in a cache folder.
    bool artworkSpilled(const QString& title)
    {
        const std::optional<test::FileMapping> mapping = test::fileMappingAt(artworkBuffer(title));
        return mapping && mapping->file.contains(QStringLiteral("/cache/Sondrel/"))
            && mapping->file.endsWith(QStringLiteral(" (deleted)"));
    }
    // Stores tracks A and B with one cover and C with another, saves them from memory and gives the file written.
    QByteArray saveTwoSharingACover(char shared, char own)
    {
        Track a = makeTrack(QStringLiteral("A")), b = makeTrack(QStringLiteral("B")), c = makeTrack(QStringLiteral("C"));
        a.artworkData = cover(shared);
        b.artworkData = cover(shared);
        c.artworkData = cover(own);
        store().setTracks({a, b, c});
        store().save();
        return readLibraryFile(LibraryManager::tracksFileName);
    }
};

TEST_F(ArtworkSharingTest, EqualArtworkLoadsIntoOneBufferAndAnEditChangesOnlyItsTrack)
{
    Track a = makeTrack(QStringLiteral("A")), b = makeTrack(QStringLiteral("B")), c = makeTrack(QStringLiteral("C")),
          plain = makeTrack(QStringLiteral("Sin tapa"));
    // Separate buffers with equal bytes, as three separate decodings would give them.
    a.artworkData = cover('a');
    b.artworkData = cover('a');
    c.artworkData = cover('c');
    ASSERT_NE(a.artworkData->constData(), b.artworkData->constData());
    const std::optional<QByteArray> file = encodeTrackList({a, b, c, plain});
    ASSERT_TRUE(file);
    ASSERT_TRUE(writeLibraryFile(LibraryManager::tracksFileName, *file));

    ASSERT_EQ(reloaded().tracks().size(), 4);
    EXPECT_EQ(trackNamed(QStringLiteral("A")).artworkData, cover('a'));
    EXPECT_EQ(trackNamed(QStringLiteral("C")).artworkData, cover('c'));
    EXPECT_FALSE(trackNamed(QStringLiteral("Sin tapa")).artworkData);
    EXPECT_EQ(artworkBuffer(QStringLiteral("A")), artworkBuffer(QStringLiteral("B")));
    EXPECT_NE(artworkBuffer(QStringLiteral("A")), artworkBuffer(QStringLiteral("C")));
    EXPECT_TRUE(artworkSpilled(QStringLiteral("A")));
    EXPECT_TRUE(artworkSpilled(QStringLiteral("C")));

    // An edit of A's artwork in place, and a replacement of C's by A's.
    store().modifyTracks([&](QList<Track>& tracks) {
        for (Track& t : tracks)
            if (t.title == QStringLiteral("A"))
                t.artworkData->data()[10] = 'X';
    });
    ASSERT_TRUE(trackedit::commitTrackEdits(trackNamed(QStringLiteral("C")),
                                            {.opened = trackedit::TrackEditTexts::of(trackNamed(QStringLiteral("C"))),
                                             .now = trackedit::TrackEditTexts::of(trackNamed(QStringLiteral("C"))),
                                             .artwork = std::optional<QByteArray>(cover('a'))}));
    EXPECT_EQ(trackNamed(QStringLiteral("B")).artworkData, cover('a')) << "B keeps its artwork";
    EXPECT_EQ(trackNamed(QStringLiteral("A")).artworkData->at(10), 'X');
    EXPECT_EQ(artworkBuffer(QStringLiteral("C")), artworkBuffer(QStringLiteral("B"))) << "the edit's equal bytes";

    // The file carries each track's own bytes.
    store().save();
    ASSERT_EQ(reloaded().tracks().size(), 4);
    EXPECT_EQ(trackNamed(QStringLiteral("B")).artworkData, cover('a'));
    EXPECT_EQ(trackNamed(QStringLiteral("C")).artworkData, cover('a'));
    EXPECT_EQ(trackNamed(QStringLiteral("A")).artworkData->at(10), 'X');
    EXPECT_EQ(artworkBuffer(QStringLiteral("B")), artworkBuffer(QStringLiteral("C")));
}

TEST_F(ArtworkSharingTest, RestoredArtworkSharesTheBufferOfEqualArtwork)
{
    Track a = makeTrack(QStringLiteral("A")), b = makeTrack(QStringLiteral("B"));
    a.artworkData = cover('r');
    ASSERT_TRUE(writeLibraryFile(LibraryManager::tracksFileName, *encodeTrackList({a, b})));
    ASSERT_EQ(reloaded().tracks().size(), 2);
    LibraryBackup backup;
    TrackMeta meta;
    meta.id = b.id;
    meta.title = b.title;
    meta.artist = b.artist;
    meta.artworkData = cover('r');
    backup.trackMeta = {meta};
    BackupSelection selection;
    selection.includeTrackMeta = true;
    selection.includeArtwork = true;
    store().restoreBackup(backup, selection);
    EXPECT_EQ(trackNamed(QStringLiteral("B")).artworkData, cover('r'));
    EXPECT_EQ(artworkBuffer(QStringLiteral("B")), artworkBuffer(QStringLiteral("A")));
}

TEST_F(ArtworkSharingTest, ArtworkNoTrackHoldsIsLetGoAtTheNextSave)
{
    // Held in memory, as an import or an edit gives it where the cache folder cannot take it (a cover in the cache
    // file is a view the pool keeps: it holds no memory).
    store();
    ArtworkPool::shared().stopSpilling();
    Track a = makeTrack(QStringLiteral("A"));
    a.artworkData = ArtworkPool::shared().intern(cover('g'));
    ASSERT_FALSE(ArtworkPool::shared().isSpilled(*a.artworkData));
    store().setTracks({a});
    a = Track();
    ArtworkPool::shared().purge();
    const qsizetype held = ArtworkPool::shared().size();
    ASSERT_GE(held, 1);
    store().setTracks({});
    store().save();
    LibraryManager::waitForPendingSaves();
    EXPECT_EQ(ArtworkPool::shared().size(), held - 1);
}

// A save after a load reads every cover from the spill file: it writes the file a store holding them in memory
// writes, and the pages it read leave the process's memory once it is done.
TEST_F(ArtworkSharingTest, ASaveAfterALoadWritesTheSameFileAndHandsTheSpilledPagesBack)
{
    const QByteArray inMemory = saveTwoSharingACover('s', 't');
    ASSERT_FALSE(inMemory.isEmpty());

    ASSERT_EQ(reloaded().tracks().size(), 3);
    ASSERT_TRUE(artworkSpilled(QStringLiteral("A")));
    EXPECT_EQ(artworkBuffer(QStringLiteral("A")), artworkBuffer(QStringLiteral("B")));
    // Read whole, as a thumbnail or a backup reads them: their pages are in memory now.
    qint64 sum = 0;
    for (const Track& t : store().tracks())
        sum += std::accumulate(t.artworkData->cbegin(), t.artworkData->cend(), qint64(0));
    EXPECT_NE(sum, 0);
    EXPECT_GT(test::fileMappingAt(artworkBuffer(QStringLiteral("A")))->residentKb, 0);

    store().save();
    EXPECT_EQ(readLibraryFile(LibraryManager::tracksFileName), inMemory);
    EXPECT_EQ(test::fileMappingAt(artworkBuffer(QStringLiteral("A")))->residentKb, 0);
    EXPECT_EQ(trackNamed(QStringLiteral("C")).artworkData, cover('t')) << "read again from the file";
}

// A save reads spilled covers from the file itself: writing the library leaves their pages out of memory.
TEST_F(ArtworkSharingTest, ASaveReadsSpilledCoversWithoutMappingTheirPagesIn)
{
    const QByteArray inMemory = saveTwoSharingACover('u', 'v');
    ASSERT_EQ(reloaded().tracks().size(), 3);
    ASSERT_TRUE(artworkSpilled(QStringLiteral("C")));
    ASSERT_EQ(test::fileMappingAt(artworkBuffer(QStringLiteral("C")))->residentKb, 0);

    QTemporaryDir other;
    const LibrarySaver::Result written = LibrarySaver::write(
        {other.path(), store().tracks(), store().playlists()},
        [](const QString& name, const QString& reason) { ADD_FAILURE() << name.toStdString() << reason.toStdString(); });
    ASSERT_TRUE(written.ok());
    QFile file(other.filePath(LibraryManager::tracksFileName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), inMemory);
    EXPECT_EQ(test::fileMappingAt(artworkBuffer(QStringLiteral("A")))->residentKb, 0);
    EXPECT_EQ(test::fileMappingAt(artworkBuffer(QStringLiteral("C")))->residentKb, 0);
}

// Where the cache folder cannot take the covers, they stay in memory, shared as before, and a full disk is told.
TEST_F(ArtworkSharingTest, CoversStayInMemoryWhereTheCacheFolderCannotTakeThem)
{
    QTemporaryDir inMemoryFolder(QStringLiteral("/dev/shm/sondrel-test-XXXXXX"));
    struct statfs volume {};
    const bool memoryVolume = inMemoryFolder.isValid() && ::statfs(QFile::encodeName(inMemoryFolder.path()), &volume) == 0
        && volume.f_type == TMPFS_MAGIC;
    struct Case {
        const char* name;
        QString cacheHome;
        std::function<void()> prepare;
        bool limitFileSize;
        bool told;
    };
    const QString notAFolder = tempPath(QStringLiteral("cache-file"));
    const QString full = tempPath(QStringLiteral("cache-full"));
    const Case cases[] = {
        {"file system in memory", inMemoryFolder.path(), [] {}, false, false},
        {"folder that is a file", notAFolder,
         [&] {
             QDir().mkpath(notAFolder);
             QFile blocker(notAFolder + QStringLiteral("/Sondrel"));
             ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
         },
         false, true},
        {"disk full", full, [] {}, true, true},
    };
    const QByteArray inMemory = saveTwoSharingACover('m', 'n');
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        if (!memoryVolume && !each.told)
            continue;  // no tmpfs here
        LibraryManager::resetForTesting();
        ArtworkPool::shared().purge();
        qputenv("XDG_CACHE_HOME", QFile::encodeName(each.cacheHome));
        each.prepare();
        QStringList console;
        Log::setSinkForTesting([&console](const QString& line) { console << line; });
        {
            std::optional<test::FileSizeLimit> limit;
            if (each.limitFileSize)
                limit.emplace(4096);
            ASSERT_EQ(store().tracks().size(), 3);
        }
        Log::setSinkForTesting({});
        EXPECT_EQ(trackNamed(QStringLiteral("A")).artworkData, cover('m'));
        EXPECT_EQ(trackNamed(QStringLiteral("C")).artworkData, cover('n'));
        EXPECT_EQ(artworkBuffer(QStringLiteral("A")), artworkBuffer(QStringLiteral("B")));
        EXPECT_FALSE(test::fileMappingAt(artworkBuffer(QStringLiteral("A"))));
        EXPECT_FALSE(test::fileMappingAt(artworkBuffer(QStringLiteral("C"))));
        const bool told = console.filter(QStringLiteral("los datos quedan en memoria")).size() == 1;
        EXPECT_EQ(told, each.told) << console.join(QLatin1Char('\n')).toStdString();
        store().save();
        EXPECT_EQ(readLibraryFile(LibraryManager::tracksFileName), inMemory);
    }
}

// Texts that must fail as they did before artwork was pooled, and equal texts that must give equal bytes.
TEST_F(ArtworkSharingTest, PooledBase64DecodingKeepsTheFormsRules)
{
    struct Case {
        QByteArray text;
        std::optional<QByteArray> bytes;
    };
    const Case cases[] = {
        {"", QByteArray()},
        {"QQ==", QByteArray("A")},
        {"QUI=", QByteArray("AB")},
        {"QUJD", QByteArray("ABC")},
        {"QUJD", QByteArray("ABC")},  // again, from the pool
        {"QUJDRA==", QByteArray("ABCD")},
        {"QUJDRA=", std::nullopt},
        {"QUJ*", std::nullopt},
        {"QQ", std::nullopt},
        {"Q===", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArtworkPool::shared().decodeBase64(c.text), c.bytes) << c.text.toStdString();
    // Long texts equal but for their last stretch are told apart.
    QByteArray first = cover('z'), second = cover('z');
    second[second.size() - 1] = '!';
    const auto a = ArtworkPool::shared().decodeBase64(first.toBase64());
    const auto b = ArtworkPool::shared().decodeBase64(second.toBase64());
    EXPECT_EQ(a, first);
    EXPECT_EQ(b, second);
}

}  // namespace

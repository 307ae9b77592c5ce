// "Exportar backup" over a library whose covers' cache file fails: the export is refused and told, a backup already
// at the chosen path stays as it was, and once the covers are read again the export writes them right.

#include "admin/AdminFixture.h"
#include "admin/BackupFiles.h"
#include "library/LibraryBackup.h"

#include "support/CoverCacheFaults.h"

#include <QFileInfo>

using namespace sondrel;
using namespace sondrel::test;

namespace {

class BackupCoverCacheTest : public AdminTest {
protected:
    // `seed` makes covers of its own: equal bytes loaded later would be the ones kept from an earlier load.
    void exportOver(const CoverCacheFault& fault, char seed)
    {
        Track a = makeTrack(QStringLiteral("A")), b = makeTrack(QStringLiteral("B"));
        a.artworkData = coverBytes(seed);
        b.artworkData = coverBytes(char(seed + 1));
        ASSERT_TRUE(writeLibraryFile(LibraryManager::tracksFileName, *encodeTrackList({a, b})));
        ASSERT_EQ(store().tracks().size(), 2);
        ASSERT_TRUE(ArtworkPool::shared().isSpilled(*store().tracks().first().artworkData));

        const QString path = tempPath(QStringLiteral("copia.json"));
        const QByteArray earlier("{\"una copia\": \"anterior\"}");
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(earlier);
        }
        bool recovered = false;
        QObject::connect(&store(), &LibraryManager::coversRecovered, &store(), [&] { recovered = true; });
        ASSERT_TRUE(breakCoverCache(fault));

        exportTo(path);
        EXPECT_EQ(admin().statusText(), BackupFiles::unreadableCoversText());
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), earlier);
        EXPECT_TRUE(revealed.isEmpty());

        // The covers are read again from the library file on their own; the next export writes them.
        ASSERT_TRUE(waitUntil([&] { return recovered; }));
        exportTo(path);
        EXPECT_EQ(admin().statusText(), BackupFiles::savedText(QFileInfo(path).fileName()));
        const std::optional<LibraryBackup> read = BackupFiles::read(path);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->trackMeta.size(), 2);
        EXPECT_EQ(read->trackMeta[0].artworkData, coverBytes(seed));
        EXPECT_EQ(read->trackMeta[1].artworkData, coverBytes(char(seed + 1)));
    }
};

TEST_F(BackupCoverCacheTest, AnExportThatCannotReadItsCoversIsRefusedAndTheNextOneWritesThem_CacheCutShort)
{
    exportOver(kCoverCacheFaults[0], 'k');
}

TEST_F(BackupCoverCacheTest, AnExportThatCannotReadItsCoversIsRefusedAndTheNextOneWritesThem_CacheOverwritten)
{
    exportOver(kCoverCacheFaults[1], 'm');
}

}  // namespace

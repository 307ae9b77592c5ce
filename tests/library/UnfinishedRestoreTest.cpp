// The mark a restore keeps in the application-support folder while its writes are under way: there from before
// the first write until the last one has landed, gone after a restore that ends, and kept when a write failed.

#include "library/LibraryBackup.h"
#include "library/LibraryFixture.h"
#include "library/LibrarySaver.h"
#include "library/UnfinishedRestore.h"
#include "platform/AppPaths.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <atomic>

using namespace sondrel;

namespace {

// Holds each library write on its worker until released, as a slow disk would; counts the writes that began.
class LibraryWriterHold {
public:
    LibraryWriterHold()
    {
        // Runs on the saving worker just before a write. It counts before it waits, so `begun()`
        // can tell a test that a write is being held. The lambda captures `this`, hence the hook
        // must be cleared before the object goes.
        LibrarySaver::writeStartingForTesting = [this] {
            ++m_begun;
            while (!m_released)
                QThread::msleep(2);
        };
    }
    ~LibraryWriterHold()
    {
        // The order matters: waiting before the release would never end, as the held write can't
        // go on, and clearing the hook before the wait could pull it from under a worker still
        // inside it.
        release();
        LibraryManager::waitForPendingSaves();
        LibrarySaver::writeStartingForTesting = {};
    }
    // One-way: writes that begin after the release are still counted but pass straight through.
    void release() { m_released = true; }
    int begun() const { return m_begun; }

private:
    // Atomic because the test's thread and the worker both use them.
    std::atomic<bool> m_released{false};
    std::atomic<int> m_begun{0};
};

class UnfinishedRestoreTest : public test::LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        Log::setSilentForTesting(true);
        // The store has rating 1 and no playlists; the backup below has rating 3 and one list.
        // Each part of a restore thus has something to change.
        song = makeTrack(QStringLiteral("Canción"));
        song.rating = 1;
        store().setTracks({song});
        store().setPlaylists({});
        // Writes queued by the setup must end here, or a test could take one of them for the
        // restore's own.
        LibraryManager::waitForPendingSaves();

        Track rated = song;
        rated.rating = 3;
        UserSettings settings;
        settings.userName = QStringLiteral("Ana");
        backup = LibraryBackup::make({rated}, {makePlaylist(QStringLiteral("Restaurada"), {song.id})}, {},
                                     UserDefaults::standard());
        // Replaces whatever `make` took from the user defaults, so the settings in the backup are
        // just the name.
        backup.userSettings = settings;
    }
    void TearDown() override
    {
        Log::setSilentForTesting(false);
        LibraryTest::TearDown();
    }

    static QString markPath() { return appSupportPath(UnfinishedRestore::fileName); }
    // The text returned when the file can't be opened keeps a missing mark apart from an empty one
    // and reads well in a failure message.
    static QByteArray markContent()
    {
        QFile file(markPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no mark)");
    }

    Track song;
    LibraryBackup backup;
    const QString backupPath = QStringLiteral("/home/ana/Backups/Sondrel-Backup-2026-12-18.json");
};

}  // namespace

TEST_F(UnfinishedRestoreTest, TheMarkNamesTheBackupUntilTheLastWriteLandsWhateverIsRestored)
{
    struct Case {
        const char* what;
        BackupSelection selection;
    };
    BackupSelection trackData;
    trackData.includeTrackMeta = true;
    BackupSelection lists;
    lists.includePlaylists = true;
    // Playlists need both the flag and the identifiers of the lists to restore.
    lists.selectedPlaylistIDs = {backup.playlists[0].id};
    BackupSelection settings;
    settings.includeUserSettings = true;
    BackupSelection everything = trackData;
    everything.includePlaylists = true;
    everything.selectedPlaylistIDs = lists.selectedPlaylistIDs;
    everything.includeUserSettings = true;
    // "nothing" is a case of its own: even an empty selection is expected to set the mark, start a
    // write and clear the mark afterwards.
    const Case cases[] = {
        {"track data", trackData}, {"a list", lists}, {"settings", settings},
        {"everything", everything}, {"nothing", BackupSelection{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The inner scope ends the hold, and with it any pending write, before the last check
            // and the next case.
            LibraryWriterHold hold;
            store().restoreBackup(backup, c.selection, nullptr, backupPath);
            ASSERT_TRUE(test::waitUntil([&] { return hold.begun() >= 1; }));
            // With the write held, 50 ms of events give a removal that came too early the chance
            // to show.
            test::processEventsFor(50);
            EXPECT_EQ(QString::fromUtf8(markContent()), backupPath) << "the library's write has not landed";
            hold.release();
            // Polls while events run, since the mark may go a little after the write itself has
            // landed.
            EXPECT_TRUE(test::waitUntil([] { return !UnfinishedRestore::isMarked(); }));
        }
        EXPECT_FALSE(QFile::exists(markPath()));
    }
}

TEST_F(UnfinishedRestoreTest, QuittingRightAfterARestoreTakesTheMarkAwayOnceTheWritesLanded)
{
    BackupSelection selection;
    selection.includeTrackMeta = true;
    selection.includeUserSettings = true;
    store().restoreBackup(backup, selection, nullptr, backupPath);
    // Checked straight after the call, with no events run: the mark is there by the time
    // `restoreBackup` returns.
    ASSERT_TRUE(UnfinishedRestore::isMarked());
    // As quitting does, with no event loop after it.
    store().waitForSaves();
    // No events ran since the restore, so a removal left to a queued event would not have happened
    // yet; `waitForSaves` has to see to it.
    EXPECT_FALSE(UnfinishedRestore::isMarked());
}

TEST_F(UnfinishedRestoreTest, AWriteThatFailsKeepsTheMarkUntilALaterOneLands)
{
    // A folder where the lists' file goes: that write fails, the tracks' lands.
    LibraryManager::waitForPendingSaves();
    // The file must go first, as `mkpath` can't make a folder where a file stands. The wait above
    // keeps an earlier write from putting it back.
    QFile::remove(libraryFile(LibraryManager::playlistsFileName));
    ASSERT_TRUE(QDir().mkpath(libraryFile(LibraryManager::playlistsFileName)));
    BackupSelection selection;
    selection.includeTrackMeta = true;
    selection.includePlaylists = true;
    selection.selectedPlaylistIDs = {backup.playlists[0].id};
    store().restoreBackup(backup, selection, nullptr, backupPath);
    EXPECT_FALSE(store().waitForSaves().ok());
    // Gives a removal that is still queued time to run, so that a mark taken away late would be
    // noticed.
    test::processEventsFor(100);
    EXPECT_EQ(QString::fromUtf8(markContent()), backupPath);

    ASSERT_TRUE(QDir(libraryFile(LibraryManager::playlistsFileName)).removeRecursively());
    // A plain save, not a second restore, is enough: once the lists' file can be written, the mark
    // goes.
    store().save();
    EXPECT_TRUE(store().waitForSaves().ok());
    EXPECT_FALSE(UnfinishedRestore::isMarked());
}

TEST_F(UnfinishedRestoreTest, TheMarkIsTakenOnceWithTheBackupItNames)
{
    // `nullopt` means no mark at all. The empty string further down means a mark that names no
    // file, so callers must not treat the two alike.
    EXPECT_EQ(UnfinishedRestore::take(), std::nullopt);
    // The spaces, accents and quotation marks check that the name survives its trip through the
    // file.
    const QString named = QStringLiteral("/tmp/copia «vieja».json");
    ASSERT_TRUE(UnfinishedRestore::mark(named));
    EXPECT_EQ(UnfinishedRestore::take(), named);
    EXPECT_FALSE(QFile::exists(markPath()));
    EXPECT_EQ(UnfinishedRestore::take(), std::nullopt);
    // A restore not read from a file is named by nothing, and told as "the last backup".
    ASSERT_TRUE(UnfinishedRestore::mark(QString()));
    EXPECT_EQ(UnfinishedRestore::take(), QString());
    EXPECT_EQ(UnfinishedRestore::message(QString()), QStringLiteral("No se terminó de restaurar el último backup."));
}

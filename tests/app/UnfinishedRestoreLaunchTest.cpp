// A backup restore cut short by a kill between its writes (the tracks written, the lists not yet), then the
// application launched as `main` launches it: it tells which backup was left unfinished and how to finish it, once,
// and nothing the library had is lost. Restoring the same backup again completes it and leaves no mark.

#include "admin/BackupFiles.h"
#include "admin/LibraryAdminController.h"
#include "app/LibraryServices.h"
#include "library/LibraryBackup.h"
#include "library/LibraryManager.h"
#include "library/LibrarySaver.h"
#include "library/UnfinishedRestore.h"
#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"

#include "support/ApplicationServices.h"
#include "support/LaunchedAppTest.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <atomic>
#include <csignal>

using namespace sondrel;

namespace {

// The folder whose stores the child restores into; set only in the child.
constexpr char kChildFolderVariable[] = "SONDREL_RESTORE_CHILD_FOLDER";
// The backup file the child restores.
constexpr char kChildBackupVariable[] = "SONDREL_RESTORE_CHILD_BACKUP";

constexpr int kTrackCount = 400;
const QString kRestoredList = QStringLiteral("Restaurada");
const QString kOwnList = QStringLiteral("Mía");

// Imports the backup at `path` through the administration controller, as the window does, and restores its
// track data and its list «Restaurada».
void restoreThroughTheWindow(test::ScriptedDialogs& dialogs, const QString& path)
{
    LibraryAdminController admin;
    std::optional<LibraryBackup> shown;
    admin.presentImportSheet = [&](const LibraryBackup& backup) { shown = backup; };
    dialogs.openAnswers.enqueue({path});
    admin.importBackup();
    ASSERT_TRUE(test::waitUntil([&] { return shown.has_value(); }, 30000));
    BackupSelection selection;
    selection.includeTrackMeta = true;
    selection.includePlaylists = true;
    for (const Playlist& playlist : shown->playlists)
        if (playlist.name == kRestoredList)
            selection.selectedPlaylistIDs.insert(playlist.id);
    ASSERT_EQ(selection.selectedPlaylistIDs.size(), 1);
    admin.applyBackupSelection(*shown, selection);
}

// The child: restores and is killed the moment the write that carries the lists begins, the tracks' write
// done. It exists only in a process started with the child's folder, so a normal run neither lists nor skips it.
class ChildKilledBetweenTheRestoresWrites : public ::testing::Test {
public:
    void TestBody() override
    {
        test::isolateXdg(qEnvironmentVariable(kChildFolderVariable));
        installLibraryServices();
        ASSERT_EQ(LibraryManager::shared().tracks().size(), kTrackCount);
        test::ScriptedDialogs dialogs;
        ScopedDialogs scope(dialogs);
        static std::atomic<int> writes{0};
        LibrarySaver::writeStartingForTesting = [] {
            if (++writes == 2)
                std::raise(SIGKILL);
        };
        // As in a large library, the tracks' write is under way before the restore goes on to the lists (else the
        // two saves may make one write).
        LibraryManager& library = LibraryManager::shared();
        QObject::connect(
            &library, &LibraryManager::saved, &library,
            [] {
                const QDeadlineTimer deadline(30000);
                while (writes < 1 && !deadline.hasExpired())
                    QThread::msleep(1);
            },
            Qt::SingleShotConnection);
        restoreThroughTheWindow(dialogs, qEnvironmentVariable(kChildBackupVariable));
        test::waitUntil([] { return false; }, 30000);
        FAIL() << "the restore never began its second write (" << writes << " began)";
    }
};

[[maybe_unused]] const bool restoreChildRegistered =
    !qEnvironmentVariableIsEmpty(kChildFolderVariable) &&
    ::testing::RegisterTest("UnfinishedRestoreChild", "KilledBetweenTheWrites", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new ChildKilledBetweenTheRestoresWrites; });

class UnfinishedRestoreLaunchTest : public test::LaunchedAppTest {
protected:
    void SetUp() override
    {
        LaunchedAppTest::SetUp();
        m_scope = std::make_unique<ScopedDialogs>(dialogs);
    }
    void TearDown() override
    {
        LaunchedAppTest::TearDown();
        m_scope.reset();
    }

    // A library of rated tracks and the user's own list, on disk as the application finds it at launch.
    void writeLibrary()
    {
        for (int i = 0; i < kTrackCount; ++i) {
            Track track;
            track.id = QUuid::createUuid();
            track.title = QStringLiteral("Tema %1").arg(i);
            track.artist = QStringLiteral("Artista");
            track.duration = 180;
            track.dateAdded = Date{700000000};
            track.rating = 1;
            tracks << track;
        }
        Playlist own;
        own.id = QUuid::createUuid();
        own.name = kOwnList;
        own.trackIDs = {tracks[0].id, tracks[1].id};
        own.dateCreated = own.dateModified = Date{700000000};
        ASSERT_TRUE(writeFileAtomically(appSupportPath(LibraryManager::tracksFileName), *encodeTrackList(tracks)));
        ASSERT_TRUE(writeFileAtomically(appSupportPath(LibraryManager::playlistsFileName), *encodePlaylistList({own})));
    }
    // A backup of the same tracks with every rating 3, and one more list, «Restaurada».
    void writeBackup()
    {
        QList<Track> rated = tracks;
        for (Track& track : rated)
            track.rating = 3;
        Playlist restored;
        restored.id = QUuid::createUuid();
        restored.name = kRestoredList;
        restored.trackIDs = {tracks[2].id, tracks[3].id, tracks[4].id};
        restored.dateCreated = restored.dateModified = Date{700000000};
        const LibraryBackup backup = LibraryBackup::make(rated, {restored}, {}, UserDefaults::standard());
        backupPath = tempPath(QStringLiteral("Sondrel-Backup-2026-12-18.json"));
        ASSERT_EQ(BackupFiles::write(backup, backupPath), std::nullopt);
    }

    static std::optional<QList<Track>> tracksOnDisk()
    {
        QFile file(appSupportPath(LibraryManager::tracksFileName));
        return file.open(QIODevice::ReadOnly) ? decodeTrackList(file.readAll()) : std::nullopt;
    }
    static QStringList listsOnDisk()
    {
        QFile file(appSupportPath(LibraryManager::playlistsFileName));
        QStringList names;
        if (file.open(QIODevice::ReadOnly))
            if (const auto lists = decodePlaylistList(file.readAll()))
                for (const Playlist& list : *lists)
                    names << list.name;
        return names;
    }
    static QStringList listNames()
    {
        QStringList names;
        for (const Playlist& list : LibraryManager::shared().playlists())
            names << list.name;
        return names;
    }
    static bool everyRating(const QList<Track>& list, qint64 rating)
    {
        return std::all_of(list.begin(), list.end(), [&](const Track& t) { return t.rating == rating; });
    }
    // The launch, and the alerts it shows once its window is up.
    void launchAndSettle(bool alertExpected)
    {
        launch();
        if (alertExpected) {
            EXPECT_TRUE(test::waitUntil([&] { return !dialogs.alerts.isEmpty(); }));
        }
        test::processEventsFor(200);
    }
    static QStringList alertTexts(const QList<AlertRequest>& alerts)
    {
        QStringList texts;
        for (const AlertRequest& alert : alerts)
            texts << alert.message + QStringLiteral(" | ") + alert.informative;
        return texts;
    }

    test::ScriptedDialogs dialogs;
    QList<Track> tracks;
    QString backupPath;

private:
    std::unique_ptr<ScopedDialogs> m_scope;
};

}  // namespace

TEST_F(UnfinishedRestoreLaunchTest, ARestoreKilledBetweenItsWritesIsToldAtTheNextLaunchAndRestoringAgainCompletesIt)
{
    writeLibrary();
    writeBackup();

    QProcess child;
    QProcessEnvironment environment = test::childTestEnvironment();
    environment.insert(QString::fromLatin1(kChildFolderVariable), m_root.path());
    environment.insert(QString::fromLatin1(kChildBackupVariable), backupPath);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    test::endsWithTheTest(child);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=UnfinishedRestoreChild.*")});
    ASSERT_TRUE(child.waitForFinished(120000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAll().toStdString();

    // What the kill left: the ratings written, the list not, and the mark naming the backup.
    const auto killedTracks = tracksOnDisk();
    ASSERT_TRUE(killedTracks);
    EXPECT_TRUE(everyRating(*killedTracks, 3));
    EXPECT_EQ(listsOnDisk(), QStringList{kOwnList});
    ASSERT_TRUE(UnfinishedRestore::isMarked());

    // The next launch tells it, once, and the library is as the kill left it.
    launchAndSettle(true);
    ASSERT_EQ(dialogs.alerts.size(), 1) << alertTexts(dialogs.alerts).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(dialogs.alerts[0].message,
              QStringLiteral("No se terminó de restaurar el backup «%1».").arg(backupPath));
    EXPECT_EQ(dialogs.alerts[0].informative,
              QStringLiteral("Sondrel se cerró mientras lo restauraba, y parte de lo elegido puede no haberse aplicado. "
                             "Para completarlo, volvé a importar el mismo backup y restaurá lo mismo: la restauración "
                             "suma lo que falta y no quita nada de tu biblioteca."));
    EXPECT_EQ(dialogs.alerts[0].style, AlertStyle::warning);
    EXPECT_FALSE(UnfinishedRestore::isMarked());
    EXPECT_EQ(LibraryManager::shared().tracks().size(), kTrackCount);
    EXPECT_TRUE(everyRating(LibraryManager::shared().tracks(), 3));
    EXPECT_EQ(listNames(), QStringList{kOwnList});

    // Restoring the same backup again completes it; its writes landed, no mark is left.
    restoreThroughTheWindow(dialogs, backupPath);
    EXPECT_TRUE(test::waitUntil([] { return !UnfinishedRestore::isMarked(); }, 30000));
    EXPECT_EQ(listNames(), (QStringList{kOwnList, kRestoredList}));
    LibraryManager::waitForPendingSaves();
    EXPECT_EQ(listsOnDisk(), (QStringList{kOwnList, kRestoredList}));

    // And the launch after it says nothing.
    m_delegate.reset();
    test::resetApplicationServices();
    dialogs.alerts.clear();
    launchAndSettle(false);
    EXPECT_TRUE(dialogs.alerts.isEmpty()) << alertTexts(dialogs.alerts).join(QLatin1Char('\n')).toStdString();
}

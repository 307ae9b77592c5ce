// The files of the stores on a full disk (old file kept, failure told) and who may read them.

#include "LibraryFixture.h"

#include "admin/BackupFiles.h"
#include "library/LibrarySaver.h"
#include "platform/AppPaths.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "sync/SyncStateWriter.h"

#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

using namespace sondrel;
using namespace sondrel::test;

namespace {

// Collects the log lines in m_console, so that a test can check not only that a failure was told
// but also how often.
class StoreFiles : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        Log::setSinkForTesting([this](const QString& line) { m_console << line; });
    }
    void TearDown() override
    {
        // The sink holds a pointer to this fixture and must be gone before the object is, or a
        // later log line would be added to a destroyed list.
        Log::setSinkForTesting({});
        LibraryTest::TearDown();
    }

    // A file that can't be opened gives empty bytes, the same as an empty file. Tests that compare
    // before and after therefore first make sure that the earlier content is not empty.
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The mask takes off the file type and keeps the permission bits: a regular file's 0100644
    // becomes 0644. A failed stat gives 0, which matches none of the modes expected below.
    static mode_t mode(const QString& path)
    {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
    }
    static QList<Track> someTracks(int count)
    {
        QList<Track> tracks;
        for (int i = 0; i < count; ++i)
            tracks << makeTrack(QStringLiteral("Canción %1").arg(i));
        return tracks;
    }

    QStringList m_console;
};

}  // namespace

TEST_F(StoreFiles, AFullDiskKeepsTheLibraryFilesAndTellsIt)
{
    // Small enough for the file's write buffer: only the closing flush meets the limit.
    const QList<Track> tracks = someTracks(15);
    store().setTracks(tracks);
    store().save();
    ASSERT_TRUE(store().waitForSaves().ok());
    const QString tracksPath = libraryFile(LibraryManager::tracksFileName);
    const QByteArray before = read(tracksPath);
    ASSERT_LT(before.size(), 16384);
    const QByteArray smartBefore = read(libraryFile(LibraryManager::smartPlaylistsFileName));
    // Half of the smaller file, so that neither file fits again: with 3000 and 1400 bytes the
    // limit would be 700. The empty playlists file needs only two bytes and still gets through.
    const rlim_t room = rlim_t(std::min(before.size(), smartBefore.size()) / 2);
    ASSERT_GT(room, 16u);

    QStringList failed;
    QObject::connect(&store(), &LibraryManager::saveFailed, &store(),
                     [&](const QString& name, const QString&) { failed << name; });
    m_console.clear();
    // Declared outside the block because it is filled under the limit and checked after it.
    LibrarySaver::Result result;
    {
        // The limit lasts to the end of this block. Reading back and checking come later, when
        // files can grow again.
        FileSizeLimit limit(room);
        store().modifyTracks([](QList<Track>& list) { list.append(makeTrack(QStringLiteral("Nueva"))); });
        store().save();
        // Waits inside the block: the save runs in the background, and once the limit was lifted
        // it could succeed.
        result = store().waitForSaves();
        // The seeded defaults supply a list to copy. It gets a new id, so it is added as a list of
        // its own and makes the file longer.
        SmartPlaylist added = store().smartPlaylists().first();
        added.id = QUuid::createUuid();
        added.name = QStringLiteral("Otra");
        store().addSmartPlaylist(added);
    }
    EXPECT_FALSE(result.tracksWritten);
    EXPECT_TRUE(result.playlistsWritten);  // "[]" fits
    EXPECT_EQ(read(tracksPath), before);
    EXPECT_EQ(read(libraryFile(LibraryManager::smartPlaylistsFileName)), smartBefore);
    // The failures reach the listener through the event loop, so they may come after the calls
    // have returned.
    ASSERT_TRUE(waitUntil([&] { return failed.size() == 2; }));
    // The two saves can report in either order. Sorting puts smart_playlists.json before
    // tracks.json.
    failed.sort();
    EXPECT_EQ(failed, (QStringList{LibraryManager::smartPlaylistsFileName, LibraryManager::tracksFileName}));
    EXPECT_EQ(m_console.filter(QStringLiteral("⚠️ No se pudo guardar tracks.json: ")).size(), 1)
        << m_console.join(u'\n').toStdString();
    EXPECT_EQ(m_console.filter(QStringLiteral("⚠️ No se pudo guardar smart_playlists.json: ")).size(), 1);

    // Nothing was lost: the next launch has the library as last written, and the next save writes it all.
    EXPECT_EQ(reloaded().tracks(), tracks);
}

TEST_F(StoreFiles, AFullDiskKeepsTheSettingsBackupsAndSyncStateAndTellsIt)
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.set(QStringLiteral("userName"), QStringLiteral("Ana"));
    defaults.waitForWrites();
    const QByteArray settingsBefore = read(defaults.filePath());
    ASSERT_FALSE(settingsBefore.isEmpty());

    const QList<Track> tracks = someTracks(10);
    const LibraryBackup backup = LibraryBackup::make(tracks, {}, {}, defaults);
    const QString backupPath = tempPath(QStringLiteral("Sondrel-Backup.json"));
    // An earlier backup with a single track gives the failing write something to keep. The one
    // written under the limit has ten tracks, so the two can't be confused.
    ASSERT_EQ(BackupFiles::write(LibraryBackup::make(tracks.mid(0, 1), {}, {}, defaults), backupPath), std::nullopt);
    const QByteArray backupBefore = read(backupPath);

    const QString statePath = appSupportPath(CloudSyncManager::stateFileName);
    SyncStateWriter stateWriter(statePath);
    stateWriter.write(SyncState::fresh());
    ASSERT_TRUE(stateWriter.wait());
    const QByteArray stateBefore = read(statePath);
    // The old state must be longer than the limit of 16 bytes used below, as a new one of similar
    // length could otherwise be written.
    ASSERT_GT(stateBefore.size(), 16);

    QStringList told;
    QObject listener;  // the store outlives the test: its failures are no longer heard once the test is over
    QObject::connect(&defaults, &UserDefaults::writeFailed, &listener,
                     [&](const QString& name, const QString& reason) { told << name + QStringLiteral(": ") + reason; });
    m_console.clear();
    std::optional<QString> backupResult;
    // Starts as true, the opposite of what is expected, so that only the writer's own answer can
    // make the check pass.
    bool stateWritten = true;
    {
        FileSizeLimit limit(16);
        // Two changes that both fail to reach the disk: the second replaces the first in memory
        // but must add no second message.
        defaults.set(QStringLiteral("userBio"), QString(500, u'x'));
        defaults.set(QStringLiteral("userBio"), QString(600, u'y'));  // told once, not on every change
        defaults.waitForWrites();
        backupResult = BackupFiles::write(backup, backupPath);
        stateWriter.write(SyncState::fresh());
        stateWritten = stateWriter.wait();
    }
    EXPECT_EQ(read(defaults.filePath()), settingsBefore);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("Sondrel.json: "))) << told[0].toStdString();
    EXPECT_EQ(m_console.filter(QStringLiteral("⚠️ No se pudo guardar Sondrel.json: ")).size(), 1)
        << m_console.join(u'\n').toStdString();
    // The backup hands its failure back to the caller as a text to show. nullopt would mean that
    // it was written.
    EXPECT_EQ(backupResult, BackupFiles::writeFailedText());
    EXPECT_EQ(read(backupPath), backupBefore);
    EXPECT_FALSE(stateWritten);
    EXPECT_EQ(read(statePath), stateBefore);

    // With room again the values kept in memory are written.
    defaults.set(QStringLiteral("flag"), true);
    // The new instance knows only what is on disk. Finding the 600 letters y shows that the write
    // for "flag" also carried the later of the two values that had failed.
    UserDefaults::reloadForTesting();
    EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("userBio")), QString(600, u'y'));
}

// A library, settings, sync state and backups hold a person's listening history: only their owner reads them.
TEST_F(StoreFiles, PrivateFilesAre0600InFolders0700AndOnlyOurFoldersAreNarrowed)
{
    // Fixes what ordinary files and folders get: 0666 without 022 is 0644, and 0777 without 022 is
    // 0755. Otherwise the result would depend on the shell that started the tests. The old mask is
    // put back at the end.
    const mode_t mask = ::umask(022);
    const QString dataFolder = dataHome() + QStringLiteral("/Sondrel");
    const QString configFolderPath = QFileInfo(UserDefaults::standard().filePath()).path();
    const QString music = tempPath(QStringLiteral("musica"));
    ASSERT_TRUE(QDir().mkpath(music));
    // Noted before anything is saved, to be compared after each pass: narrowing must stop at the
    // application's own folders.
    const mode_t dataHomeMode = mode(dataHome());
    const mode_t musicMode = mode(music);
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "folders and files made 0755/0644 before" : "first launch");
        // Both passes start without the folders and with no store in memory, so the second finds
        // nothing that the first has already narrowed.
        QDir(dataFolder).removeRecursively();
        QDir(configFolderPath).removeRecursively();
        LibraryManager::resetForTesting();
        if (existing) {
            for (const QString& folder : {dataFolder, configFolderPath})
                ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0755), 0);
            ASSERT_TRUE(writeFileAtomically(libraryFile(LibraryManager::tracksFileName),
                                            *encodeTrackList(someTracks(2)), nullptr, FileAccess::usual));
            ASSERT_TRUE(writeFileAtomically(libraryFile(LibraryManager::smartPlaylistsFileName), "[]", nullptr,
                                            FileAccess::usual));
            ASSERT_TRUE(writeFileAtomically(UserDefaults::standard().filePath(), "{}", nullptr, FileAccess::usual));
            // Makes sure that the files really start out readable by others, or the pass would
            // prove nothing about narrowing.
            ASSERT_EQ(mode(libraryFile(LibraryManager::tracksFileName)), 0644u);
        }
        UserDefaults::reloadForTesting();
        UserDefaults::standard().set(QStringLiteral("userName"), QStringLiteral("Ana"));
        store().setPlaylists({makePlaylist(QStringLiteral("Lista"))});
        store().save();
        ASSERT_TRUE(store().waitForSaves().ok());
        SyncStateWriter stateWriter(appSupportPath(CloudSyncManager::stateFileName));
        stateWriter.write(SyncState::fresh());
        ASSERT_TRUE(stateWriter.wait());
        const QString backupPath = tempPath(QStringLiteral("Sondrel-Backup.json"));
        // The backup is made with the usual access in both passes, so writing over it has to
        // narrow a file that already exists in a folder the person chose.
        ASSERT_TRUE(writeFileAtomically(backupPath, "{}", nullptr, FileAccess::usual));
        ASSERT_EQ(BackupFiles::write(LibraryBackup::make(store().tracks(), {}, {}, UserDefaults::standard()), backupPath),
                  std::nullopt);

        // The same modes are expected in both passes, whether the folders were just created or
        // stood at 0755 before.
        EXPECT_EQ(mode(dataFolder), 0700u);
        EXPECT_EQ(mode(configFolderPath), 0700u);
        for (const QString& path :
             {libraryFile(LibraryManager::tracksFileName), libraryFile(LibraryManager::playlistsFileName),
              libraryFile(LibraryManager::smartPlaylistsFileName), appSupportPath(CloudSyncManager::stateFileName),
              UserDefaults::standard().filePath(), backupPath})
            EXPECT_EQ(mode(path), 0600u) << path.toStdString();
        // The folders around ours, and a person's music, are left as they are.
        EXPECT_EQ(mode(dataHome()), dataHomeMode);
        EXPECT_EQ(mode(music), musicMode);
    }
    ::umask(mask);
}

// Saving on a worker: coalesced writes of the latest state, waiting at quit, complete files after a kill,
// failures reported, leftovers of interrupted saves removed at launch.

#include "LibraryFixture.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

using namespace sondrel;
using namespace sondrel::test;

namespace {

const char* const kChildVariable = "SONDREL_SAVE_CHILD_DATA";

}  // namespace

class BackgroundSave : public LibraryTest {
protected:
    static QList<Track> tracksWithArtwork(int count, qsizetype artworkSize)
    {
        QList<Track> tracks;
        for (int i = 0; i < count; ++i) {
            Track t = makeTrack(QStringLiteral("Canción %1").arg(i));
            t.artworkData = QByteArray(artworkSize, char('a' + i % 26));
            tracks.append(t);
        }
        return tracks;
    }
};

TEST_F(BackgroundSave, BurstOfCountedPlaysLeavesTheFinalStateOnDisk)
{
    store().setTracks(tracksWithArtwork(20, 200 * 1024));
    store().save();
    const QUuid first = store().tracks()[0].id;
    const QUuid last = store().tracks()[19].id;
    for (int i = 0; i < 50; ++i)
        store().recordPlay(i % 2 ? first : last);
    const QList<Track> expected = store().tracks();
    ASSERT_TRUE(store().waitForSaves().ok());

    const QList<Track> onDisk = reloaded().tracks();
    ASSERT_EQ(onDisk, expected);
    EXPECT_EQ(onDisk[0].playCount, 25);
    EXPECT_EQ(onDisk[19].playCount, 25);
}

TEST_F(BackgroundSave, SaveReturnsBeforeTheWriteAndChangesMeanwhileReachTheNextWrite)
{
    store().setTracks(tracksWithArtwork(40, 256 * 1024));
    store().save();
    // The list is changed while the worker may still be writing the snapshot of the first save.
    store().modifyTracks([](QList<Track>& tracks) { tracks[3].title = QStringLiteral("Cambiada"); });
    store().save();
    const QList<Track> expected = store().tracks();
    EXPECT_EQ(reloaded().tracks(), expected) << "dropping the store waits for its last write";
}

// While a write runs, counted plays change the track list in place: the lists for the next write are taken only
// when the running one has ended, so a burst of plays copies the list once rather than once per play, and the last
// state still reaches the file.
TEST_F(BackgroundSave, CountedPlaysDuringAWriteChangeTheListInPlaceAndReachTheNextWrite)
{
    store().setTracks(tracksWithArtwork(30, 4 * 1024));
    std::mutex mutex;
    std::condition_variable changed;
    bool writing = false;
    bool released = false;
    LibrarySaver::writeStartingForTesting = [&] {
        std::unique_lock lock(mutex);
        writing = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    };
    const auto release = [&] {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    };
    auto cleanup = qScopeGuard([&] {
        release();
        store().waitForSaves();
        LibrarySaver::writeStartingForTesting = {};
    });
    store().save();
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return writing; }));
    }

    // The running write holds the list it had: the first play copies it, the others find it shared with nothing.
    for (int i = 0; i < 10; ++i) {
        store().recordPlay(store().tracks()[i < 5 ? i : 4].id);
        EXPECT_TRUE(store().tracks().isDetached()) << "after play " << i << ", a waiting write shares the list: the "
                                                      "next play copies it whole";
    }
    EXPECT_TRUE(store().isSaving()) << "a write is still due";
    const QList<Track> expected = store().tracks();

    release();
    ASSERT_TRUE(store().waitForSaves().ok());
    EXPECT_FALSE(store().isSaving());
    const QList<Track> onDisk = reloaded().tracks();
    EXPECT_EQ(onDisk, expected);
    EXPECT_EQ(onDisk[4].playCount, 6);
}

TEST_F(BackgroundSave, FailedWriteIsReportedOnTheMainThreadAndKeepsTheOldFile)
{
    store().setTracks({makeTrack(QStringLiteral("Guardada"))});
    store().save();
    const QByteArray before = readLibraryFile(QStringLiteral("tracks.json"));
    ASSERT_FALSE(before.isEmpty());

    // The file's name now leads into a folder that does not exist: nothing can be written there.
    QFile::remove(libraryFile(QStringLiteral("tracks.json")));
    ASSERT_TRUE(QFile::link(dataHome() + QStringLiteral("/missing-folder/tracks.json"), libraryFile(QStringLiteral("tracks.json"))));
    QStringList console;
    Log::setSinkForTesting([&console](const QString& line) { console.append(line); });
    QList<QStringList> failures;
    QThread* reportedOn = nullptr;
    QObject::connect(&store(), &LibraryManager::saveFailed, &store(), [&](const QString& name, const QString& reason) {
        failures.append({name, reason});
        reportedOn = QThread::currentThread();
    });
    store().modifyTracks([](QList<Track>& tracks) { tracks[0].playCount = 7; });
    store().save();
    const LibrarySaver::Result result = store().waitForSaves();
    EXPECT_FALSE(result.tracksWritten);
    EXPECT_TRUE(result.playlistsWritten);
    ASSERT_TRUE(waitUntil([&] { return failures.size() == 1; }));
    Log::setSinkForTesting({});
    EXPECT_EQ(failures[0][0], QStringLiteral("tracks.json"));
    EXPECT_FALSE(failures[0][1].isEmpty());
    EXPECT_EQ(reportedOn, QCoreApplication::instance()->thread());
    ASSERT_EQ(console.size(), 1);
    EXPECT_TRUE(console[0].startsWith(QStringLiteral("⚠️ No se pudo guardar tracks.json: "))) << console[0].toStdString();
}

TEST_F(BackgroundSave, LeftoversOfInterruptedSavesAreRemovedAtLaunch)
{
    const QString folder = dataHome() + QStringLiteral("/Sondrel");
    const QStringList leftovers{QStringLiteral("tracks.json.Ab12Cd"), QStringLiteral("playlists.json.zzzzzz"),
                                QStringLiteral("smart_playlists.json.Q1w2E3")};
    const QStringList kept{QStringLiteral("tracks.json.unreadable-20240101-101010"), QStringLiteral("tracks.json.bak"),
                           QStringLiteral("notas.txt.Ab12Cd"), QStringLiteral("tracks.json")};
    ASSERT_TRUE(writeLibraryFile(QStringLiteral("tracks.json"), "[]"));
    for (const QString& name : leftovers + kept.mid(0, 3))
        ASSERT_TRUE(writeLibraryFile(name, "[{\"a\":1}]"));

    store();
    for (const QString& name : leftovers)
        EXPECT_FALSE(QFile::exists(folder + QLatin1Char('/') + name)) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_TRUE(QFile::exists(folder + QLatin1Char('/') + name)) << name.toStdString();
}

// The child process of the test below: saves a changing library over and over until it is killed.
// It exists only in a process started with the child's data folder, so a normal run neither lists nor
// skips it.
class ChildSavingUntilKilled : public BackgroundSave {
public:
    void TestBody() override
    {
        qputenv("XDG_DATA_HOME", qgetenv(kChildVariable));
        LibraryManager& library = reloaded();
        const QUuid id = library.tracks().at(0).id;
        QDeadlineTimer deadline(60000);
        for (int i = 1; !deadline.hasExpired(); ++i) {
            library.recordPlay(id);
            std::printf("save %d\n", i);
            std::fflush(stdout);
            library.waitForSaves();
        }
    }
};

[[maybe_unused]] const bool childRegistered = !qEnvironmentVariableIsEmpty(kChildVariable) &&
    ::testing::RegisterTest("BackgroundSave", "ChildSavingUntilKilled", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> BackgroundSave* { return new ChildSavingUntilKilled; });

TEST_F(BackgroundSave, KillDuringSaveLeavesACompleteFile)
{
    const QList<Track> tracks = tracksWithArtwork(60, 300 * 1024);
    store().setTracks(tracks);
    store().save();
    ASSERT_TRUE(store().waitForSaves().ok());
    LibraryManager::resetForTesting();

    for (int round = 0; round < 3; ++round) {
        QProcess child;
        QProcessEnvironment environment = childTestEnvironment();
        environment.insert(QString::fromLatin1(kChildVariable), dataHome());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=BackgroundSave.ChildSavingUntilKilled")});
        ASSERT_TRUE(child.waitForStarted(30000));
        // Killed right after a save was requested: its write is under way.
        int saves = 0;
        QDeadlineTimer deadline(60000);
        while (saves < 3 + round && !deadline.hasExpired()) {
            if (!child.canReadLine() && !child.waitForReadyRead(1000))
                continue;
            while (child.canReadLine())
                saves += child.readLine().startsWith("save ") ? 1 : 0;
        }
        ASSERT_GE(saves, 3 + round);
        child.kill();
        ASSERT_TRUE(child.waitForFinished(30000));

        const std::optional<QList<Track>> onDisk = decodeTrackList(readLibraryFile(QStringLiteral("tracks.json")));
        ASSERT_TRUE(onDisk) << "round " << round;
        ASSERT_EQ(onDisk->size(), tracks.size());
        for (qsizetype i = 1; i < tracks.size(); ++i)
            EXPECT_EQ(onDisk->at(i), tracks[i]);
        EXPECT_GE(onDisk->at(0).playCount, 1);
    }
    // The next launch loads it whole.
    EXPECT_EQ(store().tracks().size(), tracks.size());
}

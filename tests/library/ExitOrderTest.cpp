// Quitting with a library write under way: the statics go at exit in the reverse order of their making, the
// covers' pool (made during the library's load) before the library; the write still running then must land
// whole, and so must the settings' last write.

#include "library/ArtworkPool.h"
#include "library/LibraryManager.h"
#include "library/LibrarySaver.h"
#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <atomic>
#include <cstdlib>

using namespace sondrel;

namespace {

const char* const kExitOrderChildVariable = "SONDREL_EXIT_ORDER_CHILD_ROOT";
const QString kExitOrderChangedTitle = QStringLiteral("Cambiada al salir");

QByteArray exitOrderCover(int i) { return QByteArray(64 * 1024, char('a' + i)); }

std::atomic<bool> exitOrderWriteHeld{false};
std::atomic<bool> exitOrderWriteReleased{false};

// In the child: the library loaded as the application loads it, a write held on its worker, then the process
// exits with it under way. The write is let go once the statics made after the library's holder are gone.
class ChildExitingDuringAWrite : public ::testing::Test {
public:
    void TestBody() override
    {
        test::isolateXdg(qEnvironmentVariable(kExitOrderChildVariable));
        LibraryManager::setServicesWiring([](LibraryManager&) {
            // Made after the library's holder and before the load makes the pool: destroyed at exit after the
            // pool, before the library.
            static struct ReleaseAtExit {
                ~ReleaseAtExit() { exitOrderWriteReleased = true; }
            } releaseAtExit;
        });
        LibraryManager& library = LibraryManager::shared();
        ASSERT_EQ(library.tracks().size(), 3);
        LibrarySaver::writeStartingForTesting = [] {
            exitOrderWriteHeld = true;
            while (!exitOrderWriteReleased)
                QThread::msleep(1);
        };
        library.modifyTracks([](QList<Track>& tracks) { tracks[1].title = kExitOrderChangedTitle; });
        library.save();
        ASSERT_TRUE(test::waitUntil([] { return exitOrderWriteHeld.load(); }, 30000));
        UserDefaults::standard().set(QStringLiteral("userName"), QStringLiteral("Ana"));
        std::exit(0);
    }
};

[[maybe_unused]] const bool exitOrderChildRegistered = !qEnvironmentVariableIsEmpty(kExitOrderChildVariable) &&
    ::testing::RegisterTest("ExitOrderChild", "ExitingDuringAWrite", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new ChildExitingDuringAWrite; });

class ExitOrderTest : public test::IsolatedTest {};

}  // namespace

TEST_F(ExitOrderTest, AWriteUnderWayAtExitLandsWholeWithTheLastSettings)
{
    QList<Track> tracks;
    for (int i = 0; i < 3; ++i) {
        Track track;
        track.id = QUuid::createUuid();
        track.title = QStringLiteral("Tema %1").arg(i);
        track.duration = 60;
        track.localPath = QStringLiteral("tema%1.wav").arg(i);
        track.dateAdded = Date{700000000};
        track.artworkData = exitOrderCover(i);
        tracks << track;
    }
    ASSERT_TRUE(writeFileAtomically(appSupportPath(LibraryManager::tracksFileName), *encodeTrackList(tracks)));

    QProcess child;
    QProcessEnvironment environment = test::childTestEnvironment();
    environment.insert(QString::fromLatin1(kExitOrderChildVariable), m_root.path());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ExitOrderChild.*")});
    ASSERT_TRUE(child.waitForStarted(30000));
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray errors = child.readAllStandardError();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << errors.toStdString();

    QFile file(appSupportPath(LibraryManager::tracksFileName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto onDisk = decodeTrackList(file.readAll());
    ASSERT_TRUE(onDisk);
    ASSERT_EQ(onDisk->size(), 3);
    EXPECT_EQ(onDisk->at(1).title, kExitOrderChangedTitle);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(onDisk->at(i).artworkData, std::optional<QByteArray>(exitOrderCover(i))) << "track " << i;
    UserDefaults::reloadForTesting();
    EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("userName")), QStringLiteral("Ana"));
}

// Writes asked for while the windows go at quit (after the quit's own waits) are on disk when the application's
// run returns, before its library lock and the session's name are let go: a copy started then reads them. Each
// such write is held on its writer's thread for longer than the windows take to go, as a slow disk would.

#include "app/ApplicationRun.h"
#include "library/LibraryManager.h"
#include "library/LibrarySaver.h"
#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"

#include "support/ApplicationServices.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <atomic>

using namespace sondrel;

namespace {

const char* const kQuitWritesChildVariable = "SONDREL_QUIT_WRITES_CHILD_ROOT";
const QString kChangedTitle = QStringLiteral("Cambiada al salir");
const QString kUserName = QStringLiteral("Ana");

std::atomic<bool> quitting{false};

// Longer than the windows take to go, and than the jobs under way are waited for.
void holdWhileQuitting()
{
    if (quitting)
        QThread::msleep(6000);
}

QString settingOnDisk(const QString& key)
{
    QFile file(configFolder() + QStringLiteral("/Sondrel.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(key).toString();
}

QString firstTitleOnDisk()
{
    QFile file(appSupportPath(LibraryManager::tracksFileName));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto tracks = decodeTrackList(file.readAll());
    return tracks && !tracks->isEmpty() ? tracks->first().title : QString();
}

// In the child: the application runs as main runs it and quits once launched; as it quits, after its own
// waits, a setting and the library change, as a window going may change them.
class ChildQuittingWithWrites : public ::testing::Test {
public:
    void TestBody() override
    {
        test::isolateXdg(qEnvironmentVariable(kQuitWritesChildVariable));
        UserDefaults::writeStartingForTesting = holdWhileQuitting;
        LibrarySaver::writeStartingForTesting = holdWhileQuitting;
        // Connected from the event loop, after the launch's own handlers of the quit.
        QTimer::singleShot(0, [] {
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
                quitting = true;
                UserDefaults::standard().set(QStringLiteral("userName"), kUserName);
                LibraryManager& library = LibraryManager::shared();
                library.modifyTracks([](QList<Track>& tracks) { tracks[0].title = kChangedTitle; });
                library.save();
            });
            QTimer::singleShot(500, [] { QCoreApplication::quit(); });
        });
        EXPECT_EQ(runApplication(), 0);
        EXPECT_TRUE(quitting);
        EXPECT_EQ(settingOnDisk(QStringLiteral("userName")).toStdString(), kUserName.toStdString())
            << "the setting is not on disk";
        EXPECT_EQ(firstTitleOnDisk().toStdString(), kChangedTitle.toStdString()) << "the library's change is not on disk";
    }
};

[[maybe_unused]] const bool quitWritesChildRegistered = !qEnvironmentVariableIsEmpty(kQuitWritesChildVariable) &&
    ::testing::RegisterTest("QuitWritesChild", "QuittingWithWrites", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new ChildQuittingWithWrites; });

class QuitWritesTest : public test::IsolatedTest {};

}  // namespace

TEST_F(QuitWritesTest, WritesAskedForAsTheWindowsGoAreOnDiskWhenTheRunReturns)
{
    test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    test::writeLibraryWithSession();
    ASSERT_TRUE(UserDefaults::standard().waitForWrites());

    QProcess child;
    QProcessEnvironment environment = bus.environment();
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    environment.insert(QString::fromLatin1(kQuitWritesChildVariable), m_root.path());
    environment.insert(QStringLiteral("SONDREL_AUDIO_SINK"), QStringLiteral("fakesink sync=true"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=QuitWritesChild.*")});
    ASSERT_TRUE(child.waitForStarted(30000));
    ASSERT_TRUE(child.waitForFinished(120000));
    const std::string output = child.readAll().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

#include "app/SingleInstance.h"
#include "library/LibraryManager.h"
#include "platform/AppPaths.h"
#include "platform/DataFolderLock.h"
#include "platform/Mpris.h"

#include "support/ApplicationServices.h"
#include "support/AudioFixtures.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDBusServiceWatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>

#include <iostream>

#include <sys/inotify.h>
#include <unistd.h>

using namespace sondrel;

namespace {

class SingleInstanceTest : public test::IsolatedTest {
protected:
    QString makeFile(const QString& name)
    {
        const QString path = tempPath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        return path;
    }
    void record(SingleInstance& instance)
    {
        QObject::connect(&instance, &SingleInstance::openRequested, [this](const QStringList& paths) { opened << paths; });
        QObject::connect(&instance, &SingleInstance::showRequested, [this]() { ++shown; });
    }

    test::PrivateSessionBus bus;
    QList<QStringList> opened;
    int shown = 0;
};

TEST_F(SingleInstanceTest, LocalFileArgumentsKeepOnlyExistingLocalEntries)
{
    const QString song = makeFile(QStringLiteral("a song.mp3"));
    QDir(m_root.path()).mkpath(QStringLiteral("Álbum"));
    const QString folder = QDir(m_root.path()).filePath(QStringLiteral("Álbum"));
    const QStringList arguments{
        QStringLiteral("--verbose"),
        song,
        QStringLiteral("a song.mp3"),  // relative to the working folder
        QUrl::fromLocalFile(folder).toString(),
        QStringLiteral("http://example.com/x.mp3"),
        tempPath(QStringLiteral("missing.flac")),
        QString(),
    };
    EXPECT_EQ(SingleInstance::localFileArguments(arguments, m_root.path()), (QStringList{song, song, folder}));
    EXPECT_EQ(SingleInstance::acceptedPaths({QStringLiteral("relative.mp3"), song, tempPath("gone.mp3")}),
              QStringList{song});
}

TEST_F(SingleInstanceTest, SecondLaunchHandsItsFilesToTheFirstAndExits)
{
    ASSERT_TRUE(bus.isRunning());
    SingleInstance first(bus.connect(QStringLiteral("first-instance")));
    ASSERT_TRUE(first.becomePrimary());
    record(first);

    // Another process on the same session cannot take the name.
    SingleInstance other(bus.connect(QStringLiteral("other-instance")));
    EXPECT_FALSE(other.becomePrimary());

    const QString song = makeFile(QStringLiteral("tema.flac"));
    const auto result = bus.run(QStringLiteral(SONDREL_EXECUTABLE),
                                {QStringLiteral("--option"), song, QStringLiteral("https://example.com/a.mp3"),
                                 tempPath(QStringLiteral("missing.mp3"))},
                                30000);
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return shown == 1; }));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0), QStringList{song});

    // Without files only the show request arrives.
    const auto bare = bus.run(QStringLiteral(SONDREL_EXECUTABLE), {}, 30000);
    EXPECT_EQ(bare.exitCode, 0) << bare.errors.toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return shown == 2; }));
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(SingleInstanceTest, TheAnswerComesBeforeTheRequestsRun)
{
    ASSERT_TRUE(bus.isRunning());
    SingleInstance first(bus.connect(QStringLiteral("first-instance")));
    ASSERT_TRUE(first.becomePrimary());
    QStringList order;
    QObject::connect(&first, &SingleInstance::showRequested, [&] { order << QStringLiteral("show"); });
    QObject::connect(&first, &SingleInstance::openRequested, [&](const QStringList&) { order << QStringLiteral("open"); });
    const QString song = makeFile(QStringLiteral("tema.flac"));
    first.handleActivate({song});
    EXPECT_TRUE(order.isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (QStringList{QStringLiteral("show"), QStringLiteral("open")}));
}

TEST_F(SingleInstanceTest, PathsFromAPeerAreCheckedAgain)
{
    ASSERT_TRUE(bus.isRunning());
    SingleInstance first(bus.connect(QStringLiteral("first-instance")));
    ASSERT_TRUE(first.becomePrimary());
    record(first);
    // A peer that sends relative or missing paths gets only a show.
    const auto result = bus.run(QStringLiteral("dbus-send"),
                                {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                 QStringLiteral("--dest=io.sondrel.Sondrel"), QStringLiteral("/io/sondrel/Sondrel"),
                                 QStringLiteral("io.sondrel.Sondrel.Activate"),
                                 QStringLiteral("array:string:relative.mp3,/no/such/file.mp3")});
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_EQ(opened.size(), 0);
    EXPECT_EQ(shown, 1);
}

// The application itself, twice on one library.
class SecondCopyTest : public SingleInstanceTest {
protected:
    void TearDown() override
    {
        test::endIfRunning(m_first);
        SingleInstanceTest::TearDown();
    }
    QString playerStatus() { return bus.run(QStringLiteral("playerctl"), {QStringLiteral("--player=sondrel"), QStringLiteral("status")}, 5000).output; }

    QProcess m_first;
};

TEST_F(SecondCopyTest, ASecondCopyNeverOpensTheLibraryTheFirstHolds)
{
    ASSERT_TRUE(bus.isRunning());
    const Track track = test::writeLibraryWithSession(6.0, 4.8);
    QStringList songs;
    for (const char* name : {"nueva.wav", "otra.wav"}) {
        songs << tempPath(QString::fromLatin1(name));
        ASSERT_TRUE(test::encodeTone(songs.last(), 1.0));
    }
    QProcessEnvironment environment = bus.environment();
    environment.insert(QStringLiteral("SONDREL_AUDIO_SINK"), QStringLiteral("fakesink sync=true"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    // The first copy starts with a file: it asks its import question, a modal dialog, and leaves it open.
    // Its start is judged by its own signal, its player's name appearing on the bus, however long a busy machine
    // makes that take (the limit only keeps a hung start from hanging the test).
    QDBusConnection watching = bus.connect(QStringLiteral("watcher"));
    QDBusServiceWatcher watcher(Mpris::serviceName, watching, QDBusServiceWatcher::WatchForRegistration);
    bool named = false;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, [&] { named = true; });
    m_first.setProcessEnvironment(environment);
    m_first.start(QStringLiteral(SONDREL_EXECUTABLE), {songs[0]});
    ASSERT_TRUE(m_first.waitForStarted(60000));
    ASSERT_TRUE(test::waitUntil([&] { return named || m_first.state() == QProcess::NotRunning; }, 600000));
    ASSERT_TRUE(named) << "the first copy left: " << m_first.readAllStandardError().toStdString();
    // Its session is back, paused, once it answers on the bus; the question was asked from the same turn.
    ASSERT_TRUE(test::waitUntil([&] { return playerStatus() == QStringLiteral("Paused"); }, 60000))
        << m_first.readAllStandardError().toStdString();

    // A second copy hands its file over and leaves at once.
    QElapsedTimer clock;
    clock.start();
    const auto second = test::PrivateSessionBus::run(QStringLiteral(SONDREL_EXECUTABLE), {songs[1]}, 20000, environment);
    const qint64 secondMs = clock.elapsed();
    // A hand-over that reached its own limit of 5 s (as with a first copy busy in its dialog) would find the
    // library held and leave with 1.
    EXPECT_EQ(second.exitCode, 0) << second.errors.toStdString();
    std::cout << "second copy left after " << secondMs << " ms\n";

    // The first goes on with its question open: a play counted over MPRIS is stored.
    EXPECT_EQ(bus.run(QStringLiteral("playerctl"), {QStringLiteral("--player=sondrel"), QStringLiteral("play")}).exitCode, 0);
    EXPECT_TRUE(test::waitUntil([&] { return test::playCountOnDisk(track.id) == 1; }, 15000));
    EXPECT_EQ(m_first.state(), QProcess::Running);

    // One that cannot reach the first (no bus here) finds the library held, says so and leaves: it waits on
    // nothing. Judged by order, not by time: once it has found the lock taken (it then reads the holder's
    // process id from the lock file), the first copy quits and lets go of the lock; a copy that waited for
    // the lock, or tried again, would then take it and open the library.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    const QByteArray lockPath = QFile::encodeName(QDir(appSupportFolder()).filePath(DataFolderLock::fileName));
    ASSERT_GE(inotify_add_watch(watch, lockPath.constData(), IN_ACCESS), 0);
    const auto lockRead = [watch] {
        alignas(inotify_event) char events[4096];
        bool read = false;
        for (ssize_t length; (length = ::read(watch, events, sizeof events)) > 0;)
            for (ssize_t at = 0; at < length; at += ssize_t(sizeof(inotify_event) + reinterpret_cast<inotify_event*>(events + at)->len))
                read = read || (reinterpret_cast<inotify_event*>(events + at)->mask & IN_ACCESS);
        return read;
    };
    QProcessEnvironment elsewhere = environment;
    elsewhere.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + tempPath(QStringLiteral("no-bus")));
    lockRead();  // nothing read before this copy starts counts
    QProcess third;
    third.setProcessEnvironment(elsewhere);
    third.start(QStringLiteral(SONDREL_EXECUTABLE), {songs[1]});
    ASSERT_TRUE(third.waitForStarted(60000));
    bool foundHeld = false;
    // The limits here only keep a hung copy from hanging the test.
    EXPECT_TRUE(test::waitUntil([&] {
        foundHeld = foundHeld || lockRead();
        return foundHeld || third.state() == QProcess::NotRunning;
    }, 120000));
    EXPECT_TRUE(foundHeld || lockRead()) << "the copy without the bus never read who holds the library";
    ::close(watch);
    const qint64 holder = m_first.processId();
    m_first.terminate();
    EXPECT_TRUE(m_first.waitForFinished(60000));
    // What was counted stays so.
    EXPECT_EQ(test::playCountOnDisk(track.id), 1);

    const bool left = test::waitUntil([&] { return third.state() == QProcess::NotRunning; }, 60000);
    if (!left) {
        third.kill();
        third.waitForFinished(5000);
    }
    EXPECT_TRUE(left) << "the copy without the bus took the library once the first let go of it";
    EXPECT_EQ(third.exitStatus() == QProcess::NormalExit ? third.exitCode() : -1, 1);
    const QString output = QString::fromUtf8(third.readAllStandardOutput()).trimmed();
    EXPECT_TRUE(output.contains(QStringLiteral("Sondrel ya está abierto con la biblioteca de ") + appSupportFolder()))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("(proceso %1)").arg(holder))) << output.toStdString();
}

}  // namespace

/*
 * Gives tests surroundings of their own: private XDG folders, an offscreen screen of a chosen
 * size, child processes that end with the program, and waits that keep the event loop going.
 * IsolatedTest::SetUp hands its temporary folder to isolateXdg. The variables set there belong to
 * the whole process and stay until the next call overwrites them.
 */
#include "support/TestEnvironment.h"

#include "platform/Bookmark.h"
#include "platform/Date.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QThread>

#include <signal.h>
#include <sys/prctl.h>

namespace sondrel::test {

void isolateXdg(const QString& root)
{
    const QString data = root + QStringLiteral("/data");
    const QString config = root + QStringLiteral("/config");
    const QString runtime = root + QStringLiteral("/runtime");
    const QString cache = root + QStringLiteral("/cache");
    QDir().mkpath(data);
    QDir().mkpath(config);
    QDir().mkpath(cache);
    QDir().mkpath(runtime);
    // The XDG rules want the runtime folder open to its owner alone (0700), and programs that use
    // it may check this.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_DATA_HOME", data.toUtf8());
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    qputenv("XDG_CACHE_HOME", cache.toUtf8());
    // These come after the variables are set, so that the reload looks in the new folders.
    UserDefaults::reloadForTesting();
    Bookmark::clearCacheForTesting();
}

void IsolatedTest::SetUp()
{
    // A failed assertion leaves SetUp here, before the environment is pointed at a folder that
    // does not exist.
    ASSERT_TRUE(m_root.isValid());
    isolateXdg(m_root.path());
}

void IsolatedTest::TearDown()
{
    Clock::setForTesting({});
}

QString IsolatedTest::dataHome() const { return m_root.path() + QStringLiteral("/data"); }

QString IsolatedTest::tempPath(const QString& name) const { return m_root.filePath(name); }

QProcessEnvironment childTestEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    return environment;
}

QByteArray offscreenPlatformWithScreen(const QString& folder, int width, int height)
{
    // The size is part of the name, as in screen-1920x1080.json, so descriptions of several sizes
    // can share a folder.
    const QString path = QDir(folder).filePath(QStringLiteral("screen-%1x%2.json").arg(width).arg(height));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, "height": %2}]})")
                       .arg(width)
                       .arg(height)
                       .toUtf8());
    return "offscreen:configfile=" + path.toUtf8();
}

// Call this before the process is started: the modifier runs in the child between fork and exec,
// and the setting outlasts the exec. The kernel ties the signal to the thread that started the
// child, so that thread must live as long as the child is needed.
void endsWithTheTest(QProcess& process)
{
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

void endIfRunning(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    // Waits at most 5 seconds; this also lets QProcess collect the ended child.
    process.waitForFinished(5000);
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        // The condition is asked once more at the deadline, so one that has just come true still
        // counts.
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The short sleep keeps the loop from spinning when no events are pending, and is skipped
        // once the condition holds.
        if (!done())
            QThread::msleep(1);
    }
    return true;
}

// Runs for the full time whatever happens, so each use adds that much to the test's duration.
void processEventsFor(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
}

std::optional<FileMapping> fileMappingAt(const void* data)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto address = quintptr(data);
    std::optional<FileMapping> found;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (found) {
            if (fields.size() >= 2 && fields[0] == "Rss:") {
                found->residentKb = fields[1].toLong();
                return found;
            }
            continue;
        }
        // A mapping's first line: "start-end perms offset device inode [path]".
        const QList<QByteArray> range = fields[0].split('-');
        bool startRead = false;
        bool endRead = false;
        // Detail lines drop out here: "VmFlags: rd ex mr mw" has five fields, but its first one
        // holds no "start-end" pair.
        if (fields.size() < 5 || range.size() != 2)
            continue;
        const quintptr start = range[0].toULongLong(&startRead, 16);
        const quintptr end = range[1].toULongLong(&endRead, 16);
        if (!startRead || !endRead || address < start || address >= end)
            continue;
        // An inode of 0: anonymous memory, named or not ("[heap]").
        if (fields.size() < 6 || fields[4] == "0")
            return std::nullopt;
        // All that follows the inode is the path, joined again because a name may contain spaces.
        // The size stays 0 until the Rss: line is met.
        found = FileMapping{QString::fromUtf8(fields.mid(5).join(' ')), 0};
    }
    return found;
}

}  // namespace sondrel::test

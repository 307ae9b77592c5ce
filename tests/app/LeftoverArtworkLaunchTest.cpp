// The artwork files that runs killed while playing left in the runtime folder are removed by the next launch:
// only those whose process is no longer running.

#include "support/LaunchedAppTest.h"

#include <QDir>
#include <QFile>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

using namespace sondrel;
using namespace sondrel::test;

namespace {

// Puts files named after process numbers into the runtime folder, launches the application and
// compares what is left. The numbers come from forked children: two that have ended and been
// reaped, and one kept asleep until TearDown() kills it. The files have to be in place before
// launch(), because the folder is read straight after it returns.
class LeftoverArtworkLaunchTest : public LaunchedAppTest {
protected:
    void TearDown() override
    {
        // A number of 0 or below must not reach kill(): -1, the value before any fork and after a
        // failed one, would signal every process the user may signal.
        if (m_running > 0) {
            ::kill(m_running, SIGKILL);
            ::waitpid(m_running, nullptr, 0);
        }
        LaunchedAppTest::TearDown();
    }

    // A process that ran and ended: its number names no process now.
    static pid_t endedProcess()
    {
        const pid_t pid = ::fork();
        // The wait reaps the child; as a zombie it would still answer to its number. `_exit` keeps
        // it from running the exit handlers copied from the test.
        if (pid == 0)
            ::_exit(0);
        ::waitpid(pid, nullptr, 0);
        return pid;
    }
    // A process that runs until the test ends.
    pid_t runningProcess()
    {
        m_running = ::fork();
        if (m_running == 0) {
            ::pause();
            ::_exit(0);
        }
        return m_running;
    }

    pid_t m_running = -1;
};

QStringList folderEntries(const QString& folder)
{
    // Hidden files count too, so a leftover under a dot name would show in the comparison.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDir::NoSort);
    names.sort();
    return names;
}

}  // namespace

TEST_F(LeftoverArtworkLaunchTest, ALaunchRemovesTheArtworkOfRunsNoLongerRunningOnly)
{
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/sondrel/artwork");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString ended = QString::number(endedProcess());
    const QString ended2 = QString::number(endedProcess());
    const QString running = QString::number(runningProcess());
    const QString own = QString::number(::getpid());
    // Signal 0 sends nothing and only asks whether the process exists.
    ASSERT_NE(::kill(pid_t(ended.toInt()), 0), 0);
    const QStringList gone{QStringLiteral("cover-%1-2.png").arg(ended), QStringLiteral("cover-%1-1.png").arg(ended),
                           QStringLiteral("cover-%1-7.png").arg(ended2)};
    // Kept for different reasons: a sleeping child, the test's own process, another ending, no
    // number, another name.
    const QStringList kept{QStringLiteral("cover-%1-2.png").arg(running), QStringLiteral("cover-%1-1.png").arg(own),
                           QStringLiteral("cover-%1-2.png.tmp").arg(ended), QStringLiteral("cover-x-2.png"),
                           QStringLiteral("notas.txt")};
    for (const QString& name : gone + kept) {
        QFile file(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("png") == 3) << name.toStdString();
    }
    ASSERT_EQ(folderEntries(folder).size(), gone.size() + kept.size());

    launch();
    QStringList expected = kept;
    expected.sort();
    EXPECT_EQ(folderEntries(folder).join(u' ').toStdString(), expected.join(u' ').toStdString());
}

// scripts/run-tests against a small CTest project made here: a real-time test (label real_time) that fails once
// and then passes, one that always fails, a test outside the label that fails once, and one that passes. Each
// test counts its runs in a file beside it and prints which run it is.

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace sondrel::test;

namespace {

// "<name> run <n>" on each run; the run fails while n is below `passesFrom` (never when 0, always when -1).
QByteArray testLine(const char* name, int passesFrom, bool realTime)
{
    const QByteArray n = QByteArray::number(passesFrom);
    const QByteArray verdict = passesFrom < 0 ? QByteArray("exit 1") : "[ $n -ge " + n + " ]";
    QByteArray line = QByteArray("add_test(") + name + " \"/bin/sh\" \"-c\" \"echo x >> runs-" + name +
                      "; n=$(wc -l < runs-" + name + "); echo \\\"" + name + " run $n\\\"; " + verdict + "\")\n";
    if (realTime)
        line += QByteArray("set_tests_properties(") + name + " PROPERTIES LABELS real_time)\n";
    return line;
}

struct Outcome {
    int exitCode = -1;
    QString log;
    QDir project;
    // How many times the test of that name ran.
    int runs(const QString& name) const
    {
        QFile file(project.filePath(QStringLiteral("runs-") + name));
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }
    // Whether `parts` appear in the log in that order.
    bool inOrder(const QStringList& parts) const
    {
        qsizetype at = 0;
        for (const QString& part : parts) {
            at = log.indexOf(part, at);
            if (at < 0)
                return false;
            at += part.size();
        }
        return true;
    }
};

class RunTestsTest : public IsolatedTest {
protected:
    // The script run in a fresh copy of the project with ctest's `-R filter`, two tests at once.
    Outcome run(const QString& filter)
    {
        Outcome outcome;
        const QString folder = tempPath(QStringLiteral("project"));
        QDir(folder).removeRecursively();
        EXPECT_TRUE(QDir().mkpath(folder));
        outcome.project = QDir(folder);
        QFile list(outcome.project.filePath(QStringLiteral("CTestTestfile.cmake")));
        EXPECT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(testLine("flaky", 2, true) + testLine("broken", -1, true) + testLine("other", 2, false) +
                   testLine("plain", 0, false));
        list.close();

        QProcess script;
        script.setWorkingDirectory(folder);
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral(SONDREL_SOURCE_DIR "/scripts/run-tests"), {QStringLiteral("2"), QStringLiteral("-R"), filter});
        EXPECT_TRUE(script.waitForFinished(120000)) << "the script had not ended after two minutes";
        outcome.log = QString::fromUtf8(script.readAll());
        outcome.exitCode = script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1;
        return outcome;
    }
};

TEST_F(RunTestsTest, ARealTimeTestThatFailsOnceIsTriedAgainAndTheRunPasses)
{
    const Outcome outcome = run(QStringLiteral("^(flaky|plain)$"));
    SCOPED_TRACE(outcome.log.toStdString());
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.runs(QStringLiteral("flaky")), 2);
    EXPECT_EQ(outcome.runs(QStringLiteral("plain")), 1);
    // The failed attempt's output stays, and the repeat is named.
    EXPECT_TRUE(outcome.inOrder({QStringLiteral("flaky run 1"), QStringLiteral("Attempt 2 of 3 of flaky")}));
    EXPECT_FALSE(outcome.log.contains(QStringLiteral("Attempt 3 of 3")));
    EXPECT_TRUE(outcome.inOrder({QStringLiteral("Both runs together:"),
                                 QStringLiteral("100% tests passed, 0 tests failed out of 2")}));
}

TEST_F(RunTestsTest, ARealTimeTestThatFailsEveryAttemptFailsTheRunAfterThree)
{
    const Outcome outcome = run(QStringLiteral("^(broken|plain)$"));
    SCOPED_TRACE(outcome.log.toStdString());
    EXPECT_NE(outcome.exitCode, 0);
    EXPECT_EQ(outcome.runs(QStringLiteral("broken")), 3);
    // Each attempt's output under the heading that names it (the first one has none).
    EXPECT_TRUE(outcome.inOrder({QStringLiteral("broken run 1"), QStringLiteral("Attempt 2 of 3 of broken"),
                                 QStringLiteral("broken run 2"), QStringLiteral("Attempt 3 of 3 of broken"),
                                 QStringLiteral("broken run 3")}));
    EXPECT_FALSE(outcome.log.contains(QStringLiteral("Attempt 4")));
    EXPECT_TRUE(outcome.inOrder({QStringLiteral("Both runs together:"),
                                 QStringLiteral("50% tests passed, 1 tests failed out of 2")}));
}

TEST_F(RunTestsTest, AFailureOutsideTheRealTimeLabelIsNotTriedAgainAndFailsTheRun)
{
    // The real-time test beside it passes on its second attempt: the run fails for the other one alone.
    const Outcome outcome = run(QStringLiteral("^(other|flaky|plain)$"));
    SCOPED_TRACE(outcome.log.toStdString());
    EXPECT_NE(outcome.exitCode, 0);
    EXPECT_EQ(outcome.runs(QStringLiteral("other")), 1);
    EXPECT_EQ(outcome.runs(QStringLiteral("flaky")), 2);
    EXPECT_TRUE(outcome.log.contains(QStringLiteral("other run 1")));
    EXPECT_FALSE(outcome.log.contains(QStringLiteral("of other")));
    EXPECT_TRUE(outcome.inOrder({QStringLiteral("Both runs together:"),
                                 QStringLiteral("67% tests passed, 1 tests failed out of 3")}));
}

}  // namespace

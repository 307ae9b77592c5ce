#include "support/PrivateSessionBus.h"
#include "support/PrivateSoundServer.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <cstdlib>

using namespace sondrel;

namespace {

constexpr char kChildVariable[] = "SONDREL_TEST_SERVERS_CHILD";

// Whether process `pid` has ended (a zombie nobody reaped counts as ended).
bool ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype state = line.lastIndexOf(')') + 2;
    return state < line.size() && line.at(state) == 'Z';
}

// The child of the test below: starts the servers, tells their process ids and crashes. It exists only in a process
// started with the child variable, so a normal run neither lists nor skips it.
class ChildCrashingWithServers : public ::testing::Test {
public:
    void TestBody() override
    {
        test::PrivateSoundServer sound;
        test::PrivateSessionBus bus;
        std::printf("servers %lld %lld\n", static_cast<long long>(sound.processId()),
                    static_cast<long long>(bus.processId()));
        std::fflush(stdout);
        std::abort();
    }
};

[[maybe_unused]] const bool childRegistered = !qEnvironmentVariableIsEmpty(kChildVariable) &&
    ::testing::RegisterTest("TestServers", "ChildCrashingWithServers", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new ChildCrashingWithServers; });

// A test program that crashes leaves no server of its own running: one would hold the output the test runner
// reads, and the runner would wait for its time-out instead of reporting the crash.
TEST(TestServers, EndWithACrashedTestProgram)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty())
        GTEST_SKIP() << "pulseaudio is not installed";
    QProcess child;
    QProcessEnvironment environment = test::childTestEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=TestServers.ChildCrashingWithServers")});
    ASSERT_TRUE(child.waitForStarted(30000));
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    qint64 sound = 0, bus = 0;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
        if (line.startsWith("servers ")) {
            const QList<QByteArray> ids = line.split(' ');
            sound = ids.value(1).toLongLong();
            bus = ids.value(2).toLongLong();
        }
    ASSERT_GT(sound, 0) << "the child started no sound server";
    ASSERT_GT(bus, 0) << "the child started no session bus";
    test::waitUntil([&] { return ended(sound) && ended(bus); }, 5000);
    EXPECT_TRUE(ended(sound)) << "the sound server outlived the test program";
    EXPECT_TRUE(ended(bus)) << "the session bus outlived the test program";
    for (const qint64 pid : {sound, bus})
        if (!ended(pid))
            ::kill(pid_t(pid), SIGKILL);
}

}  // namespace

// The application ended by SIGTERM (a desktop session's logout) or SIGINT quits as "Salir de Sondrel" does:
// its pending library and settings writes land and it leaves with 0.

#include "platform/Json.h"
#include "platform/UserDefaults.h"

#include "support/ApplicationServices.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <csignal>

using namespace sondrel;

namespace {

struct SignalCase {
    const char* name;
    int number;
};

class QuitSignalsTest : public test::IsolatedTest, public ::testing::WithParamInterface<SignalCase> {
protected:
    void TearDown() override
    {
        test::endIfRunning(m_app);
        test::IsolatedTest::TearDown();
    }
    test::PrivateSessionBus::Result playerctl(const QString& command)
    {
        return m_bus.run(QStringLiteral("playerctl"), {QStringLiteral("--player=sondrel"), command}, 10000);
    }

    test::PrivateSessionBus m_bus;
    QProcess m_app;
};

}  // namespace

TEST_P(QuitSignalsTest, TheSignalQuitsThroughTheQuitPath)
{
    ASSERT_TRUE(m_bus.isRunning());
    // Twelve seconds, stored at 5.6: a play counts at 6 s.
    const Track track = test::writeLibraryWithSession(12.0, 5.6);
    ASSERT_TRUE(UserDefaults::standard().waitForWrites());
    QProcessEnvironment environment = m_bus.environment();
    environment.insert(QStringLiteral("SONDREL_AUDIO_SINK"), QStringLiteral("fakesink sync=true"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_app.setProcessEnvironment(environment);
    m_app.start(QStringLiteral(SONDREL_EXECUTABLE), {});
    ASSERT_TRUE(m_app.waitForStarted(10000));
    ASSERT_TRUE(test::waitUntil([&] { return playerctl(QStringLiteral("status")).output == QStringLiteral("Paused"); }, 60000))
        << m_app.readAllStandardError().toStdString();

    // Played past the count, then paused: the counted play goes to the library file, the pause's session to
    // the settings file, each on its writer's thread.
    ASSERT_EQ(playerctl(QStringLiteral("play")).exitCode, 0);
    ASSERT_TRUE(test::waitUntil([&] { return playerctl(QStringLiteral("position")).output.toDouble() >= 6.2; }, 30000));
    ASSERT_EQ(playerctl(QStringLiteral("pause")).exitCode, 0);
    ASSERT_EQ(::kill(pid_t(m_app.processId()), GetParam().number), 0);

    ASSERT_TRUE(m_app.waitForFinished(30000));
    const std::string errors = m_app.readAllStandardError().toStdString();
    EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit) << "ended by the signal\n" << errors;
    EXPECT_EQ(m_app.exitCode(), 0) << errors;
    EXPECT_EQ(test::playCountOnDisk(track.id), 1);
    UserDefaults::reloadForTesting();
    EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("session.trackID")), json::uuidString(track.id));
    EXPECT_GE(UserDefaults::standard().numberValue(QStringLiteral("session.time")).value_or(0), 6.2)
        << "the pause's session is not on disk";
}

INSTANTIATE_TEST_SUITE_P(TermAndInt, QuitSignalsTest,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM}, SignalCase{"SIGINT", SIGINT}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

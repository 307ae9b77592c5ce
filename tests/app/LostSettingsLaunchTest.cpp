// The application launched as its users launch it, and quit by SIGTERM, over a settings file that was lost or
// damaged since the last launch: the user's smart playlists stay as they were, and a first launch gets the
// default ones once.

#include "library/LibraryManager.h"
#include "library/SmartPlaylist.h"
#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"

#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <csignal>
#include <functional>

using namespace sondrel;

namespace {

// Runs the built executable as a child process and reads its files from the test process, so the
// tests compare what the application left on disk after it ended. The bus is declared before the
// process and therefore outlives it at destruction.
class LostSettingsLaunchTest : public test::IsolatedTest {
protected:
    void TearDown() override
    {
        // An ASSERT that fails inside launchAndQuit returns with the child still running, so the
        // child is ended here, before the base class tears down.
        test::endIfRunning(m_app);
        test::IsolatedTest::TearDown();
    }

    // Starts the application, waits until it answers on the bus (its launch done) and ends it as a logout does.
    void launchAndQuit()
    {
        QProcessEnvironment environment = m_bus.environment();
        environment.insert(QStringLiteral("SONDREL_AUDIO_SINK"), QStringLiteral("fakesink sync=true"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_app.setProcessEnvironment(environment);
        test::endsWithTheTest(m_app);
        m_app.start(QStringLiteral(SONDREL_EXECUTABLE), {});
        ASSERT_TRUE(m_app.waitForStarted(10000));
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return m_bus.run(QStringLiteral("playerctl"), {QStringLiteral("--player=sondrel"), QStringLiteral("status")})
                           .exitCode == 0;
            },
            60000))
            << m_app.readAllStandardError().toStdString();
        ASSERT_EQ(::kill(pid_t(m_app.processId()), SIGTERM), 0);
        ASSERT_TRUE(m_app.waitForFinished(30000));
        // QProcess reports a process killed by the default action of SIGTERM as CrashExit, so a
        // normal exit with code 0 shows that the application caught the signal and shut itself
        // down.
        EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_app.exitCode(), 0) << m_app.readAllStandardError().toStdString();
    }

    static QString settingsPath() { return configFolder() + QStringLiteral("/Sondrel.json"); }

    // The names of the smart playlists in their file, one after another.
    static std::string smartNamesOnDisk()
    {
        // A missing file and one that does not decode give texts of their own, so a failed
        // comparison tells them apart from an empty list, which gives an empty string.
        QFile file(appSupportPath(LibraryManager::smartPlaylistsFileName));
        if (!file.open(QIODevice::ReadOnly))
            return "(no file)";
        const auto lists = decodeSmartPlaylists(file.readAll());
        if (!lists)
            return "(undecodable)";
        QStringList names;
        for (const SmartPlaylist& list : *lists)
            names << list.name;
        return names.join(QStringLiteral(", ")).toStdString();
    }

    // Gives nullopt when the file is missing, does not decode or lacks the key; a comparison with
    // true therefore fails in those cases as well as for a stored false.
    static std::optional<bool> seededFlagOnDisk()
    {
        QFile file(settingsPath());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const auto values = UserDefaults::decodeFile(file.readAll());
        if (!values || !values->contains(LibraryManager::defaultSmartPlaylistsSeededKey))
            return std::nullopt;
        return values->value(LibraryManager::defaultSmartPlaylistsSeededKey).toBool();
    }

    static QStringList settingsSetAside()
    {
        return QDir(configFolder()).entryList({QStringLiteral("Sondrel.json.unreadable-*")}, QDir::Files);
    }

    test::PrivateSessionBus m_bus;
    QProcess m_app;
};

SmartPlaylist userList(const QString& name)
{
    SmartPlaylist list;
    list.id = QUuid::createUuid();
    list.name = name;
    list.rules = {SmartRule{QUuid::createUuid(), RuleType::artist, QStringLiteral("Soda Stereo"), false, {}}};
    list.symbolName = QStringLiteral("music.note");
    list.colorHex = QStringLiteral("#123456");
    return list;
}

}  // namespace

TEST_F(LostSettingsLaunchTest, TheUsersTwoListsStayTwoWhateverBecameOfTheSettingsFile)
{
    ASSERT_TRUE(m_bus.isRunning());
    const std::string defaults = "Mejor puntuadas, Más salteadas, Más reproducidas, Sin calificar, Nunca escuchadas";
    // A first launch: the defaults, once.
    ASSERT_FALSE(QFile::exists(settingsPath()));
    launchAndQuit();
    ASSERT_EQ(smartNamesOnDisk(), defaults);
    ASSERT_EQ(seededFlagOnDisk(), true);
    launchAndQuit();
    EXPECT_EQ(smartNamesOnDisk(), defaults);

    // The user deleted them and made two of their own.
    const std::string mine = "Mías, Rock nacional";
    // Written while no application runs, since launchAndQuit waits for the process to finish, so
    // no instance can save its own lists over these two.
    ASSERT_TRUE(writeFileAtomically(appSupportPath(LibraryManager::smartPlaylistsFileName),
                                    *encodeSmartPlaylists({userList(QStringLiteral("Mías")),
                                                           userList(QStringLiteral("Rock nacional"))})));

    struct Damage {
        const char* what;
        std::function<bool(QFile&)> apply;  // on the settings file, opened for reading and writing
        bool setAside;
    };
    // A 200-byte file would be cut to 100, keep its 200 bytes as zeros, shrink to none, or end up
    // as six bytes of valid JSON that is not an object. In those cases the launch must set the
    // file aside; a deleted one leaves nothing to set aside.
    const Damage damages[] = {
        {"cut in half", [](QFile& file) { return file.resize(file.size() / 2); }, true},
        {"zero-filled", [](QFile& file) { return file.write(QByteArray(file.size(), '\0')) == file.size(); }, true},
        {"emptied", [](QFile& file) { return file.resize(0); }, true},
        {"a JSON list", [](QFile& file) { return file.resize(0) && file.write("[true]") == 6; }, true},
        {"deleted", [](QFile& file) { return file.remove(); }, false},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        {
            // The inner block closes the file before the launch, which flushes what was written.
            // The size check ties the rounds together: the launch before must have written the
            // settings anew, or there is nothing to damage.
            QFile file(settingsPath());
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_GT(file.size(), 0);
            ASSERT_TRUE(damage.apply(file));
        }
        launchAndQuit();
        EXPECT_EQ(smartNamesOnDisk(), mine);
        EXPECT_EQ(seededFlagOnDisk(), true) << "the next launch would decide again";
        const QStringList aside = settingsSetAside();
        EXPECT_EQ(aside.size(), damage.setAside ? 1 : 0);
        // Removed so that the next round counts from zero: the expected count is 1 per damage, not
        // a running total.
        for (const QString& name : aside)
            QFile::remove(configFolder() + QLatin1Char('/') + name);
    }
    launchAndQuit();
    EXPECT_EQ(smartNamesOnDisk(), mine);
}

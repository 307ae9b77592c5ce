/*
 * Runs a pulseaudio process with a null sink, so that tests have a sound server without sound
 * hardware. The constructor starts it when the program is installed, and pactl() serves both the
 * tests' commands and the check that the server answers.
 */
#include "support/PrivateSoundServer.h"

#include "support/TestEnvironment.h"

#include <QStandardPaths>

namespace sondrel::test {

PrivateSoundServer::PrivateSoundServer()
{
    m_available = !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty();
    if (m_available)
        start();
}

PrivateSoundServer::~PrivateSoundServer() { stop(); }

void PrivateSoundServer::start()
{
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endsWithTheTest(m_server);
    m_server.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                    QStringLiteral("--disable-shm=yes"), QStringLiteral("--use-pid-file=no"),
                    QStringLiteral("--log-level=0"),
                    QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1"),
                    QStringLiteral("--load=module-null-sink sink_name=speakers sink_properties=device.bus=pci")});
    // A started process may not accept clients yet, so pactl info is repeated until it succeeds.
    m_running = m_server.waitForStarted(5000)
        && waitUntil([this] { return pactl({QStringLiteral("info")}).has_value(); }, 10000);
}

void PrivateSoundServer::stop()
{
    m_running = false;
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    if (!m_server.waitForFinished(3000)) {
        m_server.kill();
        m_server.waitForFinished(3000);
    }
}

std::optional<QString> PrivateSoundServer::pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    // No value means failure; a command that succeeds without output gives an empty string.
    if (!process.waitForFinished(5000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

}  // namespace sondrel::test

/*
 * Starts a dbus-daemon as a child process and takes its address from the first line it prints.
 * That address feeds both the named connections and the environment given to child programs. When
 * the daemon does not start or prints nothing in time, the address stays empty, which is what
 * isRunning() reports.
 */
#include "support/PrivateSessionBus.h"

#include "support/TestEnvironment.h"

namespace sondrel::test {

PrivateSessionBus::PrivateSessionBus()
{
    endsWithTheTest(m_daemon);
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(5000))
        return;
    // Also ends when the daemon exits early, which would otherwise cost the full ten seconds.
    waitUntil([this] { return m_daemon.canReadLine() || m_daemon.state() == QProcess::NotRunning; }, 10000);
    if (m_daemon.canReadLine())
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateSessionBus::~PrivateSessionBus()
{
    // Qt keeps named connections in a registry of its own, so they would outlive this object; they
    // are closed while the daemon still runs.
    for (const QString& name : m_connections)
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(3000);
        }
    }
}

QDBusConnection PrivateSessionBus::connect(const QString& name)
{
    m_connections << name;
    return QDBusConnection::connectToBus(m_address, name);
}

QProcessEnvironment PrivateSessionBus::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    return environment;
}

PrivateSessionBus::Result PrivateSessionBus::run(const QString& program, const QStringList& arguments, int timeoutMs)
{
    return run(program, arguments, timeoutMs, environment());
}

PrivateSessionBus::Result PrivateSessionBus::run(const QString& program, const QStringList& arguments, int timeoutMs,
                                                 const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Result result;
    // A failed start, a timeout and a crash all leave exitCode at -1. Output is read after a
    // finished run, so a timeout returns none.
    if (!process.waitForStarted(5000))
        return result;
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs)) {
        process.kill();
        process.waitForFinished(3000);
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    result.errors = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return result;
}

}  // namespace sondrel::test

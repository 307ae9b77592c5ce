#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace sondrel::test {

// A D-Bus session daemon of the test's own, stopped when this object goes. Nothing here touches the
// user's session bus: connections and child processes get this daemon's address.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool isRunning() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }
    qint64 processId() const { return m_daemon.processId(); }
    // A new named connection to this bus (disconnected again by the destructor).
    QDBusConnection connect(const QString& name);

    struct Result {
        int exitCode = -1;
        QString output;  // standard output, trimmed
        QString errors;
    };
    // This process's environment with this bus as the session bus.
    QProcessEnvironment environment() const;
    // Runs a program against this bus (or in the given environment), serving the event loop meanwhile
    // (so that the program may call back into objects of this process).
    Result run(const QString& program, const QStringList& arguments, int timeoutMs = 10000);
    static Result run(const QString& program, const QStringList& arguments, int timeoutMs,
                      const QProcessEnvironment& environment);

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

}  // namespace sondrel::test

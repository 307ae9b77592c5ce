#pragma once

#include <QProcess>
#include <QStringList>

#include <optional>

namespace sondrel::test {

// A PulseAudio server of the test's own on its isolated runtime folder (clients of the process find it
// there), with a null output "speakers" whose monitor can be recorded.
class PrivateSoundServer {
public:
    PrivateSoundServer();
    ~PrivateSoundServer();

    void start();
    void stop();
    bool available() const { return m_available; }  // pulseaudio is installed
    bool isRunning() const { return m_running; }
    qint64 processId() const { return m_server.processId(); }

    // Runs pactl against this server; its output, or nothing when it failed.
    std::optional<QString> pactl(const QStringList& arguments);

private:
    QProcess m_server;
    bool m_available = false;
    bool m_running = false;
};

}  // namespace sondrel::test

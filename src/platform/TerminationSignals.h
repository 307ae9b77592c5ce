#pragma once

#include <QObject>

class QSocketNotifier;

namespace sondrel {

// SIGTERM (how a desktop session ends its programs at logout) and SIGINT, turned into a signal on the main
// thread. The handler only writes the signal's number to a pipe; a socket notifier reads it from the event
// loop. One instance at a time; the default handling comes back when it goes.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    bool isInstalled() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void received(int signalNumber);

private:
    void readPending();

    int m_fds[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace sondrel

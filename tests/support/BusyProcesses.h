#pragma once

#include <QList>

#include <memory>

class QProcess;

namespace sondrel::test {

// Processes that keep a core busy each (a shell's endless empty loop), for as long as this lives: the
// load of other programs on a user's machine.
class BusyProcesses {
public:
    explicit BusyProcesses(int count = 6);
    ~BusyProcesses();
    BusyProcesses(const BusyProcesses&) = delete;
    BusyProcesses& operator=(const BusyProcesses&) = delete;

    int running() const;

private:
    QList<std::shared_ptr<QProcess>> m_processes;
};

}  // namespace sondrel::test

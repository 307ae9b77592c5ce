/*
 * Starts shells that spin until the destructor kills them; one that fails to start within five
 * seconds is dropped, so fewer than `count` may run.
 */
#include "support/BusyProcesses.h"

#include <QProcess>

namespace sondrel::test {

BusyProcesses::BusyProcesses(int count)
{
    for (int i = 0; i < count; ++i) {
        auto process = std::make_shared<QProcess>();
        process->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        if (process->waitForStarted(5000))
            m_processes.append(process);
    }
}

BusyProcesses::~BusyProcesses()
{
    // All are killed before the first wait, so the waits overlap instead of adding up.
    for (const auto& process : m_processes)
        process->kill();
    for (const auto& process : m_processes)
        process->waitForFinished(5000);
}

int BusyProcesses::running() const
{
    int count = 0;
    for (const auto& process : m_processes)
        count += process->state() == QProcess::Running ? 1 : 0;
    return count;
}

}  // namespace sondrel::test

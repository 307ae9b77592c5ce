/*
 * Signals cross from the handler to Qt through a pipe: the handler writes one byte, the notifier
 * wakes the event loop, and readPending() emits received() for each byte. The handler finds the
 * pipe through a process-wide descriptor, where -1 means that no instance is installed.
 */
#include "platform/TerminationSignals.h"

#include "platform/Log.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace sondrel {

namespace {
constexpr int kSignals[] = {SIGTERM, SIGINT};
volatile std::sig_atomic_t writeEnd = -1;

extern "C" void onTerminationSignal(int number)
{
    // write() may change errno, which the interrupted code might be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    if (writeEnd >= 0) {
        const ssize_t written = ::write(writeEnd, &byte, 1);
        static_cast<void>(written);  // a full pipe already holds a signal to act on
    }
    errno = saved;
}
}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    // Non-blocking at both ends: the handler cannot hang on a full pipe, and readPending() ends
    // once the pipe is empty.
    if (writeEnd >= 0 || ::pipe2(m_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        Log::warning(QStringLiteral("No se pueden atender las señales de cierre: ") +
                     QString::fromLocal8Bit(std::strerror(writeEnd >= 0 ? EBUSY : errno)));
        m_fds[0] = m_fds[1] = -1;
        return;
    }
    writeEnd = m_fds[1];
    m_notifier = new QSocketNotifier(m_fds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals)
        sigaction(number, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    // The order matters: default handling returns first, then the descriptor is cleared, and the
    // pipe is closed last, so that a signal arriving between these steps does not write to a
    // closed descriptor.
    for (const int number : kSignals)
        std::signal(number, SIG_DFL);
    writeEnd = -1;
    ::close(m_fds[0]);
    ::close(m_fds[1]);
}

void TerminationSignals::readPending()
{
    unsigned char bytes[16];
    ssize_t count = 0;
    while ((count = ::read(m_fds[0], bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < count; ++i)
            Q_EMIT received(bytes[i]);
}

}  // namespace sondrel

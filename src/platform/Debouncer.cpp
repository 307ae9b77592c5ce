/*
 * Keeps one action behind a single-shot timer; the timeout or an early flush runs it.
 */
#include "platform/Debouncer.h"

namespace sondrel {

Debouncer::Debouncer(int milliseconds, QObject* context, std::function<void()> action)
    : QObject(context), m_action(std::move(action))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(std::max(milliseconds, 0));
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_action)
            m_action();
    });
}

void Debouncer::trigger() { m_timer.start(); }

void Debouncer::flush()
{
    if (!m_timer.isActive())
        return;
    // Stopped before the action runs, so that a trigger made inside the action starts a wait that
    // lasts.
    m_timer.stop();
    if (m_action)
        m_action();
}

void Debouncer::cancel() { m_timer.stop(); }

}  // namespace sondrel

#pragma once

// Runs an action once a burst of triggers has paused: every trigger restarts the wait, and the
// action runs on the owning thread when `milliseconds` pass without another. Owned by a context
// object; it stops with it.

#include <QObject>
#include <QTimer>

#include <functional>

namespace sondrel {

class Debouncer : public QObject {
    Q_OBJECT
public:
    Debouncer(int milliseconds, QObject* context, std::function<void()> action);

    // Starts or restarts the wait.
    void trigger();
    // Runs the pending action now (nothing when none is pending).
    void flush();
    // Drops the pending action.
    void cancel();
    bool isPending() const { return m_timer.isActive(); }
    int interval() const { return m_timer.interval(); }

private:
    QTimer m_timer;
    std::function<void()> m_action;
};

}  // namespace sondrel

/*
 * Waiting and deferred work on Qt's event loop, with cancellation carried by a state object that
 * token copies share. An awaiter hands its coroutine handle to a timer or a queued call, so the
 * coroutine goes on only once control is back in the loop. A sleep whose token is already
 * cancelled does not suspend at all.
 */
#include "platform/Task.h"

#include <cmath>

namespace sondrel {

CancelToken::CancelToken() : m_state(std::make_shared<detail::CancelState>()) {}

void CancelToken::cancel() const
{
    // The flag is set before the signal goes out, so a slot that asks sees the token cancelled,
    // and a second cancel() emits nothing.
    if (m_state->cancelled)
        return;
    m_state->cancelled = true;
    Q_EMIT m_state->didCancel();
}

bool CancelToken::isCancelled() const { return m_state->cancelled; }

namespace {
int toMilliseconds(double seconds)
{
    // Rounded up, so that 0.0004 s waits 1 ms and not 0. NaN, infinity and negative times give 0;
    // the cap of 2.0e9 keeps the cast within int.
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    return int(std::min(std::ceil(seconds * 1000.0), 2.0e9));
}
}  // namespace

bool SleepAwaiter::await_ready() const noexcept { return m_token.isCancelled(); }

void SleepAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    // One-shot resumption, whichever comes first: the timer or the cancellation.
    auto* timer = new QTimer();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    auto resumed = std::make_shared<bool>(false);
    auto connection = std::make_shared<QMetaObject::Connection>();
    auto finish = [this, handle, timer, resumed, connection](bool byCancel) {
        // A cancellation queued just before the timer fires finds the flag set and stops here; by
        // then the awaiter and the coroutine may be gone.
        if (*resumed)
            return;
        *resumed = true;
        QObject::disconnect(*connection);
        timer->stop();
        timer->deleteLater();
        m_endedByCancel = byCancel;
        handle.resume();
    };
    QObject::connect(timer, &QTimer::timeout, timer, [finish]() { finish(false); });
    *connection = QObject::connect(m_token.state(), &detail::CancelState::didCancel, timer, [finish]() {
        // Resume from a clean stack, not from inside cancel().
        QMetaObject::invokeMethod(QCoreApplication::instance(), [finish]() { finish(true); }, Qt::QueuedConnection);
    });
    timer->start(toMilliseconds(m_seconds));
}

void YieldAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), [handle]() { handle.resume(); }, Qt::QueuedConnection);
}

void postToMain(QObject* context, std::function<void()> work)
{
    QMetaObject::invokeMethod(context ? context : QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

void runAfter(double seconds, QObject* context, std::function<void()> work)
{
    QTimer::singleShot(toMilliseconds(seconds), Qt::PreciseTimer, context ? context : QCoreApplication::instance(),
                       std::move(work));
}

}  // namespace sondrel

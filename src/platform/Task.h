#pragma once

// Main-thread tasks over QCoro.
//
//   CancelToken token = spawn([](CancelToken t) -> QCoro::Task<> { ...; co_await sleepFor(0.5, t); ... });
//
// spawn() starts the body on the next pass of the event loop (never before the caller returns) and keeps
// the callable (and its captures) alive until the body's coroutine has finished. Coroutine bodies that
// outlive their owner hold it through a QPointer and check it after every co_await.
//
// GCC 12 mishandles some temporaries inside a co_await expression: a capturing lambda passed to the
// awaited call (QtConcurrent::run([x] {...})) is used after it is freed, and a co_await inside an
// if/while condition crashes when its operand makes a temporary. Keep the future or awaiter in a named
// local, await it in its own statement, then test the result.

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <type_traits>

namespace sondrel {

namespace detail {
class CancelState : public QObject {
    Q_OBJECT
public:
    bool cancelled = false;
Q_SIGNALS:
    void didCancel();
};
}  // namespace detail

// Shared cancellation flag. Copies share one state; a default-made token is a fresh, uncancelled one.
class CancelToken {
public:
    CancelToken();
    void cancel() const;
    bool isCancelled() const;
    detail::CancelState* state() const { return m_state.get(); }
    bool operator==(const CancelToken& other) const { return m_state == other.m_state; }

private:
    std::shared_ptr<detail::CancelState> m_state;
};

// Awaitable sleep with a precise timer; resolves to true when it ended early because the token was
// cancelled (at once when it already was).
class SleepAwaiter {
public:
    SleepAwaiter(double seconds, CancelToken token) : m_seconds(seconds), m_token(std::move(token)) {}
    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> handle);
    bool await_resume() const noexcept { return m_token.isCancelled() && m_endedByCancel; }

private:
    double m_seconds;
    CancelToken m_token;
    bool m_endedByCancel = true;
};

inline SleepAwaiter sleepFor(double seconds, CancelToken token = {}) { return SleepAwaiter(seconds, std::move(token)); }

// Resumes the awaiting coroutine on a later pass of the event loop.
struct YieldAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const noexcept {}
};
inline YieldAwaiter nextLoopPass() { return {}; }

namespace detail {
template <typename F>
QCoro::Task<> runHeld(std::shared_ptr<F> body, CancelToken token)
{
    if constexpr (std::is_invocable_v<F&, CancelToken>)
        co_await (*body)(token);
    else
        co_await (*body)();
}
}  // namespace detail

// Starts `body` (a callable returning QCoro::Task<>, taking a CancelToken or nothing) on the next
// event-loop pass. Returns the token the body sees.
template <typename F>
CancelToken spawn(F body)
{
    CancelToken token;
    auto held = std::make_shared<F>(std::move(body));
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [held, token]() { detail::runHeld(held, token); }, Qt::QueuedConnection);
    return token;
}

// Runs `work` on the main thread's next event-loop pass, unless `context` is gone by then.
void postToMain(QObject* context, std::function<void()> work);
// Runs `work` after `seconds` on the main thread, unless `context` is gone by then.
void runAfter(double seconds, QObject* context, std::function<void()> work);

}  // namespace sondrel

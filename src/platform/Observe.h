#pragma once

// "Subscribe and get the current value": the handler runs once at once (or on the next pass of the
// event loop) and then after every emission of the change signal, until the context object is
// destroyed or the returned connection is dropped.

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <type_traits>
#include <utility>

namespace sondrel {

enum class ObserveStart {
    now,     // the first call happens inside observe()
    queued,  // the first call happens on the next pass of the event loop (if the context still lives)
};

namespace detail {
template <typename Fn>
void startObserving(const QObject* context, Fn& fn, ObserveStart start)
{
    if (start == ObserveStart::now) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(const_cast<QObject*>(context), [fn]() mutable { fn(); }, Qt::QueuedConnection);
}
}  // namespace detail

// Calls `handler()` now and on every `signal` of `sender`; signal arguments are ignored.
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection observe(Sender* sender, Signal signal, const QObject* context, Handler handler,
                                ObserveStart start = ObserveStart::now)
{
    detail::startObserving(context, handler, start);
    return QObject::connect(sender, signal, context, [handler]() mutable { handler(); });
}

// Calls `handler(value)` with `(sender->*getter)()` now and on every `signal` of `sender`.
template <typename Sender, typename Getter, typename Signal, typename Handler>
QMetaObject::Connection observeValue(Sender* sender, Getter getter, Signal signal, const QObject* context,
                                     Handler handler, ObserveStart start = ObserveStart::now)
{
    QPointer<Sender> weak(sender);
    auto call = [weak, getter, handler]() mutable {
        if (weak)
            handler(((*weak).*getter)());
    };
    detail::startObserving(context, call, start);
    return QObject::connect(sender, signal, context, call);
}

}  // namespace sondrel

#pragma once

#include "platform/Task.h"

#include <QElapsedTimer>

#include <coroutine>
#include <optional>

namespace sondrel {

// A walk over the whole library on the main thread gives the event loop a turn whenever its slice of time
// is used up, so that the window keeps answering. The clock is read every few steps only.
//
//   TimeSlice slice(sliceMilliseconds);
//   for (...) {
//       auto turn = slice.turn();
//       const bool yielded = co_await turn;
//       if (yielded && !self)
//           co_return;
//       ...
//   }
class TimeSlice {
public:
    // A slice that never runs out when `yields` is false: the walk is made in one go.
    explicit TimeSlice(qint64 milliseconds, bool yields = true) : m_limit(milliseconds), m_yields(yields)
    {
        m_clock.start();
    }

    // Awaited at every step of the walk: when the slice is used up, resumes on a later pass of the event loop
    // and starts a new slice. Resolves to whether it yielded: the walk's owner, and what it reads, may have
    // changed meanwhile.
    class Turn {
    public:
        Turn(TimeSlice& slice, unsigned weight) : m_slice(slice), m_weight(weight) {}
        bool await_ready()
        {
            m_yielding = m_slice.due(m_weight);
            return !m_yielding;
        }
        void await_suspend(std::coroutine_handle<> handle)
        {
            m_pause.emplace(sleepFor(0));
            m_pause->await_suspend(handle);
        }
        bool await_resume()
        {
            if (m_yielding)
                m_slice.m_clock.restart();
            return m_yielding;
        }

    private:
        TimeSlice& m_slice;
        unsigned m_weight;
        std::optional<SleepAwaiter> m_pause;  // made only for a turn that is taken
        bool m_yielding = false;
    };
    // `weight`: how many light steps the step that follows is worth (a playlist of a thousand members, say):
    // the clock is read once some 64 light steps' worth of work are made or due.
    Turn turn(unsigned weight = 1) { return Turn(*this, weight); }

private:
    bool due(unsigned weight)
    {
        m_steps += weight;
        if (!m_yields || m_steps < 64)
            return false;
        m_steps = 0;
        return m_clock.elapsed() >= m_limit;
    }

    QElapsedTimer m_clock;
    qint64 m_limit;
    bool m_yields;
    unsigned m_steps = 0;
};

// A walk that must see the library unchanged from start to end is made again when it changed during a turn;
// after this many sliced walks, the last one is made in one go.
constexpr int kSlicedWalks = 3;

}  // namespace sondrel

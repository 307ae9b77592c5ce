#pragma once

#include "platform/Task.h"

#include <QElapsedTimer>

#include <algorithm>
#include <coroutine>
#include <optional>

namespace sondrel {

// A walk over the whole library on the main thread gives the event loop a turn whenever its slice of time
// is used up, so that the window keeps answering.
//
//   TimeSlice slice(sliceMilliseconds);
//   for (...) {
//       auto turn = slice.turn();
//       const bool yielded = co_await turn;
//       if (yielded && !self)
//           co_return;
//       ...
//   }
//
// The clock is read as often as the steps take time: after each step while they take long, after at most 16
// while they are light, so that a slice ends close to its length whatever its steps weigh.
class TimeSlice {
public:
    // A slice that never runs out when `yields` is false: the walk is made in one go.
    explicit TimeSlice(qint64 milliseconds, bool yields = true)
        : m_limit(milliseconds * 1'000'000), m_yields(yields)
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
                m_slice.restart();
            return m_yielding;
        }

    private:
        TimeSlice& m_slice;
        unsigned m_weight;
        std::optional<SleepAwaiter> m_pause;  // made only for a turn that is taken
        bool m_yielding = false;
    };
    // `weight`: how many light steps the step that follows is known to be worth (a playlist of a thousand
    // members, say): the clock is read right after it.
    Turn turn(unsigned weight = 1) { return Turn(*this, weight); }

private:
    // Light steps between two readings of the clock, at most; and the share of the slice that may pass between
    // them at the pace of the last steps.
    static constexpr qint64 kMostSteps = 16;
    static constexpr qint64 kLookShare = 16;

    bool due(unsigned weight)
    {
        if (!m_yields)
            return false;
        m_done += m_next;  // the step made since the last turn
        m_next = weight;
        if (m_done < m_stride)
            return false;
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 perStep = (now - m_looked) / m_done;
        m_looked = now;
        m_done = 0;
        const qint64 between = m_limit / kLookShare;
        m_stride = perStep <= 0 ? kMostSteps : std::clamp<qint64>(between / perStep, 1, kMostSteps);
        return now >= m_limit;
    }
    void restart()
    {
        m_clock.restart();
        m_looked = 0;
        m_done = 0;
    }

    QElapsedTimer m_clock;
    qint64 m_limit;  // nanoseconds
    bool m_yields;
    qint64 m_done = 0;    // light steps' worth made since the clock was last read
    qint64 m_next = 0;    // the worth of the step under way
    qint64 m_stride = 1;  // read again once they are this many
    qint64 m_looked = 0;  // when it was last read, since the slice began
};

// A walk that must see the library unchanged from start to end is made again when it changed during a turn;
// after this many sliced walks, the last one is made in one go.
constexpr int kSlicedWalks = 3;

}  // namespace sondrel

#pragma once

#include <QElapsedTimer>

namespace sondrel {

// A walk over the whole library on the main thread gives the event loop a turn whenever its slice of time
// is used up, so that the window keeps answering. The clock is read every few steps only.
class TimeSlice {
public:
    explicit TimeSlice(qint64 milliseconds) : m_limit(milliseconds) { m_clock.start(); }
    // Whether the slice is used up: the walk then yields and calls restart.
    bool due() { return (++m_steps & 63) == 0 && m_clock.elapsed() >= m_limit; }
    void restart() { m_clock.restart(); }

private:
    QElapsedTimer m_clock;
    qint64 m_limit;
    unsigned m_steps = 0;
};

}  // namespace sondrel

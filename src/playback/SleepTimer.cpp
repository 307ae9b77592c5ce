/*
 * Runs a sleep countdown that pauses the player when it ends. start fixes an end date and a
 * one-second timer whose ticks recompute the time left until fire takes over; end-of-song mode
 * arms without a timer, so there fire depends on a caller. Both ways of arming go through cancel
 * first, and m_generation ties a firing's delayed reset to that firing.
 */
#include "playback/SleepTimer.h"

#include "playback/SharedInstance.h"

#include "playback/PlayerManager.h"
#include "platform/Task.h"

#include <QPointer>

#include <cmath>
#include <limits>
#include <memory>

namespace sondrel {

SleepTimer& SleepTimer::shared() { return SharedInstance<SleepTimer>::get(); }

void SleepTimer::resetForTesting() { SharedInstance<SleepTimer>::reset(); }

void SleepTimer::setActive(bool active)
{
    m_isActive = active;
    Q_EMIT isActiveChanged(active);
}

void SleepTimer::setRemainingSeconds(double seconds)
{
    m_remainingSeconds = seconds;
    Q_EMIT remainingSecondsChanged(seconds);
}

void SleepTimer::setJustFinished(bool justFinished)
{
    m_justFinished = justFinished;
    Q_EMIT justFinishedChanged(justFinished);
}

void SleepTimer::stopCountdown()
{
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    m_endDate.reset();
}

void SleepTimer::start(qint64 minutes)
{
    cancel();
    // Bounds the minutes so that multiplying by 60 cannot overflow 64 bits.
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 60;
    const double seconds = double(std::clamp(minutes, -limit, limit) * 60);
    m_endDate = Clock::now() + seconds;
    setRemainingSeconds(seconds);
    m_totalSeconds = seconds;
    setActive(true);
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    QPointer<SleepTimer> self(this);
    connect(m_timer, &QTimer::timeout, this, [self]() {
        postToMain(self, [self]() {
            if (self)
                self->tick();
        });
    });
    m_timer->start();
}

void SleepTimer::startAtEndOfSong()
{
    cancel();
    setActive(true);
    setRemainingSeconds(-1);
    m_totalSeconds = 0;
}

void SleepTimer::tick()
{
    // A tick arriving after stopCountdown finds no end date and does nothing.
    if (!m_endDate)
        return;
    // Measured against the end date, not counted down, so late ticks add no drift.
    setRemainingSeconds(std::max(0.0, *m_endDate - Clock::now()));
    if (m_remainingSeconds <= 0)
        fire();
}

void SleepTimer::fire()
{
    PlayerManager::shared().pause();
    stopCountdown();
    setJustFinished(true);
    // If this firing takes 5 and start runs within the 2.5 s, cancel makes it 6 and the delayed
    // reset leaves the new countdown alone.
    const quint64 generation = ++m_generation;
    QPointer<SleepTimer> self(this);
    runAfter(kJustFinishedSeconds, this, [self, generation]() {
        if (!self || self->m_generation != generation)
            return;
        self->setActive(false);
        self->setRemainingSeconds(0);
        self->m_totalSeconds = 0;
        self->setJustFinished(false);
    });
}

void SleepTimer::cancel()
{
    ++m_generation;
    stopCountdown();
    setActive(false);
    setRemainingSeconds(0);
    m_totalSeconds = 0;
    setJustFinished(false);
}

QString SleepTimer::remainingText() const
{
    // The exact comparison holds because ticks stop at 0 and start writes multiples of 60, so only
    // end-of-song mode stores -1.
    if (m_remainingSeconds == -1)
        return endOfSongText;
    // 89.7 s reads "1:29"; a non-finite value reads "0:00".
    const double truncated = std::trunc(m_remainingSeconds);
    const qint64 whole = std::isfinite(truncated) ? qint64(truncated) : 0;
    return QString::asprintf("%lld:%02lld", static_cast<long long>(whole / 60), static_cast<long long>(whole % 60));
}

}  // namespace sondrel

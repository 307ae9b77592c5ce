/*
 * Keeps the playback position and duration and announces each write twice: first with a signal
 * carrying the value, then with the general changed(). The field is stored before either, so a
 * slot reading back sees the new value.
 */
#include "playback/PlayerProgress.h"

#include "playback/SharedInstance.h"

#include <memory>

namespace sondrel {

PlayerProgress& PlayerProgress::shared() { return SharedInstance<PlayerProgress>::get(); }

void PlayerProgress::resetForTesting() { SharedInstance<PlayerProgress>::reset(); }

// Every assignment publishes, also of an unchanged value.
void PlayerProgress::setCurrentTime(double seconds)
{
    m_currentTime = seconds;
    Q_EMIT currentTimeChanged(seconds);
    Q_EMIT changed();
}

void PlayerProgress::setDuration(double seconds)
{
    m_duration = seconds;
    Q_EMIT durationChanged(seconds);
    Q_EMIT changed();
}

}  // namespace sondrel

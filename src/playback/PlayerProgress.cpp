#include "playback/PlayerProgress.h"

#include <memory>

namespace sondrel {

namespace {
std::unique_ptr<PlayerProgress>& instance()
{
    static std::unique_ptr<PlayerProgress> shared;
    return shared;
}
}  // namespace

PlayerProgress& PlayerProgress::shared()
{
    auto& held = instance();
    if (!held)
        held.reset(new PlayerProgress());
    return *held;
}

void PlayerProgress::resetForTesting() { instance().reset(); }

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

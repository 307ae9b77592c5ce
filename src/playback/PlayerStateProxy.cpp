#include "playback/PlayerStateProxy.h"

#include <memory>

namespace sondrel {

namespace {
std::unique_ptr<PlayerStateProxy>& instance()
{
    static std::unique_ptr<PlayerStateProxy> shared;
    return shared;
}
}  // namespace

PlayerStateProxy& PlayerStateProxy::shared()
{
    auto& held = instance();
    if (!held)
        held.reset(new PlayerStateProxy());
    return *held;
}

void PlayerStateProxy::resetForTesting() { instance().reset(); }

void PlayerStateProxy::setCurrentTrackID(std::optional<QUuid> id)
{
    m_currentTrackID = id;
    Q_EMIT currentTrackIDChanged();
    Q_EMIT changed();
}

void PlayerStateProxy::setIsPlaying(bool playing)
{
    m_isPlaying = playing;
    Q_EMIT isPlayingChanged(playing);
    Q_EMIT changed();
}

}  // namespace sondrel

/*
 * Keeps the current track's identifier and the playing flag; each setter stores without comparing,
 * then emits its own signal and changed(), so rewriting the same value notifies listeners again.
 */
#include "playback/PlayerStateProxy.h"

#include "playback/SharedInstance.h"

#include <memory>

namespace sondrel {

PlayerStateProxy& PlayerStateProxy::shared() { return SharedInstance<PlayerStateProxy>::get(); }

void PlayerStateProxy::resetForTesting() { SharedInstance<PlayerStateProxy>::reset(); }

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

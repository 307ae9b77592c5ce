// The crossfade's next track. Starting a player takes a moment (opening the file and the output), which
// would be heard as silence after the faded-out end; so shortly before that end the next entry's player
// is made and told when to be heard, and the advance then takes it over instead of making a new one.

#include "playback/PlayerManager.h"
#include "playback/SleepTimer.h"

#include <chrono>
#include <cmath>

namespace sondrel {

double PlayerManager::remainingUntilHeardEnd() const
{
    const auto item = m_player ? m_player->currentItem() : nullptr;
    if (!item || !item->hasKnownDuration())
        return std::nan("");
    return item->duration() - m_player->currentTime();
}

void PlayerManager::prepareCrossfadeNext()
{
    // Only where the end of the file is the advance: not at an end trim point, a repeat-one loop or a
    // pause for the sleep timer.
    const bool endAdvances = m_player && m_currentTrack && !m_currentTrack->endTime && !m_isHandlingEndTime &&
                             m_repeatMode != RepeatMode::one && !SleepTimer::shared().isEndOfSongMode() &&
                             m_player->timeControlStatus() == QueuePlayer::TimeControlStatus::Playing;
    if (!endAdvances) {
        discardPreparedPlayer();
        return;
    }
    if (m_preparedPlayer) {
        if (!preparedPlayerIsNext())
            discardPreparedPlayer();
        return;
    }
    const double remaining = remainingUntilHeardEnd();
    if (!(remaining > 0) || remaining > kCrossfadeStartLead + QueuePlayer::kPeriodicInterval + kFadeLeadMargin)
        return;
    if (remaining <= kCrossfadeStartLead)
        startCrossfadeNext();
    else
        m_prepareTimer.start(int(std::lround((remaining - kCrossfadeStartLead) * 1000)));
}

void PlayerManager::startCrossfadeNext()
{
    if (m_preparedPlayer || !m_player || !isCrossfadeMode() ||
        m_player->timeControlStatus() != QueuePlayer::TimeControlStatus::Playing)
        return;
    const double remaining = remainingUntilHeardEnd();
    if (!(remaining > 0))
        return;
    makeCrossfadeNext(remaining - kCrossfadeOverlap);
}

void PlayerManager::makeCrossfadeNext(double seconds)
{
    // The delay `seconds` was reckoned with: one that grows while the player is made (its output opened on a busy
    // machine) is still to be added.
    const double timedAgainst = m_player->outputDelay();
    const auto next = peekNextEntry();
    if (!next)
        return;
    const auto item = makeItem(next->second, next->first);
    if (!item)
        return;
    // Due from now, not from when its player is ready to be told (making one takes a while on a busy machine).
    m_preparedHeardAt.setRemainingTime(std::chrono::nanoseconds(std::llround(seconds * 1e9)), Qt::PreciseTimer);
    auto* player = new QueuePlayer({item});
    player->setVolume(normalizationVolume(next->second));
    if (next->second.startTime && *next->second.startTime > 0)
        player->seek(*next->second.startTime);
    player->playIn(double(m_preparedHeardAt.remainingTimeNSecs()) / 1e9);
    m_preparedForDelay = timedAgainst;
    m_preparedPlayer = player;
}

void PlayerManager::handleOutputDelayed()
{
    // The track heard now ends later than the next one was told, by what its output was delayed since: one
    // not heard yet is made again, due that much later. Not from the place read now: right after the held
    // thread goes on, a sound server's stream tells a place up to a quarter of a second behind the one heard.
    if (!m_preparedPlayer || !m_player || m_preparedHeardAt.hasExpired())
        return;
    const double later = m_player->outputDelay() - m_preparedForDelay;
    if (!(later > 0))
        return;
    const double heardIn = double(m_preparedHeardAt.remainingTimeNSecs()) / 1e9 + later;
    discardPreparedPlayer();
    makeCrossfadeNext(heardIn);
}

bool PlayerManager::preparedPlayerIsNext()
{
    const auto item = m_preparedPlayer ? m_preparedPlayer->currentItem() : nullptr;
    if (!item || m_preparedPlayer->hasFailed())
        return false;
    const auto next = peekNextEntry();
    return next && item->queuePosition() == next->first && next->second.fileURL() == std::optional<QUrl>(item->url());
}

QueuePlayer* PlayerManager::takePreparedPlayer(const PlayerItem& wanted)
{
    m_prepareTimer.stop();
    QueuePlayer* prepared = m_preparedPlayer;
    const auto item = prepared ? prepared->currentItem() : nullptr;
    if (item && !prepared->hasFailed() && item->url() == wanted.url() && item->queuePosition() == wanted.queuePosition()) {
        m_preparedPlayer.clear();
        return prepared;
    }
    discardPreparedPlayer();
    return nullptr;
}

void PlayerManager::discardPreparedPlayer()
{
    m_prepareTimer.stop();
    if (!m_preparedPlayer)
        return;
    m_preparedPlayer->pause();
    m_preparedPlayer->deleteLater();
    m_preparedPlayer.clear();
}

}  // namespace sondrel

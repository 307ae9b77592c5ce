// The desktop's now-playing information and media commands (over MPRIS), and the reaction to a change
// of the transition mode.

#include "playback/NowPlayingCache.h"
#include "playback/PlayerManager.h"
#include "playback/PlayerProgress.h"
#include "platform/Mpris.h"
#include "settings/ThemeManager.h"
#include "settings/TitleCase.h"

namespace sondrel {

// Builds a fresh snapshot on each call from the current track, PlayerProgress and m_isPlaying, so
// callers must update those first.
void PlayerManager::updateNowPlayingInfo()
{
    if (!m_currentTrack) {
        Mpris::shared().publish(std::nullopt);
        NowPlayingCache::shared().clear();
        return;
    }
    const Track& track = *m_currentTrack;
    const ThemeManager* settings = ThemeManager::shared();
    // ThemeManager::shared() can be null, in which case the title keeps its stored casing.
    QString title = applyTitleCase(settings ? settings->titleCaseStyle() : TitleCaseStyle::asIs, track.title);
    if (title.isEmpty())
        title = track.title;

    MprisState state;
    state.trackId = track.id.toString(QUuid::Id128);
    state.title = title;
    state.artist = track.artist;
    state.album = track.album;
    state.position = PlayerProgress::shared().currentTime();
    state.duration = PlayerProgress::shared().duration();
    state.playing = m_isPlaying;
    // Published again once the artwork's file is made.
    state.artUrl = NowPlayingCache::shared().artworkURL(track, [self = QPointer<PlayerManager>(this)] {
        // The callback may run after this object is gone, hence the QPointer check.
        if (self)
            self->updateNowPlayingInfo();
    });
    Mpris::shared().publish(state);
}

// Stopping clears the information but keeps the cached artwork.
void PlayerManager::clearNowPlayingInfo() { Mpris::shared().publish(std::nullopt); }

// The constructor calls this once; a second call would connect each signal again, and one press of
// next would skip two tracks.
void PlayerManager::setupRemoteCommands()
{
    Mpris& mpris = Mpris::shared();
    connect(&mpris, &Mpris::playRequested, this, [this]() { resume(); });
    connect(&mpris, &Mpris::pauseRequested, this, [this]() { pause(); });
    // Playing, this fades out over 0.4 s unless softPauseEnabled is stored as false, whereas
    // pauseRequested stops at once.
    connect(&mpris, &Mpris::playPauseRequested, this, [this]() { togglePlayPause(); });
    // Passing true resets the count of failures in a row and lets the jump be recorded as a skip.
    connect(&mpris, &Mpris::nextRequested, this, [this]() { next(true); });
    connect(&mpris, &Mpris::previousRequested, this, [this]() { previous(); });
    connect(&mpris, &Mpris::positionRequested, this, [this](double seconds) { changePlaybackPosition(seconds); });
}

void PlayerManager::changePlaybackPosition(double seconds)
{
    // The prepared crossfade player was timed against the old position.
    discardPreparedPlayer();
    if (m_player)
        m_player->seek(seconds);
    // Stored before publishing, because updateNowPlayingInfo reads the position from
    // PlayerProgress.
    PlayerProgress::shared().setCurrentTime(seconds);
    updateNowPlayingInfo();
}

void PlayerManager::handleTransitionModeChanged()
{
    QPointer<PlayerManager> self(this);
    postToMain(this, [self]() {
        if (!self || !self->m_currentTrack)
            return;
        if (!isCrossfadeMode())
            self->discardPreparedPlayer();
        // Repeat-one must preload nothing, as in playTrack, or the player would run on into the
        // next entry.
        if (isGaplessMode() && self->m_repeatMode != RepeatMode::one) {
            self->refreshGaplessNextItem();
        } else if (self->m_player) {
            // Without a gapless follower, the player must hold nothing after the current item, so
            // that its end is left to the engine.
            self->dropItemsBehindCurrent();
            self->m_nextItem.reset();
        }
    });
}

}  // namespace sondrel

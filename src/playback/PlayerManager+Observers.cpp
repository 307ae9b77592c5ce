// What runs while a track plays: the periodic ticks, play counting, the end of items in the three
// transition modes, and the gapless advance.

#include "library/LibraryManager.h"
#include "playback/PlayerManager.h"
#include "playback/PlayerProgress.h"
#include "playback/PlayerStateProxy.h"
#include "playback/QueueOrder.h"
#include "playback/SleepTimer.h"
#include "platform/TagReader.h"
#include "platform/Task.h"
#include "platform/UserDefaults.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace sondrel {

namespace {
// The duration the progress shows and seeks within: the end trim point, else the track's stored duration
// (exact from the import; a decoder's estimate for raw streams is off by a few per cent), else the item's.
double shownDuration(const std::optional<Track>& track, double itemDuration)
{
    if (track && track->endTime)
        return *track->endTime;
    if (track && track->duration > 0)
        return track->duration;
    return itemDuration;
}
}  // namespace

bool PlayerManager::isGaplessMode()
{
    return UserDefaults::standard().stringValue(QStringLiteral("transitionMode")) == QStringLiteral("gapless");
}

bool PlayerManager::isCrossfadeMode()
{
    return UserDefaults::standard().stringValue(QStringLiteral("transitionMode")) == QStringLiteral("crossfade");
}

double PlayerManager::crossfadeDuration()
{
    double seconds = UserDefaults::standard().numberValue(QStringLiteral("crossfadeDuration")).value_or(0);
    if (seconds == 0 || !std::isfinite(seconds))
        seconds = 3;
    return std::clamp(seconds, 1.0, 12.0);
}

double PlayerManager::playedThreshold()
{
    const auto value = UserDefaults::standard().numberValue(QStringLiteral("playedThreshold"));
    return value && std::isfinite(*value) ? *value : 0.5;
}

void PlayerManager::countPlay(const Track& track)
{
    m_playedThresholdReached = true;
    LibraryManager::shared().recordPlay(track.id);
}

bool PlayerManager::fireSleepTimerAtEndOfSong()
{
    auto& timer = SleepTimer::shared();
    if (!timer.isEndOfSongMode())
        return false;
    timer.fire();
    return true;
}

// ---- periodic ticks ----

void PlayerManager::addTimeObserver()
{
    // One observation at a time: a second one would tick twice.
    disconnect(m_timeObserver);
    if (!m_player)
        return;
    m_timeObserver = connect(m_player, &QueuePlayer::periodicTime, this, [this](double t) { handleTimeTick(t); });
    disconnect(m_delayObserver);
    m_delayObserver = connect(m_player, &QueuePlayer::outputDelayed, this, [this] { handleOutputDelayed(); });
}

void PlayerManager::removeTimeObserver() { disconnect(m_timeObserver); }

void PlayerManager::handleTimeTick(double t)
{
    auto& progress = PlayerProgress::shared();
    progress.setCurrentTime(t);
    if (m_currentTrack && m_isPlaying)
        checkPlayedThreshold(*m_currentTrack, t);

    // A track that is still loading, or a resume still seeking to where the fade went silent, does not show
    // as paused: the play and pause commands set the flag themselves.
    using Status = QueuePlayer::TimeControlStatus;
    const Status status = m_player ? m_player->timeControlStatus() : Status::Paused;
    const bool playing = status == Status::Playing;
    if (playing != m_isPlaying && !(m_isTransitioning && !playing) && status != Status::WaitingToPlay)
        setPlaying(playing);
    if (playing)
        m_failuresInRow = 0;
    updateNowPlayingInfo();

    if (m_player)
        if (const auto item = m_player->currentItem(); item && item->hasKnownDuration())
            progress.setDuration(shownDuration(m_currentTrack, item->duration()));
    // The tick of a pause under way (a stop's too) only reports: an advance from here would start or stop
    // a player while the pause still works on the old one. So does any tick while the player is not
    // playing (a restored session landing near the end, a seek while paused): only playback reaches an
    // end, so nothing loops, ends, counts or advances before the user plays.
    if (m_pausingPlayer > 0 || !playing)
        return;

    if (m_repeatMode == RepeatMode::one && !m_isHandlingEndTime) {
        const double end = m_currentTrack && m_currentTrack->endTime ? *m_currentTrack->endTime : progress.duration();
        if (end > 0 && t >= end - kEndMargin)
            loopCurrentTrack();
    }

    if (m_repeatMode != RepeatMode::one && m_currentTrack && m_currentTrack->endTime &&
        t >= *m_currentTrack->endTime - kEndMargin && !m_isHandlingEndTime) {
        m_isHandlingEndTime = true;
        handleItemEnd();
        return;  // the position of this tick is not the next track's: it must not fade or skip it
    }

    if (!isCrossfadeMode())
        discardPreparedPlayer();
    // A soft pause's fade owns the volume while it runs.
    if (isCrossfadeMode() && !m_isHandlingEndTime && !m_fadeOutTask) {
        prepareCrossfadeNext();
        const double fade = crossfadeDuration();
        const double remaining = progress.duration() - t;
        // The fade is one line from the normalised volume at (duration − fade) to 0 at the end: at each
        // tick it has the value normalizedVolume × remaining / fade, and between ticks it glides.
        const auto layOutFade = [&] {
            m_player->setVolumeLine(progress.duration() - fade, m_normalizedVolume, progress.duration(), 0.0f);
        };
        if (remaining > 0 && remaining <= fade) {
            if (m_player)
                layOutFade();
            if (remaining <= kCrossfadeTrigger && !m_isCrossfading) {
                m_isCrossfading = true;
                if (m_currentTrack && !m_playedThresholdReached && t >= playedThreshold() * progress.duration())
                    countPlay(*m_currentTrack);
                if (!fireSleepTimerAtEndOfSong())
                    next(false);
            }
        } else {
            m_isCrossfading = false;
            // Laid out a tick ahead when the fade begins before the next tick, so it starts on time.
            if (m_player && remaining > fade && remaining <= fade + QueuePlayer::kPeriodicInterval + kFadeLeadMargin)
                layOutFade();
            else if (m_player)
                m_player->setVolume(m_normalizedVolume);
        }
    }
}

void PlayerManager::checkPlayedThreshold(const Track& track, double position)
{
    if (m_playedThresholdReached)
        return;
    if (QueueOrder::reachesPlayedPosition(position, playedThreshold(), track.duration))
        countPlay(track);
}

// Back to the start point and playing on; the played flag stays, so a looping track counts once.
// In end-of-song mode the sleep timer fires instead.
void PlayerManager::loopCurrentTrack()
{
    m_isHandlingEndTime = true;
    discardPreparedPlayer();
    QPointer<PlayerManager> self(this);
    runAfter(kRepeatOneFlagDelay, this, [self]() {
        if (self)
            self->m_isHandlingEndTime = false;
    });
    if (fireSleepTimerAtEndOfSong())
        return;
    const double start = m_currentTrack && m_currentTrack->startTime ? *m_currentTrack->startTime : 0;
    if (m_player)
        m_player->seek(start);
    PlayerProgress::shared().setCurrentTime(start);
    updateNowPlayingInfo();
    if (m_player)
        m_player->play();
    setPlaying(true);
}

// ---- end of an item ----

void PlayerManager::observeItemEnd()
{
    disconnect(m_itemEndObserver);
    if (!m_player)
        return;
    m_itemEndObserver = connect(m_player, &QueuePlayer::itemDidPlayToEnd, this,
                                [this](const PlayerItemPtr& item) { handlePlayerItemEnd(item); });
}

std::optional<Track> PlayerManager::trackOfItem(const PlayerItemPtr& item) const
{
    if (!item)
        return std::nullopt;
    const std::optional<QUrl> url(item->url());
    if (m_currentTrack && m_currentTrack->fileURL() == url)
        return m_currentTrack;
    for (const Track& track : m_queue)
        if (track.fileURL() == url)
            return track;
    return std::nullopt;
}

bool PlayerManager::noteEarlyEnd(const PlayerItemPtr& item, bool failed)
{
    const std::optional<Track> track = trackOfItem(item);
    const double reached = item ? item->endedAt() : std::nan("");
    if (!track || !std::isfinite(reached) || track->duration <= 0)
        return false;
    const double expected = track->endTime ? std::min(*track->endTime, track->duration) : track->duration;
    const double start = track->startTime.value_or(0);
    const double margin = std::max(kEarlyEndSeconds, kEarlyEndShare * (expected - start));
    const bool early = expected - reached > margin;
    // After a seek to (or past) where the stream stopped, that position is the seek's target, not where the
    // file's audio ran out: however near the stored end the seek went, only a reading of the file tells.
    const bool seekedPast = item->seekedTo() >= reached - kSeekEndTolerance;
    if (failed ? reached < 1.0 : !early && !seekedPast)
        return false;
    const QString title = track->title;
    if (failed || !seekedPast)
        setUnavailableTrackError(failed ? unplayableAfterFormat.arg(title, LibraryManager::lengthText(reached))
                                        : cutShortFormat.arg(title, LibraryManager::lengthText(reached),
                                                             LibraryManager::lengthText(expected)));
    if (!early && (failed || !seekedPast))
        return true;
    // A reading of the file that holds well less than the stored length is the length that plays (as an
    // import of the file stores it). Else where the stream stopped is, unless a seek put it there: then
    // nothing is known of the length and nothing is stored.
    QPointer<PlayerManager> self(this);
    const QUuid id = track->id;
    const double stored = track->duration;
    const QString path = item->url().toLocalFile();
    spawn([self, id, path, reached, stored, margin, early, seekedPast, title, expected]() -> QCoro::Task<> {
        auto reading = TagReader::readAsync(path);
        const MediaInfo info = co_await reading;
        if (!self)
            co_return;
        const bool shorter = info.duration && *info.duration > 0 && stored - *info.duration > margin;
        if (!early && !shorter)
            co_return;  // a seek to the end of a file that holds its stored length
        if (seekedPast)
            self->setUnavailableTrackError(shorter ? cutShortFormat.arg(title, LibraryManager::lengthText(*info.duration),
                                                                        LibraryManager::lengthText(expected))
                                                   : endedEarlyFormat.arg(title, LibraryManager::lengthText(expected)));
        // A position read at a gapless join lags by up to a tick: a reading that agrees with it is the length.
        const bool agrees = info.duration && std::abs(*info.duration - reached) < kEarlyEndSeconds / 2;
        if (shorter || agrees)
            LibraryManager::shared().setPlayedLength(id, *info.duration);
        else if (!seekedPast)
            LibraryManager::shared().setPlayedLength(id, reached);
    });
    return true;
}

void PlayerManager::noteLateEnd(const PlayerItemPtr& item)
{
    const std::optional<Track> track = trackOfItem(item);
    const double reached = item ? item->endedAt() : std::nan("");
    if (!track || track->endTime || !std::isfinite(reached) || track->duration <= 0 ||
        reached - track->duration <= kLateEndSeconds)
        return;
    // As at an early end: a reading of the file that agrees with where the stream stopped is the length;
    // else that position, unless a seek put it there; else a reading that holds more than the stored length.
    const bool seekedPast = item->seekedTo() >= reached - kSeekEndTolerance;
    QPointer<PlayerManager> self(this);
    const QUuid id = track->id;
    const double stored = track->duration;
    const QString path = item->url().toLocalFile();
    spawn([self, id, path, reached, stored, seekedPast]() -> QCoro::Task<> {
        auto reading = TagReader::readAsync(path);
        const MediaInfo info = co_await reading;
        if (!self)
            co_return;
        const bool agrees = info.duration && std::abs(*info.duration - reached) < kEarlyEndSeconds / 2;
        const bool longer = info.duration && *info.duration - stored > kLateEndSeconds;
        if (agrees || (seekedPast && longer))
            LibraryManager::shared().setPlayedLength(id, *info.duration);
        else if (!seekedPast)
            LibraryManager::shared().setPlayedLength(id, reached);
    });
}

void PlayerManager::handlePlayerItemEnd(const PlayerItemPtr& item)
{
    noteEarlyEnd(item, false);
    noteLateEnd(item);
    // Repeat one loops at the real end too: the ticks do not always land in the last 0.3 s.
    if (m_repeatMode == RepeatMode::one) {
        if (m_player && item && m_player->currentItem() == item)
            loopCurrentTrack();
        return;
    }
    if (isGaplessMode())
        return;
    if (m_player && item && m_player->currentItem() == item)
        handleItemEnd();
}

void PlayerManager::handleItemEnd()
{
    if (fireSleepTimerAtEndOfSong())
        return;
    if (m_repeatMode == RepeatMode::off && !nextIndex(true)) {
        stop();
        return;
    }
    next(false);
}

// ---- gapless advance ----

std::optional<qint64> PlayerManager::entryOf(const PlayerItemPtr& item) const
{
    // The entry the item was built for, while it still holds that file; else the first entry with it.
    const qint64 built = item->queuePosition();
    if (built >= 0 && built < m_queue.size() && m_queue[qsizetype(built)].fileURL() == std::optional<QUrl>(item->url()))
        return built;
    for (qsizetype i = 0; i < m_queue.size(); ++i)
        if (m_queue[i].fileURL() == std::optional<QUrl>(item->url()))
            return i;
    return std::nullopt;
}

void PlayerManager::handleCurrentItemChange()
{
    if (!isGaplessMode())
        return;
    if (fireSleepTimerAtEndOfSong())
        return;
    const PlayerItemPtr item = m_player ? m_player->currentItem() : nullptr;
    if (!item) {
        setPlaying(false);
        return;
    }
    const qint64 position = entryOf(item).value_or(-1);
    // The same entry again (a repeated one-entry queue) is a new playback when the item is a new one.
    if (position < 0 || (position == m_currentIndex && item == m_shownItem.lock()))
        return;
    m_shownItem = item;

    const Track track = m_queue.at(qsizetype(position));
    setCurrentIndex(position);
    setCurrentTrack(track);
    PlayerStateProxy::shared().setCurrentTrackID(track.id);
    PlayerProgress::shared().setDuration(track.endTime ? *track.endTime : track.duration);
    PlayerProgress::shared().setCurrentTime(0);
    m_playedThresholdReached = false;
    saveSession();
    updateNowPlayingInfo();

    if (const auto next = peekNextEntry()) {
        if (auto nextItem = makeItem(next->second, next->first)) {
            const auto items = m_player->items();
            // Only the items behind the playing one count: the playing one is this playback, not the next.
            const bool queued = std::any_of(items.begin(), items.end(), [&](const PlayerItemPtr& queuedItem) {
                return queuedItem != item && queuedItem->url() == nextItem->url() &&
                       queuedItem->queuePosition() == nextItem->queuePosition();
            });
            if (!queued)
                m_player->insert(nextItem, items.isEmpty() ? nullptr : items.last());
        }
    }

    const double delay = std::max(playedThreshold() * track.duration, kMinimumCountedPosition);
    QPointer<PlayerManager> self(this);
    runAfter(delay, this, [self, track]() {
        if (self && self->m_currentTrack && self->m_currentTrack->id == track.id && self->m_isPlaying &&
            !self->m_playedThresholdReached)
            self->countPlay(track);
    });
}

}  // namespace sondrel

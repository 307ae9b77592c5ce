#include "playback/PlayerManager.h"

#include "playback/SharedInstance.h"

#include "library/LibraryManager.h"
#include "playback/PlayerProgress.h"
#include "playback/PlayerStateProxy.h"
#include "playback/QueueOrder.h"
#include "platform/Date.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QElapsedTimer>

#include <cmath>
#include <memory>

namespace sondrel {

namespace {

bool isToday(const Date& date)
{
    return date.toQDateTime().toLocalTime().date() == Clock::now().toQDateTime().toLocalTime().date();
}
}  // namespace

PlayerManager& PlayerManager::shared() { return SharedInstance<PlayerManager>::get(); }

bool PlayerManager::exists() { return SharedInstance<PlayerManager>::exists(); }

void PlayerManager::resetForTesting()
{
    SharedInstance<PlayerManager>::reset();
    PlayerProgress::resetForTesting();
    PlayerStateProxy::resetForTesting();
}

PlayerManager::PlayerManager()
{
    setupRemoteCommands();
    NotificationCenter::shared().observe(Notifications::transitionModeChanged, this,
                                         [this](const QVariant&) { handleTransitionModeChanged(); });
    PlayerHooks hooks;
    hooks.updateTrack = [](const Track& track) {
        if (exists())
            shared().updateTrack(track);
    };
    hooks.pause = []() {
        if (exists())
            shared().pause();
    };
    LibraryManager::shared().setPlayerHooks(std::move(hooks));

    m_prepareTimer.setSingleShot(true);
    m_prepareTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_prepareTimer, &QTimer::timeout, this, &PlayerManager::startCrossfadeNext);
    // A prepared next track that no longer follows (the queue or its order changed) is dropped before it is heard.
    const auto recheckPrepared = [this]() {
        if (m_preparedPlayer && !preparedPlayerIsNext())
            discardPreparedPlayer();
    };
    connect(this, &PlayerManager::queueChanged, this, recheckPrepared);
    connect(this, &PlayerManager::repeatModeChanged, this, recheckPrepared);
    connect(this, &PlayerManager::isShuffleChanged, this, recheckPrepared);
}

PlayerManager::~PlayerManager()
{
    cancelFadeOut();
    delete m_preparedPlayer.data();
    if (m_player) {
        m_player->disconnect(this);
        delete m_player.data();
    }
}

// ---- published state ----

#define SONDREL_PUBLISH(signal) \
    Q_EMIT signal();            \
    Q_EMIT changed()

void PlayerManager::setCurrentTrack(std::optional<Track> track)
{
    m_currentTrack = std::move(track);
    SONDREL_PUBLISH(currentTrackChanged);
}
void PlayerManager::setCurrentSourceID(std::optional<QString> id)
{
    m_currentSourceID = std::move(id);
    SONDREL_PUBLISH(currentSourceIDChanged);
}
void PlayerManager::setScrollToCurrentTrack(std::optional<QUuid> id)
{
    m_scrollToCurrentTrack = id;
    SONDREL_PUBLISH(scrollToCurrentTrackChanged);
}
void PlayerManager::setQueue(QList<Track> queue)
{
    m_queue = std::move(queue);
    SONDREL_PUBLISH(queueChanged);
}
void PlayerManager::setCurrentIndex(qint64 index)
{
    m_currentIndex = index;
    SONDREL_PUBLISH(currentIndexChanged);
}
void PlayerManager::setShowQueuedToast(bool show)
{
    m_showQueuedToast = show;
    SONDREL_PUBLISH(showQueuedToastChanged);
}
void PlayerManager::setRepeatMode(RepeatMode mode)
{
    m_repeatMode = mode;
    SONDREL_PUBLISH(repeatModeChanged);
}
void PlayerManager::setIsShuffle(bool shuffle)
{
    m_isShuffle = shuffle;
    SONDREL_PUBLISH(isShuffleChanged);
}
void PlayerManager::setUnavailableTrackError(std::optional<QString> message)
{
    m_unavailableTrackError = std::move(message);
    SONDREL_PUBLISH(unavailableTrackErrorChanged);
}
void PlayerManager::setPlaying(bool playing)
{
    m_isPlaying = playing;
    SONDREL_PUBLISH(isPlayingChanged);
    PlayerStateProxy::shared().setIsPlaying(playing);
}

#undef SONDREL_PUBLISH

// ---- starting playback ----

void PlayerManager::playFromList(const Track& track, const QList<Track>& list, qint64 index,
                                 const std::optional<QString>& sourceID)
{
    m_failuresInRow = 0;
    setOriginalQueue(list);
    setQueue(list);
    setCurrentIndex(index);
    setCurrentSourceID(sourceID);
    if (m_isShuffle && index >= 0 && index < list.size()) {
        setQueue(QueueOrder::shuffledStartingWith(list, qsizetype(index)));
        setCurrentIndex(0);
    }
    playTrack(track);
}

PlayerItemPtr PlayerManager::makeItem(const Track& track, qint64 queuePosition)
{
    const auto url = track.fileURL();
    return url ? makePlayerItem(*url, queuePosition) : nullptr;
}

std::optional<std::pair<qint64, Track>> PlayerManager::peekNextEntry()
{
    if (m_queue.isEmpty())
        return std::nullopt;
    const auto index = nextIndex(true);
    if (!index || *index < 0 || *index >= m_queue.size())
        return std::nullopt;
    return std::make_pair(*index, m_queue.at(qsizetype(*index)));
}

void PlayerManager::replacePlayer(const QList<PlayerItemPtr>& items, QueuePlayer* adopted)
{
    for (const auto& connection : std::as_const(m_playerObservations))
        disconnect(connection);
    m_playerObservations.clear();
    disconnect(m_timeObserver);
    disconnect(m_itemEndObserver);
    if (m_player) {
        m_player->disconnect(this);
        if (m_isCrossfading) {
            // The faded-out end (at most the crossfade trigger's last moments) plays on while the next
            // track starts, so neither is cut and no silence falls between them.
            QueuePlayer* finishing = m_player;
            connect(finishing, &QueuePlayer::itemDidPlayToEnd, finishing, &QObject::deleteLater);
            QTimer::singleShot(kCrossfadeTailMs, finishing, &QObject::deleteLater);
        } else {
            m_player->pause();
            m_player->deleteLater();
        }
    }
    m_player = adopted ? adopted : new QueuePlayer(items);
    connect(m_player, &QueuePlayer::itemFailed, this,
            [this](const PlayerItemPtr& item, const QString&) { handleItemFailed(item); });
}

void PlayerManager::playTrack(const Track& track)
{
    auto item = makeItem(track, m_currentIndex);
    if (!item) {
        discardPreparedPlayer();
        setUnavailableTrackError(unavailableFormat.arg(track.title));
        return;
    }
    // The crossfade's next track may be on its way already, due right after the faded-out end.
    QueuePlayer* prepared = takePreparedPlayer(*item);
    if (prepared)
        item = prepared->currentItem();
    m_isTransitioning = true;
    setPlaying(true);
    removeTimeObserver();
    if (m_player && !m_isCrossfading)
        m_player->pause();
    cancelFadeOut();

    QList<PlayerItemPtr> items{item};
    m_nextItem.reset();
    if (isGaplessMode() && m_repeatMode != RepeatMode::one) {
        if (const auto next = peekNextEntry())
            if (auto nextItem = makeItem(next->second, next->first)) {
                items.append(nextItem);
                m_nextItem = nextItem;
            }
    }
    replacePlayer(items, prepared);
    m_shownItem = item;

    setCurrentTrack(track);
    PlayerProgress::shared().setDuration(track.endTime ? *track.endTime : track.duration);
    PlayerProgress::shared().setCurrentTime(0);
    m_isHandlingEndTime = false;
    m_playedThresholdReached = false;
    saveSession();
    applyNormalization(track);
    addTimeObserver();
    observePlayer();
    observeItemEnd();
    resume();
    if (prepared && m_player->timeControlStatus() == QueuePlayer::TimeControlStatus::Playing)
        m_isTransitioning = false;  // no change of state is coming
    updateNowPlayingInfo();
    PlayerStateProxy::shared().setCurrentTrackID(track.id);
    if (track.startTime && *track.startTime > 0 && !prepared) {  // a prepared player starts there already
        if (m_player)
            m_player->seek(*track.startTime);
        PlayerProgress::shared().setCurrentTime(*track.startTime);
        updateNowPlayingInfo();
    }
}

void PlayerManager::observePlayer()
{
    for (const auto& connection : std::as_const(m_playerObservations))
        disconnect(connection);
    m_playerObservations.clear();
    if (!m_player)
        return;
    QPointer<PlayerManager> self(this);
    m_playerObservations.append(connect(m_player, &QueuePlayer::timeControlStatusChanged, this, [self]() {
        postToMain(self, [self]() {
            if (self)
                self->syncPlayingState();
        });
    }));
    m_playerObservations.append(connect(
        m_player, &QueuePlayer::currentItemChanged, this,
        [self](const PlayerItemPtr& newItem, const PlayerItemPtr& oldItem) {
            if (newItem == oldItem || !self || !isGaplessMode())
                return;
            postToMain(self, [self]() {
                if (!self)
                    return;
                spawn([self]() -> QCoro::Task<> {
                    if (self)
                        self->handleCurrentItemChange();
                    co_return;
                });
            });
        }));
}

void PlayerManager::syncPlayingState()
{
    using Status = QueuePlayer::TimeControlStatus;
    if (m_player && m_player->timeControlStatus() == Status::WaitingToPlay)
        return;
    const bool playing = m_player && m_player->timeControlStatus() == Status::Playing;
    if (m_isTransitioning) {
        if (!playing)
            return;
        m_isTransitioning = false;
        if (!m_isPlaying)
            setPlaying(true);
        return;
    }
    if (playing != m_isPlaying)
        setPlaying(playing);
}

// A file that cannot be played is reported, and playback of it ends; then the queue goes on as at the end of
// the track. Repeating one track, it stays current and paused (it would only fail again), and so it does once
// every entry of the queue has failed in a row.
void PlayerManager::handleItemFailed(const PlayerItemPtr& item)
{
    if (!item || !m_player)
        return;
    reportItemFailed(item);
    ++m_failuresInRow;
    if (m_repeatMode == RepeatMode::one || m_failuresInRow >= m_queue.size())
        return;
    // Out of the failed player's signal: the advance replaces it.
    QPointer<PlayerManager> self(this);
    const QPointer<QueuePlayer> failed(m_player.data());
    QTimer::singleShot(0, this, [self, failed] {
        if (self && failed && self->m_player == failed && failed->hasFailed())
            self->handleItemEnd();
    });
}

void PlayerManager::reportItemFailed(const PlayerItemPtr& item)
{
    // The player moved on to the item without a gap; take that in first, so the message names its track.
    if (item == m_player->currentItem() && item != m_shownItem.lock())
        handleCurrentItemChange();
    const bool isCurrent = m_currentTrack && m_currentTrack->fileURL() == std::optional<QUrl>(item->url());
    const QString title = isCurrent ? m_currentTrack->title : item->url().fileName();
    // A file that fails after playing a while is cut or damaged there: said so, and its length stored.
    if (!noteEarlyEnd(item, true))
        setUnavailableTrackError(unplayableFormat.arg(title, m_player->failureReason()));
    cancelFadeOut();
    discardPreparedPlayer();
    m_isTransitioning = false;
    setPlaying(false);
    updateNowPlayingInfo();
}

void PlayerManager::resume()
{
    // A player whose file failed cannot play: report it again rather than show playing.
    if (m_player && m_player->hasFailed()) {
        if (const auto item = m_player->currentItem())
            reportItemFailed(item);
        return;
    }
    cancelFadeOut();
    if (m_player) {
        m_player->setVolume(m_normalizedVolume);
        m_player->play();
    }
    setPlaying(true);
    updateNowPlayingInfo();
}

void PlayerManager::pause()
{
    cancelFadeOut();
    discardPreparedPlayer();
    m_isTransitioning = false;
    // Paused first: the volume comes back only once the output has stopped, so the end of a fade
    // is not followed by a blip at full volume.
    if (QPointer<QueuePlayer> player = m_player) {
        ++m_pausingPlayer;
        player->pause();
        --m_pausingPlayer;
        if (player)
            player->setVolume(m_normalizedVolume);
    }
    setPlaying(false);
    updateNowPlayingInfo();
    saveSession();
}

void PlayerManager::seek(double fraction)
{
    const double duration = PlayerProgress::shared().duration();
    if (!(duration > 0))
        return;
    const double target = fraction * duration;
    // Unlike the periodic check, a seek counts under a threshold of 0 too: the played position is then 5 s.
    const double played = playedThreshold() * duration;
    const bool reachesPlayed = played <= 5.0 ? target >= 5.0 : target >= played;
    if (reachesPlayed && m_currentTrack &&
        !m_playedThresholdReached && (!m_currentTrack->lastPlayed || !isToday(*m_currentTrack->lastPlayed))) {
        LibraryManager::shared().recordPlay(m_currentTrack->id);
        m_playedThresholdReached = true;
    }
    discardPreparedPlayer();
    if (m_player)
        m_player->seek(target);
    PlayerProgress::shared().setCurrentTime(target);
    updateNowPlayingInfo();
}

void PlayerManager::stop()
{
    pause();
    disconnect(m_timeObserver);
    for (const auto& connection : std::as_const(m_playerObservations))
        disconnect(connection);
    m_playerObservations.clear();
    if (m_player) {
        m_player->disconnect(this);
        m_player->removeAllItems();
        m_player->deleteLater();
        m_player.clear();
    }
    setCurrentTrack(std::nullopt);
    setQueue({});
    setOriginalQueue({});
    setCurrentIndex(0);
    PlayerProgress::shared().setCurrentTime(0);
    PlayerProgress::shared().setDuration(0);
    m_isHandlingEndTime = false;
    m_isCrossfading = false;
    m_playedThresholdReached = false;
    PlayerProgress::shared().setCurrentTime(0);
    PlayerProgress::shared().setDuration(0);
    PlayerStateProxy::shared().setCurrentTrackID(std::nullopt);
    PlayerStateProxy::shared().setIsPlaying(false);
    clearNowPlayingInfo();
}

// ---- queue order ----

std::optional<qint64> PlayerManager::nextIndex(bool peek)
{
    QueueOrder::Modes modes;
    modes.repeat = m_repeatMode;
    modes.shuffle = m_isShuffle;
    modes.bingo = m_isShuffle && UserDefaults::standard().boolValue(QStringLiteral("shuffleBingo")).value_or(false);
    QList<Track> queue = m_queue;
    qint64 index = m_currentIndex;
    const auto result = QueueOrder::nextIndex(queue, index, m_currentTrack, modes, peek);
    // The order changes only at the end of a repeated shuffled queue: it grows, or (bingo) the index resets.
    if (queue.size() != m_queue.size() || index != m_currentIndex)
        setQueue(std::move(queue));
    if (index != m_currentIndex)
        setCurrentIndex(index);
    return result;
}

qint64 PlayerManager::previousIndex() const { return QueueOrder::previousIndex(m_queue.size(), m_currentIndex, m_repeatMode); }

std::optional<Track> PlayerManager::peekNextTrack()
{
    const auto entry = peekNextEntry();
    return entry ? std::optional<Track>(entry->second) : std::nullopt;
}

void PlayerManager::next(bool userInitiated)
{
    if (m_queue.isEmpty())
        return;
    const auto& progress = PlayerProgress::shared();
    if (userInitiated)
        m_failuresInRow = 0;
    if (userInitiated && m_currentTrack && progress.duration() > 0 &&
        QueueOrder::isSkip(progress.currentTime(), progress.duration(), playedThreshold()))
        LibraryManager::shared().recordSkip(m_currentTrack->id);
    const auto index = nextIndex(false);
    if (index && *index >= 0 && *index < m_queue.size()) {
        setCurrentIndex(*index);
        playTrack(m_queue.at(qsizetype(*index)));
    } else {
        stop();
    }
}

void PlayerManager::previous()
{
    if (QueueOrder::restartsOnPrevious(PlayerProgress::shared().currentTime())) {
        discardPreparedPlayer();
        if (m_player)
            m_player->seek(0);
        PlayerProgress::shared().setCurrentTime(0);
        updateNowPlayingInfo();
        return;
    }
    if (m_queue.isEmpty())
        return;
    m_failuresInRow = 0;
    if (m_currentTrack)
        LibraryManager::shared().recordBack(m_currentTrack->id);
    const qint64 index = previousIndex();
    setCurrentIndex(index);
    if (index >= 0 && index < m_queue.size())
        playTrack(m_queue.at(qsizetype(index)));
}

// ---- soft pause and gain ----

void PlayerManager::cancelFadeOut()
{
    if (m_fadeOutTask) {
        m_fadeOutTask->cancel();
        m_fadeOutTask.reset();
    }
}

void PlayerManager::togglePlayPause()
{
    if (!m_isPlaying) {
        resume();
        return;
    }
    const QString key = QStringLiteral("softPauseEnabled");
    if (UserDefaults::standard().contains(key) && !UserDefaults::standard().boolValue(key).value_or(false))
        pause();
    else
        softPause();
}

void PlayerManager::softPause()
{
    if (!m_player) {
        pause();
        return;
    }
    const float start = m_player->volume();
    cancelFadeOut();
    discardPreparedPlayer();
    QPointer<PlayerManager> self(this);
    QPointer<QueuePlayer> player = m_player;
    // One line from the volume now to 0 over the fade's time, followed by the output sample by sample
    // (or every 10 ms where the output applies the volume itself): it passes through each of the fade's
    // steps at its due time, and a busy main thread cannot hold a step longer.
    player->fadeVolume(0.0f, kSoftPauseDuration);
    m_fadeOutTask = spawn([self, player, start](CancelToken token) -> QCoro::Task<> {
        const bool cancelled = co_await sleepFor(kSoftPauseDuration, token);
        if (cancelled || token.isCancelled())
            co_return;
        // The output pauses once the fade's end has been heard (later when the output fell behind).
        while (player && player->volumeLatency() > 0) {
            const bool cancelled = co_await sleepFor(std::max(0.005, player->volumeLatency()), token);
            if (cancelled || token.isCancelled())
                co_return;
        }
        if (token.isCancelled() || !self)
            co_return;
        self->pause();
        if (self->m_player)
            self->m_player->setVolume(start);
    });
}

float PlayerManager::normalizationVolume(const Track& track)
{
    if (UserDefaults::standard().boolValue(QStringLiteral("normalizeVolume")).value_or(false) && track.replayGain)
        return std::min(std::max(std::pow(10.0f, *track.replayGain / 20.0f), 0.05f), 1.0f);
    return 1.0f;
}

void PlayerManager::applyNormalization(const Track& track)
{
    const float volume = normalizationVolume(track);
    m_normalizedVolume = volume;
    if (m_player)
        m_player->setVolume(volume);
}

}  // namespace sondrel

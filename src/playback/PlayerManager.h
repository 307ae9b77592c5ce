#pragma once

#include "library/RepeatMode.h"
#include "library/Track.h"
#include "platform/PlayerItem.h"
#include "platform/QueuePlayer.h"
#include "platform/Task.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QDeadlineTimer>
#include <QUuid>
#include <QVariantList>

#include <optional>

namespace sondrel {

template <typename T>
struct SharedInstance;

// The one playback engine: the play queue, its order under shuffle and repeat, the queue player of the
// current track, play counting and the transitions between tracks. Main thread only.
//
// Every published property has a …Changed signal, emitted after each assignment (also of an unchanged
// value), followed by changed().
//
// Files: PlayerManager.cpp (state, starting, pause/resume/seek/stop, queue order, soft pause and gain),
// PlayerManager+Observers.cpp (periodic ticks, play counting, end of items, gapless advance),
// PlayerManager+Crossfade.cpp (the crossfade's next track, made ready before the current one ends),
// PlayerManager+Session.cpp, +QueueEditing.cpp and +SystemIntegration.cpp (session, queue edits,
// now-playing information and remote commands).
class PlayerManager : public QObject {
    Q_OBJECT
public:
    static PlayerManager& shared();
    static bool exists();  // whether shared() has been created
    static void resetForTesting();
    ~PlayerManager() override;

    // ---- published state ----
    const std::optional<Track>& currentTrack() const { return m_currentTrack; }
    const std::optional<QString>& currentSourceID() const { return m_currentSourceID; }
    const std::optional<QUuid>& scrollToCurrentTrack() const { return m_scrollToCurrentTrack; }
    const QList<Track>& queue() const { return m_queue; }
    const QList<Track>& originalQueue() const { return m_originalQueue; }
    qint64 currentIndex() const { return m_currentIndex; }
    bool isPlaying() const { return m_isPlaying; }
    bool showQueuedToast() const { return m_showQueuedToast; }
    RepeatMode repeatMode() const { return m_repeatMode; }
    bool isShuffle() const { return m_isShuffle; }
    const std::optional<QString>& unavailableTrackError() const { return m_unavailableTrackError; }
    void setScrollToCurrentTrack(std::optional<QUuid> id);
    // Plain stores of the two modes; the user's switches are toggleShuffle and cycleRepeatMode.
    void setRepeatMode(RepeatMode mode);
    void setIsShuffle(bool shuffle);

    float normalizedVolume() const { return m_normalizedVolume; }  // the current track's gain as a volume
    // The queue player of the current track (none when idle). Tests and the system integration read it.
    QueuePlayer* player() const { return m_player; }

    // ---- playback ----
    void playFromList(const Track& track, const QList<Track>& list, qint64 index,
                      const std::optional<QString>& sourceID);
    void playTrack(const Track& track);
    void resume();
    void pause();                 // immediate
    void softPause();             // fades out over 0.4 s, then pauses
    void togglePlayPause();
    void seek(double fraction);   // share of the shown duration
    void applyNormalization(const Track& track);
    // The volume a track plays at: its replay gain as a volume when normalisation is on, else 1.
    static float normalizationVolume(const Track& track);
    void next(bool userInitiated);
    void previous();
    std::optional<qint64> nextIndex(bool peek);
    qint64 previousIndex() const;
    std::optional<Track> peekNextTrack();
    void stop();

    // ---- while a track plays (PlayerManager+Observers.cpp) ----
    void checkPlayedThreshold(const Track& track, double position);
    void addTimeObserver();
    void removeTimeObserver();
    void handleTimeTick(double position);
    void observeItemEnd();
    void handleItemEnd();
    void handleCurrentItemChange();
    // The queue entry a player item plays: the one it was built for while that holds its file, else the
    // first entry with its file.
    std::optional<qint64> entryOf(const PlayerItemPtr& item) const;
    static bool isGaplessMode();
    static bool isCrossfadeMode();
    static double crossfadeDuration();
    // "playedThreshold": the share of a track that counts as a play (0.5 when absent or not a number).
    static double playedThreshold();

    // ---- session, queue edits, system integration (their own files) ----
    void saveSession();
    // Puts the stored session back into an idle player, paused, against the library's tracks.
    void restoreSession(const QList<Track>& libraryTracks);
    void updateNowPlayingInfo();
    void clearNowPlayingInfo();
    void setupRemoteCommands();
    void handleTransitionModeChanged();
    // The desktop's position command: a plain seek that counts no play.
    void changePlaybackPosition(double seconds);

    // ---- queue edits (PlayerManager+QueueEditing.cpp); offsets count within upcomingTracks() ----
    void toggleShuffle();
    void cycleRepeatMode();
    void addToQueue(const QList<Track>& tracks);
    QList<Track> upcomingTracks() const;
    void moveUpcomingTracks(const QList<qsizetype>& offsets, qsizetype destination);
    void removeUpcomingTracks(const QList<qsizetype>& offsets);
    void sortUpcomingByRating();
    void clearUpcoming();
    void updateTrack(const Track& track);
    void refreshGaplessNextItem();
    static constexpr double kQueuedToastDuration = 1.6;

    static inline const QString unavailableFormat =
        QStringLiteral("No se encontró el archivo de \"%1\". Puede haber sido movido o eliminado.");
    // A file that is there but does not play (damaged, cut before its audio, no decoder for it): its title and why.
    static inline const QString unplayableFormat = QStringLiteral("No se pudo reproducir «%1»: %2.");
    // A file that ends well before its stored length (cut after its import), or fails after playing a while.
    static inline const QString cutShortFormat = QStringLiteral("«%1» terminó a los %2 de sus %3: el archivo está incompleto.");
    // An early end after a seek past where the file's audio ran out, where the file tells no length.
    static inline const QString endedEarlyFormat = QStringLiteral("«%1» terminó antes de sus %2: el archivo está incompleto.");
    static inline const QString unplayableAfterFormat =
        QStringLiteral("No se pudo reproducir «%1» más allá de %2: el archivo está incompleto o dañado.");
    // Ending this much before its stored length, and by this share of it, is more than an encoder's padding.
    static constexpr double kEarlyEndSeconds = 2.0;
    static constexpr double kEarlyEndShare = 0.03;
    // A stream that ends this much after its stored length played on past a length guessed wrong.
    static constexpr double kLateEndSeconds = 1.0;
    // A stream that stops this close after a seek's target stopped there because of the seek.
    static constexpr double kSeekEndTolerance = 0.1;
    static constexpr double kSoftPauseDuration = 0.4;
    static constexpr double kPreviousRestartAfter = 3.0;
    static constexpr double kEndMargin = 0.3;
    static constexpr double kCrossfadeTrigger = 0.1;
    static constexpr double kFadeLeadMargin = 0.1;  // a late tick still lays the fade out in time
    static constexpr int kCrossfadeTailMs = 2000;    // longest a faded-out player plays on after the advance
    // The crossfade's next player is made this long before it is heard (a busy machine may take some
    // hundred milliseconds to open it), and heard this long before the faded-out end: within the tick
    // advance's last 0.1 s, and early enough that a late start still leaves no silence.
    static constexpr double kCrossfadeStartLead = 1.0;
    static constexpr double kCrossfadeOverlap = 0.06;
    static constexpr double kMinimumCountedPosition = 5.0;
    static constexpr double kRepeatOneFlagDelay = 0.5;

Q_SIGNALS:
    void currentTrackChanged();
    void currentSourceIDChanged();
    void scrollToCurrentTrackChanged();
    void queueChanged();
    void currentIndexChanged();
    void isPlayingChanged();
    void showQueuedToastChanged();
    void repeatModeChanged();
    void isShuffleChanged();
    void unavailableTrackErrorChanged();
    void changed();

protected:
    friend struct SharedInstance<PlayerManager>;
    PlayerManager();

    // Setters of the published state: store, then announce.
    void setCurrentTrack(std::optional<Track> track);
    void setCurrentSourceID(std::optional<QString> id);
    void setQueue(QList<Track> queue);
    void setOriginalQueue(QList<Track> queue) { m_originalQueue = std::move(queue); }
    void setCurrentIndex(qint64 index);
    void setShowQueuedToast(bool show);
    void setUnavailableTrackError(std::optional<QString> message);
    // Sets isPlaying and the state proxy's flag together.
    void setPlaying(bool playing);

    // A player item for the track's file, carrying the queue position it was built for; none when the
    // file cannot be resolved.
    static PlayerItemPtr makeItem(const Track& track, qint64 queuePosition);
    // The next entry as the gapless preload takes it: its position (after any end-of-queue reshuffle) and track.
    std::optional<std::pair<qint64, Track>> peekNextEntry();
    // Replaces the player with `adopted`, else a new one over `items` (the old one is paused and released).
    void replacePlayer(const QList<PlayerItemPtr>& items, QueuePlayer* adopted = nullptr);
    // Observes the player's time-control status and current item, replacing earlier observations.
    void observePlayer();
    void syncPlayingState();
    // An item that failed: told (reportItemFailed), then the queue goes on as at the end of a track, unless every
    // entry of the queue has failed in a row since one last played (or the user last chose what to play).
    void handleItemFailed(const PlayerItemPtr& item);
    void reportItemFailed(const PlayerItemPtr& item);
    void handlePlayerItemEnd(const PlayerItemPtr& item);
    // The track of a queue entry playing the item's file: the current one, else the first in the queue.
    std::optional<Track> trackOfItem(const PlayerItemPtr& item) const;
    // Where the item's stream stopped well before its track's stored length (or, `failed`, after playing a while):
    // tells the user and stores the length that plays. Whether it did.
    bool noteEarlyEnd(const PlayerItemPtr& item, bool failed);
    // A stream that ended well after its track's stored length: what played is stored.
    void noteLateEnd(const PlayerItemPtr& item);
    // The repeat-one loop: back to the start point, playing on, the end flag held for 0.5 s.
    void loopCurrentTrack();
    // Whether the sleep timer waits for the end of this song; fires it when so.
    static bool fireSleepTimerAtEndOfSong();
    void countPlay(const Track& track);
    void cancelFadeOut();
    // Queue positions 0 … currentIndex (empty when the index is negative).
    QList<Track> playedPart() const;
    // Replaces the upcoming tracks, keeping the played part, and rebuilds the preloaded item.
    void setUpcoming(const QList<Track>& upcoming);
    // Removes every item of the player behind its current one (all when it has none).
    void dropItemsBehindCurrent();
    // An item for the entry that would play next (peekNextEntry), or none when there is none or it has no file.
    PlayerItemPtr makeNextItem();

    // ---- the crossfade's next track (PlayerManager+Crossfade.cpp) ----
    // At each tick in crossfade mode: near the end, makes the next entry's player, due to be heard at
    // the end of the current track; drops it where it no longer follows.
    void prepareCrossfadeNext();
    void startCrossfadeNext();
    // Makes the next entry's player, due to be heard in `seconds`.
    void makeCrossfadeNext(double seconds);
    void handleOutputDelayed();
    // Seconds until the last sample of the current item is heard; NaN when unknown.
    double remainingUntilHeardEnd() const;
    bool preparedPlayerIsNext();
    // The prepared player when it plays this entry (it is handed over), else none (it is dropped).
    QueuePlayer* takePreparedPlayer(const PlayerItem& item);
    void discardPreparedPlayer();

    std::optional<Track> m_currentTrack;
    std::optional<QString> m_currentSourceID;
    std::optional<QUuid> m_scrollToCurrentTrack;
    // Shared with the lists they were made from (a song list's rows): read them with at() or through a const
    // reference, since a non-const read of a shared list copies every track.
    QList<Track> m_queue;
    QList<Track> m_originalQueue;
    qint64 m_currentIndex = 0;
    bool m_isPlaying = false;
    bool m_showQueuedToast = false;
    RepeatMode m_repeatMode = RepeatMode::off;
    bool m_isShuffle = false;
    QPointer<QueuePlayer> m_player;
    QPointer<QueuePlayer> m_preparedPlayer;  // the crossfade's next track, already on its way
    QDeadlineTimer m_preparedHeardAt;        // when it is heard
    double m_preparedForDelay = 0;           // the current player's output delay it was timed against
    QTimer m_prepareTimer;
    PlayerItemPtr m_nextItem;
    // The player item whose playback the engine's current track and index describe.
    std::weak_ptr<PlayerItem> m_shownItem;
    QMetaObject::Connection m_timeObserver;
    QMetaObject::Connection m_delayObserver;
    QList<QMetaObject::Connection> m_playerObservations;
    QMetaObject::Connection m_itemEndObserver;
    bool m_isHandlingEndTime = false;
    bool m_isCrossfading = false;
    bool m_isTransitioning = false;
    // The player is being paused (also as part of a stop): the tick its pause publishes reports the
    // position only, and starts no loop, end handling or advance under the pause.
    int m_pausingPlayer = 0;
    std::optional<CancelToken> m_fadeOutTask;
    float m_normalizedVolume = 1.0f;
    std::optional<QString> m_unavailableTrackError;
    bool m_playedThresholdReached = false;
    int m_failuresInRow = 0;
};

}  // namespace sondrel

// The playback session in the user-defaults store ("session." keys): written when a track starts,
// when playback pauses and after a gapless advance; read back once at launch into an idle player.

#include "playback/PlayerManager.h"
#include "playback/PlayerProgress.h"
#include "playback/PlayerStateProxy.h"
#include "platform/Json.h"
#include "platform/UserDefaults.h"

#include <QHash>

#include <cstdlib>

namespace sondrel {

namespace {
const QString kTrackID = QStringLiteral("session.trackID");
const QString kTime = QStringLiteral("session.time");
const QString kIndex = QStringLiteral("session.index");
const QString kQueueIDs = QStringLiteral("session.queueIDs");
const QString kOriginalQueueIDs = QStringLiteral("session.originalQueueIDs");
const QString kRepeatMode = QStringLiteral("session.repeatMode");
const QString kIsShuffle = QStringLiteral("session.isShuffle");
const QString kSourceID = QStringLiteral("session.sourceID");

QList<QUuid> idsOf(const QList<Track>& tracks)
{
    QList<QUuid> ids;
    ids.reserve(tracks.size());
    for (const Track& track : tracks)
        ids.append(track.id);
    return ids;
}

// The tracks the stored identifiers name, in order; unreadable identifiers and deleted tracks drop out.
QList<Track> tracksFor(const QString& key, const QHash<QUuid, const Track*>& library)
{
    QList<Track> tracks;
    const auto ids = UserDefaults::standard().stringListValue(key);
    if (!ids)
        return tracks;
    for (const QString& text : *ids) {
        const QUuid id = json::parseUuid(text);
        if (const Track* track = id.isNull() ? nullptr : library.value(id))
            tracks << *track;
    }
    return tracks;
}

// The entry for the restored track: the stored index when it holds that track, else the track's
// occurrence nearest to it (the earlier one on a tie). Without any occurrence, the stored index when
// it is inside the queue, else 0.
qint64 restoredIndex(const QList<Track>& queue, const QUuid& trackID, qint64 stored)
{
    std::optional<qint64> nearest;
    for (qsizetype i = 0; i < queue.size(); ++i) {
        if (queue[i].id != trackID)
            continue;
        if (!nearest || std::llabs(qint64(i) - stored) < std::llabs(*nearest - stored))
            nearest = i;
    }
    if (nearest)
        return *nearest;
    return stored >= 0 && stored < queue.size() ? stored : 0;
}
}  // namespace

void PlayerManager::saveSession()
{
    if (!m_currentTrack)
        return;
    // The track heard and the position in it, from the player at one moment: around a gapless join the
    // output may still play the end of the track before the one shown, or the start of the next one.
    Track track = *m_currentTrack;
    qint64 index = m_currentIndex;
    double time = PlayerProgress::shared().currentTime();
    if (m_player) {
        const QueuePlayer::Place heard = m_player->heardPlace();
        const PlayerItemPtr shown = m_shownItem.lock();
        if (heard.item && (heard.item != shown || heard.item != m_player->currentItem())) {
            if (heard.item == shown) {
                time = heard.seconds;
            } else if (const auto entry = entryOf(heard.item)) {
                index = *entry;
                track = m_queue.at(qsizetype(index));
                time = heard.seconds;
            }
        }
    }
    auto& defaults = UserDefaults::standard();
    defaults.set(kTrackID, json::uuidString(track.id));
    defaults.set(kTime, time);
    defaults.set(kIndex, index);
    // The identifiers as they are: the settings' writer makes their texts.
    defaults.set(kQueueIDs, QVariant::fromValue(idsOf(m_queue)));
    defaults.set(kOriginalQueueIDs, QVariant::fromValue(idsOf(m_originalQueue)));
    defaults.set(kRepeatMode, repeatModeName(m_repeatMode));
    defaults.set(kIsShuffle, m_isShuffle);
    if (m_currentSourceID)
        defaults.set(kSourceID, *m_currentSourceID);
    else
        defaults.remove(kSourceID);
}

void PlayerManager::restoreSession(const QList<Track>& libraryTracks)
{
    auto& defaults = UserDefaults::standard();
    QHash<QUuid, const Track*> library;
    library.reserve(libraryTracks.size());
    for (auto it = libraryTracks.crbegin(); it != libraryTracks.crend(); ++it)
        library.insert(it->id, &*it);  // backwards, so that the first track with an identifier wins

    const QUuid trackID = json::parseUuid(defaults.stringValue(kTrackID).value_or(QString()));
    const Track* stored = trackID.isNull() ? nullptr : library.value(trackID);
    if (!stored)
        return;
    const Track restored = *stored;
    const double time = defaults.numberValue(kTime).value_or(0);
    const qint64 index = defaults.integerValue(kIndex).value_or(0);

    QList<Track> queue = tracksFor(kQueueIDs, library);
    if (queue.isEmpty())
        queue = {restored};
    setQueue(queue);
    setCurrentIndex(restoredIndex(queue, restored.id, index));

    setCurrentTrack(restored);
    PlayerProgress::shared().setDuration(restored.duration);  // the full duration, not the end trim
    PlayerProgress::shared().setCurrentTime(time);
    m_playedThresholdReached = false;
    PlayerStateProxy::shared().setCurrentTrackID(restored.id);

    const QList<Track> original = tracksFor(kOriginalQueueIDs, library);
    setOriginalQueue(original.isEmpty() ? queue : original);

    if (const auto mode = defaults.stringValue(kRepeatMode))
        setRepeatMode(repeatModeFromName(*mode).value_or(RepeatMode::off));
    setIsShuffle(defaults.boolValue(kIsShuffle).value_or(false));
    setCurrentSourceID(defaults.stringValue(kSourceID));

    const auto item = makeItem(restored, m_currentIndex);
    if (!item)
        return;
    QList<PlayerItemPtr> items{item};
    m_nextItem.reset();
    if (isGaplessMode() && m_repeatMode != RepeatMode::one) {
        if (auto nextItem = makeNextItem()) {
            items << nextItem;
            m_nextItem = nextItem;
        }
    }
    replacePlayer(items);
    m_shownItem = item;
    m_isTransitioning = false;  // the restored player is paused, not loading
    observePlayer();
    addTimeObserver();
    observeItemEnd();
    if (time > 0)
        m_player->seek(time);
    updateNowPlayingInfo();
}

}  // namespace sondrel

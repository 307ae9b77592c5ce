// Changes of the queue around the playing track: shuffle and repeat switches, additions, edits of the
// upcoming tracks, replaced track copies, and the item preloaded behind the playing one in gapless mode.
// The playing item is never touched.

#include "playback/PlayerManager.h"
#include "platform/Random.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <set>

namespace sondrel {

namespace {
// The offsets as a sorted set, or none when one lies outside [0, count).
std::optional<std::set<qsizetype>> validOffsets(const QList<qsizetype>& offsets, qsizetype count)
{
    // The set counts an offset given twice once, and its order lets the lowest and highest element
    // stand for the range check of the rest. An empty list passes as an empty set.
    std::set<qsizetype> set(offsets.begin(), offsets.end());
    if (!set.empty() && (*set.begin() < 0 || *set.rbegin() >= count))
        return std::nullopt;
    return set;
}
}  // namespace

// Together with playedPart() this splits the queue without gap or overlap, whatever m_currentIndex
// holds: joining the two parts gives m_queue again.
QList<Track> PlayerManager::upcomingTracks() const
{
    if (m_currentIndex >= m_queue.size())
        return {};
    // With index 2 in a queue of 5 this gives entries 3 and 4; a negative index gives the whole
    // queue.
    return m_queue.mid(qsizetype(std::max<qint64>(m_currentIndex + 1, 0)));
}

QList<Track> PlayerManager::playedPart() const
{
    if (m_currentIndex < 0)
        return {};
    return m_queue.mid(0, qsizetype(std::min<qint64>(m_currentIndex + 1, m_queue.size())));
}

// The played part keeps its length, so m_currentIndex stays right without being set.
// m_originalQueue is not changed here.
void PlayerManager::setUpcoming(const QList<Track>& upcoming)
{
    setQueue(playedPart() + upcoming);
    refreshGaplessNextItem();
}

void PlayerManager::toggleShuffle()
{
    setIsShuffle(!m_isShuffle);
    UserDefaults::standard().set(QStringLiteral("session.isShuffle"), m_isShuffle);
    if (!m_currentTrack)
        return;
    // Only the tracks behind the playing one are shuffled, so neither the playing entry nor its
    // index moves.
    if (m_isShuffle) {
        QList<Track> upcoming = upcomingTracks();
        Random::shuffle(upcoming);
        setQueue(playedPart() + upcoming);
    } else {
        const QUuid id = m_currentTrack->id;
        const auto found = std::find_if(m_originalQueue.cbegin(), m_originalQueue.cend(),
                                        [&](const Track& track) { return track.id == id; });
        // A playing track that is not in the original list has no place to go on from there: the
        // queue then stays in its present order, and the preloaded item still fits it.
        if (found == m_originalQueue.cend())
            return;
        setQueue(m_originalQueue);
        // The index has to follow the track into the restored order: with A B C D as the original
        // and C playing it becomes 2, and D is next.
        setCurrentIndex(found - m_originalQueue.cbegin());
    }
    refreshGaplessNextItem();
}

void PlayerManager::cycleRepeatMode()
{
    const RepeatMode old = m_repeatMode;
    const RepeatMode mode = old == RepeatMode::off ? RepeatMode::all
        : old == RepeatMode::all                   ? RepeatMode::one
                                                   : RepeatMode::off;
    setRepeatMode(mode);
    UserDefaults::standard().set(QStringLiteral("session.repeatMode"), repeatModeName(mode));
    if (!isGaplessMode() || !m_currentTrack)
        return;
    // Repeat one seeks the playing item back to its start, so no item may wait behind it for the
    // player to run on into.
    if (mode == RepeatMode::one) {
        if (m_player) {
            dropItemsBehindCurrent();
            m_nextItem.reset();
        }
        return;
    }
    if (old != RepeatMode::one || !m_player)
        return;
    // From one to off: preload the next entry again unless the player already holds an item for it.
    const auto item = makeNextItem();
    if (!item)
        return;
    const auto items = m_player->items();
    // The position is compared as well as the file, since one file can stand in the queue more
    // than once.
    if (std::any_of(items.begin(), items.end(), [&](const PlayerItemPtr& held) {
            return held->url() == item->url() && held->queuePosition() == item->queuePosition();
        }))
        return;
    m_player->insert(item, m_player->currentItem());
    m_nextItem = item;
}

void PlayerManager::addToQueue(const QList<Track>& tracks)
{
    if (tracks.isEmpty())
        return;
    if (!m_currentTrack) {
        playFromList(tracks.first(), tracks, 0, std::nullopt);
    } else {
        // Both lists grow, so the added tracks are still there when switching shuffle off brings
        // the original order back.
        setOriginalQueue(m_originalQueue + tracks);
        setQueue(m_queue + tracks);
        refreshGaplessNextItem();
    }
    setShowQueuedToast(true);
    // Each addition lowers the flag 1.6 s later; a later addition does not postpone an earlier one.
    runAfter(kQueuedToastDuration, this, [this]() { setShowQueuedToast(false); });
}

// The destination is a gap in the list as it was before the move, from 0 to its size, where the
// size means the end. One bad offset or destination refuses the whole move.
void PlayerManager::moveUpcomingTracks(const QList<qsizetype>& offsets, qsizetype destination)
{
    const QList<Track> upcoming = upcomingTracks();
    const auto moving = validOffsets(offsets, upcoming.size());
    if (!moving || destination < 0 || destination > upcoming.size())
        return;
    QList<Track> moved;
    QList<Track> rest;
    qsizetype insertAt = destination;
    for (qsizetype i = 0; i < upcoming.size(); ++i) {
        if (moving->count(i)) {
            moved << upcoming[i];
            // Each moved track from before the destination leaves a hole there, so the insertion
            // point in the rest slides down by one. With A B C D, offsets 0 and 2 and destination
            // 3, it ends at 1 and the result is B A C D.
            if (i < destination)
                --insertAt;
        } else {
            rest << upcoming[i];
        }
    }
    QList<Track> result = rest.mid(0, insertAt) + moved + rest.mid(insertAt);
    setUpcoming(result);
}

void PlayerManager::removeUpcomingTracks(const QList<qsizetype>& offsets)
{
    const QList<Track> upcoming = upcomingTracks();
    const auto removing = validOffsets(offsets, upcoming.size());
    if (!removing)
        return;
    QList<Track> kept;
    for (qsizetype i = 0; i < upcoming.size(); ++i)
        if (!removing->count(i))
            kept << upcoming[i];
    setUpcoming(kept);
}

void PlayerManager::sortUpcomingByRating()
{
    QList<Track> upcoming = upcomingTracks();
    if (upcoming.isEmpty())
        return;
    // Unrated counts as 0, and equal ratings keep their order: 3, none, 5, 3 becomes 5, 3, 3,
    // none.
    std::stable_sort(upcoming.begin(), upcoming.end(), [](const Track& a, const Track& b) {
        return a.rating.value_or(0) > b.rating.value_or(0);
    });
    setUpcoming(upcoming);
}

void PlayerManager::clearUpcoming()
{
    if (m_currentIndex >= m_queue.size())
        return;
    setUpcoming({});
}

// Entries are replaced in place, so positions and m_currentIndex stay valid, and the player's
// items are left alone.
void PlayerManager::updateTrack(const Track& track)
{
    if (m_currentTrack && m_currentTrack->id == track.id)
        setCurrentTrack(track);
    // Looked for before the list is copied to change it: a list it is not in stays shared.
    const auto replaceFirst = [&](const QList<Track>& list) -> std::optional<QList<Track>> {
        const auto found = std::find_if(list.cbegin(), list.cend(), [&](const Track& entry) { return entry.id == track.id; });
        if (found == list.cend())
            return std::nullopt;
        QList<Track> changed = list;
        changed[found - list.cbegin()] = track;
        return changed;
    };
    if (auto queue = replaceFirst(m_queue))
        setQueue(std::move(*queue));
    if (auto original = replaceFirst(m_originalQueue))
        setOriginalQueue(std::move(*original));
}

// Leaves m_nextItem as it is: the callers reset it themselves.
void PlayerManager::dropItemsBehindCurrent()
{
    if (!m_player)
        return;
    const PlayerItemPtr current = m_player->currentItem();
    for (const PlayerItemPtr& item : m_player->items())
        if (item != current)
            m_player->remove(item);
}

void PlayerManager::refreshGaplessNextItem()
{
    if (!isGaplessMode() || m_repeatMode == RepeatMode::one || !m_player)
        return;
    // The old item goes even when its file is still the next one, because an edit may have shifted
    // the queue position it carries.
    dropItemsBehindCurrent();
    m_nextItem.reset();
    const auto item = makeNextItem();
    if (!item)
        return;
    m_player->insert(item, m_player->currentItem());
    m_nextItem = item;
}

// The item carries its queue position, by which entryOf() finds the entry again when the player
// moves on to it. Null when there is no next entry or no item can be made for it.
PlayerItemPtr PlayerManager::makeNextItem()
{
    const auto next = peekNextEntry();
    return next ? makeItem(next->second, next->first) : nullptr;
}

}  // namespace sondrel

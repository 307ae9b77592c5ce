/*
 * Edits single tracks: rating, deletion, play, skip and back counts, and measured length. Tracks
 * are found by id, changed inside modifyTracks and then saved. A new rating or length is also
 * passed to the player through playerUpdateTrack, after the list has changed, so that it receives
 * the new values.
 */
#include "library/LibraryManager.h"

#include <cmath>

namespace sondrel {

void LibraryManager::setRating(const Track& track, std::optional<qint64> rating)
{
    const qsizetype index = indexOfTrack(track.id);
    if (index < 0)
        return;
    modifyTracks([&](QList<Track>& tracks) { tracks[index].rating = rating; });
    save();
    // as_const selects the const operator[], which does not detach a list whose data is shared, so
    // reading one track copies no list.
    playerUpdateTrack(std::as_const(m_tracks)[index]);
}

void LibraryManager::deleteTrack(const Track& track)
{
    // Copied because the argument may refer to an element of m_tracks, which removeIf destroys or
    // overwrites, while the id is still needed for the playlists.
    const QUuid id = track.id;
    modifyTracks([&](QList<Track>& tracks) { tracks.removeIf([&](const Track& t) { return t.id == id; }); });
    modifyPlaylists([&](QList<Playlist>& playlists) {
        for (Playlist& playlist : playlists) {
            if (playlist.trackIDs.contains(id))
                playlist.trackIDs.removeAll(id);
        }
    });
    // One save after both edits, as the saver's snapshot holds tracks and playlists together.
    save();
}

void LibraryManager::recordPlay(const QUuid& trackID)
{
    const qsizetype index = indexOfTrack(trackID);
    if (index < 0)
        return;
    modifyTracks([&](QList<Track>& tracks) {
        Track& track = tracks[index];
        const Date now = Clock::now();
        track.playCount += 1;
        track.lastPlayed = now;
        track.playHistory.append(now);
        // One entry per play: a longer history from elsewhere shrinks by one each time.
        if (track.playHistory.size() > kPlayHistoryLimit)
            track.playHistory.removeFirst();
    });
    save();
}

namespace {
// Adds one to a counter of the track with that identifier and saves; an unknown identifier changes nothing.
void countFor(LibraryManager& library, const QUuid& trackID, qint64 Track::*counter)
{
    const qsizetype index = library.indexOfTrack(trackID);
    if (index < 0)
        return;
    library.modifyTracks([&](QList<Track>& tracks) { tracks[index].*counter += 1; });
    library.save();
}
}  // namespace

// The member pointer tells countFor which counter to raise.
void LibraryManager::recordSkip(const QUuid& trackID) { countFor(*this, trackID, &Track::skipCount); }

void LibraryManager::recordBack(const QUuid& trackID) { countFor(*this, trackID, &Track::backCount); }

void LibraryManager::setPlayedLength(const QUuid& trackID, double seconds)
{
    const qsizetype index = indexOfTrack(trackID);
    // NaN, infinite, zero and negative lengths are refused, so the stored duration stays as it
    // was.
    if (index < 0 || !std::isfinite(seconds) || seconds <= 0)
        return;
    modifyTracks([&](QList<Track>& tracks) { tracks[index].duration = seconds; });
    save();
    playerUpdateTrack(std::as_const(m_tracks)[index]);
}

QString LibraryManager::lengthText(double seconds)
{
    // Fractions are dropped and minutes are not split into hours: 125.7 gives "2:05" and 3725
    // gives "62:05". Negative or non-finite input gives "0:00".
    const qint64 whole = std::isfinite(seconds) ? qint64(std::floor(std::max(0.0, seconds))) : 0;
    return QString::number(whole / 60) + QLatin1Char(':') + QStringLiteral("%1").arg(whole % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace sondrel

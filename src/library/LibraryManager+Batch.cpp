/*
 * Edits many tracks in one pass: the lists in memory change first, then a single save() covers the
 * whole batch.
 */
#include "library/LibraryManager.h"

namespace sondrel {

// An empty `rating` clears the rating; identifiers not in the library are skipped.
void LibraryManager::setRatings(const QList<QUuid>& trackIDs, std::optional<qint64> rating)
{
    QList<qsizetype> indexes;
    for (const QUuid& id : trackIDs) {
        const qsizetype index = indexOfTrack(id);
        if (index >= 0)
            indexes.append(index);
    }
    if (indexes.isEmpty())
        return;
    modifyTracks([&](QList<Track>& tracks) {
        for (qsizetype index : indexes)
            tracks[index].rating = rating;
    });
    save();
    // The positions still hold, as only ratings changed; as_const keeps the read from detaching a
    // shared list.
    for (qsizetype index : indexes)
        playerUpdateTrack(std::as_const(m_tracks)[index]);
}

void LibraryManager::deleteTracks(const QList<QUuid>& trackIDs)
{
    const QSet<QUuid> ids(trackIDs.begin(), trackIDs.end());
    if (ids.isEmpty())
        return;
    modifyTracks([&](QList<Track>& tracks) { tracks.removeIf([&](const Track& t) { return ids.contains(t.id); }); });
    // Every occurrence goes, so playlists keep no identifier of a deleted track.
    modifyPlaylists([&](QList<Playlist>& playlists) {
        for (Playlist& playlist : playlists)
            playlist.trackIDs.removeIf([&](const QUuid& id) { return ids.contains(id); });
    });
    save();
}

}  // namespace sondrel

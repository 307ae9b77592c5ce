/*
 * Resolves a playlist's track ids into tracks and edits the stored playlists. Each edit changes
 * the list inside modifyPlaylists and then calls save(), which asks the saver for a write. Apart
 * from deletion, the edits look up the playlist's index first and return without saving when the
 * id is unknown.
 */
#include "library/LibraryManager.h"

#include <algorithm>

namespace sondrel {

QList<Track> LibraryManager::tracksForPlaylist(const Playlist& playlist) const
{
    QHash<QUuid, qsizetype> firstIndex;
    firstIndex.reserve(m_tracks.size());
    // Walks backwards because insert() replaces an existing key: if two tracks share an id at
    // indexes 2 and 5, the entry ends at 2, the same track indexOfTrack() would find.
    for (qsizetype i = m_tracks.size() - 1; i >= 0; --i)
        firstIndex.insert(m_tracks[i].id, i);
    QList<Track> result;
    result.reserve(playlist.trackIDs.size());
    for (const QUuid& id : playlist.trackIDs) {
        const auto found = firstIndex.constFind(id);
        // Ids with no track in the library are left out, so the result can be shorter than the
        // playlist.
        if (found != firstIndex.cend())
            result.append(m_tracks[*found]);
    }
    return result;
}

void LibraryManager::renamePlaylist(const QUuid& playlistID, const QString& name)
{
    const qsizetype index = indexOfPlaylist(playlistID);
    if (index < 0)
        return;
    modifyPlaylists([&](QList<Playlist>& playlists) {
        playlists[index].name = name;
        playlists[index].dateModified = Clock::now();
    });
    save();
}

void LibraryManager::deletePlaylist(const QUuid& playlistID)
{
    modifyPlaylists([&](QList<Playlist>& playlists) {
        playlists.removeIf([&](const Playlist& p) { return p.id == playlistID; });
    });
    save();
}

void LibraryManager::addTrackToPlaylist(const QUuid& trackID, const QUuid& playlistID)
{
    const qsizetype index = indexOfPlaylist(playlistID);
    if (index < 0)
        return;
    modifyPlaylists([&](QList<Playlist>& playlists) {
        Playlist& playlist = playlists[index];
        // A track already in the playlist is not added again, but the modification date moves and
        // the save still happens.
        if (!playlist.trackIDs.contains(trackID))
            playlist.trackIDs.append(trackID);
        playlist.dateModified = Clock::now();
    });
    save();
}

void LibraryManager::removeTrackFromPlaylist(const QUuid& trackID, const QUuid& playlistID)
{
    const qsizetype index = indexOfPlaylist(playlistID);
    if (index < 0)
        return;
    // Searched before the edit, so that a track not in the playlist causes neither a new date nor
    // a save. Only the first occurrence is removed.
    const qsizetype position = m_playlists[index].trackIDs.indexOf(trackID);
    if (position < 0)
        return;
    modifyPlaylists([&](QList<Playlist>& playlists) {
        playlists[index].trackIDs.removeAt(position);
        playlists[index].dateModified = Clock::now();
    });
    save();
}

void LibraryManager::moveTracksInPlaylist(const QSet<qsizetype>& positions, qsizetype destination,
                                          const QUuid& playlistID)
{
    const qsizetype index = indexOfPlaylist(playlistID);
    if (index < 0)
        return;
    modifyPlaylists([&](QList<Playlist>& playlists) {
        QList<QUuid>& ids = playlists[index].trackIDs;
        // Positions outside the list are ignored and the destination is kept within it.
        const qsizetype target = std::clamp<qsizetype>(destination, 0, ids.size());
        QList<QUuid> moved;
        QList<QUuid> rest;
        qsizetype movedBeforeTarget = 0;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            if (positions.contains(i)) {
                moved.append(ids[i]);
                if (i < target)
                    ++movedBeforeTarget;
            } else {
                rest.append(ids[i]);
            }
        }
        // The destination counts positions in the list before the move, so the moved ids in front
        // of it are subtracted. With A B C D E, positions {0, 2} and destination 4, two moved ids
        // precede the target, insertAt is 2, and B D + A C + E results. The moved ids keep their
        // relative order.
        const qsizetype insertAt = target - movedBeforeTarget;
        ids = rest.mid(0, insertAt) + moved + rest.mid(insertAt);
        playlists[index].dateModified = Clock::now();
    });
    save();
}

}  // namespace sondrel

/*
 * Filters library tracks for display and toggles their membership in one playlist. The visible
 * rows and the member set are separate: filter() replaces only the rows and refreshMembers() only
 * the set, so the counter also covers members that the query hides.
 */
#include "playlists/TrackPickerModel.h"

#include "library/LibraryManager.h"

#include <QCoreApplication>

namespace sondrel {

void TrackPickerModel::filter(const QString& query, const QList<Track>& libraryTracks)
{
    // Both sides are brought to composed form, so an é typed as one character matches an e
    // followed by a combining accent.
    const QString q = query.trimmed().normalized(QString::NormalizationForm_C);
    if (q.isEmpty()) {
        m_tracks = libraryTracks;
        return;
    }
    m_tracks.clear();
    for (const Track& track : libraryTracks) {
        if (track.title.normalized(QString::NormalizationForm_C).contains(q, Qt::CaseInsensitive)
            || track.artist.normalized(QString::NormalizationForm_C).contains(q, Qt::CaseInsensitive))
            m_tracks.append(track);
    }
}

void TrackPickerModel::refreshMembers(const QList<Playlist>& playlists)
{
    // Cleared first, so a playlist that is gone leaves an empty set rather than stale members.
    m_members.clear();
    for (const Playlist& playlist : playlists) {
        if (playlist.id == m_playlistID) {
            m_members = QSet<QUuid>(playlist.trackIDs.cbegin(), playlist.trackIDs.cend());
            return;
        }
    }
}

QString TrackPickerModel::countText() const
{
    const qsizetype n = m_members.size();
    if (n == 1)
        return QCoreApplication::translate("TrackPicker", "1 canción en la lista");
    return QCoreApplication::translate("TrackPicker", "%1 canciones en la lista").arg(n);
}

bool TrackPickerModel::toggleRow(int row)
{
    // The row indexes the last filter() result, not the library.
    if (row < 0 || row >= m_tracks.size())
        return false;
    const QUuid trackID = m_tracks[row].id;
    LibraryManager& library = LibraryManager::shared();
    if (m_members.contains(trackID)) {
        library.removeTrackFromPlaylist(trackID, m_playlistID);
        m_members.remove(trackID);
    } else {
        library.addTrackToPlaylist(trackID, m_playlistID);
        m_members.insert(trackID);
    }
    // Rebuilds the set from the store, whose content replaces the local change made above.
    refreshMembers(library.playlists());
    return true;
}

}  // namespace sondrel

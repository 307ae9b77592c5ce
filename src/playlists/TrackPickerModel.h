#pragma once

// The logic of the track picker of one playlist: the songs shown for a query, the playlist's members as
// stored, the counter text, and what a click on a row stores.

#include "library/Playlist.h"
#include "library/Track.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

namespace sondrel {

class TrackPickerModel {
public:
    explicit TrackPickerModel(const QUuid& playlistID) : m_playlistID(playlistID) {}

    QUuid playlistID() const { return m_playlistID; }
    const QList<Track>& tracks() const { return m_tracks; }
    const QSet<QUuid>& members() const { return m_members; }
    bool isMember(const QUuid& trackID) const { return m_members.contains(trackID); }

    // The library tracks whose title, or else artist, contains the trimmed query (letter case ignored,
    // accents not); every track for a blank query. Library order.
    void filter(const QString& query, const QList<Track>& libraryTracks);
    // The distinct track ids of the first playlist with the picker's id (none when it is gone).
    void refreshMembers(const QList<Playlist>& playlists);
    // "1 canción en la lista" or "%n canciones en la lista".
    QString countText() const;
    // A click on a row: removes the track from the playlist when it is a member, else adds it (through
    // the library store, which saves), then counts again. False for a row outside the list.
    bool toggleRow(int row);

private:
    QUuid m_playlistID;
    QList<Track> m_tracks;
    QSet<QUuid> m_members;
};

}  // namespace sondrel

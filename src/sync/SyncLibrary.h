#pragma once

#include "library/Playlist.h"
#include "library/SmartPlaylist.h"
#include "library/Track.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace sondrel {

// The library as the sync client sees it: the three lists, changed in place, and their saves.
class SyncLibrary {
public:
    virtual ~SyncLibrary() = default;

    virtual const QList<Track>& tracks() const = 0;
    virtual void modifyTracks(const std::function<void(QList<Track>&)>& change) = 0;
    // A change of the tracks' syncID and fingerprint alone, which no view shows.
    virtual void modifyTrackSyncIdentities(const std::function<void(QList<Track>&)>& change) { modifyTracks(change); }
    virtual const QList<Playlist>& playlists() const = 0;
    virtual void modifyPlaylists(const std::function<void(QList<Playlist>&)>& change) = 0;
    virtual const QList<SmartPlaylist>& smartPlaylists() const = 0;
    virtual void modifySmartPlaylists(const std::function<void(QList<SmartPlaylist>&)>& change) = 0;

    // Writes "tracks.json" and "playlists.json"; true when both were written.
    virtual QCoro::Task<bool> save() = 0;
    // Writes "smart_playlists.json"; true when it was written.
    virtual bool saveSmartPlaylists() = 0;

    // The folder of the library files.
    virtual QString folder() const = 0;
    // Whether the playlists / smart playlists did not load whole from their file this run: a list missing
    // from them may not really be gone.
    virtual bool playlistsIncomplete() const = 0;
    virtual bool smartPlaylistsIncomplete() const = 0;

    // The name of the track's file (without its folder) as the library knows it, without looking on disk:
    // the file the track's reference last led to. Called from worker threads too.
    virtual std::optional<QString> knownFileName(const Track& track) const;
};

}  // namespace sondrel

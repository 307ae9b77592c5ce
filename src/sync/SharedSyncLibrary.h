/*
 * Declares the adapter through which code written against SyncLibrary works on the shared library
 * store. It has no fields, so two instances act on the same lists.
 */
#pragma once

#include "sync/SyncLibrary.h"

namespace sondrel {

// The process's library store (LibraryManager::shared()) as the sync client's library.
class SharedSyncLibrary : public SyncLibrary {
public:
    const QList<Track>& tracks() const override;
    void modifyTracks(const std::function<void(QList<Track>&)>& change) override;
    void modifyTrackSyncIdentities(const std::function<void(QList<Track>&)>& change) override;
    const QList<Playlist>& playlists() const override;
    void modifyPlaylists(const std::function<void(QList<Playlist>&)>& change) override;
    const QList<SmartPlaylist>& smartPlaylists() const override;
    void modifySmartPlaylists(const std::function<void(QList<SmartPlaylist>&)>& change) override;
    // Gives true once the write has finished and reported success; saveSmartPlaylists gives its
    // result without a coroutine.
    QCoro::Task<bool> save() override;
    bool saveSmartPlaylists() override;
    QString folder() const override;
    bool playlistsIncomplete() const override;
    bool smartPlaylistsIncomplete() const override;
};

}  // namespace sondrel

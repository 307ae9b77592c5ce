/*
 * Forwards the sync client's library calls to the one LibraryManager of the process, so a change
 * made through here is a change to the store itself. The object keeps no state of its own. The
 * list changes and saveSmartPlaylists pass straight through, while save is a coroutine that waits
 * for the store's write to finish.
 */
#include "sync/SharedSyncLibrary.h"

#include "library/LibraryManager.h"
#include "platform/AppPaths.h"

#include <qcoro/qcorofuture.h>

namespace sondrel {

namespace {
LibraryManager& store() { return LibraryManager::shared(); }
}  // namespace

const QList<Track>& SharedSyncLibrary::tracks() const { return store().tracks(); }
void SharedSyncLibrary::modifyTracks(const std::function<void(QList<Track>&)>& change) { store().modifyTracks(change); }
void SharedSyncLibrary::modifyTrackSyncIdentities(const std::function<void(QList<Track>&)>& change)
{
    store().modifyTrackSyncIdentities(change);
}
const QList<Playlist>& SharedSyncLibrary::playlists() const { return store().playlists(); }
void SharedSyncLibrary::modifyPlaylists(const std::function<void(QList<Playlist>&)>& change)
{
    store().modifyPlaylists(change);
}
const QList<SmartPlaylist>& SharedSyncLibrary::smartPlaylists() const { return store().smartPlaylists(); }
void SharedSyncLibrary::modifySmartPlaylists(const std::function<void(QList<SmartPlaylist>&)>& change)
{
    store().modifySmartPlaylists(change);
}

QCoro::Task<bool> SharedSyncLibrary::save()
{
    // The future and its awaitable are locals of the coroutine, so both outlive the suspension at
    // co_await. Nothing after it touches this object.
    QFuture<LibraryManager::SaveResult> written = store().save();
    auto awaited = qCoro(written).waitForFinished();
    const LibraryManager::SaveResult result = co_await awaited;
    co_return result.ok();
}

bool SharedSyncLibrary::saveSmartPlaylists() { return store().saveSmartPlaylists(); }
QString SharedSyncLibrary::folder() const { return appSupportFolder(); }
bool SharedSyncLibrary::playlistsIncomplete() const
{
    // The store tracks incomplete loads by file name, so this asks about the playlists file alone.
    return store().loadedIncomplete(LibraryManager::playlistsFileName);
}
bool SharedSyncLibrary::smartPlaylistsIncomplete() const
{
    return store().loadedIncomplete(LibraryManager::smartPlaylistsFileName);
}

}  // namespace sondrel

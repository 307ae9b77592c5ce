#include "library/LibraryManager.h"

#include "platform/AppPaths.h"
#include "platform/Log.h"
#include "platform/MappedFile.h"
#include "platform/UserDefaults.h"
#include "sync/CloudSyncManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace sondrel {

namespace {

std::unique_ptr<LibraryManager>& instance()
{
    static std::unique_ptr<LibraryManager> manager;
    return manager;
}

// Reads one list: from its file; when the file is missing or undecodable, from the legacy user-defaults data.
// A file that exists but cannot be read or decoded is moved aside first, so that the next save cannot destroy it.
template <typename List, typename DecodeFile, typename DecodeLegacy>
List loadList(const QString& fileName, const QString& legacyKey, DecodeFile decodeFile, DecodeLegacy decodeLegacy,
              bool& migrated)
{
    const QString path = appSupportPath(fileName);
    std::optional<List> decoded;
    {
        // Mapped rather than read: the file's pages are handed back while its records are decoded.
        MappedFile file(path);
        if (file.isOpen()) {
            decoded = decodeFile(file);
            if (!decoded)
                moveAsideUnreadable(path);
        } else if (QFileInfo::exists(path)) {
            moveAsideUnreadable(path);  // there but unreadable: the next save must not replace it
        }
    }
    if (decoded)
        return std::move(*decoded);
    if (const auto legacy = UserDefaults::standard().dataValue(legacyKey)) {
        if (std::optional<List> list = decodeLegacy(*legacy)) {
            migrated = true;
            return std::move(*list);
        }
    }
    return {};
}

// The tracks of a mapped "tracks.json", letting go of each stretch of the file once its records are decoded.
std::optional<QList<Track>> decodeTracksFile(MappedFile& file)
{
    QList<Track> tracks;
    const bool ok = decodeTrackElements(file.bytes(), [&](Track&& track, QByteArrayView object, bool) {
        tracks.append(std::move(track));
        file.releaseBefore(object.data() + object.size());
    });
    if (!ok)
        return std::nullopt;
    return tracks;
}

std::optional<QList<Playlist>> decodePlaylistsFile(MappedFile& file) { return decodePlaylistList(file.bytes()); }

// QSaveFile writes "<name>.XXXXXX" and renames it; a process killed between the two leaves it behind.
void removeInterruptedSaves(const QString& folder, const QStringList& names)
{
    static const QRegularExpression temporary(QStringLiteral("^.+\\.[A-Za-z0-9]{6}$"));
    QDir dir(folder);
    for (const QString& name : names) {
        const QStringList found = dir.entryList({name + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden);
        for (const QString& entry : found) {
            if (!temporary.match(entry).hasMatch())
                continue;
            if (dir.remove(entry))
                Log::info(QStringLiteral("Se borró un archivo temporal de un guardado interrumpido: ") +
                          Log::escapeControl(entry));
        }
    }
}

}  // namespace

LibraryManager& LibraryManager::shared()
{
    auto& manager = instance();
    if (!manager) {
        // Construction may reach shared() again (through the sync client); the instance is published first.
        manager.reset(new LibraryManager());
        manager->load();
        manager->loadSmartPlaylists();
    }
    return *manager;
}

void LibraryManager::resetForTesting() { instance().reset(); }

void LibraryManager::waitForPendingSaves()
{
    if (instance())
        instance()->waitForSaves();
}

LibraryManager::LibraryManager() : m_saver(std::make_unique<LibrarySaver>())
{
    connect(m_saver.get(), &LibrarySaver::writeFailed, this, &LibraryManager::saveFailed);
    // Quitting waits for the write in progress and the one requested last.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { waitForSaves(); });
}

// The saver is stopped first: its last write ends before the lists go.
LibraryManager::~LibraryManager() { m_saver.reset(); }

// ---- persistence ----

void LibraryManager::load()
{
    removeInterruptedSaves(appSupportFolder(), {tracksFileName, playlistsFileName, smartPlaylistsFileName});
    bool tracksMigrated = false;
    bool playlistsMigrated = false;
    m_tracks = loadList<QList<Track>>(tracksFileName, tracksKey, decodeTracksFile, decodeTrackList, tracksMigrated);
    m_playlists = loadList<QList<Playlist>>(playlistsFileName, playlistsKey, decodePlaylistsFile, decodePlaylistList,
                                            playlistsMigrated);
    Q_EMIT tracksChanged();
    Q_EMIT playlistsChanged();
    if (!tracksMigrated && !playlistsMigrated)
        return;
    save();
    const SaveResult result = waitForSaves();
    // A legacy key goes only once its data is safely in its file.
    if (tracksMigrated && result.tracksWritten)
        UserDefaults::standard().remove(tracksKey);
    if (playlistsMigrated && result.playlistsWritten)
        UserDefaults::standard().remove(playlistsKey);
}

void LibraryManager::save()
{
    m_saver->request(LibrarySaver::Snapshot{appSupportFolder(), m_tracks, m_playlists});
    CloudSyncManager::shared().scheduleSync();
}

LibraryManager::SaveResult LibraryManager::waitForSaves() { return m_saver->waitForIdle(); }

// ---- published properties ----

void LibraryManager::setTracks(QList<Track> tracks) { publish(m_tracks, std::move(tracks), &LibraryManager::tracksChanged); }
void LibraryManager::setPlaylists(QList<Playlist> playlists)
{
    publish(m_playlists, std::move(playlists), &LibraryManager::playlistsChanged);
}

// The progress properties: store, then announce.
#define SONDREL_LIBRARY_SETTER(Type, name, Setter) \
    void LibraryManager::Setter(Type value) { publish(m_##name, std::move(value), &LibraryManager::name##Changed); }
SONDREL_LIBRARY_SETTER(bool, isImporting, setIsImporting)
SONDREL_LIBRARY_SETTER(double, importProgress, setImportProgress)
SONDREL_LIBRARY_SETTER(qint64, importedCount, setImportedCount)
SONDREL_LIBRARY_SETTER(qint64, importTotal, setImportTotal)
SONDREL_LIBRARY_SETTER(std::optional<QString>, importError, setImportError)
SONDREL_LIBRARY_SETTER(QStringList, importWarnings, setImportWarnings)
SONDREL_LIBRARY_SETTER(bool, isAnalyzingVolumes, setIsAnalyzingVolumes)
SONDREL_LIBRARY_SETTER(double, analyzingVolumeProgress, setAnalyzingVolumeProgress)
SONDREL_LIBRARY_SETTER(qint64, analyzingVolumeTotal, setAnalyzingVolumeTotal)
SONDREL_LIBRARY_SETTER(qint64, analyzingVolumeCurrent, setAnalyzingVolumeCurrent)
SONDREL_LIBRARY_SETTER(QSet<QUuid>, pendingMetadataTrackIDs, setPendingMetadataTrackIDs)
SONDREL_LIBRARY_SETTER(double, artworkFetchProgress, setArtworkFetchProgress)
SONDREL_LIBRARY_SETTER(qint64, artworkFetchTotal, setArtworkFetchTotal)
SONDREL_LIBRARY_SETTER(qint64, artworkFetchDone, setArtworkFetchDone)
SONDREL_LIBRARY_SETTER(bool, isFetchingArtwork, setIsFetchingArtwork)
SONDREL_LIBRARY_SETTER(QString, artworkFetchStatus, setArtworkFetchStatus)
SONDREL_LIBRARY_SETTER(bool, isFetchingMetadata, setIsFetchingMetadata)
SONDREL_LIBRARY_SETTER(double, metadataFetchProgress, setMetadataFetchProgress)
SONDREL_LIBRARY_SETTER(qint64, metadataFetchTotal, setMetadataFetchTotal)
SONDREL_LIBRARY_SETTER(qint64, metadataFetchDone, setMetadataFetchDone)
SONDREL_LIBRARY_SETTER(QString, metadataFetchStatus, setMetadataFetchStatus)
#undef SONDREL_LIBRARY_SETTER

qsizetype LibraryManager::indexOfTrack(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_tracks.size(); ++i) {
        if (m_tracks[i].id == id)
            return i;
    }
    return -1;
}

qsizetype LibraryManager::indexOfPlaylist(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_playlists.size(); ++i) {
        if (m_playlists[i].id == id)
            return i;
    }
    return -1;
}

// ---- the player ----

void LibraryManager::playerUpdateTrack(const Track& track) const
{
    if (m_playerHooks.updateTrack)
        m_playerHooks.updateTrack(track);
}

void LibraryManager::playerPause() const
{
    if (m_playerHooks.pause)
        m_playerHooks.pause();
}

}  // namespace sondrel

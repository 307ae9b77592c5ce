#include "library/LibraryManager.h"

#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"
#include "sync/CloudSyncManager.h"

#include <QFile>
#include <QSaveFile>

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
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        file.close();
        if (std::optional<List> list = decodeFile(bytes))
            return std::move(*list);
        moveAsideUnreadable(path);
    } else if (file.exists()) {
        moveAsideUnreadable(path);  // there but unreadable: the next save must not replace it
    }
    if (const auto legacy = UserDefaults::standard().dataValue(legacyKey)) {
        if (std::optional<List> list = decodeLegacy(*legacy)) {
            migrated = true;
            return std::move(*list);
        }
    }
    return {};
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

LibraryManager::LibraryManager() = default;
LibraryManager::~LibraryManager() = default;

// ---- persistence ----

void LibraryManager::load()
{
    bool tracksMigrated = false;
    bool playlistsMigrated = false;
    m_tracks = loadList<QList<Track>>(
        tracksFileName, tracksKey, [this](const QByteArray& bytes) { return decodeLoadedTracks(bytes); },
        decodeTrackList, tracksMigrated);
    m_playlists = loadList<QList<Playlist>>(playlistsFileName, playlistsKey, decodePlaylistList, decodePlaylistList,
                                            playlistsMigrated);
    Q_EMIT tracksChanged();
    Q_EMIT playlistsChanged();
    if (!tracksMigrated && !playlistsMigrated)
        return;
    const SaveResult result = save();
    // A legacy key goes only once its data is safely in its file.
    if (tracksMigrated && result.tracksWritten)
        UserDefaults::standard().remove(tracksKey);
    if (playlistsMigrated && result.playlistsWritten)
        UserDefaults::standard().remove(playlistsKey);
}

LibraryManager::SaveResult LibraryManager::save()
{
    appSupportFolder();
    SaveResult result;
    result.tracksWritten = writeTracksFile(appSupportPath(tracksFileName));
    if (const auto bytes = encodePlaylistList(m_playlists))
        result.playlistsWritten = writeFileAtomically(appSupportPath(playlistsFileName), *bytes);
    CloudSyncManager::shared().scheduleSync();
    return result;
}

// Decodes "tracks.json" and keeps each track's text from the file as its encoded form, so that the first save
// writes unchanged tracks without encoding them again.
std::optional<QList<Track>> LibraryManager::decodeLoadedTracks(const QByteArray& bytes)
{
    QList<Track> tracks;
    QHash<QUuid, EncodedTrack> encoded;
    const bool ok = decodeTrackElements(bytes, [&](Track&& track, QByteArrayView object, bool exact) {
        if (exact)
            encoded.insert(track.id, EncodedTrack{track, QByteArray::fromRawData(object.data(), object.size()), true});
        tracks.append(std::move(track));
    });
    if (!ok)
        return std::nullopt;
    m_loadedTracksFile = bytes;
    m_encodedTracks = std::move(encoded);
    return tracks;
}

// Writes the track array as one sequential stream of the tracks' encoded objects. Only tracks that changed
// since the last save are encoded again; a track that cannot be encoded leaves the file as it was.
bool LibraryManager::writeTracksFile(const QString& path)
{
    QHash<QUuid, EncodedTrack> encoded;
    encoded.reserve(m_tracks.size());
    std::vector<QByteArray> fragments;
    fragments.reserve(size_t(m_tracks.size()));
    bool borrowing = false;
    for (const Track& track : std::as_const(m_tracks)) {
        const auto known = m_encodedTracks.constFind(track.id);
        if (known != m_encodedTracks.cend() && known->source == track) {
            fragments.push_back(known->json);
            encoded.insert(track.id, *known);
            borrowing = borrowing || known->borrowed;
            continue;
        }
        std::optional<QByteArray> json = encodeTrack(track);
        if (!json)
            return false;
        fragments.push_back(*json);
        encoded.insert(track.id, EncodedTrack{track, std::move(*json), false});
    }
    m_encodedTracks = std::move(encoded);
    if (!borrowing)
        m_loadedTracksFile.clear();

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    bool ok = false;
    {
        json::Writer writer(&file);
        writer.startArray();
        for (const QByteArray& fragment : fragments)
            writer.raw(fragment);
        writer.endArray();
        writer.flush();
        ok = writer.ok();
    }
    if (!ok) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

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

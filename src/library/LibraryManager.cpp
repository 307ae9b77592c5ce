#include "library/LibraryManager.h"

#include "library/ArtworkPool.h"
#include "platform/AppPaths.h"
#include "platform/Log.h"
#include "platform/SpillFile.h"
#include "platform/MappedFile.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <utility>

namespace sondrel {

namespace {

std::unique_ptr<LibraryManager>& instance()
{
    static std::unique_ptr<LibraryManager> manager;
    return manager;
}

std::function<void(LibraryManager&)>& servicesWiring()
{
    static std::function<void(LibraryManager&)> wire;
    return wire;
}

// The tracks of a mapped "tracks.json", letting go of each stretch of the file once its records are decoded.
// Records that are not tracks are left out and counted.
std::optional<LibraryManager::RecordCount> decodeTracksFile(MappedFile& file, QList<Track>& out)
{
    QList<Track> tracks;
    qsizetype dropped = 0;
    const bool ok = decodeTrackElements(
        file.bytes(),
        [&](Track&& track, QByteArrayView object, bool) {
            tracks.append(std::move(track));
            file.releaseBefore(object.data() + object.size());
        },
        &dropped);
    if (!ok)
        return std::nullopt;
    return LibraryManager::keepValidRecords<Track>(json::PartialList<Track>{std::move(tracks), dropped}, out);
}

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
        // Construction may reach shared() again; the instance is published first.
        manager.reset(new LibraryManager());
        if (const auto& wire = servicesWiring())
            wire(*manager);
        manager->load();
        manager->loadSmartPlaylists();
    }
    return *manager;
}

void LibraryManager::resetForTesting() { instance().reset(); }

void LibraryManager::setServicesWiring(std::function<void(LibraryManager&)> wire)
{
    servicesWiring() = std::move(wire);
    if (instance() && servicesWiring())
        servicesWiring()(*instance());
}

void LibraryManager::waitForPendingSaves()
{
    if (instance())
        instance()->waitForSaves();
}

LibraryManager::LibraryManager()
    : m_saver(std::make_unique<LibrarySaver>(
          [this] { return LibrarySaver::Snapshot{appSupportFolder(), m_tracks, m_playlists}; }))
{
    // Connected first, so that it runs before any other observer, which may change the tracks in turn.
    connect(this, &LibraryManager::tracksChanged, this, [this] {
        if (!std::exchange(m_identitiesOnly, false))
            ++m_shownTracksRevision;
    });
    connect(m_saver.get(), &LibrarySaver::writeFailed, this, &LibraryManager::saveFailed);
    m_coverDamageHandled = SpillFile::damageCount();
    // A cover that could not be read back from its cache, wherever it was read, is read again from the library file.
    SpillFile::setDamageObserver([self = QPointer<LibraryManager>(this)] {
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application, [self] {
                    if (self)
                        self->recoverCovers();
                },
                Qt::QueuedConnection);
    });
    // Quitting waits for the write in progress and the one requested last.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { waitForSaves(); });
}

// The saver is stopped first: its last write ends before the lists go.
LibraryManager::~LibraryManager()
{
    SpillFile::setDamageObserver({});
    m_saver.reset();
}

// ---- persistence ----

LibraryManager::FileRead LibraryManager::readLibraryFile(const QString& fileName,
                                                         const std::function<std::optional<RecordCount>(MappedFile&)>& decode)
{
    const QString path = appSupportPath(fileName);
    // A file that is there but cannot be read or decoded is moved aside: the next save must not replace it.
    const auto setAsideWhole = [&](QString reason) {
        m_incompleteFiles.insert(fileName);
        DamagedFile damaged{fileName, 0, moveAsideUnreadable(path, false), std::move(reason)};
        Log::warning(damaged.message());
        m_damagedFiles.append(std::move(damaged));
        Q_EMIT damagedFilesChanged();
        if (afterSetAsideForTesting)
            afterSetAsideForTesting();
    };
    std::optional<RecordCount> count;
    {
        // Mapped rather than read: the file's pages are handed back while its records are decoded.
        MappedFile file(path);
        if (!file.isOpen()) {
            if (QFileInfo::exists(path))
                setAsideWhole(unreadableReason(path));
            return {};
        }
        count = decode(file);
    }
    if (count && count->dropped == 0)
        return {true, false};
    if (!count) {
        setAsideWhole(QCoreApplication::translate("LibraryManager", "su contenido no se pudo interpretar"));
        return {};
    }
    m_incompleteFiles.insert(fileName);
    // Some records could not be read: the file as it was is kept for the user, and the others load. While some
    // load, the original stays in place (under a second name too) until they are written over it.
    const QString aside = count->kept > 0 ? keepAsideUnreadable(path) : moveAsideUnreadable(path, false);
    DamagedFile damaged{fileName, count->dropped, aside, {}};
    if (aside.isEmpty()) {
        Log::warning(QStringLiteral("%1 (no se pudo apartar %2)").arg(damaged.message(), path));
    } else {
        Log::warning(damaged.message());
        m_damagedFiles.append(std::move(damaged));
        Q_EMIT damagedFilesChanged();
        if (afterSetAsideForTesting)
            afterSetAsideForTesting();
    }
    // A file none of whose records could be read counts as undecodable.
    return {count->kept > 0, count->kept > 0 && !aside.isEmpty()};
}

QString LibraryManager::DamagedFile::message() const
{
    const auto translate = [](const char* text, int n = -1) {
        return QCoreApplication::translate("LibraryManager", text, nullptr, n);
    };
    QString told;
    if (!reason.isEmpty()) {
        told = translate("No se pudo leer %1: %2.").arg(fileName, reason);
    } else {
        const bool one = droppedCount == 1;
        const char* text = nullptr;
        if (fileName == tracksFileName)
            text = one ? "No se pudo leer %n canción de la biblioteca." : "No se pudieron leer %n canciones de la biblioteca.";
        else if (fileName == playlistsFileName)
            text = one ? "No se pudo leer %n lista de reproducción." : "No se pudieron leer %n listas de reproducción.";
        else
            text = one ? "No se pudo leer %n lista inteligente." : "No se pudieron leer %n listas inteligentes.";
        told = translate(text, int(droppedCount));
    }
    if (movedAsidePath.isEmpty())
        return told;
    return told + QLatin1Char(' ')
        + translate("El archivo original se guardó como %1.").arg(QFileInfo(movedAsidePath).fileName());
}

void LibraryManager::load()
{
    removeInterruptedSaves(appSupportFolder(), {tracksFileName, playlistsFileName, smartPlaylistsFileName});
    for (const QString& name : {tracksFileName, playlistsFileName, smartPlaylistsFileName})
        m_storedBefore = m_storedBefore || QFileInfo::exists(appSupportPath(name));
    // Each list from its file, keeping the records that decode; when the file is missing or undecodable, from the
    // legacy user-defaults data, which must decode whole. The covers go to a file in the cache folder rather than
    // into memory, and the pages read while decoding are handed back after.
    ArtworkPool::shared().spillTo(cacheFolder());
    const FileRead tracksRead = readLibraryFile(tracksFileName, [this](MappedFile& file) {
        return decodeTracksFile(file, m_tracks);
    });
    const FileRead playlistsRead = readLibraryFile(playlistsFileName, [this](MappedFile& file) {
        return keepValidRecords(json::decodeListKeepingValid<Playlist>(file.bytes(), decodePlaylist), m_playlists);
    });
    const auto fromLegacy = [](const QString& key, auto decodeLegacy, auto& list) {
        list.clear();
        if (const auto legacy = UserDefaults::standard().dataValue(key)) {
            if (auto decoded = decodeLegacy(*legacy)) {
                list = std::move(*decoded);
                return true;
            }
        }
        return false;
    };
    const bool tracksMigrated = !tracksRead.decoded && fromLegacy(tracksKey, decodeTrackList, m_tracks);
    const bool playlistsMigrated = !playlistsRead.decoded && fromLegacy(playlistsKey, decodePlaylistList, m_playlists);
    ArtworkPool::shared().purge();
    Q_EMIT tracksChanged();
    Q_EMIT playlistsChanged();
    if (!tracksMigrated && !playlistsMigrated && !tracksRead.rewrite && !playlistsRead.rewrite)
        return;
    // Migrated lists go into their files, and so do the records read from a file that had unreadable ones.
    save();
    const SaveResult result = waitForSaves();
    // A legacy key goes only once its data is safely in its file.
    if (tracksMigrated && result.tracksWritten)
        UserDefaults::standard().remove(tracksKey);
    if (playlistsMigrated && result.playlistsWritten)
        UserDefaults::standard().remove(playlistsKey);
}

QFuture<LibraryManager::SaveResult> LibraryManager::save()
{
    QFuture<SaveResult> written = m_saver->request();
    Q_EMIT saved();
    return written;
}

LibraryManager::SaveResult LibraryManager::waitForSaves()
{
    SaveResult result = m_saver->waitForIdle();
    // A write refused because covers could not be read back: they are read again and the library written with
    // them, so that quitting loses nothing. Each round takes the failing covers off the cache file.
    for (int round = 0; round < 3 && result.coversUnreadable; ++round) {
        if (!recoverCoversNow())
            break;
        result = m_saver->waitForIdle();
    }
    // What was written carries a restore's last state too.
    if (m_restoreWrites)
        restoreWritesEnded(m_restoreWrites->restore, result);
    return result;
}

void LibraryManager::takeUnsharedTracks()
{
    if (m_tracks.isDetached())
        return;
    if (std::optional<QList<Track>> copy = m_saver->takeUnsharedCopy(m_tracks))
        m_tracks = std::move(*copy);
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

void LibraryManager::addImportWarnings(const QStringList& warnings)
{
    if (warnings.isEmpty())
        return;
    m_importWarnings.append(warnings);
    Q_EMIT importWarningsChanged();
}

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

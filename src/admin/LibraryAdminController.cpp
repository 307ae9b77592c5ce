/*
 * Keeps the window's own copies of the library's figures and job states and announces changes
 * through signals. start() takes the first snapshot and then connects: track changes reach
 * recompute through a debouncer, and job signals lead to readJobs. Button states are worked out on
 * request from these copies, so they are only as fresh as the last update. The space figure is
 * measured on a worker thread and arrives later through its own signal.
 */
#include "admin/LibraryAdminController.h"

#include "admin/StoredCopies.h"
#include "library/LibraryManager.h"
#include "platform/Debouncer.h"
#include "platform/FileReveal.h"
#include "platform/NotificationCenter.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace sondrel {

LibraryAdminController::LibraryAdminController(QObject* parent)
    : QObject(parent), m_library(LibraryManager::shared())
{
    // A default that can be replaced, since the member is public.
    revealFile = [](const QString& path) { FileReveal::reveal({path}); };
}

LibraryAdminController::~LibraryAdminController() = default;

void LibraryAdminController::start()
{
    if (m_started)
        return;
    m_started = true;
    m_stats = LibraryAdminStats::compute(m_library.tracks());
    m_playlistCount = m_library.playlists().size();
    m_smartCount = m_library.smartPlaylists().size();
    readJobs();
    refreshSpaceUsed(m_library.tracks());

    // A burst of track changes collapses into fewer recomputes, each of which goes through the
    // whole track list.
    m_tracksDebounce = new Debouncer(150, this, [this] { recompute(); });
    connect(&m_library, &LibraryManager::tracksChanged, m_tracksDebounce, &Debouncer::trigger);
    connect(&m_library, &LibraryManager::playlistsChanged, this, [this] {
        m_playlistCount = m_library.playlists().size();
        Q_EMIT changed();
    });
    connect(&m_library, &LibraryManager::smartPlaylistsChanged, this, [this] {
        m_smartCount = m_library.smartPlaylists().size();
        Q_EMIT changed();
    });
    // These signals share one signature, which lets a single list hold them all. Whichever fires,
    // readJobs copies every job state again, so no signal needs a handler of its own.
    for (const auto signal :
         {&LibraryManager::isFetchingArtworkChanged, &LibraryManager::artworkFetchProgressChanged,
          &LibraryManager::artworkFetchDoneChanged, &LibraryManager::artworkFetchTotalChanged,
          &LibraryManager::artworkFetchStatusChanged, &LibraryManager::isFetchingMetadataChanged,
          &LibraryManager::metadataFetchProgressChanged, &LibraryManager::metadataFetchDoneChanged,
          &LibraryManager::metadataFetchTotalChanged, &LibraryManager::metadataFetchStatusChanged,
          &LibraryManager::isAnalyzingVolumesChanged, &LibraryManager::analyzingVolumeProgressChanged,
          &LibraryManager::analyzingVolumeCurrentChanged, &LibraryManager::analyzingVolumeTotalChanged,
          &LibraryManager::isImportingChanged})
        connect(&m_library, signal, this, [this] { readJobs(); });
    Q_EMIT changed();
}

void LibraryAdminController::recompute()
{
    // The old count decides whether the space figure is measured again: editing a title leaves it
    // alone, adding or removing tracks does not. changed() goes out first, so the figures don't
    // wait for the worker.
    const qint64 oldCount = m_stats.count;
    m_stats = LibraryAdminStats::compute(m_library.tracks());
    Q_EMIT changed();
    if (m_stats.count != oldCount)
        refreshSpaceUsed(m_library.tracks());
}

void LibraryAdminController::readJobs()
{
    const LibraryManager& lm = m_library;
    // Filled by position as active, progress, done, total, status. Done and total have the same
    // type in the struct, so swapping them would still compile.
    m_artwork = {lm.isFetchingArtwork(), lm.artworkFetchProgress(), lm.artworkFetchDone(), lm.artworkFetchTotal(),
                 lm.artworkFetchStatus()};
    m_metadata = {lm.isFetchingMetadata(), lm.metadataFetchProgress(), lm.metadataFetchDone(),
                  lm.metadataFetchTotal(), lm.metadataFetchStatus()};
    // The status here is a fixed text instead of one read from the library.
    m_volume = {lm.isAnalyzingVolumes(), lm.analyzingVolumeProgress(), lm.analyzingVolumeCurrent(),
                lm.analyzingVolumeTotal(), volumeStatusText()};
    m_isImporting = lm.isImporting();
    Q_EMIT changed();
}

// Covers the three long jobs but not imports; callers that care about imports test them
// separately.
bool LibraryAdminController::idle() const { return !m_artwork.active && !m_metadata.active && !m_volume.active; }

LibraryAdminButtons LibraryAdminController::buttons() const
{
    // Starting a job depends only on there being something to do, while the duplicate review and
    // the deletions also need every job idle. With 5 tracks lacking metadata and an artwork job
    // running, completeMetadata is true but deleteMusic and deleteAll are false.
    LibraryAdminButtons b;
    b.analyze = m_stats.withoutGain > 0;
    b.completeMetadata = m_stats.missingMeta > 0;
    b.fetchArtwork = m_stats.withoutArtwork > 0;
    b.reviewDuplicates = idle() && m_stats.duplicateGroups > 0;
    b.exportBackup = b.importBackup = !m_isWorking;
    b.deleteMusic = b.deleteAll = idle() && !m_isImporting;
    b.spinning = m_isWorking;
    return b;
}

QString LibraryAdminController::cleanUnknownTitle() const
{
    return tr("Limpiar \"Unknown Album\" (%1)").arg(m_stats.unknownAlbum);
}

void LibraryAdminController::setWorking(bool working)
{
    m_isWorking = working;
    Q_EMIT changed();
}

void LibraryAdminController::setStatus(const std::optional<QString>& text)
{
    // No text is stored as an empty string, the value that hides the status bar.
    m_statusText = text.value_or(QString());
    Q_EMIT statusChanged();
}

void LibraryAdminController::refreshSpaceUsed(const QList<Track>& tracks)
{
    // Folder and names are gathered on the calling thread, so the worker gets plain values and
    // doesn't touch the library.
    const QString folder = musicStorageFolder();
    const QStringList names = StoredCopies::names(tracks);
    const quint64 request = ++m_spaceRequest;
    auto* watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, request] {
        // Comes before the request check so that outdated watchers are freed too. If request 1
        // finishes after request 2 was made, 1 differs from m_spaceRequest and its text is
        // dropped.
        watcher->deleteLater();
        if (request != m_spaceRequest)
            return;
        m_spaceText = watcher->result();
        Q_EMIT spaceChanged();
    });
    watcher->setFuture(QtConcurrent::run(&StoredCopies::spaceUsedText, folder, names));
}

}  // namespace sondrel

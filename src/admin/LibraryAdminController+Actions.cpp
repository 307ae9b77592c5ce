// The buttons of the volume, metadata, artwork, duplicates and danger-zone cards.

#include "admin/LibraryAdminController.h"
#include "admin/StoredCopies.h"
#include "artwork/MetadataRefresh.h"
#include "library/LibraryManager.h"
#include "platform/Dialogs.h"
#include "platform/Task.h"
#include "platform/UserDefaults.h"
#include "playback/PlayerManager.h"
#include "sync/CloudSyncManager.h"

namespace sondrel {

void LibraryAdminController::analyzeGains()
{
    // Returns at once while the coroutine runs on. The lambda captures nothing and reaches the
    // library through shared(): captures live in the lambda object, not in the coroutine frame, so
    // a captured `this` could dangle after a suspension.
    spawn([]() -> QCoro::Task<> { co_await LibraryManager::shared().analyzeVolumes(); });
}

// Every track is measured again; a gain stays until a new one replaces it.
void LibraryAdminController::recalculateAllGains()
{
    spawn([]() -> QCoro::Task<> { co_await LibraryManager::shared().recalculateAllVolumes(); });
}

// Clears only albums that equal kUnknownAlbum exactly; they end up empty, the form the rest of the
// code treats as no album. The change is saved right after the edit.
void LibraryAdminController::cleanUnknownAlbum()
{
    m_library.modifyTracks([](QList<Track>& tracks) {
        for (Track& track : tracks)
            if (track.album == kUnknownAlbum)
                track.album.clear();
    });
    m_library.save();
}

// The completion jobs run on their own; the window follows them through the library's job properties.
void LibraryAdminController::completeMetadata()
{
    spawn([]() -> QCoro::Task<> { co_await LibraryManager::shared().fetchMissingMetadata(false); });
}

// Forced answers replace what the user may have written: the refresh asks first.
void LibraryAdminController::refreshMetadata(QWidget* parent) { MetadataRefresh::confirmAndStart(parent); }

void LibraryAdminController::fetchMissingArtwork()
{
    spawn([]() -> QCoro::Task<> { co_await LibraryManager::shared().fetchMissingArtwork(false); });
}

// Makes the same call as fetchMissingArtwork, with the flag set to true.
void LibraryAdminController::refreshAllArtwork()
{
    spawn([]() -> QCoro::Task<> { co_await LibraryManager::shared().fetchMissingArtwork(true); });
}

// Asks for a new space figure directly, without waiting for the debounced recompute.
void LibraryAdminController::duplicatesMerged(qint64 removed)
{
    setStatus(removed == 1 ? tr("Duplicados combinados: se eliminó 1 copia.")
                           : tr("Duplicados combinados: se eliminaron %1 copias.").arg(removed));
    refreshSpaceUsed(m_library.tracks());
}

bool LibraryAdminController::confirmDeletion(const QString& title, const QString& message, const QString& confirmTitle,
                                             QWidget* parent)
{
    // The buttons are disabled meanwhile; a late click does nothing either.
    if (!idle() || m_library.isImporting())
        return false;
    // The conditions are tested again after the dialog, because a job or an import may have begun
    // while it was open. idle() reads this object's copies of the job states, while the import
    // flag comes straight from the library.
    return Dialogs::shared().confirm(title, message, confirmTitle, tr("Cancelar"), AlertStyle::warning,
                                     parent)
        && idle() && !m_library.isImporting();
}

// Appends a sentence only when files failed, with a singular form for one. Three failures after
// twelve removals read "12 archivos eliminados. No se pudieron eliminar 3 archivos."
QString LibraryAdminController::deletionStatus(const StoredCopies::Deletion& deletion, const QString& text)
{
    if (deletion.failed == 0)
        return text;
    return text + QLatin1Char(' ')
        + (deletion.failed == 1 ? tr("No se pudo eliminar 1 archivo.")
                                : tr("No se pudieron eliminar %1 archivos.").arg(deletion.failed));
}

QString LibraryAdminController::deleteMusicMessage(qint64 orphaned)
{
    const QString message = tr("Se borrarán las copias de los archivos de audio guardadas en la app. Las listas y "
                               "metadatos se conservan. Esta acción no se puede deshacer.");
    // Only exactly one takes the singular; zero uses the plural sentence as well.
    if (orphaned == 1)
        return message + QLatin1Char(' ') + tr("1 canción va a quedar sin un archivo para reproducir.");
    return message + QLatin1Char(' ') + tr("%1 canciones van a quedar sin un archivo para reproducir.").arg(orphaned);
}

void LibraryAdminController::deleteMusic(QWidget* parent)
{
    // Counted before the dialog, since the confirmation text has to state how many tracks would be
    // left without a file.
    const qint64 orphaned = StoredCopies::tracksLeftWithoutFile(m_library.tracks());
    if (!confirmDeletion(tr("Eliminar archivos de música"), deleteMusicMessage(orphaned), tr("Eliminar"), parent))
        return;
    const StoredCopies::Deletion deletion = StoredCopies::deleteAll(m_library);
    setStatus(deletionStatus(deletion, deletion.removed == 1 ? tr("1 archivo eliminado.")
                                                             : tr("%1 archivos eliminados.").arg(deletion.removed)));
    // Needed here because recompute measures space again only when the track count changes, and
    // deleting stored files need not change it.
    refreshSpaceUsed(m_library.tracks());
}

void LibraryAdminController::deleteAll(QWidget* parent)
{
    QString message = tr("Se borrarán todas las canciones, listas y datos de la app. Esta acción no se puede deshacer.");
    // A preference that was never set counts as off, so the warning about other devices appears
    // only when sync is enabled.
    if (UserDefaults::standard().boolValue(CloudSyncManager::enabledKey).value_or(false))
        message += QLatin1Char(' ')
            + tr("La sincronización con la nube está activada: las listas también se borrarán en tus otros "
                 "dispositivos.");
    if (!confirmDeletion(tr("Eliminar toda la biblioteca"), message, tr("Eliminar todo"), parent))
        return;
    // Playback stops before the files and tracks go, so the player isn't left working on something
    // being deleted. With no player there is nothing to stop.
    if (PlayerManager::exists())
        PlayerManager::shared().stop();
    // Runs while the library still lists its tracks; once the lists below are emptied, nothing in
    // them names the stored copies. The result is kept for the status text, which reports files
    // that could not be removed.
    const StoredCopies::Deletion deletion = StoredCopies::deleteAll(m_library);
    m_library.setTracks({});
    m_library.setPlaylists({});
    m_library.setSmartPlaylists({});
    // Tracks and playlists go through save(), smart playlists through a save call of their own.
    m_library.save();
    m_library.saveSmartPlaylists();
    setStatus(deletionStatus(deletion, tr("Biblioteca eliminada.")));
    // Measures with an empty track list. The new request also outdates any measurement still
    // running, so a figure from before the deletion can't appear afterwards.
    refreshSpaceUsed({});
}

}  // namespace sondrel

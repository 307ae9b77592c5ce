// The buttons of the volume, metadata, artwork, duplicates and danger-zone cards.

#include "admin/LibraryAdminController.h"
#include "admin/StoredCopies.h"
#include "library/LibraryManager.h"
#include "platform/Dialogs.h"
#include "platform/Task.h"
#include "platform/UserDefaults.h"
#include "playback/PlayerManager.h"
#include "sync/CloudSyncManager.h"

namespace sondrel {

void LibraryAdminController::analyzeGains()
{
    spawn([]() -> QCoro::Task<> { co_await LibraryManager::shared().analyzeVolumes(); });
}

// Every track is measured again; a gain stays until a new one replaces it.
void LibraryAdminController::recalculateAllGains()
{
    spawn([]() -> QCoro::Task<> { co_await LibraryManager::shared().recalculateAllVolumes(); });
}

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

// Forced answers replace what the user may have written: asked first.
void LibraryAdminController::refreshMetadata(QWidget* parent)
{
    if (!Dialogs::shared().confirm(QStringLiteral("Refrescar todos los metadatos"),
                                   QStringLiteral("Se van a buscar de nuevo el álbum, el género y el año de todas las "
                                                  "canciones, y los datos encontrados reemplazan a los actuales."),
                                   QStringLiteral("Refrescar"), QStringLiteral("Cancelar"), AlertStyle::warning, parent))
        return;
    spawn([]() -> QCoro::Task<> { co_await LibraryManager::shared().fetchMissingMetadata(true); });
}

void LibraryAdminController::fetchMissingArtwork()
{
    spawn([]() -> QCoro::Task<> { co_await LibraryManager::shared().fetchMissingArtwork(false); });
}

void LibraryAdminController::refreshAllArtwork()
{
    spawn([]() -> QCoro::Task<> { co_await LibraryManager::shared().fetchMissingArtwork(true); });
}

void LibraryAdminController::duplicatesMerged(qint64 removed)
{
    setStatus(QStringLiteral("Duplicados combinados: se eliminaron %1 copias.").arg(removed));
    refreshSpaceUsed(m_library.tracks());
}

bool LibraryAdminController::confirmDeletion(const QString& title, const QString& message, const QString& confirmTitle,
                                             QWidget* parent)
{
    // The buttons are disabled meanwhile; a late click does nothing either.
    if (!idle() || m_library.isImporting())
        return false;
    return Dialogs::shared().confirm(title, message, confirmTitle, QStringLiteral("Cancelar"), AlertStyle::warning,
                                     parent)
        && idle() && !m_library.isImporting();
}

namespace {
QString deletionStatus(const StoredCopies::Deletion& deletion, const QString& text)
{
    if (deletion.failed == 0)
        return text;
    return text + QStringLiteral(" No se pudieron eliminar %1 archivos.").arg(deletion.failed);
}
}  // namespace

void LibraryAdminController::deleteMusic(QWidget* parent)
{
    const qint64 orphaned = StoredCopies::tracksLeftWithoutFile(m_library.tracks());
    const QString message = QStringLiteral("Se borrarán las copias de los archivos de audio guardadas en la app. Las "
                                           "listas y metadatos se conservan. Esta acción no se puede deshacer.")
        + QStringLiteral(" %1 canciones van a quedar sin un archivo para reproducir.").arg(orphaned);
    if (!confirmDeletion(QStringLiteral("Eliminar archivos de música"), message, QStringLiteral("Eliminar"), parent))
        return;
    const StoredCopies::Deletion deletion = StoredCopies::deleteAll(m_library);
    setStatus(deletionStatus(deletion, QStringLiteral("%1 archivos eliminados.").arg(deletion.removed)));
    refreshSpaceUsed(m_library.tracks());
}

void LibraryAdminController::deleteAll(QWidget* parent)
{
    QString message =
        QStringLiteral("Se borrarán todas las canciones, listas y datos de la app. Esta acción no se puede deshacer.");
    if (UserDefaults::standard().boolValue(CloudSyncManager::enabledKey).value_or(false))
        message += QStringLiteral(" La sincronización con la nube está activada: las listas también se borrarán en tus "
                                  "otros dispositivos.");
    if (!confirmDeletion(QStringLiteral("Eliminar toda la biblioteca"), message, QStringLiteral("Eliminar todo"), parent))
        return;
    if (PlayerManager::exists())
        PlayerManager::shared().stop();
    const StoredCopies::Deletion deletion = StoredCopies::deleteAll(m_library);
    m_library.setTracks({});
    m_library.setPlaylists({});
    m_library.setSmartPlaylists({});
    m_library.save();
    m_library.saveSmartPlaylists();
    setStatus(deletionStatus(deletion, QStringLiteral("Biblioteca eliminada.")));
    refreshSpaceUsed({});
}

}  // namespace sondrel

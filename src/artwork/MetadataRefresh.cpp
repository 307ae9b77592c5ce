/*
 * Asks the user first and only then starts the forced metadata batch.
 */
#include "artwork/MetadataRefresh.h"

#include "library/LibraryManager.h"
#include "platform/Dialogs.h"
#include "platform/Task.h"

namespace sondrel {

bool MetadataRefresh::confirmAndStart(QWidget* parent)
{
    const bool confirmed = Dialogs::shared().confirm(
        tr("¿Refrescar todos los metadatos?"),
        tr("Se van a buscar de nuevo el álbum, el género y el año de todas las canciones, y los que encuentre con "
           "una coincidencia exacta van a reemplazar los que tienen ahora."),
        tr("Refrescar"), tr("Cancelar"), AlertStyle::warning, parent);
    if (!confirmed)
        return false;
    // The batch is a coroutine that goes on by itself, so true means it was started, not that it
    // has finished. Passing no ids covers the whole library.
    spawn([]() -> QCoro::Task<> { co_await LibraryManager::shared().fetchMissingMetadata(true); });
    return true;
}

}  // namespace sondrel

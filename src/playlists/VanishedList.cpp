/*
 * Puts a two-button warning to the user and hands back the answer as a bool; it saves nothing
 * itself, so creating the new list is left to the caller.
 */
#include "playlists/VanishedList.h"

#include "platform/Dialogs.h"

#include <QCoreApplication>

namespace sondrel {

bool askToSaveVanishedListAsNew(QWidget* parent)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("PlaylistEditor", text); };
    return Dialogs::shared().confirm(tr("La lista ya no existe"),
                                     tr("Se eliminó mientras la editabas. ¿Querés guardar los cambios como una lista nueva?"),
                                     tr("Guardar como nueva"), tr("Cancelar"), AlertStyle::warning, parent);
}

}  // namespace sondrel

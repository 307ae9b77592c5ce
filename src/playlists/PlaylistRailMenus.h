#pragma once

// The playlist rail's menus as data: the context menu of one list and the new-list menu of smart mode.
// Every item carries the list's source key as its value; the rail maps commands to its actions.

#include "platform/MenuSpec.h"
#include "shell/LibrarySource.h"

#include <QList>

namespace sondrel::playlistRailMenus {

// "Agregar a la cola", "Editar…", "Renombrar…" (playlists only), the export item, a separator and
// "Eliminar lista…". Commands: "queue", "edit", "rename", "export", "delete".
QList<MenuSpec> contextMenu(const LibrarySource& source);
// "Nueva lista inteligente…", "Lista por duración…", a separator and "Importar criterios…".
// Commands: "newSmart", "newDuration", "importCriteria".
QList<MenuSpec> newListMenu();

}  // namespace sondrel::playlistRailMenus

#pragma once

// The question asked when an edited list was deleted while its editor was open (by a sync pass, a
// restore or another window): the edit is not dropped silently; the user may keep it as a new list.

class QWidget;

namespace sondrel {

// "La lista ya no existe" with "Guardar como nueva" and "Cancelar": true for "Guardar como nueva".
bool askToSaveVanishedListAsNew(QWidget* parent = nullptr);

}  // namespace sondrel

#pragma once

// The user operations on criteria files: export one smart playlist, import any number of files as new
// smart playlists. Main thread; panels and alerts go through Dialogs.

#include "library/SmartPlaylist.h"

#include <QString>

class QWidget;

namespace sondrel {

// Save panel, then an atomic write of the list's criteria; failures show the shared alert.
void exportSmartlistFile(const SmartPlaylist& smartPlaylist, QWidget* parent = nullptr);
// Open panel (several files), each readable criteria file appended to the store's smart playlists and saved
// before the next is read; one alert counts the files that were not criteria files.
void importSmartlistFiles(QWidget* parent = nullptr);
// The shared failure alert: "No se pudo completar la operación", the given text, "Aceptar".
void presentSmartlistError(const QString& text, QWidget* parent = nullptr);

}  // namespace sondrel

#pragma once

// The user operations on M3U files: export a playlist, import a file as a new playlist of the library tracks
// it names. Main thread; panels and alerts go through Dialogs.

#include "library/Playlist.h"

#include <QString>

class QWidget;

namespace sondrel::PlaylistIO {

// Open panel for one "m3u"/"m3u8" file, then importM3UFile.
void importM3U(QWidget* parent = nullptr);
// Reads and matches the file, shows what was found and missed, and on "Importar" appends a new playlist.
void importM3UFile(const QString& path, QWidget* parent = nullptr);
// Save panel, then an atomic write of the playlist's latest stored state as M3U.
void exportM3U(const Playlist& playlist, QWidget* parent = nullptr);
// A warning alert with the two texts and one "OK" button.
void showAlert(const QString& message, const QString& informative, QWidget* parent = nullptr);

}  // namespace sondrel::PlaylistIO

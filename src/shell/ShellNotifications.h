#pragma once

#include <QString>

namespace sondrel::ShellNotifications {

// Posted with an album or artist name: the main window shows that album's or artist's songs.
inline const QString showAlbum = QStringLiteral("Sondrel.macShowAlbum");
inline const QString showArtist = QStringLiteral("Sondrel.macShowArtist");

}  // namespace sondrel::ShellNotifications

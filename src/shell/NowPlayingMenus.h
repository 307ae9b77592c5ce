#pragma once

// The now-playing pane's two pop-up menus as data: the sleep timer's and the add-to-playlist menu,
// and what their items do.

#include "library/Playlist.h"
#include "library/Track.h"
#include "platform/MenuSpec.h"

#include <QList>
#include <QString>

#include <optional>

namespace sondrel {

class SleepTimer;

namespace NowPlayingMenus {

inline const QString startSleepCommand = QStringLiteral("startSleep");  // tag: minutes
inline const QString startSleepAfterTrackCommand = QStringLiteral("startSleepAfterTrack");
inline const QString cancelSleepCommand = QStringLiteral("cancelSleep");
inline const QString addToPlaylistCommand = QStringLiteral("addToPlaylist");  // value: playlist id text

// While the timer runs: "Se apaga en …" (disabled), "Cancelar temporizador", a separator; then the
// five durations and "Al final de la canción".
QList<MenuSpec> sleepMenu(const SleepTimer& timer);
// One item per playlist, checked where it already holds the track; a single disabled item when
// there are no playlists.
QList<MenuSpec> playlistMenu(const QList<Playlist>& playlists, const Track& track);

// Runs a sleep item on the shared timer. False for other items.
bool performSleep(const MenuSpec& item);
// Adds the track to the item's playlist. An item without a playlist identifier, no track, or a
// playlist that already holds the track changes nothing (no new date, no save).
void performAddToPlaylist(const MenuSpec& item, const std::optional<Track>& track);

}  // namespace NowPlayingMenus
}  // namespace sondrel

/*
 * Builds the two menus as lists of plain items and carries out the item that was picked. The
 * command links the two halves: the builders write it together with a tag or a value, and the
 * perform functions read the same fields back. No state is kept here in between, so what an action
 * needs has to travel in the item.
 */
#include "shell/NowPlayingMenus.h"

#include "library/LibraryManager.h"
#include "playback/SleepTimer.h"

#include <QCoreApplication>
#include <QUuid>

#include <algorithm>

namespace sondrel::NowPlayingMenus {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("NowPlayingMenus", text); }
}  // namespace

QList<MenuSpec> sleepMenu(const SleepTimer& timer)
{
    QList<MenuSpec> items;
    // The time left is written into the text as the menu is built, so a list kept for later would
    // show an old value.
    if (timer.isActive()) {
        items << MenuSpec::item(tr("Se apaga en %1").arg(timer.remainingText()), QString()).withEnabled(false)
              << MenuSpec::item(tr("Cancelar temporizador"), cancelSleepCommand) << MenuSpec::separator();
    }
    // Tag and label carry the same number: "30 minutos" has tag 30, which performSleep hands to
    // the timer.
    for (int minutes : {15, 30, 45, 60, 90})
        items << MenuSpec::item(tr("%1 minutos").arg(minutes), startSleepCommand).withTag(minutes);
    items << MenuSpec::item(tr("Al final de la canción"), startSleepAfterTrackCommand);
    return items;
}

QList<MenuSpec> playlistMenu(const QList<Playlist>& playlists, const Track& track)
{
    QList<MenuSpec> items;
    for (const Playlist& playlist : playlists) {
        // The id travels in the item, so two playlists with the same name stay apart.
        MenuSpec item = MenuSpec::item(playlist.name, addToPlaylistCommand,
                                       playlist.id.toString(QUuid::WithoutBraces));
        if (playlist.trackIDs.contains(track.id))
            item.withChecked(true);
        items << item;
    }
    if (items.isEmpty())
        items << MenuSpec::item(tr("No hay listas todavía"), QString()).withEnabled(false);
    return items;
}

bool performSleep(const MenuSpec& item)
{
    SleepTimer& timer = SleepTimer::shared();
    // A start item without a tag above zero matches no branch and gives false.
    if (item.command == startSleepCommand && item.tag > 0)
        timer.start(item.tag);
    else if (item.command == startSleepAfterTrackCommand)
        timer.startAtEndOfSong();
    else if (item.command == cancelSleepCommand)
        timer.cancel();
    else
        return false;
    return true;
}

void performAddToPlaylist(const MenuSpec& item, const std::optional<Track>& track)
{
    if (item.command != addToPlaylistCommand || !track)
        return;
    const QUuid playlistID = QUuid::fromString(item.value.toString());
    if (playlistID.isNull())
        return;
    LibraryManager& library = LibraryManager::shared();
    const auto& playlists = library.playlists();
    const auto found = std::find_if(playlists.cbegin(), playlists.cend(),
                                    [&](const Playlist& playlist) { return playlist.id == playlistID; });
    // The library is asked again, because the playlist may have gone or gained the track since the
    // menu was built.
    if (found == playlists.cend() || found->trackIDs.contains(track->id))
        return;
    library.addTrackToPlaylist(track->id, playlistID);
}

}  // namespace sondrel::NowPlayingMenus

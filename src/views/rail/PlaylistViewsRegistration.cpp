/*
 * Fills the shell's table of playlist actions with functions that create or present the views, so
 * the shell can open them through the table alone. Ids are resolved against the library at the
 * time of the call.
 */
#include "views/rail/PlaylistViewsRegistration.h"

#include "library/LibraryManager.h"
#include "playlists/PlaylistIOFlows.h"
#include "playlists/SmartlistFlows.h"
#include "shell/ShellViews.h"
#include "views/editors/PlaylistEditorViewController.h"
#include "views/editors/SmartPlaylistEditorViewController.h"
#include "views/playlists/DurationPlaylistViewController.h"
#include "views/rail/PlaylistRailViewController.h"
#include "views/rail/PlaylistTrackPickerViewController.h"

#include <QApplication>

namespace sondrel {

// The playlist rail, the playlist and smart-playlist editors, the duration sheet, the track picker and the
// playlist files.
void installPlaylistViews(ShellViews& views)
{
    // Made without a parent, so the caller takes charge of the new rail.
    views.playlistRail = [] { return new PlaylistRailViewController; };
    views.newPlaylist = [](QWidget* presenter) { PlaylistEditorViewController::present(std::nullopt, presenter); };
    views.newPlaylistThen = [](QWidget* presenter, std::function<void(const QUuid&)> saved) {
        // The inner callback keeps its own copy of saved, since the editor may call it after this
        // function has returned.
        PlaylistEditorViewController::present(std::nullopt, presenter, [saved](const Playlist& playlist) {
            if (saved)
                saved(playlist.id);
        });
    };
    views.newSmartPlaylist = [](QWidget* presenter) {
        SmartPlaylistEditorViewController::present(std::nullopt, presenter);
    };
    views.editPlaylist = [](const QUuid& playlistID, QWidget* presenter) {
        const LibraryManager& library = LibraryManager::shared();
        // Playlists are tried first, then smart ones, as the id alone does not say which kind it
        // names; an id found in neither opens nothing. Index 0 is a valid hit.
        if (const qsizetype index = library.indexOfPlaylist(playlistID); index >= 0) {
            PlaylistEditorViewController::present(library.playlists().at(index), presenter);
            return;
        }
        for (const SmartPlaylist& smart : library.smartPlaylists()) {
            if (smart.id == playlistID) {
                SmartPlaylistEditorViewController::present(smart, presenter);
                return;
            }
        }
    };
    views.pickTracks = [](const QUuid& playlistID, QWidget* presenter) {
        PlaylistTrackPickerViewController::present(playlistID, presenter);
    };
    views.newDurationPlaylist = [](QWidget* presenter) { DurationPlaylistViewController::present(presenter); };
    // This command is given no presenter, so the active window is used; it is null when no window
    // of the application is active.
    views.importSmartCriteria = [] { importSmartlistFiles(QApplication::activeWindow()); };
    views.exportPlaylist = [](const QUuid& playlistID, QWidget* presenter) {
        const LibraryManager& library = LibraryManager::shared();
        // The id of a smart list is not looked up here, so it exports nothing.
        if (const qsizetype index = library.indexOfPlaylist(playlistID); index >= 0)
            PlaylistIO::exportM3U(library.playlists().at(index), presenter);
    };
}

}  // namespace sondrel

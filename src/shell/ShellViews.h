#pragma once

// Where the views of other parts of the application plug into the shell. Each slot is a factory or
// a hook; an empty slot gives an empty page (or window) with the right title in its place.
// Registrations are made in one place, the application's installShellViews(), before the shell is built.

#include "platform/MenuSpec.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <map>
#include <optional>

class QWidget;

namespace sondrel {

class CollectionBrowserPage;
class ColumnsPage;
class GroupsPage;
class MainWindowController;
class PlaylistRailPage;
class SongListPage;

struct ShellViews {
    // The content column's five children, each created once with the column.
    std::function<SongListPage*()> songList;
    std::function<CollectionBrowserPage*()> collectionBrowser;
    std::function<PlaylistRailPage*()> playlistRail;
    std::function<GroupsPage*()> groups;
    std::function<ColumnsPage*()> columns;
    // The now-playing pane at the right of the main window.
    std::function<QWidget*()> nowPlayingPane;
    // The content of an auxiliary window by its key ("about", "libraryAdmin", "stats", "achievements").
    std::map<QString, std::function<QWidget*()>> auxiliaryContent;

    // Commands of other parts that the shell's buttons and menus start. `presenter` is the widget a
    // sheet opens on. An empty slot does nothing.
    std::function<void()> addMusic;                       // "Agregar música…"
    std::function<void()> importM3U;                      // "Importar lista M3U…"
    std::function<void(QWidget* presenter)> newPlaylist;  // the playlist editor for a new playlist
    std::function<void(QWidget* presenter)> newSmartPlaylist;
    std::function<void(QWidget* presenter)> newDurationPlaylist;
    std::function<void()> importSmartCriteria;
    // Sheets and windows that several views open. An empty slot opens nothing.
    std::function<void(const QUuid& trackID, QWidget* presenter)> editTrackInfo;      // track information editor
    std::function<void(const QUuid& playlistID, QWidget* presenter)> editPlaylist;    // playlist or smart-playlist editor
    std::function<void(const QUuid& playlistID, QWidget* presenter)> pickTracks;      // track picker of a playlist
    std::function<void(const QUuid& playlistID, QWidget* presenter)> exportPlaylist;  // "Exportar como M3U…"
    // The playlist editor for a new playlist; `saved` gets the new list's identifier once it is saved.
    std::function<void(QWidget* presenter, std::function<void(const QUuid&)> saved)> newPlaylistThen;
    // Application commands of the "Más" menu, by action name ("showPreferences", "sendFeedback",
    // "toggleMiniPlayer", …). The auxiliary windows open through the panel registry when none is set.
    std::map<QString, std::function<void()>> commands;

    // The main menu, installed on the main window at launch.
    std::function<void(MainWindowController&)> installMainMenu;
    // The main menu's items that carry a shortcut (as enabled while the main window is not active), and
    // what choosing one of them does; for windows that answer the menu's shortcuts themselves.
    std::function<QList<MenuSpec>()> menuShortcuts;
    std::function<void(const MenuSpec&)> performMenuItem;
    // Brings the main window back and to the front.
    std::function<void()> showMainWindow;
    // The main window once it is built; none before.
    std::function<QWidget*()> mainWindow;
    // Builds the mini player and brings it back when it was open at the last quit.
    std::function<void()> restoreMiniPlayer;
    // The import flow for files handed to the application (rating question, import, follow-up). Empty:
    // the files are imported at once.
    std::function<void(const QList<QUrl>&)> importWithFollowUp;
    // The import follow-up's status lines: a text shows in the main window, none clears it. The main
    // window installs it when it is built; the follow-up calls it on the main thread.
    std::function<void(const std::optional<QString>&)> importFollowUpStatusHandler;

    static ShellViews& shared();
};

}  // namespace sondrel

/*
 * Builds a table of named scenes, each of which drives the running application into a state and
 * hands back a widget to capture. baseScenes holds the table, scene looks one entry up by name,
 * and screenshotScenes turns the table into the full run by adding copies under further themes.
 * The scenes act on one main window and on shared managers for the library, player, theme and
 * sync, so whatever a scene sets stays set for those after it. The order of the table therefore
 * matters: several entries need a sheet, a rail section or extra songs that an earlier entry left
 * behind. The settle functions give the windows time to lay out and load covers between a change
 * and a capture.
 */
#include "support/WindowScenes.h"

#include "support/DemoLibrary.h"

#include "admin/LibraryAdminController.h"
#include "admin/widgets/DuplicatesReviewSheet.h"
#include "admin/widgets/LibraryAdminView.h"
#include "app/ContentColumnViewController.h"
#include "app/LibraryViewMode.h"
#include "app/MainWindow.h"
#include "app/MainWindowController.h"
#include "app/PanelRegistry.h"
#include "app/RailViewController.h"
#include "artwork/ArtworkCache.h"
#include "library/LibraryManager.h"
#include "playback/PlayerManager.h"
#include "playback/SleepTimer.h"
#include "platform/UserDefaults.h"
#include "platform/widgets/MenuRealizer.h"
#include "prefs/widgets/PreferencesWindow.h"
#include "prefs/widgets/ThemeEditorView.h"
#include "settings/ThemeManager.h"
#include "stats/widgets/AchPopover.h"
#include "stats/widgets/AchievementsView.h"
#include "stats/widgets/StatsView.h"
#include "sync/CloudSyncManager.h"
#include "views/editors/PlaylistEditorViewController.h"
#include "views/editors/SmartAppearancePickerViewController.h"
#include "views/editors/SmartPlaylistEditorViewController.h"
#include "views/miniplayer/MiniPlayerView.h"
#include "views/miniplayer/MiniPlayerWindowController.h"
#include "views/nowplaying/NowPlayingPane.h"
#include "views/nowplaying/QueuePopover.h"
#include "views/rail/PlaylistTrackPickerViewController.h"
#include "views/trackeditor/TrackInfoEditorViewController.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>

namespace sondrel::scenes {

// Alternates short rounds of event handling with a 5 ms sleep, so that waiting does not keep a
// processor core busy. The time is checked only between rounds, so the call can last somewhat
// longer than asked; with zero or a negative value it returns without handling any event.
void settle(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

void settleArtwork(QWidget* window)
{
    // The grab paints synchronously, so the requests for artwork are made before the wait below.
    // In the other order the pool would be idle when waited for, and the covers would be requested
    // too late.
    window->grab();
    // This wait blocks the thread without running its event loop, so the results are still queued
    // when it returns. The passes below deliver them, and repeat because handling one event may
    // post another.
    ArtworkCache::shared().pool().waitForDone();
    // The decoded images reach the cache and their rows by queued calls.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool writeDemoLibrary()
{
    demo::DemoLibraryOptions options;
    options.historyDays = 98;
    options.audioFiles = true;  // the songs are playable, not dimmed
    return demo::writeDemoLibrary(options);
}

void useDesktopArea(MainWindowController& main)
{
    // The lambda captures nothing, so it can stay installed after this call returns. It gives the
    // same rectangle whatever screen the process runs on, which keeps window placement the same
    // between machines.
    main.visibleArea = [] { return QRectF(0, 0, 1920, 1050); };
}

namespace {

// The preferences window on one of its tabs.
QWidget* preferencesTab(int index)
{
    // Tabs are addressed by position, and the scenes use 0 to 5. Inserting or moving a tab changes
    // which page a preferences scene captures, without any error.
    PreferencesWindow* window = PreferencesWindow::showShared();
    window->selectTab(index);
    return window;
}

// Puts the first demo tracks into the player as a stored session, paused 75 s into the first.
void loadDemoSession()
{
    // Takes at most six songs, fewer when the library is smaller. The list is a copy, so it stays
    // valid whatever happens to the library meanwhile.
    const QList<Track> tracks = LibraryManager::shared().tracks().mid(0, 6);
    // With an empty library there is nothing to load, and ids.first() below needs at least one
    // entry. A track that is already current is kept, so the many scenes that call this share the
    // session loaded by the first of them.
    if (tracks.isEmpty() || PlayerManager::shared().currentTrack())
        return;
    // The ids are written in upper case and without braces, whereas QUuid by itself gives lower
    // case in braces.
    QVariantList ids;
    for (const Track& track : tracks)
        ids << track.id.toString(QUuid::WithoutBraces).toUpper();
    // The four values have to be in the defaults before restoreSession is called, because that
    // call is handed only the songs and no session data. The index 0 and the track id name the
    // same song, the first of the queue.
    UserDefaults& defaults = UserDefaults::standard();
    defaults.set(QStringLiteral("session.trackID"), ids.first());
    defaults.set(QStringLiteral("session.queueIDs"), ids);
    defaults.set(QStringLiteral("session.index"), 0);
    defaults.set(QStringLiteral("session.time"), 75.0);
    PlayerManager::shared().restoreSession(LibraryManager::shared().tracks());
}

NowPlayingPane* nowPlayingPane(MainWindowController& main)
{
    // An earlier scene may have left the window narrow or the pane collapsed, so both are set here
    // before the pane is looked up. The result is null when the window holds no such pane; callers
    // that go on to use the pane must check for that.
    main.window()->resize(1240, 780);
    main.setNowPlayingCollapsed(false);
    loadDemoSession();
    return main.window()->findChild<NowPlayingPane*>();
}

// The pane with shuffle, repeat and the sleep timer all on or all off.
QWidget* nowPlayingToggles(MainWindowController& main, bool on)
{
    // Shuffle, repeat and the timer are each set in both cases, so the picture does not depend on
    // what earlier scenes did. Switching them on leaves them on afterwards; in the table the scene
    // that switches them off follows directly.
    PlayerManager::shared().setIsShuffle(on);
    PlayerManager::shared().setRepeatMode(on ? RepeatMode::all : RepeatMode::off);
    if (on)
        SleepTimer::shared().start(30);
    else
        SleepTimer::shared().cancel();
    return nowPlayingPane(main);
}

QWidget* miniPlayer(MiniPlayerStyle style)
{
    loadDemoSession();
    // The style is set before the window is shown, so that it opens in the right form. When it is
    // already open from the previous mini player scene, the same window changes its style instead.
    ThemeManager::shared()->setMiniPlayerStyle(style);
    MiniPlayerWindowController& mini = MiniPlayerWindowController::shared();
    // toggle would hide a window that is visible, so it is called only when the player is hidden.
    if (!mini.isVisible())
        mini.toggle();
    settle(200);
    return mini.window();
}

// The statistics window scrolled so that `section` is in view.
QWidget* showStatsSection(statspage::Section section, bool atBottom)
{
    QWidget* window = PanelRegistry::shared().show(QStringLiteral("stats"));
    auto* view = window->findChild<StatsView*>();
    // A section's position is known only once the window has been laid out, so the events have to
    // run before y() is read below.
    settle();
    if (QWidget* target = view ? view->sectionWidget(section) : nullptr) {
        auto* scroll = view->findChild<QScrollArea*>();
        // Leaves 20 pixels above the section: one at y 640 scrolls to 620. The scroll bar clamps
        // the value to its range, so a section at y 10 gives -10 and ends at the top. With
        // atBottom the section's position is not used, though the section must still exist.
        scroll->verticalScrollBar()->setValue(atBottom ? scroll->verticalScrollBar()->maximum() : target->y() - 20);
    }
    return window;
}

// A window of the registry scrolled to its top or its bottom.
QWidget* panelScrolled(const QString& name, bool toBottom)
{
    QWidget* window = PanelRegistry::shared().show(name);
    // The value is set to 0 explicitly for the top as well, since the panel may still be scrolled
    // down from an earlier scene. A panel without a scroll area is returned as it is.
    if (auto* scroll = window->findChild<QScrollArea*>())
        scroll->verticalScrollBar()->setValue(toBottom ? scroll->verticalScrollBar()->maximum() : 0);
    return window;
}

// The library's songs with the third one selected, so that a selected row stands beside plain and alternate ones.
void selectThirdSong(MainWindowController& main)
{
    for (QAbstractItemView* view : main.window()->findChildren<QAbstractItemView*>()) {
        // The model is checked for null before its rows are counted. Hidden views and short lists
        // are passed over, and at least four rows are required so that an unselected row also
        // follows the selected one.
        if (!view->isVisible() || !view->model() || view->model()->rowCount() < 4 || !view->selectionModel())
            continue;
        // Rows count from zero, so index 2 is the third song. The Rows flag extends the selection
        // over all columns, and ClearAndSelect drops whatever was selected before.
        view->selectionModel()->select(view->model()->index(2, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Only the first view that qualifies gets a selection; other lists in the window stay as
        // they are.
        return;
    }
}

// Opens a new editor without a stored playlist and then its picker, unlike the
// smart-appearance-picker scene, which uses an editor that is already open.
QWidget* smartAppearancePicker(MainWindowController& main)
{
    auto* sheet = SmartPlaylistEditorViewController::present(std::nullopt, main.window());
    if (!sheet)
        return nullptr;
    // The sheet was only just created, so toggling opens the popover. The picker is read after
    // that, and its top-level window is returned so that the capture includes the frame the picker
    // sits in.
    sheet->toggleAppearancePopover();
    return sheet->appearancePicker() ? sheet->appearancePicker()->window() : nullptr;
}

// Builds the whole table anew on each call. The lambdas capture nothing, so a Scene can be copied
// and run long after the list is gone. A null result makes the main window the picture, which is
// also what a scene falls back to when something it needs is not there. When adding an entry,
// place it with care: it inherits the state of the one above and passes its own on.
QList<Scene> baseScenes()
{
    return {
        {QStringLiteral("playlist-editor"), {},
         [](MainWindowController& main) -> QWidget* {
             const QList<Playlist>& lists = LibraryManager::shared().playlists();
             if (lists.isEmpty())
                 return nullptr;
             // The sheet is left open for the capture. Closing it is the task of the next scene,
             // which begins with closeSheets.
             return PlaylistEditorViewController::present(lists.first(), main.window());
         }},
        {QStringLiteral("smart-playlist-editor"), {},
         [](MainWindowController& main) -> QWidget* {
             closeSheets(main);
             const QList<SmartPlaylist>& lists = LibraryManager::shared().smartPlaylists();
             // Edits the first smart playlist of the library, or a new one when the library has
             // none, so the sheet has content in both cases.
             auto* sheet = SmartPlaylistEditorViewController::present(
                 lists.isEmpty() ? std::nullopt : std::optional<SmartPlaylist>(lists.first()), main.window());
             if (sheet) {
                 // Adds three rules of different kinds to those the sheet already has. Nothing
                 // here saves them.
                 for (int kind : {0, 7, 9})
                     sheet->addRuleChosen(kind);
             }
             return sheet;
         }},
        {QStringLiteral("smart-appearance-picker"), {},
         [](MainWindowController& main) -> QWidget* {
             // Uses the editor that smart-playlist-editor left open. Run alone, without that scene
             // before it, this finds no sheet and returns null.
             auto* sheet = main.window()->findChild<SmartPlaylistEditorViewController*>();
             if (!sheet)
                 return nullptr;
             // This is a toggle, so it relies on the popover being closed when the scene starts.
             sheet->toggleAppearancePopover();
             return sheet->appearancePicker() ? sheet->appearancePicker()->window() : nullptr;
         }},
        {QStringLiteral("track-picker"), {},
         [](MainWindowController& main) -> QWidget* {
             // Closes the smart playlist editor that the two scenes above used, so that only the
             // track picker stands over the window.
             closeSheets(main);
             const QList<Playlist>& lists = LibraryManager::shared().playlists();
             if (lists.isEmpty())
                 return nullptr;
             return PlaylistTrackPickerViewController::present(lists.first().id, main.window());
         }},
        {QStringLiteral("main-window-playlist-rail"), {},
         [](MainWindowController& main) -> QWidget* {
             closeSheets(main);
             main.rail().select(RailSection::playlists, true);
             return nullptr;
         }},
        {QStringLiteral("main-window"), {},
         [](MainWindowController& main) -> QWidget* {
             closeSheets(main);
             // Size, rail section and view mode are set here rather than inherited, because this
             // scene is run again under further themes after scenes that change all three.
             main.window()->resize(1240, 780);
             main.rail().select(RailSection::library, true);
             main.content().setViewMode(LibraryViewMode::list);
             // selectThirdSong skips views that are hidden or hold fewer than four rows, so the
             // list needs time to appear and fill before it is called.
             settle(100);
             selectThirdSong(main);
             return nullptr;
         }},
        {QStringLiteral("main-window-now-playing-collapsed"), {},
         [](MainWindowController& main) -> QWidget* {
             // The pane stays collapsed until the next scene opens it again.
             main.setNowPlayingCollapsed(true);
             return nullptr;
         }},
        {QStringLiteral("main-window-playlists"), {},
         [](MainWindowController& main) -> QWidget* {
             // One playlist's songs under its bar, opened from the playlist browser.
             main.setNowPlayingCollapsed(false);
             // The next scene turns this setting on and playlist-browser turns it off again, so
             // each of them sets it for itself.
             ThemeManager::shared()->setUseColumnPlaylistBrowser(false);
             main.rail().select(RailSection::playlists, true);
             const QList<Playlist>& lists = LibraryManager::shared().playlists();
             // The rail section is selected first and the playlist opened inside it. When the
             // library has no playlist, the browser itself is what the picture shows.
             if (!lists.isEmpty())
                 main.content().open(LibrarySource::playlist(lists.first().id), lists.first().name);
             return nullptr;
         }},
        {QStringLiteral("main-window-album-drilled"), {},
         [](MainWindowController& main) -> QWidget* {
             ThemeManager::shared()->setUseColumnPlaylistBrowser(true);
             // The album is given by its title, which ties this text to the titles in the demo
             // library.
             main.showAlbum(QStringLiteral("Luz de invierno"));
             return nullptr;
         }},
        {QStringLiteral("main-window-narrow"), {},
         [](MainWindowController& main) -> QWidget* {
             // The small size carries over to whatever follows, which is why the next scene sets
             // the usual one again.
             main.window()->resize(724, 640);
             return nullptr;
         }},
        {QStringLiteral("main-window-dark"), QStringLiteral("carbon"),
         [](MainWindowController& main) -> QWidget* {
             // The carbon theme of this scene also stays on for the entries below with an empty
             // theme, up to statistics-lists-light, which names its own.
             main.window()->resize(1240, 780);
             main.rail().select(RailSection::smart, true);
             return nullptr;
         }},
        {QStringLiteral("smart-appearance-picker-dark"), {}, smartAppearancePicker},
        {QStringLiteral("more-menu"), {},
         [](MainWindowController& main) -> QWidget* {
             // The callback does nothing, so an entry chosen by accident has no effect.
             QMenu* menu = MenuRealizer::build(main.moreMenu(), [](const MenuSpec&) {});
             // popup returns at once. exec would run its own event loop and hold the scene until
             // the menu was closed.
             menu->popup(QPoint(120, 200));
             return menu;
         }},
        {QStringLiteral("statistics-window"), {},
         [](MainWindowController&) -> QWidget* { return PanelRegistry::shared().show(QStringLiteral("stats")); }},
        {QStringLiteral("statistics-charts"), {},
         [](MainWindowController&) -> QWidget* { return showStatsSection(statspage::Section::last30Days, false); }},
        {QStringLiteral("statistics-top-tracks"), {},
         [](MainWindowController&) -> QWidget* { return showStatsSection(statspage::Section::topThisMonth, false); }},
        {QStringLiteral("statistics-lists-light"), QStringLiteral("sage_light"),
         [](MainWindowController&) -> QWidget* { return showStatsSection(statspage::Section::leastPlayed, true); }},
        {QStringLiteral("achievements-window"), {},
         [](MainWindowController&) -> QWidget* {
             return PanelRegistry::shared().show(QStringLiteral("achievements"));
         }},
        {QStringLiteral("achievements-detail"), {},
         [](MainWindowController&) -> QWidget* {
             auto* view = PanelRegistry::shared().show(QStringLiteral("achievements"))->findChild<AchievementsView*>();
             if (!view)
                 return nullptr;
             // The detail has to be shown before the popover is asked for, since the popover is
             // the widget being captured.
             view->showDetail(0, 0);
             return view->popover();
         }},
        {QStringLiteral("about-window"), {},
         [](MainWindowController&) -> QWidget* { return panelScrolled(QStringLiteral("about"), false); }},
        {QStringLiteral("about-window-bottom"), {},
         [](MainWindowController&) -> QWidget* { return panelScrolled(QStringLiteral("about"), true); }},
        {QStringLiteral("about-window-dark"), QStringLiteral("carbon"),
         [](MainWindowController&) -> QWidget* { return panelScrolled(QStringLiteral("about"), false); }},
        {QStringLiteral("preferences-general"), QStringLiteral("sage_light"),
         [](MainWindowController&) { return preferencesTab(0); }},
        {QStringLiteral("preferences-themes"), {}, [](MainWindowController&) { return preferencesTab(1); }},
        {QStringLiteral("preferences-appearance"), {}, [](MainWindowController&) { return preferencesTab(2); }},
        {QStringLiteral("preferences-now-playing"), {}, [](MainWindowController&) { return preferencesTab(3); }},
        {QStringLiteral("preferences-playback"), {}, [](MainWindowController&) { return preferencesTab(4); }},
        {QStringLiteral("preferences-cloud"), {}, [](MainWindowController&) { return preferencesTab(5); }},
        {QStringLiteral("preferences-cloud-on"), {},
         [](MainWindowController&) -> QWidget* {
             // Sync is enabled before its figures are refreshed and the tab is shown. It stays
             // enabled until the theme-editor scene turns it off.
             CloudSyncManager::shared().setIsEnabled(true);
             CloudSyncManager::shared().refreshStats();
             return preferencesTab(5);
         }},
        {QStringLiteral("theme-editor"), {},
         [](MainWindowController&) -> QWidget* {
             // Undoes what preferences-cloud-on switched on, so that sync is off for the rest of
             // the run.
             CloudSyncManager::shared().setIsEnabled(false);
             auto* editor = ThemeEditorView::present(std::nullopt, {}, preferencesTab(1));
             // Gives the editor the size its content asks for before it is captured.
             editor->adjustSize();
             return editor;
         }},
        {QStringLiteral("library-covers"), QStringLiteral("sage_light"),
         [](MainWindowController& main) -> QWidget* {
             // The sheets of earlier scenes would otherwise stand over the covers.
             closeSheets(main);
             main.window()->resize(1240, 780);
             main.rail().select(RailSection::library, true);
             main.content().setViewMode(LibraryViewMode::covers);
             return nullptr;
         }},
        {QStringLiteral("library-albums"), {},
         [](MainWindowController& main) -> QWidget* {
             main.rail().select(RailSection::library, true);
             main.content().setViewMode(LibraryViewMode::album);
             return nullptr;
         }},
        {QStringLiteral("library-artists"), {},
         [](MainWindowController& main) -> QWidget* {
             main.rail().select(RailSection::library, true);
             main.content().setViewMode(LibraryViewMode::artist);
             return nullptr;
         }},
        {QStringLiteral("library-genres"), {},
         [](MainWindowController& main) -> QWidget* {
             // Changes only the view mode and relies on the library section that library-artists
             // selected; library-columns does the same.
             main.content().setViewMode(LibraryViewMode::genre);
             return nullptr;
         }},
        {QStringLiteral("library-columns"), {},
         [](MainWindowController& main) -> QWidget* {
             main.content().setViewMode(LibraryViewMode::columns);
             return nullptr;
         }},
        {QStringLiteral("playlist-browser"), {},
         [](MainWindowController& main) -> QWidget* {
             ThemeManager::shared()->setUseColumnPlaylistBrowser(false);
             main.rail().select(RailSection::playlists, true);
             return nullptr;
         }},
        {QStringLiteral("playlist-browser-smart"), {},
         [](MainWindowController& main) -> QWidget* {
             main.rail().select(RailSection::smart, true);
             return nullptr;
         }},
        {QStringLiteral("now-playing-pane"), QStringLiteral("everforest_light"),
         [](MainWindowController& main) -> QWidget* { return nowPlayingPane(main); }},
        {QStringLiteral("now-playing-pane-themed"), {},
         [](MainWindowController& main) -> QWidget* {
             // This option stays on through now-playing-pane-xl and is taken back in
             // queue-popover.
             ThemeManager::shared()->setNowPlayingUsesTheme(true);
             return nowPlayingPane(main);
         }},
        {QStringLiteral("now-playing-pane-xl"), {},
         [](MainWindowController& main) -> QWidget* {
             ThemeManager::shared()->setNowPlayingStyle(NowPlayingStyle::xl);
             ThemeManager::shared()->setNpProgressBelowControls(false);
             return nowPlayingPane(main);
         }},
        {QStringLiteral("queue-popover"), {},
         [](MainWindowController& main) -> QWidget* {
             // Takes back the three theme options that the two scenes above changed, so the queue
             // and the scenes after it show the pane in its standard form.
             ThemeManager::shared()->setNowPlayingStyle(NowPlayingStyle::standard);
             ThemeManager::shared()->setNowPlayingUsesTheme(false);
             ThemeManager::shared()->setNpProgressBelowControls(true);
             NowPlayingPane* pane = nowPlayingPane(main);
             if (!pane)
                 return nullptr;
             pane->showQueue();
             return pane->popover();
         }},
        {QStringLiteral("now-playing-toggles-on"), {},
         [](MainWindowController& main) { return nowPlayingToggles(main, true); }},
        {QStringLiteral("now-playing-toggles-off"), {},
         [](MainWindowController& main) { return nowPlayingToggles(main, false); }},
        {QStringLiteral("mini-player-expanded"), {},
         [](MainWindowController&) -> QWidget* { return miniPlayer(MiniPlayerStyle::expanded); }},
        {QStringLiteral("mini-player-compact"), {},
         [](MainWindowController&) -> QWidget* { return miniPlayer(MiniPlayerStyle::compact); }},
        {QStringLiteral("mini-player-nano"), {},
         [](MainWindowController&) -> QWidget* { return miniPlayer(MiniPlayerStyle::nano); }},
        {QStringLiteral("track-editor"), {},
         [](MainWindowController& main) -> QWidget* {
             // value(7) gives a default-constructed track when the library has fewer than eight
             // songs, where an index operator would fail. The main window is passed as parent, and
             // the next two scenes find the editor among its children.
             auto* editor = new TrackInfoEditorViewController(LibraryManager::shared().tracks().value(7), main.window());
             // The editor frees itself when it is closed, so nobody keeps a pointer to it.
             editor->setAttribute(Qt::WA_DeleteOnClose);
             editor->show();
             return editor;
         }},
        {QStringLiteral("track-editor-file"), {},
         [](MainWindowController& main) -> QWidget* {
             // Continues with the editor that track-editor opened. Run alone, it returns null.
             auto* editor = main.window()->findChild<TrackInfoEditorViewController*>();
             if (!editor)
                 return nullptr;
             if (auto* scroll = editor->findChild<QScrollArea*>())
                 scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
             return editor;
         }},
        {QStringLiteral("track-editor-artist-covers"), {},
         [](MainWindowController& main) -> QWidget* {
             auto* editor = main.window()->findChild<TrackInfoEditorViewController*>();
             if (!editor)
                 return nullptr;
             // The picker exists only after this call, so it is read afterwards. The button is
             // passed along because the call takes the widget it starts from.
             editor->pickArtworkFromArtist(editor->webArtworkButton());
             return editor->artistPicker();
         }},
        {QStringLiteral("library-admin-window"), {},
         [](MainWindowController&) -> QWidget* {
             // Two songs imported twice, for the duplicates figure and review.
             LibraryManager::shared().modifyTracks([](QList<Track>& tracks) {
                 // The bound of 2 stops the loop before it reaches the copies it appends: songs A
                 // and B become A, B, A', B'. The size check covers an empty library, where
                 // nothing is added. The copies stay in the shared library, and
                 // library-admin-duplicates builds on them.
                 for (qsizetype i = 0; i < 2 && i < tracks.size(); ++i) {
                     // The song is copied into a local first, because appending to the list can
                     // move its elements.
                     Track copy = tracks[i];
                     copy.id = QUuid::createUuid();
                     // A fresh id makes the copy a song of its own. Album, artwork and rating are
                     // removed and the play count lowered to 1, so the two entries of a pair
                     // differ and the review has something to compare.
                     copy.album.clear();
                     copy.artworkData.reset();
                     copy.rating.reset();
                     copy.playCount = 1;
                     tracks << copy;
                 }
             });
             QWidget* window = PanelRegistry::shared().show(QStringLiteral("libraryAdmin"));
             if (auto* view = window->findChild<LibraryAdminView*>())
                 view->controller().setStatus(QStringLiteral("Backup guardado: Sondrel-Backup-2026-03-05.json"));
             return window;
         }},
        {QStringLiteral("library-admin-duplicates"), {},
         [](MainWindowController&) -> QWidget* {
             auto* view = PanelRegistry::shared().show(QStringLiteral("libraryAdmin"))->findChild<LibraryAdminView*>();
             if (!view)
                 return nullptr;
             // Reviews the pairs that library-admin-window added. The sheet is read only after
             // this call has opened it.
             view->reviewDuplicates();
             return view->duplicatesSheet();
         }},
        {QStringLiteral("smart-appearance-picker-new"), {},
         [](MainWindowController& main) {
             // This scene is repeated under each further theme, so it first closes the editor that
             // an earlier run left open and then starts with a new one.
             closeSheets(main);
             return smartAppearancePicker(main);
         }},
        {QStringLiteral("queue-popover-over-window"), {},
         [](MainWindowController& main) -> QWidget* {
             closeSheets(main);
             PlayerManager::shared().setIsShuffle(true);
             NowPlayingPane* pane = nowPlayingPane(main);
             if (!pane)
                 return nullptr;
             pane->showQueue();
             // withPopup takes pictures and positions of both widgets at one moment, so the pop-up
             // must have been placed and painted before.
             settle(200);
             return pane->popover() ? withPopup(main.window(), pane->popover()) : nullptr;
         }},
        {QStringLiteral("library-admin-top"), {},
         [](MainWindowController& main) {
             closeSheets(main);
             return panelScrolled(QStringLiteral("libraryAdmin"), false);
         }},
        {QStringLiteral("library-admin-danger-zone"), {},
         [](MainWindowController& main) {
             closeSheets(main);
             return panelScrolled(QStringLiteral("libraryAdmin"), true);
         }},
    };
}

// The scenes of the places whose texts and icons follow the theme, named after the theme they are shown in.
const QStringList kThemedSceneNames{QStringLiteral("main-window"), QStringLiteral("now-playing-toggles-on"),
                                    QStringLiteral("smart-appearance-picker-new"),
                                    QStringLiteral("queue-popover-over-window"),
                                    QStringLiteral("library-admin-danger-zone"), QStringLiteral("about-window")};
// Those of them shown only in these themes.
const QStringList kThemedOnlySceneNames{QStringLiteral("now-playing-toggles-on"),
                                        QStringLiteral("smart-appearance-picker-new"),
                                        QStringLiteral("queue-popover-over-window"),
                                        QStringLiteral("library-admin-danger-zone"),
                                        QStringLiteral("library-admin-top")};

}  // namespace

// Searches only the names of the table, so a themed name such as main-window-dracula is not found
// and gives the scene that prepares nothing. That fallback keeps the requested name.
Scene scene(const QString& name)
{
    for (const Scene& s : baseScenes())
        if (s.name == name)
            return s;
    return {name, {}, [](MainWindowController&) -> QWidget* { return nullptr; }};
}

QList<Scene> screenshotScenes()
{
    // Entries listed as shown only in themes are left out here and come in through the loop below,
    // where each copy gets a theme of its own.
    QList<Scene> list;
    for (const Scene& s : baseScenes())
        if (!kThemedOnlySceneNames.contains(s.name))
            list << s;
    // In a dark, a vivid dark and two light themes.
    const QList<std::pair<QString, QString>> themes{{QStringLiteral("neon_tokyo"), QStringLiteral("tokyo-night")},
                                                    {QStringLiteral("dracula"), QStringLiteral("dracula")},
                                                    {QStringLiteral("paper"), QStringLiteral("paper")},
                                                    {QStringLiteral("sage_light"), QStringLiteral("sage")}};
    // Grouped by theme, not by scene, so the theme changes only once per group. Four themes with
    // six scenes each add 24 entries.
    for (const auto& [id, suffix] : themes) {
        for (const QString& name : kThemedSceneNames) {
            Scene themed = scene(name);
            // The copy of the name is needed because remove changes the string in place. With the
            // suffix dracula, queue-popover-over-window becomes queue-popover-dracula. The scene
            // has been looked up under its full name before the parts are cut away.
            themed.name = QString(name).remove(QStringLiteral("-new")).remove(QStringLiteral("-over-window")) +
                          QLatin1Char('-') + suffix;
            // Replaces any theme the table gives the scene, such as an empty one that would
            // inherit the previous theme.
            themed.themeID = id;
            list << themed;
        }
    }
    return list;
}

// Returns a label holding a finished picture, not the live widgets, so later changes to either do
// not show in it.
QWidget* withPopup(QWidget* window, QWidget* popup)
{
    const QPixmap back = window->grab();
    const QPixmap front = popup->grab();
    // Both widgets must be top-level windows, so that their geometries share the screen's
    // coordinates. geometry() leaves the window frame out, as grab() does, so the offset fits the
    // two pictures.
    const QPoint offset = popup->geometry().topLeft() - window->geometry().topLeft();
    // The canvas covers both rectangles and can start at negative coordinates. For a 1240 x 780
    // window and a 300 x 400 pop-up at offset (-20, 50) it starts at (-20, 0) and is 1260 x 780.
    // Pixmap pixels and screen units are treated as equal, which holds at a device pixel ratio of
    // 1.
    const QRect canvas = QRect(QPoint(0, 0), back.size()).united(QRect(offset, front.size()));
    QPixmap image(canvas.size());
    image.fill(Qt::magenta);  // what lies outside the window
    QPainter painter(&image);
    // Subtracting the canvas origin moves everything into the pixmap. In the example the window is
    // drawn at (20, 0) and the pop-up at (0, 50). The pop-up comes second so that it covers the
    // window.
    painter.drawPixmap(-canvas.topLeft(), back);
    painter.drawPixmap(offset - canvas.topLeft(), front);
    // Painting has to end before the pixmap is shared with the label.
    painter.end();
    auto* label = new QLabel;
    // The label has no parent and is not shown here, so it lives until whoever receives it closes
    // or deletes it.
    label->setAttribute(Qt::WA_DeleteOnClose);
    label->setPixmap(image);
    label->resize(image.size());
    return label;
}

void closeSheets(MainWindowController& main)
{
    // findChildren returns a separate list, so closing a sheet does not disturb the loop. It
    // searches all levels, so a dialog opened from another dialog is closed too.
    for (QDialog* sheet : main.window()->findChildren<QDialog*>())
        sheet->close();
    // The queue pop-up is only hidden, since the pane still holds it and may show it again.
    if (NowPlayingPane* pane = main.window()->findChild<NowPlayingPane*>(); pane && pane->popover())
        pane->popover()->hide();
}

}  // namespace sondrel::scenes

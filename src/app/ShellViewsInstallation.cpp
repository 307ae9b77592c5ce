/*
 * Connects the application's pages, commands and import follow-up to the shared ShellViews
 * registry. The stored functions look up their singletons and the main window when they are
 * called, not when they are installed, so installation itself needs neither a window nor a page.
 * The import follow-up is wired in both directions: it gets hooks into the main window, and the
 * registry gets a function that starts it.
 */
#include "app/ShellViewsInstallation.h"

#include "admin/widgets/LibraryAdminView.h"
#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/MainWindowController.h"
#include "prefs/widgets/AboutView.h"
#include "prefs/widgets/PreferencesWindow.h"
#include "shell/ShellViews.h"
#include "stats/widgets/AchievementsView.h"
#include "stats/widgets/StatsView.h"
#include "trackedit/ImportFollowUp.h"
#include "views/browser/CollectionBrowserView.h"
#include "views/browser/LibraryColumnsView.h"
#include "views/browser/LibraryGroupsView.h"
#include "views/library/TrackListPage.h"
#include "views/miniplayer/MiniPlayerWindowController.h"
#include "views/nowplaying/NowPlayingPane.h"
#include "views/rail/PlaylistViewsRegistration.h"
#include "views/trackeditor/StarPickerView.h"
#include "views/trackeditor/TrackInfoEditorViewController.h"

#include <QApplication>

namespace sondrel {

namespace {

// Looks the window up afresh on each call and yields null while there is no application delegate
// or no window controller, so callers have to test the result.
QWidget* mainWindow()
{
    AppDelegate* app = AppDelegate::shared();
    return app && app->mainWindowController() ? app->mainWindowController()->window() : nullptr;
}

// The import follow-up asks through the main window and writes its status lines into it.
void installImportFollowUp()
{
    ImportFollowUp::Hooks hooks;
    // The picker starts at the value in the shared integer and writes each change back into it.
    // The connection holds its own reference, so the integer lives at least as long as the picker;
    // the pointer must not be null.
    hooks.ratingAccessory = [](std::shared_ptr<int> rating) -> QWidget* {
        auto* picker = new StarPickerView(*rating);
        QObject::connect(picker, &StarPickerView::ratingChanged, picker, [rating](int value) { *rating = value; });
        return picker;
    };
    hooks.bringToFront = [] {
        if (QWidget* window = mainWindow()) {
            window->raise();
            window->activateWindow();
        }
    };
    hooks.window = [] { return mainWindow(); };
    // The handler is read from the registry at each call, so it may be set after installation;
    // until then status texts are dropped.
    hooks.status = [](const std::optional<QString>& text) {
        if (const auto& handler = ShellViews::shared().importFollowUpStatusHandler)
            handler(text);
    };
    // The hooks are in place before importWithFollowUp is published, so an import started through
    // the registry finds them set.
    ImportFollowUp::shared().setHooks(std::move(hooks));
    ShellViews::shared().importWithFollowUp = [](const QList<QUrl>& urls) { ImportFollowUp::shared().importWithFollowUp(urls); };
}

}  // namespace

void installShellViews()
{
    // Each view of the application registers here, e.g.
    //   ShellViews::shared().nowPlayingPane = [] { return new NowPlayingView; };
    // Slots left empty show an empty page with their title.
    ShellViews& views = ShellViews::shared();
    // Runs first, so the assignments below win should both fill the same slot.
    installPlaylistViews(views);
    views.songList = [] { return new TrackListPage; };
    views.groups = [] { return new LibraryGroupsView; };
    views.columns = [] { return new LibraryColumnsView; };
    views.collectionBrowser = [] { return new CollectionBrowserView; };
    views.auxiliaryContent[QStringLiteral("achievements")] = [] { return new AchievementsView(); };
    views.auxiliaryContent[QStringLiteral("stats")] = [] { return new StatsView(); };
    views.auxiliaryContent[QStringLiteral("about")] = [] { return new AboutView(); };
    views.commands[QStringLiteral("showPreferences")] = [] { PreferencesWindow::showShared(); };
    views.nowPlayingPane = [] { return new NowPlayingPane; };
    views.restoreMiniPlayer = [] { MiniPlayerWindowController::shared().restoreOpenState(); };
    views.commands[QStringLiteral("toggleMiniPlayer")] = [] { MiniPlayerWindowController::shared().toggle(); };
    views.editTrackInfo = [](const QUuid& trackID, QWidget* presenter) {
        TrackInfoEditorViewController::present(trackID, presenter);
    };
    installImportFollowUp();
    views.auxiliaryContent[QStringLiteral("libraryAdmin")] = [] { return new LibraryAdminView(); };
}

}  // namespace sondrel

/*
 * Holds the one ShellViews registry of the process and fills its slots with factories and
 * commands. Installing creates no page: a slot stores a function, and the widget is made when that
 * function is called. installShellViews() therefore has to run before a slot is first read.
 */
#include "app/ShellViews.h"

#include "stats/widgets/AchievementsView.h"
#include "stats/widgets/StatsView.h"
#include "views/browser/CollectionBrowserView.h"
#include "views/browser/LibraryColumnsView.h"
#include "views/browser/LibraryGroupsView.h"
#include "views/library/TrackListPage.h"
#include "views/miniplayer/MiniPlayerWindowController.h"
#include "views/nowplaying/NowPlayingPane.h"

namespace sondrel {

ShellViews& ShellViews::shared()
{
    // Constructed on the first call, so code that runs early can already reach it.
    static ShellViews views;
    return views;
}

void installShellViews()
{
    // Each view of the application registers here, e.g.
    //   ShellViews::shared().nowPlayingPane = [] { return new NowPlayingView; };
    // Slots left empty show an empty page with their title.
    ShellViews& views = ShellViews::shared();
    // Each call returns a new page without a parent, so the caller takes over its ownership.
    views.songList = [] { return new TrackListPage; };
    views.groups = [] { return new LibraryGroupsView; };
    views.columns = [] { return new LibraryColumnsView; };
    views.collectionBrowser = [] { return new CollectionBrowserView; };
    views.auxiliaryContent[QStringLiteral("achievements")] = [] { return new AchievementsView(); };
    views.auxiliaryContent[QStringLiteral("stats")] = [] { return new StatsView(); };
    views.nowPlayingPane = [] { return new NowPlayingPane; };
    views.restoreMiniPlayer = [] { MiniPlayerWindowController::shared().restoreOpenState(); };
    views.commands[QStringLiteral("toggleMiniPlayer")] = [] { MiniPlayerWindowController::shared().toggle(); };
}

}  // namespace sondrel

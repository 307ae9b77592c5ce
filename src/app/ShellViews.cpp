#include "app/ShellViews.h"

#include "stats/widgets/AchievementsView.h"

namespace sondrel {

ShellViews& ShellViews::shared()
{
    static ShellViews views;
    return views;
}

void installShellViews()
{
    // Each view of the application registers here, e.g.
    //   ShellViews::shared().nowPlayingPane = [] { return new NowPlayingView; };
    // Slots left empty show an empty page with their title.
    ShellViews& views = ShellViews::shared();
    views.auxiliaryContent[QStringLiteral("achievements")] = [] { return new AchievementsView(); };
}

}  // namespace sondrel

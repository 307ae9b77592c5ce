#include "app/ShellViews.h"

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
}

}  // namespace sondrel

/*
 * Computes the top bar's visibility purely from the arguments, so a caller has to ask again after
 * each change of state.
 */
#include "app/ContentTopBar.h"

namespace sondrel::contentTopBar {

TopBarVisibility visibility(RailSection section, bool drilled, ContentChild current)
{
    TopBarVisibility v;
    v.search = current != ContentChild::none && current != ContentChild::browser;
    v.sort = current == ContentChild::songList || current == ContentChild::columns
             || current == ContentChild::playlistRail;
    v.viewMode = section == RailSection::library && !drilled;
    v.back = drilled;
    switch (section) {
    case RailSection::library: v.action = true; break;
    case RailSection::playlists:
    case RailSection::smart: v.action = !drilled; break;
    case RailSection::more: v.action = false; break;
    }
    return v;
}

bool summaryVisible(RailSection section, bool drilled, ContentChild current, bool showLibraryCount, bool narrow)
{
    // Only the library's top level depends on showLibraryCount: with it off, an undrilled library
    // gives false, while an opened list or any other section still gives true.
    const bool countMayShow = section != RailSection::library || drilled || showLibraryCount;
    return countMayShow && current != ContentChild::browser && !narrow;
}

}  // namespace sondrel::contentTopBar

#pragma once

// Which controls the content column's top bar shows, from the column's state.

#include "app/RailSection.h"

namespace sondrel {

// The child the content column shows.
enum class ContentChild { none, songList, browser, playlistRail, groups, columns };

struct TopBarVisibility {
    bool search = false;
    bool sort = false;
    bool viewMode = false;
    bool back = false;
    bool action = false;
    bool operator==(const TopBarVisibility&) const = default;
};

namespace contentTopBar {
TopBarVisibility visibility(RailSection section, bool drilled, ContentChild current);
// The summary line shows unless the library count is switched off at the library's top level, the
// browser is shown, or the column is narrow.
bool summaryVisible(RailSection section, bool drilled, ContentChild current, bool showLibraryCount, bool narrow);
}  // namespace contentTopBar

}  // namespace sondrel

#pragma once

// The song list whose view came on screen last. Song lists register themselves when their view is
// shown; the application's queue commands read its selection or its displayed rows.

#include "library/Track.h"

#include <QList>

namespace sondrel {

class ActiveSongList {
public:
    virtual ~ActiveSongList();

    // The tracks of the selected rows, in row order.
    virtual QList<Track> selectedTracks() = 0;
    // Every displayed track in display order (the list as filtered and sorted on screen).
    virtual QList<Track> displayedTracks() = 0;

    // Makes this list the active one (call when its view is shown).
    void becomeActive();

    // The active list; null when no list was shown yet or the last one shown is gone.
    static ActiveSongList* current();
};

}  // namespace sondrel

#pragma once

#include "library/Track.h"

#include <QList>
#include <QTimeZone>

namespace sondrel {

class AchHistoryTally;

// The numbers the achievement badges are judged on, computed in one pass over the library.
struct AchStats {
    qint64 trackCount = 0;
    qint64 totalPlays = 0;
    qint64 totalSkips = 0;
    qint64 totalNexts = 0;         // every skip, and every play after a track's first
    double totalListenHours = 0;   // full durations × play counts
    double backRatio = 1.0;        // backs / (forward moves + backs) from 51 forward moves on, else 1
    double skipRatio = 1.0;        // skips / plays from 21 plays on, else 1
    qint64 completedAlbums = 0;    // album texts with at least 3 tracks, every one played
    qint64 ratedCount = 0;
    qint64 fiveStarCount = 0;
    qint64 uniqueArtists = 0;      // the empty artist counts as one
    qint64 uniqueAlbums = 0;       // non-empty album texts
    qint64 longestStreak = 0;      // consecutive local calendar days with a recorded play
    qint64 nightOwlPlays = 0;      // recorded plays from 0:00 to 4:59 local time
    qint64 earlyBirdPlays = 0;     // recorded plays from 5:00 to 7:59 local time
    qint64 uniqueGenresPlayed = 0;
    double topArtistShare = 0;
    bool everyTrackPlayed10 = false;
    double averageCappedPlays = 0;

    static constexpr qint64 kForwardMovesFloor = 51;
    static constexpr qint64 kPlaysFloor = 21;

    // Pure. Days and hours of the play histories are taken in `zone` (the user's zone by default).
    static AchStats compute(const QList<Track>& tracks, const QTimeZone& zone = QTimeZone::systemTimeZone());
    // The same, with the histories' part kept in `histories` from one recompute to the next (in its zone).
    static AchStats compute(const QList<Track>& tracks, AchHistoryTally& histories);

    bool operator==(const AchStats&) const = default;
};

}  // namespace sondrel

/*
 * Reduces a library of tracks to the totals, ratios and counts that the achievement badges are
 * checked against. One pass over the tracks gathers counters and names into local sums, while the
 * history tally works out the figures that depend on play dates. Ratios and per-album or
 * per-artist results are derived only after both are complete. A caller that keeps its tally
 * between calls saves converting unchanged histories again.
 */
#include "stats/AchStats.h"

#include "stats/AchHistoryTally.h"
#include "stats/TrackNames.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace sondrel {

namespace {

struct AlbumTally {
    qint64 tracks = 0;
    bool allPlayed = true;
};

}  // namespace

AchStats AchStats::compute(const QList<Track>& tracks, const QTimeZone& zone)
{
    // A tally used for this call alone remembers nothing, so every history is converted.
    AchHistoryTally histories(zone);
    return compute(tracks, histories);
}

AchStats AchStats::compute(const QList<Track>& tracks, AchHistoryTally& histories)
{
    AchStats s;

    qint64 totalBacks = 0;
    double listenSeconds = 0;
    qint64 cappedSum = 0;
    bool everyTen = true;
    bool unnamedArtist = false;
    QHash<QString, qint64> artistPlays;  // named artists
    QHash<QString, AlbumTally> albums;
    QSet<QString> genres;

    // The counters and names are read while other threads convert the play histories.
    const auto readTracks = [&] {
        // Must not touch `histories`, which is in the middle of its update while this loop runs.
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            prefetchNames(tracks, i);
            const Track& t = tracks[i];
            const qint64 plays = t.playCount;
            s.totalPlays += plays;
            s.totalSkips += t.skipCount;
            totalBacks += t.backCount;
            // The first play of a track adds no forward move: 5 plays and 3 skips give 7, and an
            // unplayed track adds only its skips.
            s.totalNexts += t.skipCount + std::max<qint64>(plays - 1, 0);
            listenSeconds += t.duration * double(plays);

            if (t.rating) {
                if (*t.rating >= 1)
                    ++s.ratedCount;
                if (*t.rating >= 5)
                    ++s.fiveStarCount;
            }

            if (t.artist.isEmpty())
                unnamedArtist = true;
            else
                artistPlays[t.artist] += plays;

            if (!t.album.isEmpty()) {
                AlbumTally& album = albums[t.album];
                album.tracks += 1;
                album.allPlayed = album.allPlayed && plays >= 1;
            }

            // Looked up first: an insert copies the text, a reference-count write on text many tracks share.
            if (plays >= 1 && t.genre && !t.genre->isEmpty() && !genres.contains(*t.genre))
                genres.insert(*t.genre);

            // Plays beyond 10 add nothing, so tracks with 25 and 4 plays average (10 + 4) / 2 = 7.
            cappedSum += std::min<qint64>(plays, 10);
            if (plays < 10)
                everyTen = false;
        }
    };
    // Runs `readTracks` on this thread and returns once it and the conversion are done; the sums
    // are incomplete before that.
    histories.update(tracks, readTracks);

    s.trackCount = tracks.size();
    s.nightOwlPlays = histories.nightOwlPlays();
    s.earlyBirdPlays = histories.earlyBirdPlays();
    s.longestStreak = histories.longestStreak();
    s.totalListenHours = listenSeconds / 3600.0;
    if (s.totalNexts >= kForwardMovesFloor)
        s.backRatio = double(totalBacks) / double(s.totalNexts + totalBacks);
    if (s.totalPlays >= kPlaysFloor)
        s.skipRatio = double(s.totalSkips) / double(s.totalPlays);

    for (const AlbumTally& album : std::as_const(albums))
        if (album.tracks > 2 && album.allPlayed)
            ++s.completedAlbums;
    // All tracks without an artist count together as one more artist.
    s.uniqueArtists = artistPlays.size() + (unnamedArtist ? 1 : 0);
    s.uniqueAlbums = albums.size();
    s.uniqueGenresPlayed = genres.size();

    // Unnamed artists cannot be the top one, yet their plays stay in the divisor: 6 of 10 plays
    // gives 0.6.
    if (s.totalPlays >= 1 && !artistPlays.isEmpty()) {
        qint64 top = 0;
        for (qint64 sum : std::as_const(artistPlays))
            top = std::max(top, sum);
        s.topArtistShare = double(top) / double(s.totalPlays);
    }
    // `everyTen` is still true after an empty loop, hence the check for tracks.
    s.everyTrackPlayed10 = !tracks.isEmpty() && everyTen;
    s.averageCappedPlays = tracks.isEmpty() ? 0.0 : double(cappedSum) / double(s.trackCount);
    return s;
}

}  // namespace sondrel

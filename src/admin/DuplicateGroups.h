#pragma once

// Groups of tracks that share a title and an artist (duplicateKey), the copy each group suggests
// keeping, and the merge of a group into its kept copy.

#include "library/Track.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

namespace sondrel {

class LibraryManager;
struct Playlist;

using DuplicateGroup = QList<Track>;

// Every key held by more than one track, each group in library order, sorted by the first track's title
// (code points of the composed form; stable).
QList<DuplicateGroup> duplicateGroups(const QList<Track>& tracks);

// Completeness: artwork 2, a rating (any stored value) 2, a non-empty genre 1, a year 1, a non-empty album 1,
// plus one per play.
qint64 duplicateKeepScore(const Track& track);
// The first track with the highest score.
QUuid defaultKeptTrackID(const DuplicateGroup& group);
// "Noche  ·  3:25  ·  12 reprod.  ·  ★ 4  ·  con portada"
QString duplicateRowText(const Track& track);

// The kept track after folding the other copies into it: play and skip counts summed, play histories joined
// (the newest kPlayHistoryLimit plays, oldest first) with the last-played date following them, the best rating,
// and the first other copy's artwork when the kept one has none.
Track mergedKeptTrack(const Track& kept, const QList<Track>& others);

struct DuplicateMergeResult {
    qint64 removed = 0;
    QSet<QUuid> removedIDs;
};
// Keeps `keptIDs[key]` (else the suggested copy) of each group and removes the others from the tracks and
// playlists (a playlist that held a removed copy gets the kept one at its end unless it already has it), then
// saves once. A group whose kept copy is no longer in the library is left as it is. The removed tracks also
// leave the player's queue.
DuplicateMergeResult mergeDuplicates(LibraryManager& library, const QList<DuplicateGroup>& groups,
                                     const QHash<QString, QUuid>& keptIDs);

}  // namespace sondrel

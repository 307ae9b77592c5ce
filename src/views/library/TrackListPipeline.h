#pragma once

// The rows of a song list as plain computations: the tracks a source names, the text filter, the
// order of a sort key, the selection carried across a rebuild, the summary and empty-state texts,
// and the offsets of a playlist reorder. No widgets.

#include "library/Playlist.h"
#include "library/Track.h"
#include "shell/LibrarySource.h"
#include "shell/TrackSortKey.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace sondrel {

class LibraryManager;
class TrackTextKeys;

namespace trackList {

// The source's tracks in source order, and whether a playlist asks to be listed by title.
struct SourceResult {
    QList<Track> tracks;
    bool sortsByTitle = false;
    // For a playlist: the position in its `trackIDs` of each listed track (a repeated identifier
    // lists its track again, at each of its positions). Empty for other sources.
    QList<qsizetype> playlistPositions;
};
SourceResult sourceTracks(const LibrarySource& source, const LibraryManager& library, TrackTextKeys& keys);

// Names compared as canonically equivalent text.
bool sameName(const QString& a, const QString& b);

// The trimmed filter text; empty when only blanks remain.
QString trimmedFilter(const QString& filterText);
// Tracks whose title, artist or album contain the trimmed text, case ignored (diacritics count);
// every track when the trimmed text is empty. `positions`, when given, is filtered alongside.
QList<Track> filterTracks(const QList<Track>& tracks, const QString& filterText,
                          QList<qsizetype>* positions = nullptr);

// The rows in the order of `key`: a stable sort, ties keep their order in both directions; the
// natural key keeps the order unless `sortsByTitle`, which orders by title ascending.
QList<Track> sortTracks(const QList<Track>& tracks, TrackSortKey key, bool ascending, bool sortsByTitle,
                        TrackTextKeys& keys, QList<qsizetype>* positions = nullptr);

// The rows whose tracks carry one of the identifiers, ascending.
QList<int> rowsWithIDs(const QList<Track>& displayed, const QSet<QUuid>& ids);

// "1 canción · 3 min", "%lld canciones · 1 h 5 min"; empty for no rows.
QString summaryText(const QList<Track>& displayed);
// The duration part of the summary: "<m> min" below an hour, else "<h> h <m> min".
QString durationSummary(double totalSeconds);
// The empty-state message for a list without rows.
QString emptyText(const LibrarySource& source, bool filterActive);

// Rows can be dragged to reorder: a plain playlist in natural order, not by title, without filter.
bool canReorder(const LibrarySource& source, TrackSortKey key, bool sortsByTitle, const QString& filterText);

// A playlist reorder: the entries at `positions` go before `destination` (a position before the
// move; the count puts them last).
struct Reorder {
    QSet<qsizetype> positions;
    qsizetype destination = 0;
};
// The entries a row drag moves. Each dragged row carries its track's identifier and, when known,
// the playlist position it showed; a position whose entry still holds that identifier is used as
// it is, otherwise the identifier's first position (identifiers no longer in the playlist are
// skipped). The destination is the position of the row dropped on (`rowPositions[dropRow]`, else
// the first position of its track's identifier), or the end when the row lies past the rows.
struct DraggedRow {
    QUuid id;
    std::optional<qsizetype> position;
};
std::optional<Reorder> reorderFor(const QList<QUuid>& trackIDs, const QList<DraggedRow>& dragged, int dropRow,
                                  const QList<Track>& displayed, const QList<qsizetype>& rowPositions);

}  // namespace trackList
}  // namespace sondrel

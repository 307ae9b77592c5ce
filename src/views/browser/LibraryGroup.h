#pragma once

// The library's songs gathered into groups (albums, artists, genres) as plain computations: the
// group record, the builders with their titles, subtitles, artwork tracks and track orders, the
// orders of the groups, and the count, duration and summary texts. No widgets, no state.

#include "library/Track.h"
#include "shell/ContentPages.h"
#include "shell/LibrarySource.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace sondrel {

class TrackTextKeys;

using GroupKind = GroupsPage::Kind;

struct LibraryGroup {
    QString key;       // the album, artist or genre text shared by the tracks, as stored (may be empty)
    QString title;     // the key, or "Sin álbum" / "Sin artista" / "Sin género" for the empty key
    QString subtitle;
    qint64 trackCount = 0;
    std::optional<Track> artworkTrack;  // never for genres
    LibrarySource source;
    QList<Track> tracks;  // in the order the group lists and plays them
};

namespace libraryGroups {

// The groups of a kind over already filtered tracks, in display order.
QList<LibraryGroup> buildLibraryGroups(GroupKind kind, const QList<Track>& tracks);
QList<LibraryGroup> buildLibraryGroups(GroupKind kind, const QList<Track>& tracks, TrackTextKeys& keys);

// One group from its key and its tracks in library order.
LibraryGroup makeAlbumGroup(const QString& key, const QList<Track>& tracks, TrackTextKeys& keys);
LibraryGroup makeArtistGroup(const QString& key, const QList<Track>& tracks);
LibraryGroup makeGenreGroup(const QString& key, const QList<Track>& tracks);

// The first track with artwork, else the first track; nothing for no tracks.
std::optional<Track> pickArtworkTrack(const QList<Track>& tracks);

// Larger counts first; equal counts by name in code point order of the canonical form. Stable.
void sortNameCountPairs(QList<std::pair<QString, qint64>>& pairs);

// "1 canción" / "%1 canciones" (0 included).
QString songCountText(qint64 count);
// "<m> min" below an hour, "<h> h <m> min" from an hour on; fractions dropped; a non-finite or
// negative total counts as 0.
QString totalDurationText(double seconds);
// "1 álbum" / "%1 álbumes", "1 artista" / "%1 artistas", "1 género" / "%1 géneros".
QString groupSummaryText(GroupKind kind, qint64 groups);

// The grouping key of a track for a kind (a missing genre is the empty text).
const QString& groupKey(GroupKind kind, const Track& track);

// Tracks partitioned by an exact text (canonically equivalent texts are one key; the first text seen
// stands for it), keys in order of first appearance, each key's rows (positions in the input) in
// input order. `rows`, when given, limits the partition to those positions.
struct Partition {
    QList<QString> keys;
    QList<QList<qsizetype>> rows;
};
template <typename KeyOf>
Partition partition(const QList<Track>& tracks, KeyOf keyOf, const QList<qsizetype>* rows = nullptr);
// The tracks at the positions, in their order.
QList<Track> tracksAt(const QList<Track>& tracks, const QList<qsizetype>& rows);

}  // namespace libraryGroups
}  // namespace sondrel

#include <QHash>

namespace sondrel::libraryGroups {

template <typename KeyOf>
Partition partition(const QList<Track>& tracks, KeyOf keyOf, const QList<qsizetype>* rows)
{
    Partition result;
    QHash<QString, qsizetype> index;
    const auto add = [&](qsizetype row) {
        const QString& text = keyOf(tracks[row]);
        const QString canonical = text.normalized(QString::NormalizationForm_C);
        auto found = index.constFind(canonical);
        if (found == index.constEnd()) {
            found = index.insert(canonical, result.keys.size());
            result.keys.append(text);
            result.rows.append(QList<qsizetype>());
        }
        result.rows[*found].append(row);
    };
    if (rows) {
        for (qsizetype row : *rows)
            add(row);
    } else {
        for (qsizetype row = 0; row < tracks.size(); ++row)
            add(row);
    }
    return result;
}

}  // namespace sondrel::libraryGroups

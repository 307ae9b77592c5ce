/*
 * Turns a library source into the rows of a song list: sourceTracks() picks the tracks,
 * filterTracks() narrows them and sortTracks() orders them, each returning a new list. For a
 * playlist, a second list of positions travels through the same steps, so a displayed row can
 * still be traced to its entry in the playlist. reorderFor() uses those positions to turn a drag
 * into a move. Text is compared through collation keys cached in a TrackTextKeys the caller passes
 * in, and the library itself is only read.
 */
#include "views/library/TrackListPipeline.h"

#include "library/LibraryManager.h"
#include "shell/ViewHelpers.h"
#include "views/library/TrackTextKeys.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace sondrel::trackList {

namespace {

// Brings composed and decomposed spellings to one form: an é stored as a letter plus a combining
// accent becomes the single character.
QString nfc(const QString& text) { return text.normalized(QString::NormalizationForm_C); }

// Orders `tracks` (and `positions` alongside) by a stable sort over row indexes.
template <typename Less>
void stableReorder(QList<Track>& tracks, QList<qsizetype>* positions, Less less)
{
    // Sorts row numbers instead of tracks, so the comparator can index key arrays built in the
    // original row order, and the same permutation can then be applied to the positions.
    std::vector<qsizetype> order(size_t(tracks.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), less);
    QList<Track> sorted;
    sorted.reserve(tracks.size());
    for (qsizetype index : order)
        sorted.append(tracks[index]);
    tracks = std::move(sorted);
    // Positions are moved only when there is one for each row. Sources other than playlists have
    // none, and their empty list stays as it is.
    if (positions && positions->size() == qsizetype(order.size())) {
        QList<qsizetype> moved;
        moved.reserve(positions->size());
        for (qsizetype index : order)
            moved.append((*positions)[index]);
        *positions = std::move(moved);
    }
}

// The cached keys of one text field of every row.
template <typename Field>
std::vector<const QCollatorSortKey*> textKeys(const QList<Track>& tracks, TrackTextKeys& keys, Field field)
{
    // Holds pointers into the cache, so a key handed out earlier has to stay in place while later
    // ones are added.
    std::vector<const QCollatorSortKey*> result;
    result.reserve(size_t(tracks.size()));
    for (const Track& track : tracks)
        result.push_back(&keys.key(field(track)));
    return result;
}

// Album order: numbered tracks first, by number; then (no number or equal numbers) by title.
int compareInAlbum(const Track& a, const Track& b, const QCollatorSortKey& titleA, const QCollatorSortKey& titleB)
{
    // Numbers 2 and 1 plus two unnumbered tracks titled B and A come out as 1, 2, A, B.
    if (a.trackNumber.has_value() != b.trackNumber.has_value())
        return a.trackNumber.has_value() ? -1 : 1;
    if (a.trackNumber && *a.trackNumber != *b.trackNumber)
        return *a.trackNumber < *b.trackNumber ? -1 : 1;
    return titleA.compare(titleB);
}

// The tracks of `all` that pass, copied once, in library order or in album order (by album first for
// `Order::artist`): a stable sort over their positions with their keys read once each.
enum class Order { library, album, artist };
template <typename Pass>
QList<Track> pickTracks(const QList<Track>& all, Order order, TrackTextKeys& keys, Pass pass)
{
    // The album key is set for Order::artist alone and the title key for both sorted orders. In
    // library order both stay null, which is fine because the sort that reads them is skipped.
    struct Picked {
        qsizetype at;
        const QCollatorSortKey* album;
        const QCollatorSortKey* title;
    };
    std::vector<Picked> picked;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const Track& track = all[i];
        if (!pass(track))
            continue;
        picked.push_back({i, order == Order::artist ? &keys.key(track.album) : nullptr,
                          order == Order::library ? nullptr : &keys.key(track.title)});
    }
    if (order != Order::library) {
        std::stable_sort(picked.begin(), picked.end(), [&all](const Picked& a, const Picked& b) {
            // A null album pointer means plain album order, where the comparison goes straight to
            // track number and title.
            if (a.album) {
                const int byAlbum = a.album->compare(*b.album);
                if (byAlbum != 0)
                    return byAlbum < 0;
            }
            return compareInAlbum(all[a.at], all[b.at], *a.title, *b.title) < 0;
        });
    }
    QList<Track> tracks;
    tracks.reserve(qsizetype(picked.size()));
    for (const Picked& p : picked)
        tracks.append(all[p.at]);
    return tracks;
}

template <typename Value>
void sortByValue(QList<Track>& tracks, QList<qsizetype>* positions, bool ascending, Value value)
{
    using V = decltype(value(tracks.front()));
    // Each value is read once up front and addressed by original row, so the comparator never
    // calls back into the tracks.
    std::vector<V> values;
    values.reserve(size_t(tracks.size()));
    for (const Track& track : tracks)
        values.push_back(value(track));
    stableReorder(tracks, positions, [&](qsizetype a, qsizetype b) {
        // Descending swaps the operands instead of reversing the result, which keeps ties in their
        // incoming order. Values 3, 5, 3 in rows 0, 1, 2 give rows 1, 0, 2 descending and 0, 2, 1
        // ascending.
        return ascending ? values[size_t(a)] < values[size_t(b)] : values[size_t(b)] < values[size_t(a)];
    });
}

template <typename Field>
void sortByText(QList<Track>& tracks, QList<qsizetype>* positions, bool ascending, TrackTextKeys& keys, Field field)
{
    const auto k = textKeys(tracks, keys, field);
    stableReorder(tracks, positions, [&](qsizetype a, qsizetype b) {
        // Equal keys answer false in both directions, so the stable sort leaves those rows as they
        // came.
        const int c = k[size_t(a)]->compare(*k[size_t(b)]);
        return ascending ? c < 0 : c > 0;
    });
}

}  // namespace

// The plain comparison comes first to spare the normalization of both strings when they already
// match exactly.
bool sameName(const QString& a, const QString& b) { return a == b || nfc(a) == nfc(b); }

SourceResult sourceTracks(const LibrarySource& source, const LibraryManager& library, TrackTextKeys& keys)
{
    SourceResult result;
    const QList<Track>& all = library.tracks();
    switch (source.kind) {
    case LibrarySource::Kind::playlist: {
        const qsizetype index = library.indexOfPlaylist(source.id);
        // A playlist that no longer exists yields an empty result.
        if (index < 0)
            break;
        const Playlist& playlist = library.playlists()[index];
        result.sortsByTitle = playlist.sortByTitle;
        // An index by identifier, so that each playlist entry costs one lookup instead of a scan
        // of the library.
        QHash<QUuid, qsizetype> byID;
        byID.reserve(all.size());
        // Walks backwards because insert() replaces an existing value, which leaves the lowest
        // index in place at the end.
        for (qsizetype i = all.size() - 1; i >= 0; --i)
            byID.insert(all[i].id, i);  // the first track with an identifier wins
        for (qsizetype position = 0; position < playlist.trackIDs.size(); ++position) {
            const auto found = byID.constFind(playlist.trackIDs[position]);
            // Entries whose track is not in the library are skipped but still use up their
            // position: if the first of three is missing, the listed positions are 1 and 2. Row
            // number and playlist position therefore must not be interchanged.
            if (found == byID.constEnd())
                continue;
            result.tracks.append(all[*found]);
            result.playlistPositions.append(position);
        }
        break;
    }
    case LibrarySource::Kind::smart:
        for (const SmartPlaylist& smart : library.smartPlaylists()) {
            if (smart.id == source.id) {
                result.tracks = library.tracksForSmartPlaylist(smart);
                break;
            }
        }
        break;
    case LibrarySource::Kind::album:
        result.tracks = pickTracks(all, Order::album, keys,
                                   [&](const Track& track) { return sameName(track.album, source.name); });
        break;
    case LibrarySource::Kind::artist:
        result.tracks = pickTracks(all, Order::artist, keys,
                                   [&](const Track& track) { return sameName(track.artist, source.name); });
        break;
    case LibrarySource::Kind::genre:
        result.tracks = pickTracks(all, Order::library, keys, [&](const Track& track) {
            // A track without a genre counts as having an empty one, so a source with an empty
            // name collects those tracks.
            return sameName(track.genre.value_or(QString()), source.name);
        });
        break;
    case LibrarySource::Kind::filter:
        // A filter part that is not set lets every track through; with neither set, the whole
        // library is listed, ordered by album.
        result.tracks = pickTracks(all, Order::artist, keys, [&](const Track& track) {
            return (!source.filterArtist || sameName(track.artist, *source.filterArtist))
                && (!source.filterAlbum || sameName(track.album, *source.filterAlbum));
        });
        break;
    case LibrarySource::Kind::allSongs:
        result.tracks = all;
        break;
    }
    return result;
}

QString trimmedFilter(const QString& filterText) { return filterText.trimmed(); }

QList<Track> filterTracks(const QList<Track>& tracks, const QString& filterText, QList<qsizetype>* positions)
{
    const QString needle = nfc(trimmedFilter(filterText));
    // Leaves `positions` untouched too, so it still matches the returned rows.
    if (needle.isEmpty())
        return tracks;
    auto contains = [&](const QString& field) {
        // The raw field is tried first, and the normalized form is only computed when that finds
        // nothing. The needle is already normalized, so a decomposed field can still match.
        return field.contains(needle, Qt::CaseInsensitive) || nfc(field).contains(needle, Qt::CaseInsensitive);
    };
    QList<Track> passed;
    QList<qsizetype> passedPositions;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const Track& track = tracks[i];
        if (contains(track.title) || contains(track.artist) || contains(track.album)) {
            passed.append(track);
            // The bound lets a caller pass an empty position list for a source that has none; it
            // then stays empty.
            if (positions && i < positions->size())
                passedPositions.append((*positions)[i]);
        }
    }
    if (positions)
        *positions = std::move(passedPositions);
    return passed;
}

QList<Track> sortTracks(const QList<Track>& tracks, TrackSortKey key, bool ascending, bool sortsByTitle,
                        TrackTextKeys& keys, QList<qsizetype>* positions)
{
    QList<Track> rows = tracks;
    if (rows.isEmpty())
        return rows;
    switch (key) {
    case TrackSortKey::natural:
        // The direction is fixed to ascending here, so `ascending` has no effect on the natural
        // order.
        if (sortsByTitle)
            sortByText(rows, positions, true, keys, [](const Track& t) { return t.title; });
        break;
    case TrackSortKey::title:
        sortByText(rows, positions, ascending, keys, [](const Track& t) { return t.title; });
        break;
    case TrackSortKey::artist:
        sortByText(rows, positions, ascending, keys, [](const Track& t) { return t.artist; });
        break;
    case TrackSortKey::album:
        sortByText(rows, positions, ascending, keys, [](const Track& t) { return t.album; });
        break;
    case TrackSortKey::genre:
        // Tracks without a genre share the key of the empty text and so stay together.
        sortByText(rows, positions, ascending, keys, [](const Track& t) { return t.genre.value_or(QString()); });
        break;
    case TrackSortKey::duration: {
        // A value that is not a number compares equal to everything.
        std::vector<double> values;
        values.reserve(size_t(rows.size()));
        for (const Track& t : rows)
            values.push_back(t.duration);
        stableReorder(rows, positions, [&](qsizetype a, qsizetype b) {
            const double va = values[size_t(a)], vb = values[size_t(b)];
            if (std::isnan(va) || std::isnan(vb))
                return false;
            return ascending ? va < vb : va > vb;
        });
        break;
    }
    case TrackSortKey::rating:
        // An unrated track ties with one rated 0.
        sortByValue(rows, positions, ascending, [](const Track& t) { return t.rating.value_or(0); });
        break;
    case TrackSortKey::plays:
        sortByValue(rows, positions, ascending, [](const Track& t) { return t.playCount; });
        break;
    case TrackSortKey::dateAdded:
        sortByValue(rows, positions, ascending, [](const Track& t) { return t.dateAdded.seconds; });
        break;
    }
    return rows;
}

QList<int> rowsWithIDs(const QList<Track>& displayed, const QSet<QUuid>& ids)
{
    QList<int> rows;
    // Tests each row rather than each identifier, so a track listed twice contributes both rows
    // and the result is ascending without a sort.
    for (int row = 0; row < displayed.size(); ++row)
        if (ids.contains(displayed[row].id))
            rows.append(row);
    return rows;
}

QString durationSummary(double totalSeconds)
{
    // Works in whole seconds and drops the remainder below a minute: 7505 gives 2 hours and 305
    // seconds over, shown as "2 h 5 min", while 59 gives "0 min".
    const std::int64_t total = wholeSeconds(totalSeconds);
    const std::int64_t minutes = (total % 3600) / 60;
    const std::int64_t hours = total / 3600;
    if (total < 3600)
        return QStringLiteral("%1 min").arg(minutes);
    return QStringLiteral("%1 h %2 min").arg(hours).arg(minutes);
}

QString summaryText(const QList<Track>& displayed)
{
    if (displayed.isEmpty())
        return {};
    // Invalid and negative durations count as 0, as in every other summary.
    const QString duration = durationSummary(totalDuration(displayed));
    if (displayed.size() == 1)
        return QCoreApplication::translate("TrackList", "1 canción · %1").arg(duration);
    return QCoreApplication::translate("TrackList", "%1 canciones · %2").arg(displayed.size()).arg(duration);
}

QString emptyText(const LibrarySource& source, bool filterActive)
{
    auto tr = [](const char* text) { return QCoreApplication::translate("TrackList", text); };
    // An active filter takes precedence over the source, since the list may have tracks that the
    // filter merely hides.
    if (filterActive)
        return tr("Sin resultados.");
    switch (source.kind) {
    case LibrarySource::Kind::allSongs:
        return tr("Tu biblioteca está vacía.\nArrastrá archivos o carpetas acá, o usá Archivo ▸ Agregar música…");
    case LibrarySource::Kind::playlist:
        return tr("Esta lista está vacía.\nAgregá canciones con el botón de abajo o arrastrá archivos acá.");
    case LibrarySource::Kind::smart:
        return tr("Esta lista está vacía.");
    default:
        return tr("No hay canciones acá.");
    }
}

bool canReorder(const LibrarySource& source, TrackSortKey key, bool sortsByTitle, const QString& filterText)
{
    // In these conditions the rows follow the order of the playlist's entries, so dropping between
    // two rows names a definite place in it. A filter of blanks alone does not count as one.
    return source.kind == LibrarySource::Kind::playlist && key == TrackSortKey::natural && !sortsByTitle
        && trimmedFilter(filterText).isEmpty();
}

std::optional<Reorder> reorderFor(const QList<QUuid>& trackIDs, const QList<DraggedRow>& dragged, int dropRow,
                                  const QList<Track>& displayed, const QList<qsizetype>& rowPositions)
{
    Reorder reorder;
    for (const DraggedRow& row : dragged) {
        // The remembered position is trusted only while the entry there still has the same
        // identifier, because the playlist may have changed since the drag began. With A, B, A, C
        // and the second A dragged, position 2 is used; once B is gone, position 2 holds C and the
        // lookup falls back to the first A, at 0.
        if (row.position && *row.position >= 0 && *row.position < trackIDs.size()
            && trackIDs[*row.position] == row.id) {
            reorder.positions.insert(*row.position);
            continue;
        }
        const qsizetype first = trackIDs.indexOf(row.id);
        if (first >= 0)
            reorder.positions.insert(first);
    }
    // None of the dragged tracks is in the playlist, so there is nothing to move.
    if (reorder.positions.isEmpty())
        return std::nullopt;
    // Starts at the end, which also serves a drop row of -1 or one past the last row.
    reorder.destination = trackIDs.size();
    if (dropRow >= 0 && dropRow < displayed.size()) {
        // The target row gets the same check as the dragged ones, so a drop on the second copy of
        // a repeated track lands before that copy and not before the first.
        if (dropRow < rowPositions.size() && rowPositions[dropRow] < trackIDs.size()
            && trackIDs[rowPositions[dropRow]] == displayed[dropRow].id) {
            reorder.destination = rowPositions[dropRow];
        } else {
            const qsizetype first = trackIDs.indexOf(displayed[dropRow].id);
            reorder.destination = first >= 0 ? first : trackIDs.size();
        }
    }
    return reorder;
}

}  // namespace sondrel::trackList

/*
 * Turns a list of tracks into display-ready groups. partition() gathers the row positions for each
 * key, one of the make functions fills a record from each key's tracks, and sortGroups() puts the
 * records in the order of their kind. The sorts order a list of positions against texts or
 * collation keys fetched beforehand, then rebuild the list once, so comparisons neither move
 * records nor normalize text. Canonical composition is applied for comparing only: titles and keys
 * keep the text as stored.
 */
#include "views/browser/LibraryGroup.h"

#include "shell/ViewHelpers.h"
#include "views/library/TrackListPipeline.h"
#include "views/library/TrackTextKeys.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>
#include <numeric>
#include <vector>

namespace sondrel::libraryGroups {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("LibraryGroups", text); }

// Canonical composition makes "é" as one code point equal to "e" followed by a combining accent.
QString nfc(const QString& text) { return text.normalized(QString::NormalizationForm_C); }

// Code point order of two texts (UTF-16 order differs above the surrogates).
int compareCodePoints(const QString& a, const QString& b)
{
    // Decoding to UCS-4 joins surrogate pairs. U+1F3B5 starts with the unit 0xD83C in UTF-16 and
    // would sort before U+FF5E; as code points 0xFF5E is the smaller, so it comes first.
    const QList<uint> ua = a.toUcs4();
    const QList<uint> ub = b.toUcs4();
    const auto [ia, ib] = std::mismatch(ua.begin(), ua.end(), ub.begin(), ub.end());
    // A text that ends first is a prefix of the other and sorts before it ("Air" before "Airbag");
    // both ending together means equal.
    if (ia == ua.end())
        return ib == ub.end() ? 0 : -1;
    if (ib == ub.end())
        return 1;
    return *ia < *ib ? -1 : 1;
}

// Numbered tracks first, by number; equal numbers and unnumbered tracks by title.
void sortAlbumTracks(QList<Track>& tracks, TrackTextKeys& keys)
{
    if (tracks.size() < 2)
        return;
    // Collation keys are held by pointer under the track's original position, so references
    // returned by key() must stay valid while further titles are looked up.
    std::vector<const QCollatorSortKey*> titles;
    titles.reserve(size_t(tracks.size()));
    for (const Track& track : std::as_const(tracks))
        titles.push_back(&keys.key(track.title));
    std::vector<qsizetype> order(size_t(tracks.size()));
    std::iota(order.begin(), order.end(), 0);
    const QList<Track>& rows = tracks;  // read without detaching the shared list
    // Positions are sorted, not tracks. (2, "B"), (none, "A"), (1, "C") gives the order 2, 0, 1.
    // Being stable, it leaves tracks with equal number and title in library order.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const Track& ta = rows[a];
        const Track& tb = rows[b];
        if (ta.trackNumber.has_value() != tb.trackNumber.has_value())
            return ta.trackNumber.has_value();
        // Past the check above both tracks have a number or neither has, so testing one is enough
        // before reading both.
        if (ta.trackNumber && *ta.trackNumber != *tb.trackNumber)
            return *ta.trackNumber < *tb.trackNumber;
        return titles[size_t(a)]->compare(*titles[size_t(b)]) < 0;
    });
    // An order of 0, 1, 2 and so on means the tracks were already sorted. Returning then leaves
    // the list untouched, still sharing its data with the list it was copied from.
    bool unchanged = true;
    for (size_t i = 0; i < order.size() && unchanged; ++i)
        unchanged = order[i] == qsizetype(i);
    if (unchanged)
        return;
    QList<Track> sorted;
    sorted.reserve(tracks.size());
    for (qsizetype index : order)
        sorted.append(rows[index]);
    tracks = std::move(sorted);
}

// Where the empty key goes in a kind's order.
enum class EmptyKey { first, byTitle, last };

// Sorts by title, with the group of the empty key pinned to one end unless `empty` is byTitle,
// where its placeholder title takes part like a name.
void sortGroups(QList<LibraryGroup>& groups, EmptyKey empty, TrackTextKeys& keys)
{
    std::vector<const QCollatorSortKey*> titles;
    titles.reserve(size_t(groups.size()));
    for (const LibraryGroup& group : groups)
        titles.push_back(&keys.key(group.title));
    std::vector<qsizetype> order(size_t(groups.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const bool emptyA = groups[a].key.isEmpty();
        const bool emptyB = groups[b].key.isEmpty();
        // Decides only when exactly one of the two keys is empty: for first, a leads if it is the
        // empty one; for last, a leads if b is.
        if (empty != EmptyKey::byTitle && emptyA != emptyB)
            return empty == EmptyKey::first ? emptyA : emptyB;
        return titles[size_t(a)]->compare(*titles[size_t(b)]) < 0;
    });
    QList<LibraryGroup> sorted;
    sorted.reserve(groups.size());
    // Each position occurs once in the order, so no group is moved from twice, and the emptied
    // list is replaced right after.
    for (qsizetype index : order)
        sorted.append(std::move(groups[index]));
    groups = std::move(sorted);
}

}  // namespace

// Returns a reference to the track's own text, so the track must outlive the result. A track with
// no genre shares its group with tracks whose genre is the empty text.
const QString& groupKey(GroupKind kind, const Track& track)
{
    // Static because the function returns a reference to it.
    static const QString none;
    switch (kind) {
    case GroupKind::covers:
    case GroupKind::albums: return track.album;
    case GroupKind::artists: return track.artist;
    case GroupKind::genres: return track.genre ? *track.genre : none;
    }
    return none;
}

QList<LibraryGroup> buildLibraryGroups(GroupKind kind, const QList<Track>& tracks)
{
    return buildLibraryGroups(kind, tracks, TrackTextKeys::shared());
}

QList<LibraryGroup> buildLibraryGroups(GroupKind kind, const QList<Track>& tracks, TrackTextKeys& keys)
{
    // The spelled-out return type keeps the key a reference; a deduced one would copy a string per
    // track.
    const Partition parts = partition(tracks, [kind](const Track& t) -> const QString& { return groupKey(kind, t); });
    QList<LibraryGroup> groups;
    groups.reserve(parts.keys.size());
    // keys[i] and rows[i] belong together, and a key exists only once a row has been added for it,
    // so `members` is never empty.
    for (qsizetype i = 0; i < parts.keys.size(); ++i) {
        const QList<Track> members = tracksAt(tracks, parts.rows[i]);
        switch (kind) {
        case GroupKind::covers:
        case GroupKind::albums: groups.append(makeAlbumGroup(parts.keys[i], members, keys)); break;
        case GroupKind::artists: groups.append(makeArtistGroup(parts.keys[i], members)); break;
        case GroupKind::genres: groups.append(makeGenreGroup(parts.keys[i], members)); break;
        }
    }
    switch (kind) {
    case GroupKind::covers:
    case GroupKind::albums: sortGroups(groups, EmptyKey::first, keys); break;
    case GroupKind::artists: sortGroups(groups, EmptyKey::byTitle, keys); break;
    case GroupKind::genres: sortGroups(groups, EmptyKey::last, keys); break;
    }
    return groups;
}

LibraryGroup makeAlbumGroup(const QString& key, const QList<Track>& tracks, TrackTextKeys& keys)
{
    LibraryGroup group;
    group.key = key;
    group.title = key.isEmpty() ? tr("Sin álbum") : key;
    group.trackCount = tracks.size();

    // The subtitle names the artist with the most tracks in the album; a tie goes to the name
    // lower in code point order.
    const Partition byArtist = partition(tracks, [](const Track& t) -> const QString& { return t.artist; });
    QList<std::pair<QString, qint64>> pairs;
    pairs.reserve(byArtist.keys.size());
    for (qsizetype i = 0; i < byArtist.keys.size(); ++i)
        pairs.append({byArtist.keys[i], byArtist.rows[i].size()});
    sortNameCountPairs(pairs);
    // Tracks without an artist count as a name too and can win: four of them beside two by "A"
    // give "6 canciones" as the subtitle.
    const QString mainArtist = pairs.isEmpty() ? QString() : pairs.first().first;
    group.subtitle = mainArtist.isEmpty() ? songCountText(group.trackCount) : mainArtist;

    group.artworkTrack = pickArtworkTrack(tracks);
    group.tracks = tracks;
    sortAlbumTracks(group.tracks, keys);
    group.source = LibrarySource::album(key);
    return group;
}

LibraryGroup makeArtistGroup(const QString& key, const QList<Track>& tracks)
{
    LibraryGroup group;
    group.key = key;
    group.title = key.isEmpty() ? tr("Sin artista") : key;
    group.trackCount = tracks.size();
    // Compared in canonical form to match how partition() tells albums apart. Tracks without an
    // album add one entry: two tracks of "X" and one without give "2 álbumes · 3 canciones".
    QSet<QString> albums;
    for (const Track& track : tracks)
        albums.insert(nfc(track.album));
    const QString albumsText =
        albums.size() == 1 ? tr("1 álbum") : tr("%1 álbumes").arg(qint64(albums.size()));
    group.subtitle = albumsText + QStringLiteral(" · ") + songCountText(group.trackCount);
    group.artworkTrack = pickArtworkTrack(tracks);
    group.tracks = tracks;
    group.source = LibrarySource::artist(key);
    return group;
}

LibraryGroup makeGenreGroup(const QString& key, const QList<Track>& tracks)
{
    LibraryGroup group;
    group.key = key;
    group.title = key.isEmpty() ? tr("Sin género") : key;
    group.trackCount = tracks.size();
    group.subtitle = songCountText(group.trackCount) + QStringLiteral(" · ") + totalDurationText(totalDuration(tracks));
    group.tracks = tracks;
    group.source = LibrarySource::genre(key);
    return group;
}

// The positions must come from this same list; they are not checked here.
QList<Track> tracksAt(const QList<Track>& tracks, const QList<qsizetype>& rows)
{
    QList<Track> result;
    result.reserve(rows.size());
    for (qsizetype row : rows)
        result.append(tracks[row]);
    return result;
}

std::optional<Track> pickArtworkTrack(const QList<Track>& tracks)
{
    // Artwork anywhere in the list wins over position; the first track stands in only after the
    // whole list has been searched.
    for (const Track& track : tracks)
        if (track.artworkData)
            return track;
    if (tracks.isEmpty())
        return std::nullopt;
    return tracks.first();
}

void sortNameCountPairs(QList<std::pair<QString, qint64>>& pairs)
{
    if (pairs.size() < 2)
        return;
    // Normalized once per name here instead of at each comparison.
    QList<QString> names;
    names.reserve(pairs.size());
    for (const auto& pair : pairs)
        names.append(nfc(pair.first));
    std::vector<qsizetype> order(size_t(pairs.size()));
    std::iota(order.begin(), order.end(), 0);
    // ("B", 2), ("A", 2), ("C", 5) becomes C, A, B.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        if (pairs[a].second != pairs[b].second)
            return pairs[a].second > pairs[b].second;
        return compareCodePoints(names[a], names[b]) < 0;
    });
    QList<std::pair<QString, qint64>> sorted;
    sorted.reserve(pairs.size());
    for (qsizetype index : order)
        sorted.append(pairs[index]);
    pairs = std::move(sorted);
}

QString songCountText(qint64 count)
{
    return count == 1 ? tr("1 canción") : tr("%1 canciones").arg(count);
}

QString totalDurationText(double seconds) { return trackList::durationSummary(seconds); }

// Covers are albums shown differently, so both kinds share the album wording.
QString groupSummaryText(GroupKind kind, qint64 groups)
{
    switch (kind) {
    case GroupKind::covers:
    case GroupKind::albums: return groups == 1 ? tr("1 álbum") : tr("%1 álbumes").arg(groups);
    case GroupKind::artists: return groups == 1 ? tr("1 artista") : tr("%1 artistas").arg(groups);
    case GroupKind::genres: return groups == 1 ? tr("1 género") : tr("%1 géneros").arg(groups);
    }
    return {};
}

}  // namespace sondrel::libraryGroups

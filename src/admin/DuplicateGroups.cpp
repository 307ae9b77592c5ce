/*
 * Finds tracks that share a duplicate key, scores the copies to suggest one, and folds the rest of
 * a group into the kept one. Grouping, scoring and row text are pure functions of the tracks they
 * are given; mergeDuplicates alone changes the library. It picks a kept copy per group, falling
 * back on the score, and edits local copies of the tracks and playlists. Those are written back
 * and saved once, and the removed ids are then taken out of the player's queue.
 */
#include "admin/DuplicateGroups.h"

#include "admin/LibraryAdminStats.h"
#include "library/LibraryManager.h"
#include "playback/PlayerManager.h"
#include "shell/ViewHelpers.h"

#include <QCoreApplication>

#include <algorithm>

namespace sondrel {

QList<DuplicateGroup> duplicateGroups(const QList<Track>& tracks)
{
    // Maps each key to an index in `all`, so groups form in order of first appearance. Tracks with
    // keys A, B, A give [[A, A], [B]], and the size filter below then drops the single B.
    QHash<QString, qsizetype> groupOfKey;
    QList<DuplicateGroup> all;
    for (const Track& track : tracks) {
        const QString key = duplicateKey(track);
        const auto found = groupOfKey.constFind(key);
        if (found == groupOfKey.constEnd()) {
            groupOfKey.insert(key, all.size());
            all.append(DuplicateGroup{track});
        } else {
            all[*found].append(track);
        }
    }
    QList<DuplicateGroup> groups;
    for (DuplicateGroup& group : all)
        if (group.size() > 1)
            groups.append(std::move(group));
    // Each title is composed once per group, before sorting, instead of inside every comparison.
    // Composing makes an accented letter equal to the same letter followed by a combining accent.
    // The stable sort leaves groups with equal titles in library order.
    QHash<QUuid, QString> composed;
    for (const DuplicateGroup& group : groups)
        composed.insert(group.first().id, group.first().title.normalized(QString::NormalizationForm_C));
    std::stable_sort(groups.begin(), groups.end(), [&](const DuplicateGroup& a, const DuplicateGroup& b) {
        // UTF-16 order differs from code-point order only above the surrogates; compare by code points.
        const QList<uint> x = composed.value(a.first().id).toUcs4();
        const QList<uint> y = composed.value(b.first().id).toUcs4();
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
    });
    return groups;
}

// Example: artwork, a stored rating of 0, a genre, an album, no year and 3 plays score 2 + 2 + 1 +
// 1 + 0 + 3 = 9. Plays have no cap, so a much-played bare copy can outscore a complete one.
qint64 duplicateKeepScore(const Track& track)
{
    qint64 score = 0;
    if (track.artworkData)
        score += 2;
    if (track.rating)
        score += 2;
    if (track.genre && !track.genre->isEmpty())
        score += 1;
    if (track.year)
        score += 1;
    if (!track.album.isEmpty())
        score += 1;
    // A negative play count adds nothing instead of lowering the score.
    return score + std::max<qint64>(track.playCount, 0);
}

QUuid defaultKeptTrackID(const DuplicateGroup& group)
{
    // An empty group has no first track to score, so the answer is a null id.
    if (group.isEmpty())
        return {};
    qsizetype best = 0;
    qint64 bestScore = duplicateKeepScore(group.first());
    for (qsizetype i = 1; i < group.size(); ++i) {
        const qint64 score = duplicateKeepScore(group[i]);
        // Strictly greater, so a tie stays with the earlier track: scores 5, 7, 7 choose index 1.
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return group[best].id;
}

QString duplicateRowText(const Track& track)
{
    // Free functions have no tr() of their own; this one supplies the translation context by name.
    const auto tr = [](const char* text) { return QCoreApplication::translate("DuplicateGroups", text); };
    QStringList parts;
    parts << (track.album.isEmpty() ? tr("Sin álbum") : track.album);
    parts << formatDuration(track.duration);
    if (track.playCount > 0)
        parts << QString::number(track.playCount) + QLatin1Char(' ') + tr("reprod.");
    if (track.rating)
        parts << QStringLiteral("★ ") + QString::number(*track.rating);
    if (track.artworkData)
        parts << tr("con portada");
    return parts.join(QStringLiteral("  ·  "));
}

Track mergedKeptTrack(const Track& kept, const QList<Track>& others)
{
    Track result = kept;
    // The best rating among the other copies is gathered apart from the result, so that it meets
    // the kept track's rating once, after the loop.
    std::optional<qint64> bestOther;
    for (const Track& other : others) {
        result.playCount += other.playCount;
        result.skipCount += other.skipCount;
        result.playHistory += other.playHistory;
        if (other.lastPlayed && (!result.lastPlayed || other.lastPlayed->seconds > result.lastPlayed->seconds))
            result.lastPlayed = other.lastPlayed;
        if (other.rating && (!bestOther || *other.rating > *bestOther))
            bestOther = other.rating;
        if (!result.artworkData && other.artworkData)
            result.artworkData = other.artworkData;
    }
    // A rated kept track changes only for a higher rating, and an unrated one only for a rating
    // above 0. Kept 3 with others 2 and 5 becomes 5; kept unrated with a single 0 stays unrated.
    if (bestOther) {
        if (result.rating ? *bestOther > *result.rating : *bestOther > 0)
            result.rating = bestOther;
    }
    // With no other copies the history is returned untouched, neither sorted nor trimmed.
    if (!others.isEmpty()) {
        std::stable_sort(result.playHistory.begin(), result.playHistory.end(),
                         [](Date a, Date b) { return a.seconds < b.seconds; });
        // Relies on the sort just above: with the oldest plays in front, removing `excess` entries
        // from the start keeps the newest. Three plays over the limit drop the first three.
        const qsizetype excess = result.playHistory.size() - LibraryManager::kPlayHistoryLimit;
        if (excess > 0)
            result.playHistory.remove(0, excess);
    }
    return result;
}

DuplicateMergeResult mergeDuplicates(LibraryManager& library, const QList<DuplicateGroup>& groups,
                                     const QHash<QString, QUuid>& keptIDs)
{
    DuplicateMergeResult result;
    QList<Track> tracks = library.tracks();
    QList<Playlist> playlists = library.playlists();
    // Indexes into `tracks` stay valid through the group loop because nothing is removed from the
    // list until that loop ends.
    QHash<QUuid, qsizetype> position;
    for (qsizetype i = 0; i < tracks.size(); ++i)
        position.insert(tracks[i].id, i);

    for (const DuplicateGroup& group : groups) {
        if (group.isEmpty())
            continue;
        // A key without a choice yields a null id. That, like an id that belongs to no member of
        // the group, leads to the suggested copy.
        QUuid keptID = keptIDs.value(duplicateKey(group.first()));
        if (std::none_of(group.begin(), group.end(), [&](const Track& track) { return track.id == keptID; }))
            keptID = defaultKeptTrackID(group);
        const auto kept = position.constFind(keptID);
        // A kept copy that left the library meanwhile would take every copy with it: the group stays.
        if (kept == position.constEnd())
            continue;
        QList<Track> others;
        QSet<QUuid> otherIDs;
        for (const Track& track : group) {
            if (track.id != keptID) {
                others.append(track);
                otherIDs.insert(track.id);
            }
        }
        // The kept side is read from the library's list, not from the group, so changes made to
        // that track since the groups were built survive the merge.
        if (!others.isEmpty())
            tracks[*kept] = mergedKeptTrack(tracks[*kept], others);
        // Only appends here; removed ids leave the playlists after all groups are done. With A1
        // kept and A2 removed, [A2, X] becomes [A2, X, A1] and finally [X, A1].
        for (Playlist& playlist : playlists) {
            const bool heldCopy = std::any_of(playlist.trackIDs.begin(), playlist.trackIDs.end(),
                                              [&](const QUuid& id) { return otherIDs.contains(id); });
            if (heldCopy && !playlist.trackIDs.contains(keptID))
                playlist.trackIDs.append(keptID);
        }
        result.removedIDs.unite(otherIDs);
        result.removed += others.size();
    }
    tracks.removeIf([&](const Track& track) { return result.removedIDs.contains(track.id); });
    for (Playlist& playlist : playlists)
        playlist.trackIDs.removeIf([&](const QUuid& id) { return result.removedIDs.contains(id); });
    library.setTracks(std::move(tracks));
    library.setPlaylists(std::move(playlists));
    library.save();

    if (PlayerManager::exists() && !result.removedIDs.isEmpty()) {
        PlayerManager& player = PlayerManager::shared();
        const QList<Track> upcoming = player.upcomingTracks();
        // Offsets all refer to the same queue snapshot and go out in one call; removing tracks one
        // at a time would shift the offsets that follow.
        QList<qsizetype> offsets;
        for (qsizetype i = 0; i < upcoming.size(); ++i)
            if (result.removedIDs.contains(upcoming[i].id))
                offsets.append(i);
        if (!offsets.isEmpty())
            player.removeUpcomingTracks(offsets);
    }
    return result;
}

}  // namespace sondrel

// Selective restore of a backup: a merge into the library, never a replacement.

#include "library/LibraryBackup.h"
#include "library/ArtworkPool.h"
#include "library/LibraryManager.h"
#include "library/UnfinishedRestore.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace sondrel {

namespace {

// Title and artist trimmed and lower-cased, joined by "|": tracks that differ only in letter case or
// surrounding white space share it.
QString matchKey(const QString& title, const QString& artist)
{
    return title.trimmed().toLower() + QLatin1Char('|') + artist.trimmed().toLower();
}

// A value of a backup outside the range its field allows is not taken; the console says so.
void skipValue(const TrackMeta& meta, const char* field, const QString& value)
{
    Log::warning(QStringLiteral("Copia de seguridad: se omitió %1 = %2 de \"%3\" (fuera de rango)")
                     .arg(QLatin1String(field), value, Log::escapeControl(meta.title)));
}

// A trim point within the track: a finite number of seconds from 0 to its duration.
std::optional<double> trimWithin(const Track& track, const TrackMeta& meta, const char* field, std::optional<double> value)
{
    if (!value)
        return std::nullopt;
    if (std::isfinite(*value) && *value >= 0 && *value <= track.duration)
        return value;
    skipValue(meta, field, QString::number(*value));
    return std::nullopt;
}

void applyTrackMeta(Track& track, const TrackMeta& meta, bool includeArtwork)
{
    if (!meta.title.isEmpty())
        track.title = meta.title;
    if (!meta.artist.isEmpty())
        track.artist = meta.artist;
    if (!meta.album.isEmpty())
        track.album = meta.album;
    if (meta.genre)
        track.genre = meta.genre;
    if (meta.year)
        track.year = meta.year;
    if (meta.trackNumber)
        track.trackNumber = meta.trackNumber;
    if (meta.rating && (*meta.rating < 0 || *meta.rating > 5))
        skipValue(meta, "rating", QString::number(*meta.rating));
    else if (meta.rating)
        track.rating = meta.rating;
    if (meta.playCount >= 1)
        track.playCount = meta.playCount;
    if (meta.skipCount >= 1)
        track.skipCount = meta.skipCount;
    const bool historyFinite =
        std::all_of(meta.playHistory.begin(), meta.playHistory.end(), [](Date d) { return std::isfinite(d.seconds); });
    if (!historyFinite) {
        skipValue(meta, "playHistory", QStringLiteral("…"));
    } else if (!meta.playHistory.isEmpty()) {
        track.playHistory = meta.playHistory;
        // The store keeps the newest plays only.
        if (track.playHistory.size() > LibraryManager::kPlayHistoryLimit) {
            std::stable_sort(track.playHistory.begin(), track.playHistory.end(),
                             [](Date a, Date b) { return a.seconds < b.seconds; });
            track.playHistory.remove(0, track.playHistory.size() - LibraryManager::kPlayHistoryLimit);
        }
    }
    if (meta.artworkData && includeArtwork)
        track.artworkData = ArtworkPool::shared().intern(meta.artworkData);
    if (const auto start = trimWithin(track, meta, "startTime", meta.startTime))
        track.startTime = start;
    if (const auto end = trimWithin(track, meta, "endTime", meta.endTime))
        track.endTime = end;
}

}  // namespace

qint64 LibraryManager::restoreTrackMeta(const QList<TrackMeta>& entries, bool includeArtwork)
{
    QSet<qsizetype> matched;
    QHash<QUuid, qsizetype> positionByID;
    QHash<QString, qsizetype> positionByKey;  // the last track with a key wins
    const QList<Track>& current = m_tracks;  // read only: no copy of a list a write still holds
    for (qsizetype i = 0; i < current.size(); ++i) {
        positionByID.insert(current[i].id, i);
        positionByKey.insert(matchKey(current[i].title, current[i].artist), i);
    }
    modifyTracks([&](QList<Track>& tracks) {
        for (const TrackMeta& meta : entries) {
            qsizetype position = positionByID.value(meta.id, -1);
            if (position < 0)
                position = positionByKey.value(matchKey(meta.title, meta.artist), -1);
            if (position >= 0) {
                applyTrackMeta(tracks[position], meta, includeArtwork);
                matched.insert(position);
            }
        }
    });
    save();
    return matched.size();
}

qint64 LibraryManager::restorePlaylists(const LibraryBackup& backup, const QSet<QUuid>& selectedIDs)
{
    // Identifiers already in the library; each playlist added joins them, so a backup that names one
    // identifier twice adds it once.
    QSet<QUuid> takenIDs;
    for (const Playlist& playlist : m_playlists)
        takenIDs.insert(playlist.id);

    QSet<QUuid> libraryTrackIDs;
    QHash<QString, QUuid> trackIDByKey;  // the last track with a key wins
    for (const Track& track : std::as_const(m_tracks)) {
        libraryTrackIDs.insert(track.id);
        trackIDByKey.insert(matchKey(track.title, track.artist), track.id);
    }
    QHash<QUuid, QUuid> trackMap;  // backup track identifier → library track identifier
    for (const TrackMeta& meta : backup.trackMeta) {
        const auto found = trackIDByKey.constFind(matchKey(meta.title, meta.artist));
        if (found != trackIDByKey.constEnd())
            trackMap.insert(meta.id, *found);
    }

    QList<Playlist> added;
    for (const Playlist& source : backup.playlists) {
        if (!selectedIDs.contains(source.id) || takenIDs.contains(source.id))
            continue;
        Playlist playlist = source;
        playlist.trackIDs.clear();
        for (const QUuid& id : source.trackIDs) {
            if (const auto mapped = trackMap.constFind(id); mapped != trackMap.constEnd())
                playlist.trackIDs.append(*mapped);
            else if (libraryTrackIDs.contains(id))
                playlist.trackIDs.append(id);
        }
        takenIDs.insert(playlist.id);
        added.append(std::move(playlist));
    }
    if (!added.isEmpty())
        modifyPlaylists([&](QList<Playlist>& playlists) { playlists.append(added); });
    return added.size();
}

qint64 LibraryManager::restoreSmartPlaylists(const LibraryBackup& backup, const QSet<QUuid>& selectedIDs,
                                             qint64& replaced)
{
    qint64 appended = 0;
    QList<SmartPlaylist> lists = smartPlaylists();
    bool changed = false;
    for (const SmartPlaylist& source : backup.smartPlaylists) {
        if (!selectedIDs.contains(source.id))
            continue;
        const auto sameName = std::find_if(lists.begin(), lists.end(), [&](const SmartPlaylist& existing) {
            return existing.name.compare(source.name, Qt::CaseInsensitive) == 0;
        });
        if (sameName != lists.end()) {
            // Replaced whole, but under the library's identifier, so that rules referring to it still work.
            const QUuid keptID = sameName->id;
            *sameName = source;
            sameName->id = keptID;
            changed = true;
            ++replaced;
            continue;
        }
        // A list the library holds under another name keeps its place; a second one with its identifier
        // is not added.
        const bool idTaken = std::any_of(lists.begin(), lists.end(),
                                         [&](const SmartPlaylist& existing) { return existing.id == source.id; });
        if (idTaken)
            continue;
        lists.append(source);
        ++appended;
        changed = true;
    }
    if (changed)
        setSmartPlaylists(std::move(lists));
    return appended;
}

qint64 LibraryManager::restoreBackup(const LibraryBackup& backup, const BackupSelection& selection,
                                     RestoreOutcome* outcome, const QString& backupPath)
{
    // Before the first write: a run that ends before the last one lands leaves the mark for the next launch.
    UnfinishedRestore::mark(backupPath);
    RestoreOutcome result;
    if (selection.includeTrackMeta)
        result.tracksMatched = restoreTrackMeta(backup.trackMeta, selection.includeArtwork);

    qint64 count = 0;
    if (selection.includePlaylists)
        count += restorePlaylists(backup, selection.selectedPlaylistIDs);
    if (selection.includeSmartPlaylists)
        count += restoreSmartPlaylists(backup, selection.selectedSmartIDs, result.smartReplaced);
    result.listsAdded = count;
    if (outcome)
        *outcome = result;

    bool othersWritten = true;
    if (selection.includeUserSettings && backup.userSettings) {
        qsizetype settingsWritten = 0;
        const QStringList skipped = backup.userSettings->applyTo(UserDefaults::standard(), &settingsWritten);
        for (const QString& key : skipped)
            Log::warning(QStringLiteral("Backup: el valor de \"%1\" no es válido; se conserva el actual").arg(key));
        if (outcome)
            outcome->settingsWritten = settingsWritten;
        // A small file, written here so that the mark can tell whether it landed.
        if (settingsWritten > 0)
            othersWritten = UserDefaults::standard().synchronize();
    }

    QFuture<SaveResult> written = save();
    othersWritten = saveSmartPlaylists() && othersWritten;
    const quint64 restore = ++m_restores;
    m_restoreWrites = RestoreWrites{restore, othersWritten};
    written.then(this, [this, restore](const SaveResult& ended) { restoreWritesEnded(restore, ended); });
    return count;
}

void LibraryManager::restoreWritesEnded(quint64 restore, const SaveResult& result)
{
    if (!m_restoreWrites || m_restoreWrites->restore != restore)
        return;  // a later restore's writes decide
    // A write that failed keeps the mark: a later one that lands (quitting waits for one) may still take it away.
    if (!result.ok() || !m_restoreWrites->othersWritten)
        return;
    m_restoreWrites.reset();
    UnfinishedRestore::clear();
}

}  // namespace sondrel

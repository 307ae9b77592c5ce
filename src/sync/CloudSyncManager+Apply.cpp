// Applying fetched Track, TrackPlays and Device records and the play-count merge.

#include "sync/CloudRecordTypes.h"
#include "sync/CloudSyncManager.h"
#include "sync/SyncKeys.h"
#include "sync/SyncLibrary.h"

#include "platform/Json.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <limits>

namespace sondrel {

namespace {

bool isUuidText(const QString& name) { return !json::parseUuid(name).isNull(); }

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

template <typename Key>
void count(QHash<Key, int>& map, const Key& key)
{
    ++map[key];
}

const QString kDateAdded = QStringLiteral("dateAdded");
const QString kFingerprint = QStringLiteral("fingerprint");
const QString kFileKey = QStringLiteral("fileKey");
const QString kTitle = QStringLiteral("title");
const QString kArtist = QStringLiteral("artist");
const QString kAlbum = QStringLiteral("album");
const QString kDuration = QStringLiteral("duration");
const QString kModified = QStringLiteral("modified");
const QString kArtwork = QStringLiteral("artwork");

// Positions of the tracks under each key, chained through one array: no list per key.
class PositionIndex {
public:
    explicit PositionIndex(qsizetype size) : m_previous(size, -1) { m_last.reserve(size); }
    void add(const QString& key, qsizetype position)
    {
        auto it = m_last.find(key);
        if (it == m_last.end()) {
            m_last.insert(key, position);
        } else {
            m_previous[position] = *it;
            *it = position;
        }
    }
    template <typename F>
    void forEach(const QString& key, F&& f) const
    {
        for (qsizetype i = m_last.value(key, -1); i >= 0; i = m_previous[i])
            f(i);
    }
    // Whether exactly one track has the key.
    bool isUnique(const QString& key) const
    {
        const qsizetype last = m_last.value(key, -1);
        return last >= 0 && m_previous[last] < 0;
    }

private:
    QHash<QString, qsizetype> m_last;
    QList<qsizetype> m_previous;
};

// The diagnostics line of a cloud track: "title — artist · file key".
QString remoteInfo(const std::optional<QString>& title, const std::optional<QString>& artist,
                   const std::optional<QString>& fileKey)
{
    static const QString unknown = QStringLiteral("?");
    static const QString none = QStringLiteral("-");
    const QString& t = title ? *title : unknown;
    const QString& a = artist ? *artist : unknown;
    const QString& f = fileKey ? *fileKey : none;
    QString line;
    line.reserve(t.size() + a.size() + f.size() + 6);
    line.append(t).append(QStringLiteral(" — ")).append(a).append(QStringLiteral(" · ")).append(f);
    return line;
}

QString remoteInfoOf(const CloudRecord& record)
{
    return remoteInfo(record.text(kTitle), record.text(kArtist), record.text(kFileKey));
}

}  // namespace

QStringList CloudSyncManager::applyRecords(const QList<CloudRecord>& records, const QList<CloudDeletion>& deletions,
                                           const QSet<QString>& deletedPlaylistIDs, const QSet<QString>& deletedSmartIDs)
{
    QStringList retired;
    applyTrackRecords(records, retired);
    applyPlaysAndDevices(records);
    bool anyPlaylist = false;
    for (const CloudRecord& r : records)
        anyPlaylist = anyPlaylist || r.type == CloudRecordTypes::playlist;
    if (anyPlaylist) {
        const QHash<QString, QUuid> memberIndex = buildMemberIndex();
        for (const CloudRecord& r : records) {
            if (r.type == CloudRecordTypes::playlist)
                applyPlaylistRecord(r, deletedPlaylistIDs, memberIndex);
        }
    }
    for (const CloudRecord& r : records) {
        if (r.type == CloudRecordTypes::smartPlaylist)
            applySmartPlaylistRecord(r, deletedSmartIDs);
    }
    for (const CloudDeletion& d : deletions)
        applyDeletion(d);
    return retired;
}

void CloudSyncManager::applyTrackRecords(const QList<CloudRecord>& records, QStringList& retired)
{
    QList<const CloudRecord*> trackRecords;
    for (const CloudRecord& r : records) {
        if (r.type == CloudRecordTypes::track)
            trackRecords.append(&r);
    }
    if (trackRecords.isEmpty())
        return;
    {
        // Oldest first; each record's date read once.
        std::vector<std::pair<Date, const CloudRecord*>> byDate;
        byDate.reserve(size_t(trackRecords.size()));
        for (const CloudRecord* r : trackRecords)
            byDate.emplace_back(r->date(kDateAdded).value_or(Date::distantPast()), r);
        std::stable_sort(byDate.begin(), byDate.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < byDate.size(); ++i)
            trackRecords[qsizetype(i)] = byDate[i].second;
    }

    // Records of tracks paired here already that would change nothing leave the library alone.
    const auto changesNothing = [this](const CloudRecord* r) {
        return m_state.pushedSig.contains(r->name) &&
               !(r->date(kModified).value_or(Date::distantPast()) >
                 m_state.modified.value(r->name, Date::distantPast()));
    };
    bool anyWork = !std::all_of(trackRecords.cbegin(), trackRecords.cend(), changesNothing);
    if (!anyWork) {
        QSet<QString> local;
        local.reserve(m_env.library->tracks().size());
        for (const Track& t : m_env.library->tracks()) {
            if (t.syncID)
                local.insert(identityText(*t.syncID));
        }
        anyWork = std::any_of(trackRecords.cbegin(), trackRecords.cend(),
                              [&local](const CloudRecord* r) { return !local.contains(r->name); });
    }
    if (!anyWork) {
        for (const CloudRecord* r : std::as_const(trackRecords))
            m_state.remoteTrackInfo.insert(r->name, remoteInfoOf(*r));
        return;
    }
    // Pairing and applying change the library's list in place, as one change.
    bool changed = false;
    m_env.library->modifyTracks(
        [&](QList<Track>& tracks) { changed = pairAndApplyTracks(trackRecords, tracks, retired); });
    if (changed)
        m_mutated = true;
}

bool CloudSyncManager::pairAndApplyTracks(const QList<const CloudRecord*>& trackRecords, QList<Track>& tracks,
                                          QStringList& retired)
{
    bool changed = false;
    // Room for the identities the records bring, so that the maps do not grow step by step.
    const qsizetype room = tracks.size() + trackRecords.size();
    for (QHash<QString, QString>* map : {&m_state.seenSig, &m_state.pushedSig, &m_state.pushedArt,
                                         &m_state.remoteTrackInfo})
        map->reserve(room);
    m_state.modified.reserve(room);
    // Identity → index (the later track wins), and the identities that more than one track carries.
    QHash<QString, qsizetype> syncIndex;
    QSet<QString> sharedIdentities;
    QList<QString> identityOf(tracks.size());
    const auto rebuildSyncIndex = [&] {
        syncIndex.clear();
        sharedIdentities.clear();
        syncIndex.reserve(tracks.size());
        const QList<Track>& current = tracks;
        for (qsizetype i = 0; i < current.size(); ++i) {
            if (!current[i].syncID) {
                identityOf[i].clear();
                continue;
            }
            identityOf[i] = identityAt(current, i);
            if (syncIndex.contains(identityOf[i]))
                sharedIdentities.insert(identityOf[i]);
            syncIndex.insert(identityOf[i], i);
        }
    };
    rebuildSyncIndex();

    // Title|artist pairs matter only for a track here without an album.
    const bool anyWithoutAlbum = std::any_of(tracks.cbegin(), tracks.cend(), [](const Track& t) {
        return t.syncID && t.album.isEmpty();
    });
    // The fields the pairing reads, each read once per record.
    struct Fields {
        const CloudRecord* record;
        std::optional<QString> title;
        std::optional<QString> artist;
        std::optional<QString> fileKey;
    };
    QList<Fields> fields;
    fields.reserve(trackRecords.size());
    for (const CloudRecord* r : trackRecords)
        fields.append({r, r->text(kTitle), r->text(kArtist), r->text(kFileKey)});

    // Which tracks carry the name of a fetched record.
    QList<bool> carriesFetched(tracks.size(), false);
    const auto markFetched = [&] {
        carriesFetched.fill(false);
        for (const Fields& f : std::as_const(fields)) {
            const auto it = syncIndex.constFind(f.record->name);
            if (it == syncIndex.cend())
                continue;
            if (!sharedIdentities.contains(f.record->name)) {
                carriesFetched[*it] = true;
                continue;
            }
            for (qsizetype i = 0; i < tracks.size(); ++i) {
                if (identityOf[i] == f.record->name)
                    carriesFetched[i] = true;
            }
        }
    };
    markFetched();

    // How many fetched records carry each file key, counted when first asked.
    std::optional<QHash<QString, int>> cloudFileKeys;
    const auto cloudFileKeyCount = [&](const QString& key) {
        if (!cloudFileKeys) {
            cloudFileKeys.emplace();
            for (const Fields& f : std::as_const(fields)) {
                if (f.fileKey)
                    count(*cloudFileKeys, *f.fileKey);
            }
        }
        return cloudFileKeys->value(key);
    };

    QSet<QString> looseRecords;
    QHash<QString, int> cloudTitleArtist;
    QHash<const CloudRecord*, std::optional<QString>> recordTitleArtist;
    for (const Fields& f : std::as_const(fields)) {
        const bool known = syncIndex.contains(f.record->name);
        if (!f.fileKey && known)
            looseRecords.insert(f.record->name);
        if (!known && anyWithoutAlbum) {
            const auto key = SyncKeys::playlistItemKey(f.title, f.artist);
            recordTitleArtist.insert(f.record, key);
            if (key)
                count(cloudTitleArtist, *key);
        }
    }

    // Candidate indexes, so that a record looks only at the tracks that share one of its keys.
    PositionIndex byFingerprint(tracks.size());
    PositionIndex byFileKey(tracks.size());
    PositionIndex byTitleArtist(tracks.size());
    QList<std::optional<QString>> fileKeys(tracks.size());
    QList<std::optional<QString>> titleArtistKeys(tracks.size());
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const Track& t = std::as_const(tracks)[i];
        fileKeys[i] = fileKeyOf(t);
        if (fileKeys[i])
            byFileKey.add(*fileKeys[i], i);
        if (anyWithoutAlbum) {
            titleArtistKeys[i] = SyncKeys::playlistItemKey(t.title, t.artist);
            if (titleArtistKeys[i])
                byTitleArtist.add(*titleArtistKeys[i], i);
        }
        if (t.fingerprint)
            byFingerprint.add(*t.fingerprint, i);
    }

    QList<const Fields*> ordered;
    ordered.reserve(fields.size());
    for (const Fields& f : std::as_const(fields)) {
        if (!looseRecords.contains(f.record->name))
            ordered.append(&f);
    }
    for (const Fields& f : std::as_const(fields)) {
        if (looseRecords.contains(f.record->name))
            ordered.append(&f);
    }

    QList<bool> claimed(tracks.size(), false);
    for (const Fields* f : ordered) {
        const CloudRecord* record = f->record;
        const QString& name = record->name;
        const std::optional<QString>& fileKey = f->fileKey;
        m_state.remoteTrackInfo.insert(name, remoteInfo(f->title, f->artist, fileKey));

        QUuid newID;
        if (!syncIndex.contains(name) && !(newID = json::parseUuid(name)).isNull()) {
            const auto fingerprint = record->text(kFingerprint);
            double duration = record->number(kDuration).value_or(0);
            if (!std::isfinite(duration))
                duration = 0;
            // Only the title|artist rule reads the album.
            const QString album = anyWithoutAlbum ? record->text(kAlbum).value_or(QString()) : QString();
            const auto known = recordTitleArtist.constFind(record);
            std::optional<QString> titleArtist;
            if (known != recordTitleArtist.cend())
                titleArtist = *known;
            else if (anyWithoutAlbum)
                titleArtist = SyncKeys::playlistItemKey(f->title, f->artist);

            QVarLengthArray<qsizetype, 8> pool;
            const auto gather = [&pool](qsizetype i) { pool.append(i); };
            if (fingerprint)
                byFingerprint.forEach(*fingerprint, gather);
            if (fileKey)
                byFileKey.forEach(*fileKey, gather);
            if (titleArtist)
                byTitleArtist.forEach(*titleArtist, gather);
            std::sort(pool.begin(), pool.end());
            pool.erase(std::unique(pool.begin(), pool.end()), pool.end());

            const QList<Track>& current = std::as_const(tracks);
            const auto isCandidate = [&](qsizetype i) {
                const Track& t = current[i];
                if (!t.syncID || claimed[i])
                    return false;
                const QString& a = identityOf[i];
                if (a == name)
                    return false;
                const bool byTitleAndArtist =
                    titleArtist && cloudTitleArtist.value(*titleArtist) == 1 &&
                    byTitleArtist.isUnique(*titleArtist) && titleArtistKeys[i] == titleArtist &&
                    t.album.isEmpty() && !album.isEmpty() &&
                    (duration <= 0 || t.duration <= 0 || std::abs(t.duration - duration) <= 2.0);
                if (byTitleAndArtist)
                    return true;
                const bool byFingerprintMatch = fingerprint && t.fingerprint == fingerprint;
                bool byFileKeyMatch = false;
                if (fileKey && fileKeys[i] == fileKey) {
                    if (std::abs(t.duration - duration) <= 1.0)
                        byFileKeyMatch = true;
                    else if (t.duration > 0 && duration > 0)
                        byFileKeyMatch = false;
                    else
                        byFileKeyMatch = byFileKey.isUnique(*fileKey) && cloudFileKeyCount(*fileKey) == 1;
                }
                if (!byFingerprintMatch && !byFileKeyMatch)
                    return false;
                if (looseRecords.contains(a))
                    return true;
                if (carriesFetched[i] && !m_state.pushedSig.contains(a))
                    return false;
                if (m_state.pushedSig.contains(a))
                    return name < a;
                return true;
            };
            QVarLengthArray<qsizetype, 8> candidates;
            for (qsizetype i : pool) {
                if (isCandidate(i))
                    candidates.append(i);
            }
            if (!candidates.isEmpty()) {
                std::stable_sort(candidates.begin(), candidates.end(), [&](qsizetype x, qsizetype y) {
                    if (fingerprint) {
                        const bool fx = current[x].fingerprint == fingerprint;
                        const bool fy = current[y].fingerprint == fingerprint;
                        if (fx != fy)
                            return fx;
                    }
                    return current[x].dateAdded < current[y].dateAdded;
                });
                const qsizetype chosen = candidates.front();
                const QString oldID = identityOf[chosen];
                if (m_state.pushedSig.contains(oldID))
                    retired.append(oldID);
                m_state.remoteTrackInfo.remove(oldID);
                rekeyTrack(oldID, name);
                tracks[chosen].syncID = newID;
                if (chosen < m_identityAt.size())
                    m_identityAt[chosen] = {newID, name};
                changed = true;
                if (sharedIdentities.contains(oldID)) {
                    rebuildSyncIndex();
                    markFetched();
                } else {
                    syncIndex.remove(oldID);
                    identityOf[chosen] = name;
                    syncIndex.insert(name, chosen);
                    carriesFetched[chosen] = true;
                }
            }
        }

        auto found = syncIndex.constFind(name);
        if (found != syncIndex.cend()) {
            claimed[*found] = true;
            changed = applyTrackRecord(*record, tracks, *found, name) || changed;
        }
    }
    return changed;
}

bool CloudSyncManager::applyTrackRecord(const CloudRecord& record, QList<Track>& tracks, qsizetype position,
                                        const QString& identity)
{
    const Date remote = record.date(kModified).value_or(Date::distantPast());
    const Date local = m_state.modified.value(identity, Date::distantPast());
    const bool neverPushed = !m_state.pushedSig.contains(identity);
    if (!neverPushed && !(remote > local))
        return false;

    std::optional<QByteArray> artwork;
    if (record.has(kArtwork)) {
        artwork = CloudRecordTypes::readArtwork(record);
        if (!artwork && record.asset(kArtwork)) {
            // The downloaded asset cannot be read: keep the local track as it is and fetch the record again.
            m_holdBack.insert(identity);
            return false;
        }
    }

    Track& track = tracks[position];
    CloudRecordTypes::readTrackMetadata(record, track);
    if (artwork) {
        if (!track.artworkData || !neverPushed)
            track.artworkData = std::move(artwork);
    } else if (!neverPushed) {
        track.artworkData.reset();
    }
    const TrackKeyCache::Keys keys = m_keys.keysAt(tracks, position);
    track.fingerprint = keys.matchKey;
    m_state.seenSig.insert(identity, keys.metadataSignature);
    m_state.pushedSig.insert(identity, keys.metadataSignature);
    m_state.modified.insert(identity, remote);
    m_state.pushedArt.insert(identity, keys.artworkFingerprint);
    return true;
}

void CloudSyncManager::applyPlaysAndDevices(const QList<CloudRecord>& records)
{
    for (const CloudRecord& r : records) {
        if (r.type == CloudRecordTypes::trackPlays) {
            const auto plays = CloudRecordTypes::readTrackPlays(r);
            if (!plays)
                continue;
            m_state.plays[plays->trackSyncID].insert(plays->deviceID, plays->count);
            if (plays->last && *plays->last > m_state.lastPlayed.value(plays->trackSyncID, Date::distantPast()))
                m_state.lastPlayed.insert(plays->trackSyncID, *plays->last);
        } else if (r.type == CloudRecordTypes::device) {
            const DeviceRec device = CloudRecordTypes::readDevice(r);
            if (r.name == m_state.deviceID && m_state.renamePending != true) {
                const auto name = r.text(QStringLiteral("name"));
                const QString computer = computerName ? computerName() : SyncKeys::currentDeviceName();
                const QString current = m_state.pushedDeviceName.value_or(computer);
                if (name && !name->isEmpty() && *name != current) {
                    if (*name == computer)
                        m_state.nameOverride.reset();
                    else
                        m_state.nameOverride = *name;
                    m_state.pushedDeviceName = *name;
                }
            }
            m_state.remoteDevices.insert(r.name, device);
        }
    }
}

void CloudSyncManager::applyDeletion(const CloudDeletion& deletion)
{
    const QString& name = deletion.name;
    if (deletion.type == CloudRecordTypes::track) {
        m_state.remoteTrackInfo.remove(name);
    } else if (deletion.type == CloudRecordTypes::device) {
        m_state.remoteDevices.remove(name);
        if (name == m_state.deviceID)
            m_state.pushedDeviceTotal = -1;
    } else if (deletion.type == CloudRecordTypes::trackPlays) {
        const QStringList parts = name.split(QLatin1Char('|'));
        if (parts.size() != 2)
            return;
        auto it = m_state.plays.find(parts[0]);
        if (it != m_state.plays.end())
            it->remove(parts[1]);
        if (parts[1] == m_state.deviceID)
            m_state.pushedOwn.remove(parts[0]);
    } else if (deletion.type == CloudRecordTypes::playlist) {
        if (!isUuidText(name))
            return;
        const QUuid id = json::parseUuid(name);
        m_env.library->modifyPlaylists(
            [&](QList<Playlist>& lists) { lists.removeIf([&](const Playlist& p) { return p.id == id; }); });
        m_mutated = true;
        m_state.playlistSig.remove(name);
        m_state.unresolved.remove(name);
        m_state.remotePlaylistInfo.remove(name);
    } else if (deletion.type == CloudRecordTypes::smartPlaylist) {
        if (!isUuidText(name))
            return;
        const QUuid id = json::parseUuid(name);
        m_env.library->modifySmartPlaylists(
            [&](QList<SmartPlaylist>& lists) { lists.removeIf([&](const SmartPlaylist& p) { return p.id == id; }); });
        m_mutated = true;
        m_state.smartSig.remove(name);
    }
}

void CloudSyncManager::applyRemoteCounts()
{
    struct Merge {
        qsizetype index;
        qint64 playCount;
        std::optional<Date> lastPlayed;
    };
    QList<Merge> merges;
    const QList<Track>& tracks = m_env.library->tracks();
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const Track& t = tracks[i];
        if (!t.syncID)
            continue;
        const QString& id = identityAt(tracks, i);
        qint64 others = 0;
        if (auto entry = m_state.plays.constFind(id); entry != m_state.plays.cend()) {
            for (auto it = entry->cbegin(); it != entry->cend(); ++it) {
                if (it.key() != m_state.deviceID)
                    others = saturatingAdd(others, it.value());
            }
        }
        const qint64 remote = others >= 1 ? others : m_state.ignored.value(id, 0);
        const auto baseline = m_state.baseline.constFind(id);
        const qint64 own = std::max<qint64>(0, t.playCount - (baseline != m_state.baseline.cend() ? *baseline : 0));
        const qint64 merged = saturatingAdd(remote, own);
        if (baseline == m_state.baseline.cend() || *baseline != remote)
            m_state.baseline.insert(id, remote);
        std::optional<Date> lastPlayed;
        if (auto last = m_state.lastPlayed.constFind(id); last != m_state.lastPlayed.cend()) {
            if (*last > t.lastPlayed.value_or(Date::distantPast()))
                lastPlayed = *last;
        }
        if (merged != t.playCount || lastPlayed)
            merges.append({i, merged, lastPlayed});
    }
    if (merges.isEmpty())
        return;
    m_env.library->modifyTracks([&](QList<Track>& list) {
        for (const Merge& m : std::as_const(merges)) {
            list[m.index].playCount = m.playCount;
            if (m.lastPlayed)
                list[m.index].lastPlayed = m.lastPlayed;
        }
    });
    m_mutated = true;
}

qint64 CloudSyncManager::deviceTotal() const
{
    qint64 total = 0;
    const QList<Track>& tracks = m_env.library->tracks();
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        if (tracks[i].syncID)
            total = saturatingAdd(total, std::max<qint64>(0, tracks[i].playCount -
                                                                 m_state.baseline.value(identityAt(tracks, i), 0)));
    }
    return total;
}

std::optional<QString> CloudSyncManager::fileKeyOf(const Track& track)
{
    if (track.localPath && !track.localPath->isEmpty())
        return SyncKeys::fileKeyFromName(*track.localPath);
    auto cached = m_fileKeyCache.constFind(track.id);
    if (cached != m_fileKeyCache.cend())
        return *cached;
    const SyncLibrary* library = m_env.library.get();
    const auto key = SyncKeys::trackFileKey(track, [&] { return library->fileURL(track); });
    m_fileKeyCache.insert(track.id, key);
    return key;
}

}  // namespace sondrel

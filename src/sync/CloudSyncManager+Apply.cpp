// Applying fetched Track, TrackPlays and Device records and the play-count merge.

#include "sync/CloudRecordTypes.h"
#include "sync/CloudSyncManager.h"
#include "sync/SyncKeys.h"
#include "sync/SyncLibrary.h"

#include "platform/Json.h"

#include <QThread>
#include <QVarLengthArray>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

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
const QString kModified = QStringLiteral("modified");
const QString kArtwork = QStringLiteral("artwork");

// The hash a key is filed under; a fetched record's keys are hashed when it is read, off the main thread.
size_t keyHash(const QString& key) { return qHash(key, size_t(0)); }

// Positions of the tracks under each key, chained through one array: no list per key. Each key is kept
// with its hash, so a lookup compares texts only where the hashes agree.
class PositionIndex {
public:
    explicit PositionIndex(qsizetype size) : m_previous(size, -1)
    {
        qsizetype slots = size > 0 ? 16 : 0;
        while (slots > 0 && 2 * slots < 3 * size)
            slots *= 2;
        m_slots.resize(slots);
    }
    void add(const QString& key, qsizetype position)
    {
        const size_t hash = keyHash(key);
        Slot* slot = find(hash, key);
        if (slot->last < 0) {
            slot->hash = hash;
            slot->key = key;
        } else {
            m_previous[position] = slot->last;
        }
        slot->last = position;
    }
    template <typename F>
    void forEach(size_t hash, const QString& key, F&& f) const
    {
        for (qsizetype i = last(hash, key); i >= 0; i = m_previous[i])
            f(i);
    }
    // Whether exactly one track has the key.
    bool isUnique(size_t hash, const QString& key) const
    {
        const qsizetype i = last(hash, key);
        return i >= 0 && m_previous[i] < 0;
    }

private:
    struct Slot {
        size_t hash = 0;
        qsizetype last = -1;  // -1: free
        QString key;
    };
    // The key's slot, else the free slot where it would go (linear probing; at most two thirds are used).
    Slot* find(size_t hash, const QString& key) const
    {
        const size_t mask = size_t(m_slots.size()) - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = m_slots[qsizetype(i)];
            if (slot.last < 0 || (slot.hash == hash && slot.key == key))
                return &slot;
        }
    }
    qsizetype last(size_t hash, const QString& key) const
    {
        return m_slots.isEmpty() ? -1 : find(hash, key)->last;
    }

    mutable QList<Slot> m_slots;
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

// Track records read on worker threads rather than one by one from this many on.
constexpr qsizetype kParallelReadFrom = 256;

}  // namespace

QList<CloudSyncManager::FetchedTrack> CloudSyncManager::readTracks(const QList<const CloudRecord*>& records)
{
    QList<FetchedTrack> out;
    out.reserve(records.size());
    for (const CloudRecord* r : records) {
        FetchedTrack f;
        f.record = r;
        f.identity = json::parseUuid(r->name);
        f.dateAdded = r->date(kDateAdded).value_or(Date::distantPast());
        f.modified = r->date(kModified).value_or(Date::distantPast());
        f.hasArtwork = r->has(kArtwork);
        f.metadata = CloudRecordTypes::readTrackFields(*r);
        f.fileKey = r->text(kFileKey);
        f.fingerprint = r->text(kFingerprint);
        f.fileKeyHash = f.fileKey ? keyHash(*f.fileKey) : 0;
        f.fingerprintHash = f.fingerprint ? keyHash(*f.fingerprint) : 0;
        f.remoteInfo = remoteInfo(f.metadata.title, f.metadata.artist, f.fileKey);
        out.append(std::move(f));
    }
    return out;
}

QCoro::Task<CloudSyncManager::FetchedTracks> CloudSyncManager::readTrackRecords(const QList<CloudRecord>& records,
                                                                               std::shared_ptr<SyncLibrary> library)
{
    QList<const CloudRecord*> tracks;
    for (const CloudRecord& r : records) {
        if (r.type == CloudRecordTypes::track)
            tracks.append(&r);
    }
    FetchedTracks out;
    if (tracks.size() < kParallelReadFrom) {
        out.parts.append(readTracks(tracks));
    } else {
        // Reading the fields is mostly waiting for memory: spread over the workers.
        const qsizetype threads = std::max(1, QThread::idealThreadCount());
        const qsizetype chunk = (tracks.size() + threads - 1) / threads;
        QList<QFuture<QList<FetchedTrack>>> work;
        for (qsizetype from = 0; from < tracks.size(); from += chunk)
            work.append(QtConcurrent::run(&CloudSyncManager::readTracks, tracks.mid(from, chunk)));
        // Meanwhile the file keys the pairing needs of the library's tracks. The worker reads this copy's
        // tracks, which stay as they are while it is kept: a change to the library detaches the library's.
        QList<Track> local = library->tracks();
        QFuture<QList<std::optional<QString>>> fileKeys =
            QtConcurrent::run([tracks = local.constData(), count = local.size()] {
                QList<std::optional<QString>> keys(count);
                for (qsizetype i = 0; i < count; ++i) {
                    if (tracks[i].localPath && !tracks[i].localPath->isEmpty())
                        keys[i] = SyncKeys::fileKeyFromName(*tracks[i].localPath);
                }
                return keys;
            });
        for (QFuture<QList<FetchedTrack>>& part : work) {
            auto awaited = qCoro(part).waitForFinished();
            co_await awaited;
            out.parts.append(part.takeResult());
        }
        auto awaited = qCoro(fileKeys).waitForFinished();
        co_await awaited;
        if (library->tracks().constData() == local.constData())
            out.localFileKeys = fileKeys.takeResult();
        local = {};  // the pairing changes the library's list in place: no copy may share it
    }
    // Oldest first.
    out.ordered.reserve(tracks.size());
    for (const QList<FetchedTrack>& part : std::as_const(out.parts)) {
        for (const FetchedTrack& f : part)
            out.ordered.append(&f);
    }
    std::stable_sort(out.ordered.begin(), out.ordered.end(),
                     [](const FetchedTrack* a, const FetchedTrack* b) { return a->dateAdded < b->dateAdded; });
    co_return out;
}

QStringList CloudSyncManager::applyRecords(const QList<CloudRecord>& records, const FetchedTracks& trackRecords,
                                           const QList<CloudDeletion>& deletions,
                                           const QSet<QString>& deletedPlaylistIDs, const QSet<QString>& deletedSmartIDs)
{
    QStringList retired;
    applyTrackRecords(trackRecords, retired);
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

void CloudSyncManager::applyTrackRecords(const FetchedTracks& fetched, QStringList& retired)
{
    const QList<const FetchedTrack*>& trackRecords = fetched.ordered;
    if (trackRecords.isEmpty())
        return;
    // Records of tracks paired here already that would change nothing leave the library alone.
    const auto changesNothing = [this](const FetchedTrack* f) {
        return m_state.pushedSig.contains(f->record->name) &&
               !(f->modified > m_state.modified.value(f->record->name, Date::distantPast()));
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
                              [&local](const FetchedTrack* f) { return !local.contains(f->record->name); });
    }
    if (!anyWork) {
        for (const FetchedTrack* f : trackRecords)
            m_state.remoteTrackInfo.insert(f->record->name, f->remoteInfo);
        return;
    }
    // Pairing and applying change the library's list in place, as one change.
    forgetKeptInputs();
    bool changed = false;
    m_env.library->modifyTracks([&](QList<Track>& tracks) {
        changed = pairAndApplyTracks(trackRecords, fetched.localFileKeys, tracks, retired);
    });
    if (changed)
        m_mutated = true;
}

void CloudSyncManager::forgetKeptInputs()
{
    m_keysCurrent.forget();
    m_identitiesSet.forget();
    m_refetchChecked.forget();
    m_noLocalEdits.forget();
    m_countsMerged.forget();
    m_tracksPushed.forget();
    m_playsPushed.forget();
    m_totalInputs.forget();
    m_identityOfInputs.forget();
    m_matchInputs.forget();
}

bool CloudSyncManager::pairAndApplyTracks(const QList<const FetchedTrack*>& fields,
                                          const QList<std::optional<QString>>& localFileKeys, QList<Track>& tracks,
                                          QStringList& retired)
{
    bool changed = false;
    // Room for the identities the records bring, so that the maps do not grow step by step.
    const qsizetype room = tracks.size() + fields.size();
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

    // Which tracks carry the name of a fetched record.
    QList<bool> carriesFetched(tracks.size(), false);
    const auto markFetched = [&] {
        carriesFetched.fill(false);
        for (const FetchedTrack* f : std::as_const(fields)) {
            const auto it = syncIndex.constFind(f->record->name);
            if (it == syncIndex.cend())
                continue;
            if (!sharedIdentities.contains(f->record->name)) {
                carriesFetched[*it] = true;
                continue;
            }
            for (qsizetype i = 0; i < tracks.size(); ++i) {
                if (identityOf[i] == f->record->name)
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
            for (const FetchedTrack* f : std::as_const(fields)) {
                if (f->fileKey)
                    count(*cloudFileKeys, *f->fileKey);
            }
        }
        return cloudFileKeys->value(key);
    };

    QSet<QString> looseRecords;
    QHash<QString, int> cloudTitleArtist;
    QHash<const CloudRecord*, std::optional<QString>> recordTitleArtist;
    for (const FetchedTrack* f : std::as_const(fields)) {
        const bool known = syncIndex.contains(f->record->name);
        if (!f->fileKey && known)
            looseRecords.insert(f->record->name);
        if (!known && anyWithoutAlbum) {
            const auto key = SyncKeys::playlistItemKey(f->metadata.title, f->metadata.artist);
            recordTitleArtist.insert(f->record, key);
            if (key)
                count(cloudTitleArtist, *key);
        }
    }

    // Candidate indexes, so that a record looks only at the tracks that share one of its keys.
    PositionIndex byFingerprint(tracks.size());
    PositionIndex byFileKey(tracks.size());
    PositionIndex byTitleArtist(anyWithoutAlbum ? tracks.size() : 0);
    QList<std::optional<QString>> fileKeys(tracks.size());
    QList<std::optional<QString>> titleArtistKeys(anyWithoutAlbum ? tracks.size() : 0);
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const Track& t = std::as_const(tracks)[i];
        const bool read = localFileKeys.size() == tracks.size() && t.localPath && !t.localPath->isEmpty();
        fileKeys[i] = read ? localFileKeys[i] : fileKeyOf(t);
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

    QList<const FetchedTrack*> ordered;
    ordered.reserve(fields.size());
    for (const FetchedTrack* f : std::as_const(fields)) {
        if (!looseRecords.contains(f->record->name))
            ordered.append(f);
    }
    for (const FetchedTrack* f : std::as_const(fields)) {
        if (looseRecords.contains(f->record->name))
            ordered.append(f);
    }

    QList<bool> claimed(tracks.size(), false);
    for (const FetchedTrack* f : ordered) {
        const CloudRecord* record = f->record;
        const QString& name = record->name;
        const std::optional<QString>& fileKey = f->fileKey;
        m_state.remoteTrackInfo.insert(name, f->remoteInfo);

        const QUuid& newID = f->identity;
        if (!newID.isNull() && !syncIndex.contains(name)) {
            const std::optional<QString>& fingerprint = f->fingerprint;
            const double duration = f->metadata.duration.value_or(0);
            // Only the title|artist rule reads the album.
            const QString album = anyWithoutAlbum ? f->metadata.album.value_or(QString()) : QString();
            const auto known = recordTitleArtist.constFind(record);
            std::optional<QString> titleArtist;
            if (known != recordTitleArtist.cend())
                titleArtist = *known;
            else if (anyWithoutAlbum)
                titleArtist = SyncKeys::playlistItemKey(f->metadata.title, f->metadata.artist);

            QVarLengthArray<qsizetype, 8> pool;
            const auto gather = [&pool](qsizetype i) { pool.append(i); };
            if (fingerprint)
                byFingerprint.forEach(f->fingerprintHash, *fingerprint, gather);
            if (fileKey)
                byFileKey.forEach(f->fileKeyHash, *fileKey, gather);
            const size_t titleArtistHash = titleArtist ? keyHash(*titleArtist) : 0;
            if (titleArtist)
                byTitleArtist.forEach(titleArtistHash, *titleArtist, gather);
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
                    byTitleArtist.isUnique(titleArtistHash, *titleArtist) && titleArtistKeys[i] == titleArtist &&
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
                        byFileKeyMatch =
                            byFileKey.isUnique(f->fileKeyHash, *fileKey) && cloudFileKeyCount(*fileKey) == 1;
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
            changed = applyTrackRecord(*f, tracks, *found, name) || changed;
        }
    }
    return changed;
}

bool CloudSyncManager::applyTrackRecord(const FetchedTrack& fetched, QList<Track>& tracks, qsizetype position,
                                        const QString& identity)
{
    const CloudRecord& record = *fetched.record;
    const Date remote = fetched.modified;
    const Date local = m_state.modified.value(identity, Date::distantPast());
    const bool neverPushed = !m_state.pushedSig.contains(identity);
    if (!neverPushed && !(remote > local))
        return false;

    std::optional<QByteArray> artwork;
    if (fetched.hasArtwork) {
        artwork = CloudRecordTypes::readArtwork(record);
        if (!artwork && record.asset(kArtwork)) {
            // The downloaded asset cannot be read: keep the local track as it is and fetch the record again.
            m_holdBack.insert(identity);
            return false;
        }
    }

    Track& track = tracks[position];
    CloudRecordTypes::applyTrackMetadata(fetched.metadata, track);
    if (artwork) {
        if (!track.artworkData || !neverPushed)
            track.artworkData = std::move(artwork);
    } else if (!neverPushed) {
        track.artworkData.reset();
    }
    const TrackKeyCache::Keys& keys = m_keys.keysAt(tracks, position);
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
    if (m_countsMerged.holds(tracks, m_state.plays, m_state.ignored, m_state.baseline, m_state.lastPlayed,
                             m_state.deviceID))
        return;
    bool rebased = false;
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
        if (baseline == m_state.baseline.cend() || *baseline != remote) {
            m_state.baseline.insert(id, remote);
            rebased = true;
        }
        std::optional<Date> lastPlayed;
        if (auto last = m_state.lastPlayed.constFind(id); last != m_state.lastPlayed.cend()) {
            if (*last > t.lastPlayed.value_or(Date::distantPast()))
                lastPlayed = *last;
        }
        if (merged != t.playCount || lastPlayed)
            merges.append({i, merged, lastPlayed});
    }
    if (merges.isEmpty() && !rebased)
        m_countsMerged.keep(tracks, m_state.plays, m_state.ignored, m_state.baseline, m_state.lastPlayed,
                           m_state.deviceID);
    else
        m_countsMerged.forget();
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
    const QList<Track>& tracks = m_env.library->tracks();
    if (m_totalInputs.holds(tracks, m_state.baseline))
        return m_total;
    qint64 total = 0;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        if (tracks[i].syncID)
            total = saturatingAdd(total, std::max<qint64>(0, tracks[i].playCount -
                                                                 m_state.baseline.value(identityAt(tracks, i), 0)));
    }
    m_total = total;
    m_totalInputs.keep(tracks, m_state.baseline);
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

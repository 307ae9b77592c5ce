// Pairing fetched Track records with the library's tracks and applying them; applying fetched lists' deletions.

#include "sync/CloudRecordTypes.h"
#include "library/ArtworkPool.h"
#include "sync/CloudSyncManager.h"
#include "sync/CloudSyncParts.h"
#include "sync/SyncKeys.h"
#include "sync/SyncLibrary.h"
#include "sync/SyncWorkers.h"
#include "sync/TimeSlice.h"
#include "sync/TrackSlots.h"

#include "platform/Json.h"

#include <QPointer>
#include <QVarLengthArray>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>

namespace sondrel {

namespace {

using trackslots::IdentityIndex;
using trackslots::PositionIndex;

// The library's tracks by their cloud identity, as lists name their members.
QHash<QString, QUuid> memberIndexOf(const QList<Track>& tracks)
{
    QHash<QString, QUuid> index;
    for (const Track& t : tracks) {
        if (t.syncID)
            index.insert(CloudRecordTypes::identityText(*t.syncID), t.id);
    }
    return index;
}

// A copy of the tracks made by the workers together. Most of a large list's copy is the system handing over the
// new list's memory page by page, one thread at a time: the workers first touch a stretch of it each, then one
// makes the list's tracks there, and each fills a stretch of them.
QCoro::Task<QList<Track>> copiedByWorkers(QList<Track> source)
{
    const qsizetype size = source.size();
    const qsizetype parts = std::clamp<qsizetype>(size / 1024, 1, SyncWorkers::pool().maxThreadCount());
    const qsizetype stretch = (size + parts - 1) / parts;
    QList<Track> copy;
    copy.reserve(size);
    char* const storage = reinterpret_cast<char*>(copy.data());
    auto touching = SyncWorkers::inStretches(size, stretch, [storage](qsizetype begin, qsizetype end) {
        for (qsizetype byte = begin * qsizetype(sizeof(Track)); byte < end * qsizetype(sizeof(Track)); byte += 4096)
            storage[byte] = 0;
    });
    co_await touching;
    QFuture<QList<Track>> making = SyncWorkers::run([copy = std::move(copy), size]() mutable {
        copy.resize(size);
        return std::move(copy);
    });
    auto made = qCoro(making).waitForFinished();
    co_await made;
    copy = making.takeResult();
    const Track* from = source.constData();
    Track* to = copy.data();
    auto filling = SyncWorkers::inStretches(size, stretch, [from, to](qsizetype begin, qsizetype end) {
        std::copy(from + begin, from + end, to + begin);
    });
    co_await filling;
    co_return copy;
}

template <typename Key>
void count(QHash<Key, int>& map, const Key& key)
{
    ++map[key];
}

std::optional<QString> optionalText(const QString* text) { return text ? std::optional<QString>(*text) : std::nullopt; }

}  // namespace

QCoro::Task<QStringList> CloudSyncManager::applyRecords(const QList<CloudRecord>& records, FetchedTracks& trackRecords,
                                                        const QList<CloudDeletion>& deletions,
                                                        const QSet<QString>& deletedPlaylistIDs,
                                                        const QSet<QString>& deletedSmartIDs)
{
    QPointer<CloudSyncManager> self(this);
    QStringList retired;
    auto tracks = applyTrackRecords(trackRecords, retired);
    co_await tracks;
    if (!self)
        co_return retired;
    auto plays = applyPlaysAndDevices(records);
    co_await plays;
    if (!self)
        co_return retired;
    bool anyPlaylist = false;
    for (const CloudRecord& r : records)
        anyPlaylist = anyPlaylist || r.type == CloudRecordTypes::playlist;
    if (anyPlaylist) {
        // The lists are applied one at a time, with turns of the event loop between them, each against an index
        // of the library's tracks as they are then: the workers make it again when the library changed during a
        // turn, the last time on this thread.
        QList<Track> indexed;
        QHash<QString, QUuid> memberIndex;
        int indexings = 0;
        TimeSlice slice(sliceMilliseconds);
        for (const CloudRecord& r : records) {
            if (r.type != CloudRecordTypes::playlist)
                continue;
            auto turn = slice.turn();
            co_await turn;
            if (!self)
                co_return retired;
            while (indexings == 0 || m_env.library->tracks().constData() != indexed.constData()) {
                indexed = m_env.library->tracks();
                if (++indexings > kSlicedWalks) {
                    memberIndex = buildMemberIndex();
                    break;
                }
                auto indexing = SyncWorkers::run([indexed] { return memberIndexOf(indexed); });
                memberIndex = co_await indexing;
                if (!self)
                    co_return retired;
            }
            applyPlaylistRecord(r, deletedPlaylistIDs, memberIndex);
        }
        SyncWorkers::release(std::move(indexed), std::move(memberIndex));
    }
    for (const CloudRecord& r : records) {
        if (r.type == CloudRecordTypes::smartPlaylist)
            applySmartPlaylistRecord(r, deletedSmartIDs);
    }
    for (const CloudDeletion& d : deletions)
        applyDeletion(d);
    co_return retired;
}

QCoro::Task<> CloudSyncManager::applyTrackRecords(FetchedTracks& fetched, QStringList& retired)
{
    QPointer<CloudSyncManager> self(this);
    const QList<const FetchedTrack*>& trackRecords = fetched.ordered;
    if (trackRecords.isEmpty())
        co_return;
    // Records of tracks paired here already that would change nothing leave the library alone.
    const Date latest = latestPlausible();
    const auto changesNothing = [this, latest](const FetchedTrack* f) {
        return m_state.pushedSig.contains(f->record->name) &&
               !(f->modified > std::min(m_state.modified.value(f->record->name, Date::distantPast()), latest));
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
        co_return;
    }
    // Pairing and applying change a copy of the library's list, walked in slices, which then replaces the
    // list as one change. A walk during which the library changed is made again from the state as it was
    // before, the last time in one go.
    forgetKeptInputs();
    m_settledState = m_state;
    const QSet<QString> holdBackBefore = m_holdBack;
    for (int walk = 1;; ++walk) {
        const bool sliced = walk <= kSlicedWalks;
        QList<Track> watched = m_env.library->tracks();
        QList<Track> tracks;
        if (sliced) {
            // The workers copy the list: copying a large library's tracks would hold up the window.
            auto copying = copiedByWorkers(watched);
            tracks = co_await copying;
            if (!self)
                co_return;
        } else {
            tracks = QList<Track>(watched.cbegin(), watched.cend());
        }
        QStringList taken;
        std::optional<bool> changed;
        if (m_env.library->tracks().constData() == watched.constData()) {
            TimeSlice slice(sliceMilliseconds, sliced);
            auto pairing = pairAndApplyTracks(fetched, tracks, taken, slice, watched);
            changed = co_await pairing;
            if (!self)
                co_return;
        }
        if (!changed) {
            m_state = *m_settledState;
            m_holdBack = holdBackBefore;
            // The library tracks' keys the workers read are of the list as it was.
            fetched.local.clear();
            fetched.localPart = 0;
            SyncWorkers::release(std::move(tracks));
            continue;
        }
        releaseInTurns(std::move(*m_settledState));
        m_settledState.reset();
        retired.append(taken);
        if (*changed) {
            m_env.library->modifyTracks([&](QList<Track>& list) { list.swap(tracks); });
            m_mutated = true;
        }
        SyncWorkers::release(std::move(tracks), std::move(watched));
        co_return;
    }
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

QCoro::Task<std::optional<bool>> CloudSyncManager::pairAndApplyTracks(FetchedTracks& fetched, QList<Track>& tracks,
                                                                      QStringList& retired, TimeSlice& slice,
                                                                      const QList<Track>& watched)
{
    QPointer<CloudSyncManager> self(this);
    // After a turn of the event loop: whether the walk is to end there.
    const auto stopped = [&] { return !self || m_env.library->tracks().constData() != watched.constData(); };
    const QList<const FetchedTrack*>& fields = fetched.ordered;
    const QList<Track>& current = std::as_const(tracks);
    bool changed = false;
    // The per-track maps that hold something now. The others gain entries below only under the names of
    // records, and a record applied to its track claims the track. So the identity of a track not claimed
    // yet, and a record applied to a track claimed for the first time, have nothing in those maps, unless
    // another track carries the same identity: they need no lookup there.
    const unsigned holding = nonEmptyTrackMaps();
    // Room for the identities the records bring, so that the maps do not grow step by step.
    const qsizetype room = tracks.size() + fields.size();
    for (QHash<QString, QString>* map : {&m_state.seenSig, &m_state.pushedSig, &m_state.pushedArt,
                                         &m_state.remoteTrackInfo})
        map->reserve(room);
    m_state.modified.reserve(room);

    // The library tracks' keys: read by the workers, else here; here as well the file keys of the tracks
    // without a local path.
    qsizetype localKeys = 0;
    for (const QList<LocalTrackKeys>& part : std::as_const(fetched.local))
        localKeys += part.size();
    if (localKeys != tracks.size() || fetched.localPart <= 0) {
        fetched.local = {readLocalKeys(current.constData(), current.size())};
        fetched.localPart = std::max<qsizetype>(1, current.size());
    }
    const qsizetype localPart = fetched.localPart;
    const auto keysOf = [&fetched, localPart](qsizetype i) -> LocalTrackKeys& {
        return fetched.local[i / localPart][i % localPart];
    };

    // Identity → index (the later track wins), and the identities that more than one track carries.
    IdentityIndex syncIndex(tracks.size());
    QSet<QString> sharedIdentities;
    const auto identityOf = [&](qsizetype i) -> const QString& { return identityAt(current, i); };
    const auto rebuildSyncIndex = [&] {
        syncIndex.clear();
        sharedIdentities.clear();
        for (qsizetype i = 0; i < current.size(); ++i) {
            if (!current[i].syncID)
                continue;
            const QString& id = identityOf(i);
            if (syncIndex.insert(keyHash(id), id, i, identityOf))
                sharedIdentities.insert(id);
        }
    };
    rebuildSyncIndex();
    const auto isKnown = [&](const FetchedTrack* f) {
        return syncIndex.find(f->nameHash, f->record->name, identityOf) >= 0;
    };
    // The maps that may hold the identity of a track not claimed yet.
    const auto mapsHolding = [&](const QString& identity) {
        return sharedIdentities.contains(identity) ? unsigned(everyTrackMap) : holding;
    };

    // Title|artist pairs matter only for a track here without an album.
    bool anyWithoutAlbum = false;
    for (const QList<LocalTrackKeys>& part : std::as_const(fetched.local)) {
        anyWithoutAlbum = anyWithoutAlbum ||
                          std::any_of(part.cbegin(), part.cend(), [](const LocalTrackKeys& k) { return k.withoutAlbum; });
    }

    // Which tracks carry the name of a fetched record.
    QList<bool> carriesFetched(tracks.size(), false);
    const auto markCarriers = [&](const QString& name, qsizetype at) {
        if (!sharedIdentities.contains(name)) {
            carriesFetched[at] = true;
            return;
        }
        for (qsizetype i = 0; i < current.size(); ++i) {
            if (current[i].syncID && identityOf(i) == name)
                carriesFetched[i] = true;
        }
    };
    const auto markFetched = [&] {
        carriesFetched.fill(false);
        for (const FetchedTrack* f : std::as_const(fields)) {
            if (const qsizetype at = syncIndex.find(f->nameHash, f->record->name, identityOf); at >= 0)
                markCarriers(f->record->name, at);
        }
    };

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
    for (qsizetype k = 0; k < fields.size(); ++k) {
        auto turn = slice.turn();
        if (co_await turn && stopped())
            co_return std::nullopt;
        if (k + 8 < fields.size())
            __builtin_prefetch(fields[k + 8]);
        const FetchedTrack* f = fields[k];
        const qsizetype at = syncIndex.find(f->nameHash, f->record->name, identityOf);
        const bool known = at >= 0;
        if (known)
            markCarriers(f->record->name, at);
        if (!f->fileKey && known)
            looseRecords.insert(f->record->name);
        if (!known && anyWithoutAlbum) {
            const auto key =
                SyncKeys::playlistItemKey(optionalText(f->metadata.title), optionalText(f->metadata.artist));
            recordTitleArtist.insert(f->record, key);
            if (key)
                count(cloudTitleArtist, *key);
        }
    }

    // Candidate indexes, so that a record looks only at the tracks that share one of its keys. Tracks whose
    // fingerprints' or file keys' hashes agree share a chain: each candidate's keys are compared anyway.
    PositionIndex byFingerprint(tracks.size());
    PositionIndex byFileKey(tracks.size());
    PositionIndex byTitleArtist(anyWithoutAlbum ? tracks.size() : 0);
    const auto anyKey = [](qsizetype) { return true; };
    QList<std::optional<QString>> titleArtistKeys(anyWithoutAlbum ? tracks.size() : 0);
    for (qsizetype i = 0; i < current.size(); ++i) {
        auto turn = slice.turn();
        if (co_await turn && stopped())
            co_return std::nullopt;
        LocalTrackKeys& keys = keysOf(i);
        if (!keys.hasLocalPath) {
            keys.fileKey = fileKeyOf(current[i]);
            keys.fileKeyHash = keys.fileKey ? keyHash(*keys.fileKey) : 0;
        }
        if (keys.fileKey)
            byFileKey.add(keys.fileKeyHash, i, anyKey);
        if (anyWithoutAlbum) {
            const Track& t = current[i];
            titleArtistKeys[i] = SyncKeys::playlistItemKey(t.title, t.artist);
            if (titleArtistKeys[i])
                byTitleArtist.add(keyHash(*titleArtistKeys[i]), i,
                                  [&](qsizetype p) { return titleArtistKeys[p] == titleArtistKeys[i]; });
        }
        if (keys.hasFingerprint)
            byFingerprint.add(keys.fingerprintHash, i, anyKey);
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
    // The loop waits on memory far more than it computes: what the pairing of a record reads is asked for a
    // few records ahead, each step reading what the step before brought in.
    const auto prefetch = [](const void* at, qsizetype bytes = 1) {
        for (qsizetype line = 0; line < bytes; line += 64)
            __builtin_prefetch(static_cast<const char*>(at) + line);
    };
    const auto prefetchText = [&](const QString* text) {
        if (text)
            prefetch(text->constData(), 2 * text->size());
    };
    const auto prefetchAhead = [&](qsizetype k) {
        if (k + 4 < ordered.size())
            prefetch(ordered[k + 4], sizeof(FetchedTrack));
        if (k + 3 < ordered.size()) {
            const FetchedTrack* ahead = ordered[k + 3];
            prefetch(ahead->record);
            for (const QString* text : {ahead->fingerprint, ahead->metadata.title, ahead->metadata.artist,
                                        ahead->metadata.album})
                prefetch(text);
            prefetch(ahead->remoteInfo.constData());
            byFingerprint.prefetch(ahead->fingerprintHash);
            syncIndex.prefetch(ahead->nameHash);
        }
        if (k + 2 < ordered.size()) {
            const FetchedTrack* ahead = ordered[k + 2];
            prefetchText(&ahead->record->name);
            prefetchText(ahead->fingerprint);
            if (const qsizetype i = ahead->fingerprint ? byFingerprint.headAt(ahead->fingerprintHash) : -1; i >= 0) {
                prefetch(&current[i], sizeof(Track));
                if (i < m_identityAt.size())
                    prefetch(&m_identityAt.at(i));
            }
        }
        if (k + 1 < ordered.size()) {
            const FetchedTrack* ahead = ordered[k + 1];
            for (const QString* text : {ahead->metadata.title, ahead->metadata.artist, ahead->metadata.album})
                prefetchText(text);
            if (const qsizetype i = ahead->fingerprint ? byFingerprint.headAt(ahead->fingerprintHash) : -1; i >= 0) {
                const Track& t = current[i];
                prefetchText(t.fingerprint ? &*t.fingerprint : nullptr);
                for (const QString* text : {&t.title, &t.artist, &t.album})
                    prefetchText(text);
                if (i < m_identityAt.size())
                    prefetchText(&m_identityAt.at(i).second);
            }
        }
    };

    for (qsizetype k = 0; k < ordered.size(); ++k) {
        // Pairing and applying a record is worth a few light steps.
        auto turn = slice.turn(4);
        if (co_await turn && stopped())
            co_return std::nullopt;
        prefetchAhead(k);
        const FetchedTrack* f = ordered[k];
        const CloudRecord* record = f->record;
        const QString& name = record->name;
        const QString* fileKey = f->fileKey;
        m_state.remoteTrackInfo.insert(name, f->remoteInfo);

        const QUuid& newID = f->identity;
        if (!newID.isNull() && !isKnown(f)) {
            const QString* fingerprint = f->fingerprint;
            const double duration = f->metadata.duration.value_or(0);
            // Only the title|artist rule reads the album.
            const QString album = anyWithoutAlbum && f->metadata.album ? *f->metadata.album : QString();
            const auto known = recordTitleArtist.constFind(record);
            std::optional<QString> titleArtist;
            if (known != recordTitleArtist.cend())
                titleArtist = *known;
            else if (anyWithoutAlbum)
                titleArtist =
                    SyncKeys::playlistItemKey(optionalText(f->metadata.title), optionalText(f->metadata.artist));
            const size_t titleArtistHash = titleArtist ? keyHash(*titleArtist) : 0;
            const auto sameTitleArtist = [&](qsizetype p) { return titleArtistKeys[p] == titleArtist; };
            // Whether exactly one track here has the record's file key.
            const auto fileKeyUnique = [&] {
                int found = 0;
                byFileKey.forEach(f->fileKeyHash, anyKey, [&](qsizetype p) { found += keysOf(p).fileKey == *fileKey; });
                return found == 1;
            };

            QVarLengthArray<qsizetype, 8> pool;
            const auto gather = [&pool](qsizetype i) { pool.append(i); };
            if (fingerprint)
                byFingerprint.forEach(f->fingerprintHash, anyKey, gather);
            if (fileKey)
                byFileKey.forEach(f->fileKeyHash, anyKey, gather);
            if (titleArtist)
                byTitleArtist.forEach(titleArtistHash, sameTitleArtist, gather);
            std::sort(pool.begin(), pool.end());
            pool.erase(std::unique(pool.begin(), pool.end()), pool.end());

            const auto isCandidate = [&](qsizetype i) {
                const Track& t = current[i];
                if (!t.syncID || claimed[i])
                    return false;
                // Texts of one identity only can be equal.
                if (sameUuid(*t.syncID, newID) && identityOf(i) == name)
                    return false;
                const bool byTitleAndArtist =
                    titleArtist && cloudTitleArtist.value(*titleArtist) == 1 &&
                    byTitleArtist.isUnique(titleArtistHash, sameTitleArtist) && titleArtistKeys[i] == titleArtist &&
                    t.album.isEmpty() && !album.isEmpty() &&
                    (duration <= 0 || t.duration <= 0 || std::abs(t.duration - duration) <= 2.0);
                if (byTitleAndArtist)
                    return true;
                const bool byFingerprintMatch = fingerprint && t.fingerprint == *fingerprint;
                // Asked only when the fingerprints do not match.
                const auto byFileKeyMatch = [&] {
                    if (!fileKey || keysOf(i).fileKey != *fileKey)
                        return false;
                    if (std::abs(t.duration - duration) <= 1.0)
                        return true;
                    if (t.duration > 0 && duration > 0)
                        return false;
                    return fileKeyUnique() && cloudFileKeyCount(*fileKey) == 1;
                };
                if (!byFingerprintMatch && !byFileKeyMatch())
                    return false;
                const QString& a = identityOf(i);
                if (looseRecords.contains(a))
                    return true;
                const bool pushed = (mapsHolding(a) & pushedSigMap) && m_state.pushedSig.contains(a);
                if (carriesFetched[i] && !pushed)
                    return false;
                if (pushed)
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
                        const bool fx = current[x].fingerprint == *fingerprint;
                        const bool fy = current[y].fingerprint == *fingerprint;
                        if (fx != fy)
                            return fx;
                    }
                    return current[x].dateAdded < current[y].dateAdded;
                });
                const qsizetype chosen = candidates.front();
                const QString oldID = identityOf(chosen);
                const unsigned maps = mapsHolding(oldID);
                if ((maps & pushedSigMap) && m_state.pushedSig.contains(oldID))
                    retired.append(oldID);
                if (maps & remoteTrackInfoMap)
                    m_state.remoteTrackInfo.remove(oldID);
                rekeyTrack(oldID, name, maps);
                const bool shared = sharedIdentities.contains(oldID);
                if (!shared)
                    syncIndex.remove(keyHash(oldID), oldID, identityOf);  // while the track carries it
                tracks[chosen].syncID = newID;
                if (chosen < m_identityAt.size())
                    m_identityAt[chosen] = {newID, name};
                changed = true;
                if (shared) {
                    rebuildSyncIndex();
                    markFetched();
                } else {
                    syncIndex.insert(f->nameHash, name, chosen, identityOf);
                    carriesFetched[chosen] = true;
                }
            }
        }

        const qsizetype found = syncIndex.find(f->nameHash, name, identityOf);
        if (found >= 0) {
            const bool again = claimed[found];
            claimed[found] = true;
            const unsigned maps = again || sharedIdentities.contains(name) ? unsigned(everyTrackMap) : holding;
            changed = applyTrackRecord(*f, tracks, found, name, maps) || changed;
        }
    }
    co_return changed;
}

bool CloudSyncManager::applyTrackRecord(const FetchedTrack& fetched, QList<Track>& tracks, qsizetype position,
                                        const QString& identity, unsigned maps)
{
    const CloudRecord& record = *fetched.record;
    const Date remote = fetched.modified;
    const Date local =
        maps & modifiedMap ? plausible(m_state.modified.value(identity, Date::distantPast())) : Date::distantPast();
    const bool neverPushed = !(maps & pushedSigMap) || !m_state.pushedSig.contains(identity);
    if (!neverPushed && !(remote > local))
        return false;

    std::optional<QByteArray> artwork;
    if (fetched.hasArtwork) {
        artwork = fetched.artwork;
        if (!artwork && record.asset(syncparts::kArtworkField)) {
            // The downloaded asset cannot be read: keep the local track as it is and fetch the record again.
            m_holdBack.insert(identity);
            return false;
        }
    }

    Track& track = tracks[position];
    CloudRecordTypes::applyTrackMetadata(fetched.metadata, track);
    // The fingerprint of the record's cover was taken where it was read.
    const QString* artworkFingerprint = nullptr;
    if (artwork) {
        if (!track.artworkData || !neverPushed) {
            track.artworkData = ArtworkPool::shared().intern(artwork);
            artworkFingerprint = &fetched.artworkFingerprint;
        }
    } else if (!neverPushed) {
        track.artworkData.reset();
    }
    const TrackKeyCache::Keys& keys = m_keys.keysAt(tracks, position, artworkFingerprint);
    track.fingerprint = keys.matchKey;
    m_state.seenSig.insert(identity, keys.metadataSignature);
    m_state.pushedSig.insert(identity, keys.metadataSignature);
    m_state.modified.insert(identity, remote);
    m_state.pushedArt.insert(identity, keys.artworkFingerprint);
    return true;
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
        if (!syncparts::isUuidText(name))
            return;
        const QUuid id = json::parseUuid(name);
        m_env.library->modifyPlaylists(
            [&](QList<Playlist>& lists) { lists.removeIf([&](const Playlist& p) { return p.id == id; }); });
        m_mutated = true;
        m_state.playlistSig.remove(name);
        m_state.unresolved.remove(name);
        m_state.remotePlaylistInfo.remove(name);
    } else if (deletion.type == CloudRecordTypes::smartPlaylist) {
        if (!syncparts::isUuidText(name))
            return;
        const QUuid id = json::parseUuid(name);
        m_env.library->modifySmartPlaylists(
            [&](QList<SmartPlaylist>& lists) { lists.removeIf([&](const SmartPlaylist& p) { return p.id == id; }); });
        m_mutated = true;
        m_state.smartSig.remove(name);
    }
}

std::optional<QString> CloudSyncManager::fileKeyOf(const Track& track) const
{
    return fileKeyOf(*m_env.library, track);
}

std::optional<QString> CloudSyncManager::fileKeyOf(const SyncLibrary& library, const Track& track)
{
    if (track.localPath && !track.localPath->isEmpty())
        return SyncKeys::fileKeyFromName(*track.localPath);
    // What the library knows of the file, without looking for it on disk.
    const std::optional<QString> name = library.knownFileName(track);
    if (!name)
        return std::nullopt;
    return SyncKeys::fileKeyFromName(*name);
}

}  // namespace sondrel
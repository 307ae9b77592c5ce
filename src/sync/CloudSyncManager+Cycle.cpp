// One sync cycle: zone, track preparation, change fetch, apply, merge, saves and upload.

#include "sync/CloudSyncManager.h"

#include "platform/Json.h"
#include "platform/Log.h"
#include "sync/CloudRecordTypes.h"
#include "sync/SyncLibrary.h"
#include "sync/SyncWorkers.h"
#include "sync/TimeSlice.h"

#include <QPointer>
#include <QThread>

#include <qcoro/qcorofuture.h>

namespace sondrel {

namespace {
CloudError clientGone() { return CloudError::make(CloudError::internalError, QStringLiteral("client closed")); }

CloudError libraryNotWritten()
{
    return CloudError::make(CloudError::internalError,
                            CloudSyncManager::tr("No se pudo guardar la biblioteca. Se reintentará en la próxima "
                                                 "sincronización."));
}

// Tracks whose keys are computed off the main thread in one go rather than one by one.
constexpr qsizetype kParallelKeysFrom = 64;
// A fetch that keeps finding its token expired or its zone gone gives up after this many restarts.
constexpr int kFetchRestarts = 3;

// What a track lacks of its sync identity, as found by a walk over the library.
struct MissingIdentity {
    qsizetype index;
    std::optional<QUuid> syncID;
    std::optional<QString> fingerprint;
};

void takeIdentities(QList<Track>& tracks, const QList<MissingIdentity>& missing)
{
    for (const MissingIdentity& m : missing) {
        Track& t = tracks[m.index];
        if (m.syncID)
            t.syncID = *m.syncID;
        if (m.fingerprint)
            t.fingerprint = *m.fingerprint;
    }
}

}  // namespace

QCoro::Task<CloudSyncManager::Failure> CloudSyncManager::runCycle()
{
    QPointer<CloudSyncManager> self(this);
    std::shared_ptr<SyncLibrary> library = m_env.library;
    m_holdBack.clear();
    auto zone = ensureZone();
    Failure failure = co_await zone;
    if (!self)
        co_return clientGone();
    if (failure)
        co_return failure;

    auto preparing = prepareKeys();
    co_await preparing;
    if (!self)
        co_return clientGone();
    auto identities = ensureSyncIdentities();
    const bool identitiesSaved = co_await identities;
    if (!self)
        co_return clientGone();
    if (!identitiesSaved)
        co_return libraryNotWritten();
    auto noting = noteLocalEdits();
    const bool unseen = co_await noting;
    if (!self)
        co_return clientGone();

    if (m_env.settings.integerValue(SyncSettings::matchRevKey) <= 5) {
        m_state.tokenData.reset();
        m_env.settings.set(SyncSettings::matchRevKey, qint64(6));
    }

    refetchNeverPushed();

    // Lists in the cloud that are gone here. A list file that did not load whole proves nothing.
    QSet<QString> deletedPlaylists;
    QSet<QString> deletedSmart;
    if (!library->playlistsIncomplete()) {
        QSet<QString> present;
        for (const Playlist& p : library->playlists())
            present.insert(json::uuidString(p.id));
        for (auto it = m_state.playlistSig.cbegin(); it != m_state.playlistSig.cend(); ++it) {
            if (!present.contains(it.key()))
                deletedPlaylists.insert(it.key());
        }
    }
    if (!library->smartPlaylistsIncomplete()) {
        QSet<QString> present;
        for (const SmartPlaylist& p : library->smartPlaylists())
            present.insert(json::uuidString(p.id));
        for (auto it = m_state.smartSig.cbegin(); it != m_state.smartSig.cend(); ++it) {
            if (!present.contains(it.key()))
                deletedSmart.insert(it.key());
        }
    }

    setProgress(tr("Buscando cambios…"), std::nullopt);
    Fetched fetched;
    auto fetching = fetchChanges(fetched);
    failure = co_await fetching;
    if (!self)
        co_return clientGone();
    if (failure) {
        if (unseen) {
            auto sightings = noteFirstSightings();
            co_await sightings;
        }
        co_return failure;
    }
    auto reading = readTrackRecords(fetched.records, library);
    FetchedTracks trackRecords = co_await reading;
    if (!self)
        co_return clientGone();
    noteFetchFailures(fetched);

    m_mutated = false;
    auto applying = applyRecords(fetched.records, trackRecords, fetched.deletions, deletedPlaylists, deletedSmart);
    const QStringList retired = co_await applying;
    if (!self)
        co_return clientGone();
    if (unseen) {
        auto sightings = noteFirstSightings();
        co_await sightings;
        if (!self)
            co_return clientGone();
    }
    for (const QString& id : retired)
        m_state.remoteTrackInfo.remove(id);
    auto merging = applyRemoteCounts();
    co_await merging;
    if (!self)
        co_return clientGone();
    resolvePendingItems();

    const std::optional<QByteArray> previousToken = m_state.tokenData;
    if (fetched.token && m_holdBack.isEmpty())
        m_state.tokenData = fetched.token;
    const bool libraryChanged = m_mutated || m_libraryUnsaved;
    if (libraryChanged) {
        auto saving = saveLibrary(true);
        const bool saved = co_await saving;
        if (!self)
            co_return clientGone();
        if (!saved) {
            m_state.tokenData = previousToken;
            co_return libraryNotWritten();
        }
    }
    // Merged counts on disk need their baselines on disk, or a crash would publish them again as own plays.
    if (libraryChanged)
        writeState();
    else
        saveStateThrottled();

    auto pushing = pushChanges(retired, deletedPlaylists, deletedSmart);
    failure = co_await pushing;
    if (!self)
        co_return clientGone();
    if (failure)
        co_return failure;
    saveStateThrottled();  // written at the latest when the pass ends
    auto matching = matchWithCloud();
    co_await matching;
    if (!self)
        co_return clientGone();
    refreshStats();
    Failure outcome;
    for (const CloudRecordFailure& f : std::as_const(fetched.failures)) {
        if (m_holdBack.contains(f.name)) {
            writeState();
            outcome = f.error;
            break;
        }
    }
    SyncWorkers::release(std::move(fetched), std::move(trackRecords));
    co_return outcome;
}

QCoro::Task<CloudSyncManager::Failure> CloudSyncManager::ensureZone()
{
    QPointer<CloudSyncManager> self(this);
    if (!m_zoneReady) {
        auto saving = database().saveZone(zoneName);
        const CloudResult<QString> saved = co_await saving;
        if (!self)
            co_return clientGone();
        if (!saved)
            co_return saved.error();
        m_zoneReady = true;
    }
    if (m_env.settings.boolValue(SyncSettings::subscribedKey))
        co_return std::nullopt;
    auto subscribing = database().saveSubscription(zoneName, subscriptionID);
    const CloudResult<QString> subscribed = co_await subscribing;
    if (!self)
        co_return clientGone();
    if (!subscribed)
        co_return subscribed.error();
    m_env.settings.set(SyncSettings::subscribedKey, true);
    co_return std::nullopt;
}

QCoro::Task<> CloudSyncManager::prepareKeys()
{
    QPointer<CloudSyncManager> self(this);
    // The workers read a shared copy of the list: a change to the library meanwhile detaches the library's.
    const QList<Track> tracks = m_env.library->tracks();
    if (m_keysCurrent.holds(tracks))
        co_return;
    const QList<qsizetype> stale = m_keys.stale(tracks);
    if (stale.isEmpty())
        m_keysCurrent.keep(tracks);
    else
        m_keysCurrent.forget();
    if (stale.size() < kParallelKeysFrom)
        co_return;
    const int threads = std::max(1, QThread::idealThreadCount());
    // More parts than threads: a thread held up elsewhere leaves its later parts to the others.
    const qsizetype chunk = (stale.size() + 4 * threads - 1) / (4 * threads);
    QList<QList<qsizetype>> parts;
    QList<QFuture<std::shared_ptr<TrackKeyCache::Block>>> work;
    for (qsizetype from = 0; from < stale.size(); from += chunk) {
        parts.append(stale.mid(from, chunk));
        work.append(
            SyncWorkers::run([tracks, part = parts.constLast()] { return TrackKeyCache::compute(tracks, part); }));
    }
    m_keys.reserve(tracks);  // while the workers compute
    for (qsizetype i = 0; i < work.size(); ++i) {
        auto awaited = qCoro(work[i]).waitForFinished();
        co_await awaited;
        if (!self)
            co_return;
        m_keys.store(tracks, parts[i], work[i].result());
    }
}

QCoro::Task<bool> CloudSyncManager::ensureSyncIdentities()
{
    QPointer<CloudSyncManager> self(this);
    if (!m_libraryUnsaved && m_identitiesSet.holds(m_env.library->tracks()))
        co_return true;
    // What each track lacks is read in slices as the library is now, and taken into it in one change once
    // the walk is over; a walk during which the library changed is made again, the last time in one go.
    QList<MissingIdentity> missing;
    std::optional<QList<Track>> prepared;
    for (int walk = 1;; ++walk) {
        // A list held elsewhere too would be copied whole by the change.
        const bool heldElsewhere = !m_env.library->tracks().isDetached();
        const QList<Track> tracks = m_env.library->tracks();
        decltype(m_identitiesSet) inputs;
        inputs.keep(tracks);
        TimeSlice slice(sliceMilliseconds, walk <= kSlicedWalks);
        bool changedMeanwhile = false;
        missing.clear();
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            auto turn = slice.turn();
            const bool yielded = co_await turn;
            if (yielded && !self)
                co_return false;
            if (yielded && !inputs.holds(m_env.library->tracks())) {
                changedMeanwhile = true;
                break;
            }
            const Track& t = tracks[i];
            const QString& key = m_keys.keysAt(tracks, i).matchKey;
            MissingIdentity m{i, std::nullopt, std::nullopt};
            if (!t.syncID)
                m.syncID = QUuid::createUuid();
            if (!t.fingerprint || *t.fingerprint != key)
                m.fingerprint = key;
            if (m.syncID || m.fingerprint)
                missing.append(std::move(m));
        }
        if (changedMeanwhile)
            continue;
        if (!heldElsewhere || missing.size() < kParallelKeysFrom || walk > kSlicedWalks)
            break;
        // A worker makes the changed copy: copying a large library's tracks would hold up the window. It is
        // taken only while the library still holds the very list it was made from.
        QFuture<QList<Track>> making = SyncWorkers::run([tracks, missing] {
            QList<Track> changed(tracks.cbegin(), tracks.cend());
            takeIdentities(changed, missing);
            return changed;
        });
        auto made = qCoro(making).waitForFinished();
        co_await made;
        if (!self)
            co_return false;
        const QList<Track>& now = m_env.library->tracks();
        if (now.constData() == tracks.constData() && now.size() == tracks.size()) {
            prepared = making.takeResult();
            break;
        }
        SyncWorkers::release(making.takeResult());
    }
    if (missing.isEmpty() && !m_libraryUnsaved) {
        m_identitiesSet.keep(m_env.library->tracks());
        co_return true;
    }
    if (prepared) {
        m_env.library->modifyTrackSyncIdentities([&](QList<Track>& tracks) { tracks.swap(*prepared); });
        SyncWorkers::release(std::move(*prepared));  // the list as it was, when nothing else holds it
    } else if (!missing.isEmpty()) {
        m_env.library->modifyTrackSyncIdentities([&](QList<Track>& tracks) { takeIdentities(tracks, missing); });
    }
    m_identitiesSet.forget();
    auto saving = saveLibrary(m_libraryUnsaved);
    const bool saved = co_await saving;
    co_return saved;
}

// Tracks with nothing pushed yet have the whole change history read again, once per set of such tracks.
void CloudSyncManager::refetchNeverPushed()
{
    const QList<Track>& tracks = m_env.library->tracks();
    if (!m_state.tokenData || m_refetchChecked.holds(tracks, m_state.pushedSig, m_freshRefetchKey))
        return;
    QSet<QString> neverPushed;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const Track& t = tracks[i];
        if (!t.syncID)
            continue;
        const QString& id = identityAt(tracks, i);
        if (!m_state.pushedSig.contains(id))
            neverPushed.insert(id);
    }
    if (neverPushed.isEmpty() || neverPushed == m_freshRefetchKey) {
        m_refetchChecked.keep(tracks, m_state.pushedSig, m_freshRefetchKey);
        return;
    }
    m_refetchChecked.forget();
    m_state.tokenData.reset();
    m_freshRefetchKey = neverPushed;
}

QCoro::Task<bool> CloudSyncManager::noteLocalEdits()
{
    QPointer<CloudSyncManager> self(this);
    const Date editTime = now();
    // Read in slices as it is now: a change to the library meanwhile is noted by the next pass.
    const QList<Track> tracks = m_env.library->tracks();
    if (m_noLocalEdits.holds(tracks, m_state.seenSig, m_state.pushedArt))
        co_return false;
    TimeSlice slice(sliceMilliseconds);
    bool unseen = false;
    bool edits = false;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        auto turn = slice.turn();
        const bool yielded = co_await turn;
        if (yielded && !self)
            co_return false;
        const Track& t = tracks[i];
        if (!t.syncID)
            continue;
        const QString& id = identityAt(tracks, i);
        auto seen = m_state.seenSig.constFind(id);
        if (seen == m_state.seenSig.cend()) {
            // Noted once the fetched records are applied: a track paired with a cloud track then has its
            // new identity and the record's state. Until then it has no edit date.
            if (m_state.modified.contains(id))
                m_state.modified.insert(id, Date::distantPast());
            unseen = true;
            continue;
        }
        const TrackKeyCache::Keys& keys = m_keys.keysAt(tracks, i);
        bool edited = false;
        if (*seen != keys.metadataSignature) {
            m_state.seenSig.insert(id, keys.metadataSignature);
            edited = true;
        }
        // New artwork is an edit too, or the other devices would keep theirs (their record dates win ties).
        auto art = m_state.pushedArt.constFind(id);
        if (art != m_state.pushedArt.cend() && *art != keys.artworkFingerprint)
            edited = true;
        if (edited) {
            m_state.modified.insert(id, editTime);
            edits = true;
        }
    }
    if (unseen || edits)
        m_noLocalEdits.forget();
    else
        m_noLocalEdits.keep(tracks, m_state.seenSig, m_state.pushedArt);
    co_return unseen;
}

QCoro::Task<> CloudSyncManager::noteFirstSightings()
{
    QPointer<CloudSyncManager> self(this);
    // Read in slices as it is now: a track changed meanwhile counts as edited after it was first seen.
    const QList<Track> tracks = m_env.library->tracks();
    m_state.seenSig.reserve(tracks.size());  // no-ops once the maps are that large
    m_state.modified.reserve(tracks.size());
    TimeSlice slice(sliceMilliseconds);
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        auto turn = slice.turn();
        const bool yielded = co_await turn;
        if (yielded && !self)
            co_return;
        if (!tracks[i].syncID)
            continue;
        const QString& id = identityAt(tracks, i);
        if (m_state.seenSig.contains(id))
            continue;
        m_state.seenSig.insert(id, m_keys.keysAt(tracks, i).metadataSignature);
        m_state.modified.insert(id, Date::distantPast());
    }
}

void CloudSyncManager::noteFetchFailures(const Fetched& fetched)
{
    QStringList passedOver;
    for (const CloudRecordFailure& f : fetched.failures) {
        const bool transient =
            f.error.code == CloudError::networkUnavailable || f.error.code == CloudError::networkFailure;
        if (transient) {
            // Fetched again next time; nothing of it is pushed meanwhile.
            m_holdBack.insert(f.name);
        } else if (!m_unreadable.contains(f.name)) {
            m_unreadable.insert(f.name);
            passedOver.append(f.name);
        }
    }
    // A record that arrives whole or deleted is readable again.
    if (!m_unreadable.isEmpty()) {
        for (const CloudRecord& r : fetched.records)
            m_unreadable.remove(r.name);
        for (const CloudDeletion& d : fetched.deletions)
            m_unreadable.remove(d.name);
    }
    if (!passedOver.isEmpty())
        Log::warning(tr("Se pasaron por alto %n registros ilegibles de la nube: %1", nullptr, int(passedOver.size()))
                         .arg(passedOver.join(QStringLiteral(", "))));
}

void CloudSyncManager::clearPushedBookkeeping()
{
    m_state.pushedSig.clear();
    m_state.pushedArt.clear();
    m_state.pushedOwn.clear();
    m_state.playlistSig.clear();
    m_state.smartSig.clear();
    m_state.pushedDeviceTotal = -1;
    m_freshRefetchKey.clear();
}

QCoro::Task<std::optional<CloudError>> CloudSyncManager::fetchChanges(Fetched& out)
{
    QPointer<CloudSyncManager> self(this);
    std::optional<QByteArray> token = m_state.tokenData;
    out = {};
    int restarts = 0;
    while (true) {
        auto asking = database().fetchChanges(zoneName, token);
        CloudResult<CloudZoneChanges> page = co_await asking;
        if (!self)
            co_return clientGone();
        if (!page) {
            const int code = page.error().code;
            if ((code != CloudError::changeTokenExpired && code != CloudError::zoneNotFound) ||
                ++restarts > kFetchRestarts)
                co_return page.error();
            // The zone is gone or was made anew: whatever it held of ours must be sent again.
            m_state.tokenData.reset();
            clearPushedBookkeeping();
            if (code == CloudError::zoneNotFound) {
                m_zoneReady = false;
                m_env.settings.set(SyncSettings::subscribedKey, false);
                auto zone = ensureZone();
                const Failure failure = co_await zone;
                if (!self)
                    co_return clientGone();
                if (failure)
                    co_return failure;
            }
            out = {};
            token.reset();
            continue;
        }
        CloudZoneChanges& changes = page.value();
        const Date latest = latestPlausible();
        for (CloudRecord& record : changes.records)
            CloudRecordTypes::limitFetched(record, latest);
        out.records.append(std::move(changes.records));
        out.failures.append(std::move(changes.failedRecords));
        out.deletions.append(std::move(changes.deletions));
        setProgress(tr("Descargando") + QLatin1Char(' ') + QString::number(out.records.size()), m_progressFraction);
        token = changes.token;
        out.token = changes.token;
        if (!changes.moreComing)
            break;
    }
    co_return std::nullopt;
}

}  // namespace sondrel

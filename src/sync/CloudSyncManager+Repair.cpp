// The repair actions: reset, sending the lists again, discarding this device's plays, recovering counters.

#include "sync/CloudSyncManager.h"
#include "sync/SyncLibrary.h"

#include "platform/Json.h"

#include <QFile>
#include <QPointer>

namespace sondrel {

namespace {
// Repairs sync by changing the stored state and letting an ordinary pass carry out the rest. Each
// action first waits for a running pass, then alters m_state and saves it; all but the reset end
// with sync(false). The manager may be destroyed during any wait, so `self` is checked after a
// co_await before members are used again.
constexpr qsizetype kDeleteBatch = 200;
}  // namespace

// Returns how many names could not be deleted. A batch that fails as a whole counts in full and
// the next is still tried: 450 names go as 200, 200 and 50, and losing the second adds 200. If the
// manager goes away, the count so far is returned.
QCoro::Task<qsizetype> CloudSyncManager::deleteInBatches(QStringList names)
{
    QPointer<CloudSyncManager> self(this);
    qsizetype failed = 0;
    for (qsizetype from = 0; from < names.size(); from += kDeleteBatch) {
        const QStringList batch = names.mid(from, kDeleteBatch);
        auto deleting = database().modifyRecords(zoneName, {}, batch);
        const CloudResult<CloudModifyResult> result = co_await deleting;
        if (!self)
            co_return failed;
        if (!result) {
            failed += batch.size();
            continue;
        }
        for (const CloudItemResult& item : result->deletions) {
            // A record the server does not know is already gone, which is what was wanted.
            if (item.error && item.error->code != CloudError::unknownItem)
                ++failed;
        }
    }
    co_return failed;
}

QString CloudSyncManager::deletionFailureText(qsizetype failed) const
{
    return tr("No se pudieron borrar %n registros de la nube. Volverán a aparecer en la próxima sincronización.",
              nullptr, int(failed));
}

QCoro::Task<> CloudSyncManager::resetCloud()
{
    QPointer<CloudSyncManager> self(this);
    disable();
    setStatus(CloudSyncStatus::syncing());
    // A running pass would write the old state after the reset.
    auto waiting = waitWhileSyncing();
    co_await waiting;
    if (!self)
        co_return;
    // Set again, whatever the status became during the wait.
    setStatus(CloudSyncStatus::syncing());
    auto deleting = database().deleteZone(zoneName);
    const CloudResult<QString> deleted = co_await deleting;
    if (!self)
        co_return;
    // This device starts afresh whether or not the server could be reached.
    const bool serverDataStayed = !deleted && deleted.error().code != CloudError::zoneNotFound;
    m_stateProblem.reset();
    m_unreadable.clear();
    m_state = SyncState::fresh();
    saveState();
    // Once deleted, the zone must not pass for ready.
    m_zoneReady = false;
    m_freshRefetchKey.clear();
    m_env.settings.set(SyncSettings::subscribedKey, false);
    // The connection speaks for the old identity: the next use makes one for the new.
    if (m_database) {
        disconnect(m_notificationLink);
        disconnect(m_registrationFailureLink);
        m_database.reset();
    }
    setLastSyncDate(std::nullopt);
    setDeviceStats({});
    setProgress(std::nullopt, std::nullopt);
    // The device part is done either way, so only data left on the server is reported. The error's
    // own description is preferred, with cloudErrorText when it is empty.
    if (serverDataStayed)
        setStatus(CloudSyncStatus::failed(
            tr("Se restableció la sincronización en este dispositivo, pero no se pudieron borrar los datos del "
               "servidor: %1")
                .arg(deleted.error().description.isEmpty() ? cloudErrorText(deleted.error())
                                                           : deleted.error().description)));
    else
        setStatus(CloudSyncStatus::idle());
}

QCoro::Task<> CloudSyncManager::republishPlaylists()
{
    QPointer<CloudSyncManager> self(this);
    auto waiting = waitWhileSyncing();
    co_await waiting;
    if (!self)
        co_return;
    const Date stamp = now();
    m_env.library->modifyPlaylists([&](QList<Playlist>& lists) {
        for (Playlist& p : lists) {
            p.dateModified = stamp;
            // pushChanges skips a list whose stored signature equals the current one. Without an
            // entry the list is due again, unless its id is held back.
            m_state.playlistSig.remove(json::uuidString(p.id));
        }
    });
    m_env.library->modifySmartPlaylists([&](QList<SmartPlaylist>& lists) {
        for (SmartPlaylist& s : lists) {
            s.dateModified = stamp;
            m_state.smartSig.remove(json::uuidString(s.id));
        }
    });
    auto saving = saveLibrary(true);
    co_await saving;
    if (!self)
        co_return;
    saveState();
    auto pass = sync(false);
    co_await pass;
}

QCoro::Task<> CloudSyncManager::discardDevicePlays()
{
    QPointer<CloudSyncManager> self(this);
    auto waiting = waitWhileSyncing();
    co_await waiting;
    if (!self)
        co_return;
    // Saved before the pass starts, so that the change lasts even if the pass fails.
    setAsideOwnPlays();
    saveState();
    auto pass = sync(false);
    co_await pass;
}

// Puts back play counts and last-played dates from the backup made before the cloud was used,
// after deleting the counter records in the cloud.
QCoro::Task<> CloudSyncManager::recoverCounters()
{
    QPointer<CloudSyncManager> self(this);
    auto waiting = waitWhileSyncing();
    co_await waiting;
    if (!self)
        co_return;
    std::optional<QList<Track>> copy;
    QFile file(m_env.folder + QLatin1Char('/') + backupFolderName + QStringLiteral("/tracks.json"));
    if (file.open(QIODevice::ReadOnly))
        copy = decodeTrackList(file.readAll());
    file.close();
    // A backup that is missing or cannot be decoded ends the repair here, before anything is
    // deleted or changed.
    if (!copy) {
        setStatus(CloudSyncStatus::failed(tr("No se encontró la copia previa a la nube.")));
        co_return;
    }
    setStatus(CloudSyncStatus::syncing());
    setProgress(tr("Reparando contadores…"), std::nullopt);
    // The pointers lead into `copy`, which must stay unchanged until the counts are restored. If
    // an id occurs twice, the last track wins.
    QHash<QUuid, const Track*> index;
    for (const Track& t : *copy)
        index.insert(t.id, &t);

    QStringList names;
    for (auto track = m_state.plays.cbegin(); track != m_state.plays.cend(); ++track) {
        for (auto device = track->cbegin(); device != track->cend(); ++device)
            names.append(track.key() + QLatin1Char('|') + device.key());
    }
    // Counts this device has sent may not be among the plays read from the cloud, so their names
    // are added separately.
    for (auto it = m_state.pushedOwn.cbegin(); it != m_state.pushedOwn.cend(); ++it)
        names.append(it.key() + QLatin1Char('|') + m_state.deviceID);
    for (auto it = m_state.remoteDevices.cbegin(); it != m_state.remoteDevices.cend(); ++it)
        names.append(it.key());
    // Device records go by the bare device ID, this device's own included.
    names.append(m_state.deviceID);
    auto deleting = deleteInBatches(names);
    // Failed deletions do not stop the repair; they are reported at the end.
    const qsizetype failed = co_await deleting;
    if (!self)
        co_return;

    m_env.library->modifyTracks([&](QList<Track>& tracks) {
        for (Track& t : tracks) {
            const auto it = index.constFind(t.id);
            // Tracks that are not in the backup keep their present counts.
            if (it == index.cend())
                continue;
            t.playCount = (*it)->playCount;
            t.lastPlayed = (*it)->lastPlayed;
        }
    });
    auto saving = saveLibrary(false);
    co_await saving;
    if (!self)
        co_return;
    m_state.plays.clear();
    m_state.remoteDevices.clear();
    m_state.lastPlayed.clear();
    // pushChanges sends playCount minus the baseline as this device's own plays: with no baseline,
    // a restored count of 12 gives 12 - 0 = 12.
    m_state.baseline.clear();
    m_state.ignored.clear();
    m_state.pushedOwn.clear();
    // Differs even from a total of 0, so the device record is due again in pushChanges.
    m_state.pushedDeviceTotal = -1;
    // The other devices' counts are read again from the start, and so are records that stayed.
    m_state.tokenData.reset();
    saveState();
    setProgress(std::nullopt, std::nullopt);
    setStatus(CloudSyncStatus::idle());
    auto pass = sync(false);
    co_await pass;
    // Reported after the pass, so that a status set during it does not hide the failures.
    if (self && failed > 0)
        setStatus(CloudSyncStatus::failed(deletionFailureText(failed)));
}

}  // namespace sondrel

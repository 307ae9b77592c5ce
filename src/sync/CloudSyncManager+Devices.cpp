// Device play totals, the device operations and the diagnostics.

#include "sync/CloudRecordTypes.h"
#include "sync/CloudSyncManager.h"
#include "sync/SyncLibrary.h"
#include "sync/SyncWorkers.h"

#include "platform/Json.h"

#include <QPointer>

#include <algorithm>

namespace sondrel {

// Compares the library with the cloud's track list, builds the device totals and diagnostics, and
// renames or removes a device. countMatches works from its arguments alone, so matchWithCloud can
// run it on a worker over shared copies while cloudMatch runs it in place. Both leave the result
// in m_match and its inputs in m_matchInputs, so refreshStats finds the count ready when
// matchWithCloud has run for the same inputs. The rename and remove coroutines wait for a running
// sync before they change cloud and state, and test a QPointer after a suspension before touching
// members again.
template <typename IdentityOf>
CloudSyncManager::CloudMatch CloudSyncManager::countMatches(const QList<Track>& tracks,
                                                            const QHash<QString, QString>& remoteTrackInfo,
                                                            const IdentityOf& identityOf)
{
    CloudMatch match;
    QSet<QUuid> counted;
    counted.reserve(tracks.size());
    // The syncID test comes first because identityOf may dereference it. With local identities A,
    // A, B and cloud identities A, C, the second A is stopped by the counted set and matched ends
    // at 1.
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const auto& syncID = tracks[i].syncID;
        if (syncID && remoteTrackInfo.contains(identityOf(i)) && !counted.contains(*syncID)) {
            counted.insert(*syncID);
            ++match.matched;
        }
    }
    QStringList unmatched;
    // When matched equals the number of cloud tracks, every cloud identity has been found here, so
    // the second pass is skipped and unmatched stays empty.
    if (match.matched < remoteTrackInfo.size()) {
        QSet<QString> local;
        local.reserve(tracks.size());
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            if (tracks[i].syncID)
                local.insert(identityOf(i));
        }
        for (auto it = remoteTrackInfo.cbegin(); it != remoteTrackInfo.cend(); ++it) {
            if (!local.contains(it.key()))
                unmatched.append(it.value());
        }
    }
    match.unmatched = unmatched.size();
    // The first eight in the order of their decomposed forms, each decomposed once.
    std::vector<std::pair<QString, QString>> keyed;
    keyed.reserve(size_t(unmatched.size()));
    for (const QString& line : std::as_const(unmatched))
        keyed.emplace_back(line.normalized(QString::NormalizationForm_D), line);
    // The bound keeps the end iterator inside the vector: 3 unmatched lines show 3, 20 show 8,
    // while match.unmatched still reports 20. Only this front part gets sorted.
    const auto shown = keyed.begin() + std::min<qsizetype>(8, qsizetype(keyed.size()));
    std::partial_sort(keyed.begin(), shown, keyed.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto it = keyed.begin(); it != shown; ++it)
        match.samples.append(it->second);
    return match;
}

// The returned reference points at m_match, which the next count overwrites, so a caller that
// suspends should not hold on to it.
const CloudSyncManager::CloudMatch& CloudSyncManager::cloudMatch()
{
    const QList<Track>& tracks = m_env.library->tracks();
    if (m_matchInputs.holds(tracks, m_state.remoteTrackInfo))
        return m_match;
    m_match = countMatches(tracks, m_state.remoteTrackInfo, [&](qsizetype i) -> const QString& {
        return identityAt(tracks, i);
    });
    m_matchInputs.keep(tracks, m_state.remoteTrackInfo);
    return m_match;
}

QCoro::Task<> CloudSyncManager::matchWithCloud()
{
    QPointer<CloudSyncManager> self(this);
    // The workers read shared copies: a change meanwhile detaches the library's list or the state's map, and
    // the count kept for these inputs is then not taken for the new ones.
    const QList<Track> tracks = m_env.library->tracks();
    const QHash<QString, QString> remote = m_state.remoteTrackInfo;
    if (m_matchInputs.holds(tracks, remote))
        co_return;
    // The identity texts kept by position, where they are still the tracks' (shared: a change here detaches).
    const QList<std::pair<QUuid, QString>> kept = m_identityAt;
    // The lambda captures values and not the manager, so the count can finish even if the manager
    // is destroyed meanwhile.
    QFuture<CloudMatch> counting = SyncWorkers::run([tracks, remote, kept] {
        return countMatches(tracks, remote, [&](qsizetype i) {
            const QUuid& id = *tracks[i].syncID;
            // A kept text is reused only if its slot exists, is filled and belongs to the same id.
            // After an insertion at the front the later slots hold other ids, and the text is
            // built anew.
            if (i < kept.size() && !kept[i].second.isEmpty() && sameUuid(kept[i].first, id))
                return kept[i].second;
            return json::uuidString(id);
        });
    });
    auto counted = qCoro(counting).waitForFinished();
    co_await counted;
    if (!self)
        co_return;
    m_match = counting.takeResult();
    m_matchInputs.keep(tracks, remote);
}

void CloudSyncManager::refreshStats()
{
    const QList<Track>& tracks = m_env.library->tracks();
    QList<DeviceStat> stats;
    // This device's own cloud record is left out here because the row appended below carries its
    // live name, total and time instead.
    for (auto it = m_state.remoteDevices.cbegin(); it != m_state.remoteDevices.cend(); ++it) {
        if (it.key() != m_state.deviceID)
            stats.append(DeviceStat{it.key(), it->name, it->total, it->updated, false});
    }
    stats.append(DeviceStat{m_state.deviceID, deviceName(), deviceTotal(), now(), true});
    // A stable sort keeps tied devices in the order they were appended, so this device comes after
    // any other with the same total.
    std::stable_sort(stats.begin(), stats.end(),
                     [](const DeviceStat& a, const DeviceStat& b) { return a.totalPlays > b.totalPlays; });
    setDeviceStats(std::move(stats));

    SyncDiagnostics d;
    d.localTracks = tracks.size();
    // A cloud track is matched when a track here carries its identity; tracks sharing one count once.
    d.cloudTracks = m_state.remoteTrackInfo.size();
    const CloudMatch& match = cloudMatch();
    d.matched = match.matched;
    d.unmatchedCloud = match.unmatched;
    d.samples = match.samples;
    for (const QStringList& pending : std::as_const(m_state.unresolved))
        d.unresolvedInLists += pending.size();
    for (const Playlist& p : m_env.library->playlists()) {
        const QString id = json::uuidString(p.id);
        const auto remote = m_state.remotePlaylistInfo.constFind(id);
        if (remote == m_state.remotePlaylistInfo.cend())
            continue;
        // Members still waiting for their track count as present: 10 tracks here plus 2 pending
        // agree with a cloud count of 12, while a count of 11 adds a line.
        const qint64 here = p.trackIDs.size();
        const qint64 pending = m_state.unresolved.value(id).size();
        if (remote->count != here + pending) {
            d.playlistDiffs.append(p.name + QStringLiteral(": ") + QString::number(here) + tr(" aquí (+") +
                                   QString::number(pending) + tr(" sin resolver) · ") + QString::number(remote->count) +
                                   tr(" en la nube"));
        }
    }
    d.unreadable = QStringList(m_unreadable.cbegin(), m_unreadable.cend());
    d.unreadable.sort();
    setDiagnostics(std::move(d));
}

// An empty name clears the override when the device is this one; for another device it writes back
// the name already known. The parameters are taken by value so that they live in the coroutine
// through its suspensions.
QCoro::Task<> CloudSyncManager::renameDevice(QString deviceID, QString name)
{
    QPointer<CloudSyncManager> self(this);
    const QString trimmed = name.trimmed();
    auto waiting = waitWhileSyncing();
    co_await waiting;
    if (!self)
        co_return;
    if (deviceID == m_state.deviceID) {
        if (trimmed.isEmpty())
            m_state.nameOverride.reset();
        else
            m_state.nameOverride = trimmed;
        // While this is set, applyPlaysAndDevices does not take a name for this device from the
        // cloud, so an older fetched name cannot undo the rename.
        m_state.renamePending = true;
        // deviceTotal() is never negative, so -1 cannot equal a real total.
        m_state.pushedDeviceTotal = -1;
        saveState();
        refreshStats();
        auto pass = sync(false);
        co_await pass;
        co_return;
    }
    QString written = trimmed;
    if (written.isEmpty()) {
        const auto known = m_state.remoteDevices.constFind(deviceID);
        written = known != m_state.remoteDevices.cend() ? known->name : QStringLiteral("?");
    }
    auto saving = database().modifyRecords(zoneName, {CloudRecordTypes::deviceNameRecord(deviceID, written)}, {});
    const CloudResult<CloudModifyResult> result = co_await saving;
    if (!self)
        co_return;
    // Failure can come at two levels: the whole request, or the single record within a request
    // that went through. The local name changes only after both checks.
    if (!result) {
        setStatus(CloudSyncStatus::failed(cloudErrorText(result.error())));
        co_return;
    }
    if (!result->saves.isEmpty() && result->saves.constFirst().error) {
        setStatus(CloudSyncStatus::failed(cloudErrorText(*result->saves.constFirst().error)));
        co_return;
    }
    // The entry is looked up again because the map may have changed during the request. An unknown
    // device gets no entry here.
    auto known = m_state.remoteDevices.find(deviceID);
    if (known != m_state.remoteDevices.end())
        known->name = written;
    saveState();
    refreshStats();
}

QCoro::Task<> CloudSyncManager::removeDevice(QString deviceID)
{
    QPointer<CloudSyncManager> self(this);
    if (deviceID == m_state.deviceID)
        co_return;
    auto waiting = waitWhileSyncing();
    co_await waiting;
    if (!self)
        co_return;
    // The device's own record goes together with one record per track on which it has counts:
    // plays on 3 tracks give 4 names.
    QStringList names{deviceID};
    for (auto it = m_state.plays.cbegin(); it != m_state.plays.cend(); ++it) {
        if (it->contains(deviceID))
            names.append(CloudRecordTypes::trackPlaysName(it.key(), deviceID));
    }
    auto deleting = deleteInBatches(names);
    const qsizetype failed = co_await deleting;
    if (!self)
        co_return;
    m_state.remoteDevices.remove(deviceID);
    for (auto it = m_state.plays.begin(); it != m_state.plays.end(); ++it)
        it->remove(deviceID);
    // Cleared so that, after the merge, the flag tells whether applyRemoteCounts changed the
    // library and a save is needed.
    m_mutated = false;
    // With the device's counts gone, the merge takes its plays back out. If it was the only other
    // device, nothing is ignored for the track, the count is 10 and the baseline 7, then 3 plays
    // are this device's own and the count becomes 3.
    auto merging = applyRemoteCounts();
    co_await merging;
    if (!self)
        co_return;
    if (m_mutated) {
        auto saving = saveLibrary(false);
        co_await saving;
        if (!self)
            co_return;
    }
    if (failed > 0) {
        // What stayed in the cloud is read again, so this device's view matches it.
        m_state.tokenData.reset();
        setStatus(CloudSyncStatus::failed(deletionFailureText(failed)));
    }
    saveState();
    refreshStats();
}

}  // namespace sondrel

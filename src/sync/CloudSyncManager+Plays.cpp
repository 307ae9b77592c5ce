// Play counts: fetched TrackPlays and Device records, the merge of the other devices' counts into the
// library's, and this device's total.

#include "sync/CloudRecordTypes.h"
#include "sync/CloudSyncManager.h"
#include "sync/SyncKeys.h"
#include "sync/SyncLibrary.h"
#include "sync/TimeSlice.h"

#include <QPointer>

#include <limits>

namespace sondrel {

namespace {

// Stores fetched play counts by track and device, merges the other devices' counts into the
// library, and works out this device's own total. A track's playCount holds the others' plays,
// remembered as its baseline, plus the plays made here. applyRemoteCounts replaces the old
// baseline share with the new one, and deviceTotal adds up what lies above the baselines. Fetched
// records therefore have to be applied before the merge can reflect them. Sums stop at the limits
// of qint64, and the coroutines yield to the event loop during long walks.
qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    // Two numbers overflow only when they have the same sign, so the sign of b alone picks the
    // limit: the maximum plus 1 stays at the maximum.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

}  // namespace

// The records are held by reference across suspensions, so the caller must keep the list alive
// until the coroutine ends.
QCoro::Task<> CloudSyncManager::applyPlaysAndDevices(const QList<CloudRecord>& records)
{
    QPointer<CloudSyncManager> self(this);
    TimeSlice slice(sliceMilliseconds);
    for (const CloudRecord& r : records) {
        auto turn = slice.turn();
        if (co_await turn && !self)
            co_return;
        if (r.type == CloudRecordTypes::trackPlays) {
            const auto plays = CloudRecordTypes::readTrackPlays(r);
            if (!plays)
                continue;
            // The count replaces the device's earlier one and is not added to it, so applying the
            // same record twice changes nothing. The last-played date only moves forward.
            m_state.plays[plays->trackSyncID].insert(plays->deviceID, plays->count);
            if (plays->last && *plays->last > m_state.lastPlayed.value(plays->trackSyncID, Date::distantPast()))
                m_state.lastPlayed.insert(plays->trackSyncID, *plays->last);
        } else if (r.type == CloudRecordTypes::device) {
            const DeviceRec device = CloudRecordTypes::readDevice(r);
            // A name for this device in the cloud that differs from the one last pushed is taken
            // as a rename made elsewhere, unless a rename from here is still pending.
            if (r.name == m_state.deviceID && m_state.renamePending != true) {
                const auto name = r.text(QStringLiteral("name"));
                const QString computer = computerName ? computerName() : SyncKeys::currentDeviceName();
                const QString current = m_state.pushedDeviceName.value_or(computer);
                if (name && !name->isEmpty() && *name != current) {
                    // If B was pushed last and the cloud says C, C becomes the override. If the
                    // cloud says the computer's own name, the override is dropped. Either way the
                    // name is stored as pushed, so the same record is no change next time.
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

QCoro::Task<> CloudSyncManager::applyRemoteCounts()
{
    QPointer<CloudSyncManager> self(this);
    struct Merge {
        qsizetype index;
        qint64 playCount;
        std::optional<Date> lastPlayed;
    };
    // The tracks are read in slices between event-loop passes and nothing is changed until the walk is over:
    // a walk during which the library or the counts changed is made again, the last time in one go.
    for (int walk = 1;; ++walk) {
        QList<Track> walked = m_env.library->tracks();
        const QList<Track>& tracks = walked;  // read only: a write access would copy the library's list
        // When none of these inputs changed since a walk that found nothing to do, another walk
        // would find nothing either.
        if (m_countsMerged.holds(tracks, m_state.plays, m_state.ignored, m_state.baseline, m_state.lastPlayed,
                                 m_state.deviceID))
            co_return;
        decltype(m_countsMerged) inputs;
        inputs.keep(tracks, m_state.plays, m_state.ignored, m_state.baseline, m_state.lastPlayed, m_state.deviceID);
        TimeSlice slice(sliceMilliseconds, walk <= kSlicedWalks);
        bool changedMeanwhile = false;
        QList<Merge> merges;
        // The new baselines, taken into the stored ones when the walk is over; a later track of the same
        // identity reads its baseline here.
        QHash<QString, qint64> rebased;
        if (m_state.baseline.isEmpty())
            rebased.reserve(tracks.size());
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            auto turn = slice.turn();
            const bool yielded = co_await turn;
            if (yielded && !self)
                co_return;
            // Other code can run only during a yield, so the inputs are compared only then. On a
            // difference this walk's merges and baselines are dropped, and the next one starts
            // from fresh copies.
            if (yielded && !inputs.holds(m_env.library->tracks(), m_state.plays, m_state.ignored, m_state.baseline,
                                         m_state.lastPlayed, m_state.deviceID)) {
                changedMeanwhile = true;
                break;
            }
            const Track& t = tracks[i];
            if (!t.syncID)
                continue;
            const QString& id = identityAt(tracks, i);
            qint64 others = 0;
            if (auto entry = m_state.plays.constFind(id); entry != m_state.plays.cend()) {
                for (auto it = entry->cbegin(); it != entry->cend(); ++it) {
                    // This device's plays are already in playCount above the baseline, so adding
                    // its cloud count would count them twice.
                    if (it.key() != m_state.deviceID)
                        others = saturatingAdd(others, it.value());
                }
            }
            const qint64 remote = others >= 1 ? others : m_state.ignored.value(id, 0);
            std::optional<qint64> baseline;
            if (auto fresh = rebased.constFind(id); fresh != rebased.cend())
                baseline = *fresh;
            else if (auto stored = m_state.baseline.constFind(id); stored != m_state.baseline.cend())
                baseline = *stored;
            // With a count of 12, a baseline of 5 and 8 plays elsewhere, own is 7, the merged
            // count 15 and the new baseline 8. Running it again gives 15 - 8 = 7 and 15, so
            // nothing moves. Without a baseline the whole count is this device's own, and a count
            // below the baseline gives 0.
            const qint64 own = std::max<qint64>(0, t.playCount - baseline.value_or(0));
            const qint64 merged = saturatingAdd(remote, own);
            if (!baseline || *baseline != remote)
                rebased.insert(id, remote);
            std::optional<Date> lastPlayed;
            if (auto last = m_state.lastPlayed.constFind(id); last != m_state.lastPlayed.cend()) {
                if (*last > t.lastPlayed.value_or(Date::distantPast()))
                    lastPlayed = *last;
            }
            // Only tracks that differ are noted, so a walk without merges leaves the library's
            // list unwritten.
            if (merged != t.playCount || lastPlayed)
                merges.append({i, merged, lastPlayed});
        }
        if (changedMeanwhile)
            continue;
        const bool anyRebased = !rebased.isEmpty();
        // No suspension lies between here and the change of the library. Otherwise deviceTotal
        // could see the new baseline 8 with the old count 12 and report 4 plays where 7 were made.
        if (m_state.baseline.isEmpty()) {
            m_state.baseline = std::move(rebased);
        } else {
            for (auto it = rebased.cbegin(); it != rebased.cend(); ++it)
                m_state.baseline.insert(it.key(), it.value());
        }
        // The inputs are kept only if the walk had nothing to change. After a change they no
        // longer describe the stored state, so the next call walks again.
        if (merges.isEmpty() && !anyRebased)
            m_countsMerged.keep(tracks, m_state.plays, m_state.ignored, m_state.baseline, m_state.lastPlayed,
                               m_state.deviceID);
        else
            m_countsMerged.forget();
        if (merges.isEmpty())
            co_return;
        // The library's list is changed in place: no copy of this walk may share it.
        walked = {};
        // tracks refers to walked and is empty from here on; the merges carry the positions and
        // values that the change needs.
        inputs.forget();
        m_env.library->modifyTracks([&](QList<Track>& list) {
            for (const Merge& m : std::as_const(merges)) {
                list[m.index].playCount = m.playCount;
                if (m.lastPlayed)
                    list[m.index].lastPlayed = m.lastPlayed;
            }
        });
        m_mutated = true;
        co_return;
    }
}

// Sums the plays above each track's baseline: a count of 15 over a baseline of 8 adds 7, and a
// count below its baseline adds 0. Tracks without a syncID are left out. The sum is kept until the
// tracks or the baselines change.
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

}  // namespace sondrel

// Uploading what changed on this device since the last confirmed upload.

#include "sync/CloudRecordTypes.h"
#include "sync/CloudSyncManager.h"
#include "sync/CloudSyncParts.h"
#include "sync/SyncKeys.h"
#include "sync/SyncLibrary.h"
#include "sync/SyncWorkers.h"
#include "sync/TimeSlice.h"

#include "platform/Json.h"
#include "platform/SpillFile.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>

#include <vector>

#include <qcoro/qcorofuture.h>

namespace sondrel {

namespace {

constexpr qsizetype kBatch = 100;
constexpr double kDeviceRepush = 21600.0;

// A track whose record is to be sent: its place in the list and what its record carries besides the
// track's own fields.
struct TrackToSend {
    qsizetype position = -1;
    QString identity;
    QString signature;
    QString art;  // artwork fingerprint
    Date modified;
    bool artworkChanged = false;
};

struct Outgoing {
    CloudRecordSave save;
    std::function<void(const CloudItemResult&)> done;  // once the save succeeded
    std::optional<QByteArray> artwork;  // a file of these bytes is attached when the batch is sent
    std::shared_ptr<bool> artworkWritten;
    QString description;  // of a Track record: its diagnostics line once it is in the cloud
};

struct BuiltTrack {
    CloudRecordSave save;
    QString description;
};

// What the workers build the Track records from, and into: the list as it was scanned and the tracks to
// send are only read; each worker fills its own range of `built`, which is sized before they start, so that
// the main thread neither copies their input nor takes in their results while they run.
struct TrackBuild {
    QList<Track> tracks;
    QList<TrackToSend> jobs;
    std::shared_ptr<SyncLibrary> library;
    std::vector<BuiltTrack> built;  // by job
};

// Builds the Track records of the jobs in [from, to). Runs on a worker.
void buildTrackRecords(TrackBuild& build, qsizetype from, qsizetype to)
{
    // Read only: a write access to a list shared with the library's would copy it.
    const TrackBuild& in = build;
    for (qsizetype k = from; k < to; ++k) {
        const TrackToSend& job = in.jobs[k];
        const Track& t = in.tracks[job.position];
        CloudRecordTypes::ArtworkChange artwork = CloudRecordTypes::ArtworkChange::untouched();
        if (job.artworkChanged && !t.artworkData)
            artwork = CloudRecordTypes::ArtworkChange::absent();
        const std::optional<QString> fileKey = CloudSyncManager::fileKeyOf(*in.library, t);
        BuiltTrack& out = build.built[size_t(k)];
        out.save = CloudRecordTypes::trackRecord(t, job.identity, fileKey, job.modified, artwork);
        out.description = CloudRecordTypes::trackDescription(&t.title, &t.artist, fileKey ? &*fileKey : nullptr);
    }
}

// Records built on the calling thread rather than on workers below this many.
constexpr qsizetype kParallelBuildFrom = 256;

struct ArtworkJob {
    qsizetype index;
    QByteArray bytes;
};

// Writes the artwork files of one batch (reducing large images) on a worker thread.
QList<std::optional<QString>> writeArtworkFiles(const QList<ArtworkJob>& jobs, const QString& folder)
{
    QList<std::optional<QString>> files;
    files.reserve(jobs.size());
    for (const ArtworkJob& job : jobs) {
        // Covers kept in a cache file are read back and checked: one that no longer reads as it was is not sent.
        const std::optional<QByteArray> bytes = SpillFile::readBack(job.bytes);
        files.append(bytes ? CloudRecordTypes::makeArtworkFile(*bytes, folder) : std::nullopt);
    }
    return files;
}

CloudError clientClosed() { return CloudError::make(CloudError::internalError, QStringLiteral("client closed")); }

// The private folder (0700) of one push's artwork files. Made, emptied and removed on the workers: on a busy
// disk, making or removing a file can hold a thread for a while.
class ArtworkFolder {
public:
    ~ArtworkFolder()
    {
        if (*m_dir)
            SyncWorkers::run([dir = std::move(m_dir)] {});
    }
    // On a worker, with no other worker using it.
    QString path()
    {
        if (!*m_dir)
            *m_dir = std::make_unique<QTemporaryDir>();
        return (*m_dir)->path();
    }
    // The batch's files, removed on a worker; the folder stays until they are.
    void remove(const QStringList& files)
    {
        if (!files.isEmpty())
            SyncWorkers::run([files, dir = m_dir] {
                for (const QString& file : files)
                    QFile::remove(file);
            });
    }

private:
    std::shared_ptr<std::unique_ptr<QTemporaryDir>> m_dir = std::make_shared<std::unique_ptr<QTemporaryDir>>();
};

}  // namespace

QHash<QUuid, QString> CloudSyncManager::identityOfTracks() const
{
    const QList<Track>& tracks = m_env.library->tracks();
    if (m_identityOfInputs.holds(tracks))
        return m_identityOf;
    QHash<QUuid, QString> map;
    map.reserve(tracks.size());
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        if (tracks[i].syncID)
            map.insert(tracks[i].id, identityAt(tracks, i));
    }
    m_identityOf = map;
    m_identityOfInputs.keep(tracks);
    return map;
}

QCoro::Task<CloudSyncManager::Failure> CloudSyncManager::pushChanges(QStringList retired, QSet<QString> deletedPlaylistIDs,
                                                                     QSet<QString> deletedSmartIDs)
{
    QPointer<CloudSyncManager> self(this);
    std::shared_ptr<SyncLibrary> library = m_env.library;
    const QString deviceID = m_state.deviceID;
    QList<Outgoing> saves;
    QStringList deletes;
    QHash<QString, std::function<void()>> deleteActions;

    // Track records. The list is read as it is now, in slices between event-loop passes: a change to the
    // library meanwhile detaches the library's list from this one, and is sent by the next pass.
    auto build = std::make_shared<TrackBuild>();
    build->tracks = library->tracks();
    build->library = library;
    const QList<Track>& tracks = build->tracks;
    QList<TrackToSend>& trackJobs = build->jobs;
    TimeSlice slice(sliceMilliseconds);
    const bool tracksInStep =
        m_tracksPushed.holds(tracks, m_state.seenSig, m_state.pushedSig, m_state.pushedArt, m_holdBack);
    if (!tracksInStep)
        trackJobs.reserve(std::max<qsizetype>(0, m_state.seenSig.size() - m_state.pushedSig.size()) + 16);
    for (qsizetype i = 0; !tracksInStep && i < tracks.size(); ++i) {
        auto turn = slice.turn();
        const bool yielded = co_await turn;
        if (yielded && !self)
            co_return clientClosed();
        const Track& t = tracks[i];
        if (!t.syncID)
            continue;
        // Read in place: copied only for a track that is sent.
        const QString& id = identityAt(tracks, i);
        auto seen = m_state.seenSig.constFind(id);
        if (seen == m_state.seenSig.cend() || m_holdBack.contains(id))
            continue;
        const TrackKeyCache::Keys& keys = m_keys.keysAt(tracks, i);
        const QString& signature = *seen;
        const QString& art = keys.artworkFingerprint;
        const auto pushedSig = m_state.pushedSig.constFind(id);
        const auto pushedArt = m_state.pushedArt.constFind(id);
        const bool artChanged = pushedArt == m_state.pushedArt.cend() || *pushedArt != art;
        if (!artChanged && pushedSig != m_state.pushedSig.cend() && *pushedSig == signature)
            continue;
        // Only noted here: the record is built on a worker, and what goes with it when its batch is sent.
        trackJobs.append(TrackToSend{i, id, signature, art, m_state.modified.value(id, Date::distantPast()), artChanged});
    }
    if (trackJobs.isEmpty())
        m_tracksPushed.keep(tracks, m_state.seenSig, m_state.pushedSig, m_state.pushedArt, m_holdBack);
    else
        m_tracksPushed.forget();

    // This device's play counts.
    const qsizetype savesBeforePlays = saves.size();
    const bool playsInStep =
        m_playsPushed.holds(tracks, m_state.baseline, m_state.pushedOwn, m_holdBack, deviceID);
    for (qsizetype i = 0; !playsInStep && i < tracks.size(); ++i) {
        auto turn = slice.turn();
        const bool yielded = co_await turn;
        if (yielded && !self)
            co_return clientClosed();
        const Track& t = tracks[i];
        if (!t.syncID)
            continue;
        const QString& id = identityAt(tracks, i);
        const qint64 own = std::max<qint64>(0, t.playCount - m_state.baseline.value(id, 0));
        auto pushed = m_state.pushedOwn.constFind(id);
        const bool due = pushed != m_state.pushedOwn.cend() ? *pushed != own : own > 0;
        if (!due)
            continue;
        const QString name = CloudRecordTypes::trackPlaysName(id, deviceID);
        if (m_holdBack.contains(name) || m_holdBack.contains(id))
            continue;
        Outgoing out;
        out.save = CloudRecordTypes::trackPlaysRecord(id, deviceID, own, t.lastPlayed);
        out.done = [self, id = QString(id), own](const CloudItemResult&) {
            if (self)
                self->m_state.pushedOwn.insert(id, own);
        };
        saves.append(std::move(out));
    }
    if (saves.size() == savesBeforePlays)
        m_playsPushed.keep(tracks, m_state.baseline, m_state.pushedOwn, m_holdBack, deviceID);
    else
        m_playsPushed.forget();

    // This device's record.
    const qint64 total = deviceTotal();
    const Date pushTime = now();
    if (total != m_state.pushedDeviceTotal ||
        pushTime - m_state.lastDevicePush.value_or(Date::distantPast()) > kDeviceRepush) {
        const QString name = deviceName();
        Outgoing out;
        out.save = CloudRecordTypes::deviceRecord(deviceID, name, total, pushTime);
        out.done = [self, total, name](const CloudItemResult&) {
            if (!self)
                return;
            self->m_state.pushedDeviceTotal = total;
            self->m_state.lastDevicePush = self->now();
            self->m_state.pushedDeviceName = name;
            self->m_state.renamePending.reset();
        };
        saves.append(std::move(out));
    }

    // Playlists and smart playlists. Their members are named by the tracks' identities as the list was read.
    QHash<QUuid, QString> identityOf;
    if (!library->playlists().isEmpty()) {
        if (m_identityOfInputs.holds(tracks)) {
            identityOf = m_identityOf;
        } else {
            identityOf.reserve(tracks.size());
            for (qsizetype i = 0; i < tracks.size(); ++i) {
                auto turn = slice.turn();
                const bool yielded = co_await turn;
                if (yielded && !self)
                    co_return clientClosed();
                if (tracks[i].syncID)
                    identityOf.insert(tracks[i].id, identityAt(tracks, i));
            }
            m_identityOf = identityOf;
            m_identityOfInputs.keep(tracks);
        }
    }
    // A copy: the walk gives the event loop a turn between lists, and the library may change meanwhile.
    const QList<Playlist> playlists = library->playlists();
    for (const Playlist& p : playlists) {
        auto turn = slice.turn(unsigned(std::min<qsizetype>(p.trackIDs.size(), 1 << 20)) + 1);
        const bool yielded = co_await turn;
        if (yielded && !self)
            co_return clientClosed();
        const QString id = json::uuidString(p.id);
        if (m_holdBack.contains(id))
            continue;
        const QStringList members = CloudRecordTypes::playlistMembers(p, identityOf, m_state.unresolved.value(id));
        const QString signature = SyncKeys::playlistSignature(p, members);
        if (m_state.playlistSig.value(id) == signature && m_state.playlistSig.contains(id))
            continue;
        Outgoing out;
        out.save = CloudRecordTypes::playlistRecord(p, members);
        out.done = [self, id, signature](const CloudItemResult&) {
            if (self)
                self->m_state.playlistSig.insert(id, signature);
        };
        saves.append(std::move(out));
    }
    for (const SmartPlaylist& s : library->smartPlaylists()) {
        const QString id = json::uuidString(s.id);
        if (m_holdBack.contains(id))
            continue;
        const QString signature = SyncKeys::smartPlaylistSignature(s);
        if (m_state.smartSig.contains(id) && m_state.smartSig.value(id) == signature)
            continue;
        Outgoing out;
        out.save = CloudRecordTypes::smartPlaylistRecord(s, pushTime);
        out.done = [self, id, signature](const CloudItemResult&) {
            if (self)
                self->m_state.smartSig.insert(id, signature);
        };
        saves.append(std::move(out));
    }

    // Deletions.
    for (const QString& id : std::as_const(deletedPlaylistIDs)) {
        deletes.append(id);
        deleteActions.insert(QStringLiteral("del-") + id, [self, id] {
            if (!self)
                return;
            self->m_state.playlistSig.remove(id);
            self->m_state.unresolved.remove(id);
        });
    }
    for (const QString& id : std::as_const(deletedSmartIDs)) {
        deletes.append(id);
        deleteActions.insert(QStringLiteral("del-") + id, [self, id] {
            if (self)
                self->m_state.smartSig.remove(id);
        });
    }
    for (const QString& id : std::as_const(retired)) {
        deletes.append(id);
        deletes.append(CloudRecordTypes::trackPlaysName(id, deviceID));
    }

    if (trackJobs.isEmpty() && saves.isEmpty() && deletes.isEmpty())
        co_return std::nullopt;

    // Track records: built on workers when there are many, so that a first upload does not hold the window.
    if (!trackJobs.isEmpty()) {
        build->built.resize(size_t(trackJobs.size()));
        if (trackJobs.size() < kParallelBuildFrom) {
            buildTrackRecords(*build, 0, trackJobs.size());
        } else {
            const qsizetype parts = 4 * std::max(1, QThread::idealThreadCount());
            const qsizetype chunk = std::max<qsizetype>(kParallelBuildFrom / 4, (trackJobs.size() + parts - 1) / parts);
            auto building = SyncWorkers::inStretches(
                trackJobs.size(), chunk, [build](qsizetype from, qsizetype to) { buildTrackRecords(*build, from, to); });
            co_await building;
            if (!self)
                co_return clientClosed();
        }
    }
    std::vector<BuiltTrack>& built = build->built;

    auto privateFolder = std::make_shared<ArtworkFolder>();  // each batch's files are removed once it is sent
    const qsizetype trackCount = trackJobs.size();
    // Room for what the upload confirms, made once: grown step by step, the maps would be rehashed whole
    // between batches.
    for (QHash<QString, QString>* map : {&m_state.pushedSig, &m_state.pushedArt, &m_state.remoteTrackInfo}) {
        if (map->capacity() < map->size() + trackCount)
            map->reserve(map->size() + trackCount);
    }
    const qsizetype saveCount = trackCount + saves.size();
    const qsizetype totalCount = saveCount + deletes.size();
    qsizetype savesSent = 0;
    qsizetype deletesSent = 0;
    Failure firstError;
    while (savesSent < saveCount || deletesSent < deletes.size()) {
        const qsizetype saveEnd = std::min(saveCount, savesSent + kBatch);
        const qsizetype deleteEnd = std::min(deletes.size(), deletesSent + kBatch);

        // This batch's saves: Track records first, then the others, in the order chosen.
        QList<Outgoing> batch;
        batch.reserve(saveEnd - savesSent);
        for (qsizetype i = savesSent; i < saveEnd; ++i) {
            if (i >= trackCount) {
                batch.append(std::move(saves[i - trackCount]));
                continue;
            }
            const TrackToSend& job = std::as_const(trackJobs)[i];
            Outgoing out;
            out.save = std::move(built[size_t(i)].save);
            out.description = std::move(built[size_t(i)].description);
            auto written = std::make_shared<bool>(true);
            const Track& t = tracks[job.position];
            if (job.artworkChanged && t.artworkData) {
                out.artwork = t.artworkData;
                *written = false;
            }
            out.artworkWritten = written;
            out.done = [self, id = job.identity, signature = job.signature, art = job.art, written,
                        sent = job.modified](const CloudItemResult& item) {
                if (!self)
                    return;
                self->m_state.pushedSig.insert(id, signature);
                // Artwork that could not be written out stays unconfirmed, so the next push tries again.
                if (*written)
                    self->m_state.pushedArt.insert(id, art);
                // The edit now dates from when the server stored it, as every device compares it: a device
                // whose clock runs ahead would otherwise hold on to it against later edits made elsewhere.
                const auto stored = item.storedDates.constFind(syncparts::kModifiedField);
                if (stored != item.storedDates.cend() && *stored != sent &&
                    self->m_state.modified.value(id, Date::distantPast()) == sent)
                    self->m_state.modified.insert(id, *stored);
            };
            batch.append(std::move(out));
        }

        QList<ArtworkJob> jobs;
        for (qsizetype k = 0; k < batch.size(); ++k) {
            if (batch[k].artwork)
                jobs.append({k, *batch[k].artwork});
        }
        QStringList files;
        if (!jobs.isEmpty()) {
            QFuture<QList<std::optional<QString>>> writing =
                SyncWorkers::run([jobs, folder = artworkFolder, privateFolder] {
                    return writeArtworkFiles(jobs, folder.isEmpty() ? privateFolder->path() : folder);
                });
            auto awaited = qCoro(writing).waitForFinished();
            const QList<std::optional<QString>> written = co_await awaited;
            if (!self)
                co_return clientClosed();
            for (qsizetype j = 0; j < jobs.size(); ++j) {
                Outgoing& out = batch[jobs[j].index];
                if (j < written.size() && written[j]) {
                    out.save.set(syncparts::kArtworkField, CloudAsset::fromFile(*written[j]));
                    *out.artworkWritten = true;
                    files.append(*written[j]);
                }
            }
        }

        QList<CloudRecordSave> batchSaves;
        batchSaves.reserve(batch.size());
        for (const Outgoing& out : std::as_const(batch))
            batchSaves.append(out.save);
        const QStringList batchDeletes = deletes.mid(deletesSent, deleteEnd - deletesSent);
        auto modifying = database().modifyRecords(zoneName, batchSaves, batchDeletes);
        const CloudResult<CloudModifyResult> result = co_await modifying;
        privateFolder->remove(files);
        if (!self)
            co_return clientClosed();
        if (!result) {
            if (m_statePending)
                writeState();
            co_return result.error();
        }
        for (qsizetype k = 0; k < result->saves.size() && k < batch.size(); ++k) {
            const CloudItemResult& item = result->saves[k];
            if (item.error) {
                if (!firstError)
                    firstError = item.error;
            } else {
                Outgoing& sent = batch[k];
                // Known in the cloud at once, as the next fetch would tell.
                if (!sent.description.isEmpty())
                    m_state.remoteTrackInfo.insert(sent.save.name, sent.description);
                if (sent.done)
                    sent.done(item);
            }
        }
        for (qsizetype k = 0; k < result->deletions.size() && deletesSent + k < deleteEnd; ++k) {
            const CloudItemResult& item = result->deletions[k];
            if (item.error && item.error->code != CloudError::unknownItem) {
                if (!firstError)
                    firstError = item.error;
                continue;
            }
            const auto action = deleteActions.constFind(QStringLiteral("del-") + batchDeletes[k]);
            if (action != deleteActions.cend())
                (*action)();
        }
        savesSent = saveEnd;
        deletesSent = deleteEnd;
        const qsizetype done = savesSent + deletesSent;
        setProgress(tr("Subiendo") + QLatin1Char(' ') + QString::number(done) + QStringLiteral(" / ") +
                        QString::number(totalCount),
                    double(done) / double(std::max<qsizetype>(totalCount, 1)));
        saveStateThrottled();
    }
    if (firstError && m_statePending)
        writeState();
    co_return firstError;
}

}  // namespace sondrel

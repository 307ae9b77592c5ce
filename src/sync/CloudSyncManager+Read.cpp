// Reading fetched Track records, and the library's keys the pairing needs, on worker threads.

#include "sync/CloudRecordTypes.h"
#include "sync/CloudSyncManager.h"
#include "sync/CloudSyncParts.h"
#include "sync/SyncKeys.h"
#include "sync/SyncLibrary.h"
#include "sync/SyncWorkers.h"

#include "platform/Json.h"

#include <QThread>
#include <QVarLengthArray>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <mutex>

namespace sondrel {

namespace {

// Turns fetched Track records into FetchedTrack entries on worker threads and lists them by date
// added, oldest first. readTrackRecords picks the records and hands them to readTracks, whole or
// in parts, then merges the sorted parts; one CoverReads cache serves all the workers of a call.
// For large fetches readLocalKeys also prepares keys of the library's tracks, which are returned
// only if the library's list has not changed meanwhile. The entries point into the caller's
// records, so these must stay in place during the call and for as long as the result is used.
const QString kDateAdded = QStringLiteral("dateAdded");
const QString kFingerprint = QStringLiteral("fingerprint");
const QString kFileKey = QStringLiteral("fileKey");

// Track records read on worker threads rather than one by one from this many on.
constexpr qsizetype kParallelReadFrom = 256;

}  // namespace

// Keeps covers by asset file name, so that records sharing a file need not each read and
// fingerprint it. The mutex guards only the map.
class CloudSyncManager::CoverReads {
public:
    struct Cover {
        std::optional<QByteArray> bytes;
        QString fingerprint;
    };
    Cover read(const CloudRecord& record)
    {
        const std::optional<CloudAsset> asset = record.asset(syncparts::kArtworkField);
        // A record without a usable cover file gives an empty Cover, and nothing is kept for it.
        if (!asset || asset->fileName.isEmpty())
            return {};
        {
            const std::lock_guard lock(m_mutex);
            const auto known = m_byFile.constFind(asset->fileName);
            if (known != m_byFile.cend())
                return *known;
        }
        // Read outside the lock: the other workers go on with their records meanwhile.
        Cover cover{CloudRecordTypes::readArtwork(record), QString()};
        // A cover that could not be read is kept too, with an empty fingerprint, so later records
        // do not try its file again.
        if (cover.bytes)
            cover.fingerprint = SyncKeys::artworkFingerprint(cover.bytes);
        const std::lock_guard lock(m_mutex);
        // Two workers may both miss the same file and both read it; the later one then replaces
        // the earlier entry. The returned copy is made while the lock is still held.
        return *m_byFile.emplace(asset->fileName, std::move(cover));
    }

private:
    std::mutex m_mutex;
    QHash<QString, Cover> m_byFile;
};

CloudSyncManager::ReadPart CloudSyncManager::readTracks(const QList<const CloudRecord*>& records, CoverReads& covers)
{
    ReadPart out;
    out.tracks.reserve(records.size());
    for (qsizetype k = 0; k < records.size(); ++k) {
        // The record two places ahead is fetched into the cache first, so that one step later its
        // name pointer can be read cheaply to fetch the characters. This affects speed only.
        if (k + 2 < records.size())
            __builtin_prefetch(records[k + 2]);
        if (k + 1 < records.size())
            __builtin_prefetch(records[k + 1]->name.constData());
        const CloudRecord* r = records[k];
        FetchedTrack& f = out.tracks.emplaceBack();
        f.record = r;
        f.identity = json::parseUuid(r->name);
        f.nameHash = keyHash(r->name);
        // A missing date counts as the distant past, so such a track sorts before the dated ones.
        f.dateAdded = r->date(kDateAdded).value_or(Date::distantPast());
        f.modified = r->date(syncparts::kModifiedField).value_or(Date::distantPast());
        f.hasArtwork = r->has(syncparts::kArtworkField);
        // hasArtwork tells only that the record has the field: artwork stays empty when its file
        // could not be read.
        if (f.hasArtwork) {
            CoverReads::Cover cover = covers.read(*r);
            f.artwork = std::move(cover.bytes);
            f.artworkFingerprint = std::move(cover.fingerprint);
        }
        f.metadata = CloudRecordTypes::readTrackFields(*r);
        f.fileKey = r->textIn(kFileKey);
        f.fingerprint = r->textIn(kFingerprint);
        f.fileKeyHash = f.fileKey ? keyHash(*f.fileKey) : 0;
        f.fingerprintHash = f.fingerprint ? keyHash(*f.fingerprint) : 0;
        f.remoteInfo = CloudRecordTypes::trackDescription(f.metadata.title, f.metadata.artist, f.fileKey);
    }
    out.oldestFirst.reserve(out.tracks.size());
    // Pointers are taken only now that the list has its final size. Moving the part later keeps
    // them valid, because the elements stay in the same heap buffer.
    for (const FetchedTrack& f : std::as_const(out.tracks))
        out.oldestFirst.append({f.dateAdded, &f});
    // Stable, so that tracks with equal dates keep the order of their records; the merge in
    // readTrackRecords builds on this.
    std::stable_sort(out.oldestFirst.begin(), out.oldestFirst.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

// Entry i of the result belongs to tracks[i]. The caller keeps the array alive and unchanged until
// this returns.
QList<CloudSyncManager::LocalTrackKeys> CloudSyncManager::readLocalKeys(const Track* tracks, qsizetype count)
{
    QList<LocalTrackKeys> keys(count);
    for (qsizetype i = 0; i < count; ++i) {
        const Track& t = tracks[i];
        LocalTrackKeys& k = keys[i];
        // An empty path counts as none, and the file key is then left unset.
        k.hasLocalPath = t.localPath && !t.localPath->isEmpty();
        if (k.hasLocalPath) {
            k.fileKey = SyncKeys::fileKeyFromName(*t.localPath);
            k.fileKeyHash = keyHash(*k.fileKey);
        }
        k.hasFingerprint = t.fingerprint.has_value();
        if (k.hasFingerprint)
            k.fingerprintHash = keyHash(*t.fingerprint);
        k.withoutAlbum = t.syncID && t.album.isEmpty();
    }
    return keys;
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
    QList<ReadPart> read;
    // Covers are read from their files with the fields: on the workers, however few the records.
    const auto covers = std::make_shared<CoverReads>();
    // On this path out.local stays empty: the library's keys are prepared only for large fetches.
    if (tracks.size() < kParallelReadFrom) {
        if (!tracks.isEmpty()) {
            QFuture<ReadPart> reading = SyncWorkers::run([tracks, covers] { return readTracks(tracks, *covers); });
            auto awaited = qCoro(reading).waitForFinished();
            co_await awaited;
            read.append(reading.takeResult());
        }
    } else {
        // Reading is mostly waiting for memory: spread over the workers, in parts small enough that a worker
        // held up by other work leaves its share to the others. First the keys the pairing needs of the
        // library's tracks: the workers read this copy's tracks, which stay as they are while it is kept (a
        // change to the library detaches the library's).
        const qsizetype parts = 4 * std::max(1, QThread::idealThreadCount());
        QList<Track> local = library->tracks();
        // Rounded up, so that the parts cover the whole list, and never below 256. With 8 threads
        // there are 32 parts: 10000 tracks give (10000 + 31) / 32 = 313 each, while 1000 would
        // give 32, so 256 is used and four parts result.
        const qsizetype localPart = std::max<qsizetype>(kParallelReadFrom, (local.size() + parts - 1) / parts);
        QList<QFuture<QList<LocalTrackKeys>>> localWork;
        // The workers hold bare pointers into `local`, which must therefore outlive them.
        // constData() matters: a writing access would detach the copy from the library's list, and
        // the comparison below would fail.
        for (qsizetype from = 0; from < local.size(); from += localPart)
            localWork.append(SyncWorkers::run([first = local.constData() + from,
                                               count = std::min(localPart, local.size() - from)] {
                return readLocalKeys(first, count);
            }));
        const qsizetype chunk = std::max<qsizetype>(kParallelReadFrom, (tracks.size() + parts - 1) / parts);
        QList<QFuture<ReadPart>> work;
        for (qsizetype from = 0; from < tracks.size(); from += chunk)
            work.append(
                SyncWorkers::run([part = tracks.mid(from, chunk), covers] { return readTracks(part, *covers); }));
        // Awaited in the order started, not as they finish, so that a part's index follows the
        // order of the records.
        for (QFuture<ReadPart>& part : work) {
            auto awaited = qCoro(part).waitForFinished();
            co_await awaited;
            read.append(part.takeResult());
        }
        QList<QList<LocalTrackKeys>> localKeys;
        for (QFuture<QList<LocalTrackKeys>>& part : localWork) {
            auto awaited = qCoro(part).waitForFinished();
            co_await awaited;
            localKeys.append(part.takeResult());
        }
        // While `local` shares the buffer, a change to the library moves the library's list to
        // another one. Equal addresses thus mean that the keys still match its tracks by index.
        if (library->tracks().constData() == local.constData()) {
            out.local = std::move(localKeys);
            out.localPart = localPart;
        }
        local = {};  // the pairing changes the library's list in place: no copy may share it
    }
    // Oldest first: the parts' orders merged, the earlier part first among equal dates, as one stable sort.
    qsizetype total = 0;
    for (const ReadPart& part : std::as_const(read))
        total += part.tracks.size();
    out.ordered.reserve(total);
    struct Head {
        Date date;
        qsizetype part;
    };
    // The standard heap puts the greatest element in front, so the comparison is reversed to bring
    // up the oldest. Heads of date 5 in part 1 and date 3 in parts 0 and 2 give part 0 first.
    const auto later = [](const Head& a, const Head& b) {
        return b.date < a.date || (!(a.date < b.date) && b.part < a.part);
    };
    QVarLengthArray<Head, 64> heads;
    QVarLengthArray<qsizetype, 64> next(read.size(), 0);
    for (qsizetype p = 0; p < read.size(); ++p) {
        if (!read[p].oldestFirst.isEmpty())
            heads.append({read[p].oldestFirst.constFirst().first, p});
    }
    std::make_heap(heads.begin(), heads.end(), later);
    while (!heads.isEmpty()) {
        // The oldest head moves to the back, where it either takes its part's next date and is
        // pushed again, or is dropped once the part is used up.
        std::pop_heap(heads.begin(), heads.end(), later);
        Head& head = heads.back();
        const auto& run = read[head.part].oldestFirst;
        out.ordered.append(run[next[head.part]++].second);
        if (next[head.part] < run.size()) {
            head.date = run[next[head.part]].first;
            std::push_heap(heads.begin(), heads.end(), later);
        } else {
            heads.removeLast();
        }
    }
    // Only the list handles move, so the pointers in `ordered` stay good for as long as these
    // parts are kept.
    out.parts.reserve(read.size());
    for (ReadPart& part : read)
        out.parts.append(std::move(part.tracks));
    co_return out;
}

}  // namespace sondrel

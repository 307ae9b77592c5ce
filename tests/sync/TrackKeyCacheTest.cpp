// The per-track key cache: entries built on worker threads and kept by position and by identifier.

#include "sync/SyncKeys.h"
#include "sync/TrackKeyCache.h"

#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <numeric>

using namespace sondrel;

namespace {
QList<Track> makeTracks(int count)
{
    QList<Track> tracks;
    for (int i = 0; i < count; ++i) {
        Track t;
        t.id = QUuid::createUuid();
        t.title = QStringLiteral("Tema %1").arg(i);
        t.artist = QStringLiteral("Artista %1").arg(i % 7);
        t.album = QStringLiteral("Álbum %1").arg(i % 11);
        t.duration = 100 + i;
        if (i % 3 == 0)
            t.artworkData = QByteArray(64, char(i));
        tracks.append(t);
    }
    return tracks;
}

// Computes the stale tracks' keys on worker threads, in parts, as a sync pass does.
void prepare(TrackKeyCache& cache, const QList<Track>& tracks)
{
    const QList<qsizetype> stale = cache.stale(tracks);
    QList<QList<qsizetype>> parts;
    QList<QFuture<std::shared_ptr<TrackKeyCache::Block>>> work;
    for (qsizetype from = 0; from < stale.size(); from += 7) {
        parts.append(stale.mid(from, 7));
        work.append(QtConcurrent::run(&TrackKeyCache::compute, tracks, parts.constLast()));
    }
    cache.reserve(tracks);
    for (qsizetype i = 0; i < work.size(); ++i)
        cache.store(tracks, parts[i], work[i].result());
}

// Every track's keys are right, and none is stale afterwards.
void expectCurrent(TrackKeyCache& cache, const QList<Track>& tracks)
{
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const Track& t = tracks[i];
        const TrackKeyCache::Keys& at = cache.keysAt(tracks, i);
        EXPECT_EQ(at.matchKey, SyncKeys::trackMatchKey(t)) << i;
        EXPECT_EQ(at.metadataSignature, SyncKeys::metadataSignature(t)) << i;
        EXPECT_EQ(at.artworkFingerprint, SyncKeys::artworkFingerprint(t.artworkData)) << i;
        EXPECT_EQ(cache.keys(t).metadataSignature, at.metadataSignature) << i;
    }
    EXPECT_TRUE(cache.stale(tracks).isEmpty());
}
}  // namespace

// Every kind of change to a track computed on a worker is noticed, whether the track is found by position
// or, after the list moved, by identifier; tracks left alone are not computed again.
TEST(TrackKeyCache, NoticesChangesAfterWorkerComputation)
{
    struct Case {
        const char* name;
        std::function<void(QList<Track>&)> change;
        QList<qsizetype> stale;  // positions in the changed list
    };
    const QList<Case> cases = {
        {"title", [](QList<Track>& l) { l[3].title = QStringLiteral("Otro"); }, {3}},
        {"equal title in another buffer", [](QList<Track>& l) { l[3].title = QString(l[3].title.data(), l[3].title.size()); }, {}},
        {"rating", [](QList<Track>& l) { l[5].rating = 4; }, {5}},
        {"year given", [](QList<Track>& l) { l[8].year = 0; }, {8}},
        {"genre given, empty", [](QList<Track>& l) { l[7].genre = QString(); }, {7}},
        {"trim", [](QList<Track>& l) { l[6].endTime = 20.5; }, {6}},
        {"artwork bytes", [](QList<Track>& l) { l[9].artworkData->data()[0] = 'x'; }, {9}},
        {"artwork removed", [](QList<Track>& l) { l[0].artworkData.reset(); }, {0}},
        {"first removed, one changed", [](QList<Track>& l) { l.removeFirst(); l[20].genre = QStringLiteral("Tango"); }, {20}},
        {"reversed", [](QList<Track>& l) { std::reverse(l.begin(), l.end()); }, {}},
        {"added at the end", [](QList<Track>& l) { l.append(makeTracks(2)); }, {40, 41}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackKeyCache cache;
        QList<Track> tracks = makeTracks(40);
        EXPECT_EQ(cache.stale(tracks).size(), 40);
        prepare(cache, tracks);
        expectCurrent(cache, tracks);
        c.change(tracks);
        EXPECT_EQ(cache.stale(tracks), c.stale);
        expectCurrent(cache, tracks);  // computed one by one here
        prepare(cache, tracks);
        expectCurrent(cache, tracks);
    }
}

// Entries replaced by later computations and those of removed tracks are dropped once they outnumber the
// tracks; what is kept stays right, by position and by identifier.
TEST(TrackKeyCache, ReplacedEntriesDoNotPileUp)
{
    TrackKeyCache cache;
    QList<Track> tracks = makeTracks(600);
    prepare(cache, tracks);
    for (int round = 0; round < 12; ++round) {
        for (qsizetype i = 0; i < tracks.size(); i += 2)
            tracks[i].title = QStringLiteral("Tema %1 versión %2").arg(i).arg(round);
        if (round % 4 == 3)
            tracks.remove(0, 50);
        EXPECT_EQ(cache.stale(tracks).size(), (tracks.size() + 1) / 2);
        prepare(cache, tracks);
        EXPECT_LE(cache.heldEntries(), 3 * tracks.size() + 1024);
        expectCurrent(cache, tracks);
    }
    // Single updates reuse the entry of their track.
    const qsizetype held = cache.heldEntries();
    for (int round = 0; round < 3; ++round) {
        tracks[1].year = 1990 + round;
        EXPECT_EQ(cache.keysAt(tracks, 1).metadataSignature, SyncKeys::metadataSignature(tracks[1]));
    }
    EXPECT_EQ(cache.heldEntries(), held);
    cache.clear();
    EXPECT_EQ(cache.heldEntries(), 0);
    EXPECT_EQ(cache.stale(tracks).size(), tracks.size());
}

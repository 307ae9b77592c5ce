/*
 * Loads thumbnails from images encoded in memory and checks what the cache keeps, what it drops
 * and what a row slot shows. A load returns before its result exists: the decode runs on another
 * thread and the callback arrives later on the calling one, so tests run the event loop with
 * waitUntil before they look. The decode hook runs on the decoding thread, where it counts
 * decodes, records threads or holds one decode back to force an order.
 */
#include "artwork/ArtworkCache.h"
#include "artwork/ThumbnailSlot.h"
#include "library/Track.h"
#include "platform/SpillFile.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QMutex>
#include <QSemaphore>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

#include <unistd.h>

using namespace sondrel;

namespace {

// JPEG is lossy, so tests that use the default format compare colours with a threshold; PNG is
// chosen where an exact colour or byte length matters.
QByteArray encoded(const QSize& size, QColor color, const char* format = "JPEG")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

// A null array leaves artworkData unset, which is the "no artwork" case. Each call makes a new id,
// so two tracks with equal bytes still get different cache keys.
Track trackWith(const QByteArray& art)
{
    Track t;
    t.id = QUuid::createUuid();
    t.title = QStringLiteral("Tema");
    if (!art.isNull())
        t.artworkData = art;
    return t;
}

// The track must have artwork, because both optionals are dereferenced unchecked. An empty result
// means that nothing could be decoded or that 20 seconds passed; the second case also records a
// test failure.
std::optional<QImage> loadAndWait(ArtworkCache& cache, const Track& track, int px)
{
    std::optional<QImage> result;
    bool done = false;
    QObject receiver;
    cache.loadThumbnail(px, *track.artworkData, *ArtworkCache::cacheKey(track, px), &receiver,
                        [&](const std::optional<QImage>& image) {
                            result = image;
                            done = true;
                        });
    EXPECT_TRUE(test::waitUntil([&] { return done; }, 20000));
    return result;
}

}  // namespace

TEST(ArtworkCache, KeysNeedArtworkAndDifferBySizeLengthAndContent)
{
    const Track none = trackWith(QByteArray());
    EXPECT_FALSE(ArtworkCache::cacheKey(none, 160));

    Track track = trackWith(encoded(QSize(64, 64), Qt::red));
    const QString small = *ArtworkCache::cacheKey(track, 160);
    // The key starts with the upper-case id, the pixel size and the byte count; what follows has
    // to depend on the content, as the same-length case below shows.
    EXPECT_TRUE(small.startsWith(track.id.toString(QUuid::WithoutBraces).toUpper() + "-160-"
                                 + QString::number(track.artworkData->size()) + "-"));
    EXPECT_NE(small, *ArtworkCache::cacheKey(track, 1200));

    // Artwork replaced by other bytes of the same length gets another key.
    QByteArray same = *track.artworkData;
    // XOR with a non-zero value is sure to change the byte while the length stays the same.
    same[same.size() / 2] = char(same[same.size() / 2] ^ 0x5A);
    // The copy keeps its id, so the bytes are the one thing in which the two keys can differ.
    Track replaced = track;
    replaced.artworkData = same;
    EXPECT_NE(*ArtworkCache::cacheKey(replaced, 160), small);
}

TEST(ArtworkCache, DecodesOffTheMainThreadBoundedAndDeliversOnIt)
{
    ArtworkCache cache;
    QSet<QThread*> decodeThreads;
    // Guards the set, which the hook fills on the decoding thread and the test reads on its own.
    QMutex mutex;
    cache.setDecodeHookForTesting([&](const QString&) {
        QMutexLocker lock(&mutex);
        decodeThreads.insert(QThread::currentThread());
    });
    const Track wide = trackWith(encoded(QSize(800, 400), Qt::blue));
    QThread* deliveredOn = nullptr;
    std::optional<QImage> image;
    QObject receiver;
    const QString key = *ArtworkCache::cacheKey(wide, 160);
    cache.loadThumbnail(160, *wide.artworkData, key, &receiver, [&](const std::optional<QImage>& i) {
        deliveredOn = QThread::currentThread();
        image = i;
    });
    EXPECT_FALSE(image);  // never synchronous
    ASSERT_TRUE(test::waitUntil([&] { return deliveredOn != nullptr; }, 20000));
    EXPECT_EQ(deliveredOn, QThread::currentThread());
    {
        QMutexLocker lock(&mutex);
        ASSERT_EQ(decodeThreads.size(), 1);
        EXPECT_NE(*decodeThreads.begin(), QThread::currentThread());
    }
    ASSERT_TRUE(image);
    // The longer side is bound to 160: 800 shrinks by a factor of 5, and 400 becomes 80 with it.
    EXPECT_EQ(image->size(), QSize(160, 80));
    EXPECT_EQ(image->devicePixelRatio(), 1.0);
    ASSERT_TRUE(cache.cached(key));
    EXPECT_EQ(cache.cached(key)->size(), QSize(160, 80));

    // Small images are not enlarged.
    const Track tiny = trackWith(encoded(QSize(50, 40), Qt::green, "PNG"));
    EXPECT_EQ(loadAndWait(cache, tiny, 160)->size(), QSize(50, 40));
}

TEST(ArtworkCache, UndecodableBytesDeliverNothingAndCacheNothing)
{
    ArtworkCache cache;
    // Atomic because the hook increments it away from the test's thread.
    std::atomic<int> decodes{0};
    cache.setDecodeHookForTesting([&](const QString&) { ++decodes; });
    const Track junk = trackWith(QByteArray("<html>not an image</html>"));
    EXPECT_FALSE(loadAndWait(cache, junk, 160));
    EXPECT_FALSE(cache.cached(*ArtworkCache::cacheKey(junk, 160)));
    EXPECT_FALSE(loadAndWait(cache, junk, 160));
    // A failure is not remembered, so each of the two loads reaches the decoder.
    EXPECT_EQ(decodes.load(), 2);  // decoded again
    EXPECT_EQ(cache.count(), 0);
}

TEST(ArtworkCache, CountAndByteBudgetsDropTheLeastRecentlyUsed)
{
    // 100x100 RGB32 thumbnails cost 40,000 bytes each: a 100,000-byte budget keeps two.
    ArtworkCache cache(600, 100000);
    QList<Track> tracks;
    for (int i = 0; i < 3; ++i)
        tracks << trackWith(encoded(QSize(100, 100), QColor(i * 60, 0, 0), "PNG"));
    ASSERT_TRUE(loadAndWait(cache, tracks[0], 100));
    ASSERT_TRUE(loadAndWait(cache, tracks[1], 100));
    // Looking an entry up counts as using it. That leaves track 1 as the oldest, so it is the one
    // to go when the third image would raise the total from 80,000 to 120,000 bytes.
    ASSERT_TRUE(cache.cached(*ArtworkCache::cacheKey(tracks[0], 100)));  // 0 is now the most recent
    ASSERT_TRUE(loadAndWait(cache, tracks[2], 100));
    EXPECT_LE(cache.bytes(), 100000);
    EXPECT_EQ(cache.count(), 2);
    EXPECT_TRUE(cache.cached(*ArtworkCache::cacheKey(tracks[0], 100)));
    EXPECT_FALSE(cache.cached(*ArtworkCache::cacheKey(tracks[1], 100)));
    EXPECT_TRUE(cache.cached(*ArtworkCache::cacheKey(tracks[2], 100)));

    // The large byte budget leaves the limit of two entries as the one that acts; no lookup comes
    // between the loads, so track 0 is dropped as the oldest.
    ArtworkCache byCount(2, ArtworkCache::kMaxBytes);
    for (const Track& t : tracks)
        ASSERT_TRUE(loadAndWait(byCount, t, 100));
    EXPECT_EQ(byCount.count(), 2);
    EXPECT_FALSE(byCount.cached(*ArtworkCache::cacheKey(tracks[0], 100)));

    EXPECT_EQ(ArtworkCache::shared().maxEntries(), 600);
    EXPECT_EQ(ArtworkCache::shared().maxBytes(), 256LL * 1024 * 1024);
}

TEST(ThumbnailSlot, ALateThumbnailIsNotShownInARowNowHoldingAnotherTrack)
{
    ArtworkCache cache;
    // Hold the decoding of the first track until the row has moved on.
    QSemaphore gate;
    const Track a = trackWith(encoded(QSize(300, 300), Qt::red));
    const Track b = trackWith(encoded(QSize(300, 300), Qt::blue));
    const QString keyA = *ArtworkCache::cacheKey(a, 160);
    cache.setDecodeHookForTesting([&](const QString& key) {
        // Only a's decode blocks. The one for b has to run meanwhile, so the test relies on at
        // least two decodes being able to run at once.
        if (key == keyA)
            gate.acquire();
    });

    QObject row;
    QList<QImage> shown;
    ThumbnailSlot slot(&row, 160, [&](const QImage& image) { shown << image; }, &cache);
    slot.setTrack(a);  // miss: placeholder, decode of a held at the gate
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].isNull());
    slot.setTrack(b);  // the row is reused for b before a's thumbnail arrives
    EXPECT_EQ(slot.trackID(), b.id);
    const bool bShown = test::waitUntil([&] { return shown.size() == 3; }, 20000);  // placeholder, then b's image
    // Opens the gate before the assertion below can leave the test, so that no decoding thread
    // stays blocked on it.
    if (!bShown)
        gate.release();
    ASSERT_TRUE(bShown);
    EXPECT_TRUE(shown[1].isNull());
    // Pixel (80, 80) is the middle of the 160x160 thumbnail; the threshold leaves room for JPEG
    // loss.
    EXPECT_GT(QColor(shown[2].pixel(80, 80)).blue(), 240);

    gate.release();  // now a's thumbnail arrives late
    ASSERT_TRUE(test::waitUntil([&] { return cache.cached(*ArtworkCache::cacheKey(a, 160)).has_value(); }, 20000));
    // The cache entry can be there before the callback has run, so a wrongly delivered image gets
    // another 50 ms to show up.
    test::processEventsFor(50);
    EXPECT_EQ(shown.size(), 3);  // not shown in b's row

    // Shown again later, it is a synchronous hit.
    slot.setTrack(a);
    // Checked without waiting: a hit calls back inside setTrack, with one call and no placeholder
    // before it.
    ASSERT_EQ(shown.size(), 4);
    EXPECT_GT(QColor(shown[3].pixel(80, 80)).red(), 240);

    // Without artwork: placeholder and no decode.
    slot.setTrack(trackWith(QByteArray()));
    ASSERT_EQ(shown.size(), 5);
    EXPECT_TRUE(shown[4].isNull());
}

TEST(ThumbnailSlot, NothingIsShownAfterTheOwnerIsGone)
{
    ArtworkCache cache;
    const Track a = trackWith(encoded(QSize(300, 300), Qt::red));
    int shown = 0;
    {
        QObject row;
        ThumbnailSlot slot(&row, 160, [&](const QImage&) { ++shown; }, &cache);
        slot.setTrack(a);
    }
    // The decode finishes and fills the cache although slot and row are gone; just the delivery is
    // dropped.
    ASSERT_TRUE(test::waitUntil([&] { return cache.cached(*ArtworkCache::cacheKey(a, 160)).has_value(); }, 20000));
    test::processEventsFor(30);
    EXPECT_EQ(shown, 1);  // only the placeholder
}

// A cover in a cache file that now gives other bytes (here another picture of the same size, written over it) shows
// no picture rather than the other one.
TEST(ArtworkCache, ACoverThatNoLongerReadsBackAsStoredShowsNothing)
{
    // The test's working folder, on disk (a folder in memory takes no spill file).
    QTemporaryDir folder(QDir::currentPath() + QStringLiteral("/spill-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    SpillFile spill(folder.path());
    const QByteArray red = encoded(QSize(40, 40), Qt::red, "PNG"), blue = encoded(QSize(40, 40), Qt::blue, "PNG");
    // Equal lengths let the later write replace the stored cover exactly, so nothing but the
    // content changes.
    ASSERT_EQ(red.size(), blue.size());
    const std::optional<QByteArray> stored = spill.store(red, SpillFile::checksum(red));
    if (!stored)
        GTEST_SKIP() << "the working folder takes no spill file";
    ArtworkCache cache;
    const Track before = trackWith(*stored);
    const std::optional<QImage> shown = loadAndWait(cache, before, 40);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pixelColor(5, 5), QColor(Qt::red));

    // Offset 0 is where the red cover lies, as it is the first thing stored in this new spill
    // file.
    ASSERT_EQ(::pwrite(spill.descriptorForTesting(), blue.constData(), size_t(blue.size()), 0), blue.size());
    // The new track has a new id and so a new key; the thumbnail cached for the first one cannot
    // answer, and the bytes must be read again.
    Track after = trackWith(*stored);
    EXPECT_FALSE(loadAndWait(cache, after, 40));
}

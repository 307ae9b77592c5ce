#include "artwork/ArtworkCache.h"

#include "library/Track.h"
#include "platform/SpillFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QRunnable>
#include <QThread>

namespace sondrel {

ArtworkCache::ArtworkCache(int maxEntries, qint64 maxBytes, QObject* parent)
    : QObject(parent), m_maxEntries(std::max(maxEntries, 1)), m_maxBytes(std::max<qint64>(maxBytes, 1))
{
    m_pool.setObjectName(QStringLiteral("sondrel.artwork-thumbs"));
    m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 2, 4));
    // Idle threads are kept: a thumbnail asked for after a pause (a new track shown) never waits on the window's
    // thread for a thread to be made.
    m_pool.setExpiryTimeout(-1);
}

ArtworkCache::~ArtworkCache()
{
    m_pool.clear();
    m_pool.waitForDone();
}

ArtworkCache& ArtworkCache::shared()
{
    static ArtworkCache* instance = [] {
        auto* cache = new ArtworkCache();
        // The shared cache lives on to the end of the process: its decodes must not run into the
        // application's teardown, where the image readers they use go away.
        qAddPostRoutine([] {
            instance->m_pool.clear();
            instance->m_pool.waitForDone();
        });
        return cache;
    }();
    return *instance;
}

std::optional<QString> ArtworkCache::cacheKey(const Track& track, int maxPixel)
{
    if (!track.artworkData)
        return std::nullopt;
    const QByteArray& data = *track.artworkData;
    // Covers in a cache file have their checksum kept: their pages are not read for it.
    const std::optional<size_t> stored = SpillFile::storedChecksum(data.constData(), size_t(data.size()));
    const size_t hash = stored ? *stored : qHash(QByteArrayView(data), 0);
    return track.id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('-') + QString::number(maxPixel)
           + QLatin1Char('-') + QString::number(data.size()) + QLatin1Char('-') + QString::number(hash, 16);
}

std::optional<QImage> ArtworkCache::cached(const QString& key)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return std::nullopt;
    m_order.splice(m_order.begin(), m_order, it->order);
    return it->image;
}

std::optional<QImage> ArtworkCache::decodeThumbnail(const QByteArray& data, int maxPixel)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && maxPixel > 0 && std::max(full.width(), full.height()) > maxPixel)
        reader.setScaledSize(full.scaled(maxPixel, maxPixel, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Formats that cannot scale while decoding were decoded whole: bound them now.
    if (maxPixel > 0 && std::max(image.width(), image.height()) > maxPixel)
        image = image.scaled(maxPixel, maxPixel, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(1);
    return image;
}

void ArtworkCache::loadThumbnail(int maxPixel, const QByteArray& data, const QString& key, QObject* receiver,
                                 Completion completion)
{
    auto pending = m_pending.find(key);
    if (pending != m_pending.end()) {
        pending->append(Waiter{receiver, std::move(completion)});
        return;
    }
    m_pending.insert(key, {Waiter{receiver, std::move(completion)}});
    QPointer<ArtworkCache> self(this);
    const auto hook = m_decodeHook;
    m_pool.start([self, data, maxPixel, key, hook] {
        if (hook)
            hook(key);
        // Bytes that no longer read back as they were put into their cache file show no picture.
        const std::optional<QByteArray> stored = SpillFile::readBack(data);
        const std::optional<QImage> image = stored ? decodeThumbnail(*stored, maxPixel) : std::nullopt;
        QObject* target = self.data();
        if (!target)
            return;
        QMetaObject::invokeMethod(
            target,
            [self, key, image] {
                if (self)
                    self->finish(key, image);
            },
            Qt::QueuedConnection);
    });
}

void ArtworkCache::finish(const QString& key, const std::optional<QImage>& image)
{
    if (image)
        insert(key, *image);
    const QList<Waiter> waiters = m_pending.take(key);
    for (const Waiter& waiter : waiters) {
        if (waiter.receiver && waiter.completion)
            waiter.completion(image);
    }
}

void ArtworkCache::insert(const QString& key, const QImage& image)
{
    const qint64 cost = std::max<qint64>(image.sizeInBytes(), 1);
    auto existing = m_entries.find(key);
    if (existing != m_entries.end()) {
        m_bytes -= existing->cost;
        m_order.erase(existing->order);
        m_entries.erase(existing);
    }
    if (cost > m_maxBytes)
        return;  // would not fit even alone
    m_order.push_front(key);
    m_entries.insert(key, Entry{image, cost, m_order.begin()});
    m_bytes += cost;
    evict();
}

void ArtworkCache::evict()
{
    while (!m_order.empty() && (int(m_entries.size()) > m_maxEntries || m_bytes > m_maxBytes)) {
        const QString oldest = m_order.back();
        m_order.pop_back();
        auto it = m_entries.find(oldest);
        if (it != m_entries.end()) {
            m_bytes -= it->cost;
            m_entries.erase(it);
        }
    }
}

void ArtworkCache::clear()
{
    m_entries.clear();
    m_order.clear();
    m_bytes = 0;
}

}  // namespace sondrel

#pragma once

// Small images of track artwork for lists, grids and panes. Decoding runs on a pool of its own and
// asks the decoder for the bounded size, so a full-size cover is never decompressed for a list row;
// the decoded image enters the cache and reaches its requester on the main thread. The cache holds
// at most 600 images and at most 256 MB of pixels, dropping the least recently used first. Used from
// the main thread only.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <list>
#include <optional>

namespace sondrel {

struct Track;

class ArtworkCache : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxEntries = 600;
    static constexpr qint64 kMaxBytes = 256LL * 1024 * 1024;

    using Completion = std::function<void(const std::optional<QImage>& image)>;

    explicit ArtworkCache(int maxEntries = kMaxEntries, qint64 maxBytes = kMaxBytes, QObject* parent = nullptr);
    ~ArtworkCache() override;

    static ArtworkCache& shared();

    // The key of a track's artwork at a pixel size: id, size, byte count and a hash of the bytes.
    // Nothing without artwork.
    static std::optional<QString> cacheKey(const Track& track, int maxPixel);

    // A cached image (marks it recently used).
    std::optional<QImage> cached(const QString& key);
    // Decodes `data` off the main thread, bounded to `maxPixel` on its longer side, caches the image
    // under `key` and calls `completion` on the main thread while `receiver` lives. Undecodable bytes
    // deliver nothing and cache nothing. Requests for a key already being decoded share that decode.
    void loadThumbnail(int maxPixel, const QByteArray& data, const QString& key, QObject* receiver,
                       Completion completion);

    // The decoding step itself (any thread): first image, orientation applied, longer side at most
    // maxPixel (never enlarged); nothing when the bytes hold no image.
    static std::optional<QImage> decodeThumbnail(const QByteArray& data, int maxPixel);

    int count() const { return int(m_entries.size()); }
    qint64 bytes() const { return m_bytes; }
    int maxEntries() const { return m_maxEntries; }
    qint64 maxBytes() const { return m_maxBytes; }
    void clear();

    // Called on the decoding thread with the key before each decode (tests record or hold it).
    void setDecodeHookForTesting(std::function<void(const QString& key)> hook) { m_decodeHook = std::move(hook); }
    QThreadPool& pool() { return m_pool; }

private:
    struct Waiter {
        QPointer<QObject> receiver;
        Completion completion;
    };
    struct Entry {
        QImage image;
        qint64 cost = 0;
        std::list<QString>::iterator order;
    };

    void insert(const QString& key, const QImage& image);
    void finish(const QString& key, const std::optional<QImage>& image);
    void evict();

    int m_maxEntries;
    qint64 m_maxBytes;
    qint64 m_bytes = 0;
    QHash<QString, Entry> m_entries;
    std::list<QString> m_order;  // most recently used first
    QHash<QString, QList<Waiter>> m_pending;
    QThreadPool m_pool;
    std::function<void(const QString& key)> m_decodeHook;
};

}  // namespace sondrel

/*
 * Keeps the artwork of one track at a time, as an image and as a URL from Mpris. artworkURL()
 * answers from the cache or starts make(), which decodes and encodes on a worker thread and queues
 * finish() back on the application's thread. m_generation ties each result to its request, so one
 * overtaken by a newer track or by clear() is dropped. When a track's artwork is unusable,
 * finish() runs make() once more with the application's icon.
 */
#include "playback/NowPlayingCache.h"

#include "playback/SharedInstance.h"
#include "platform/Mpris.h"
#include "platform/SpillFile.h"
#include "platform/WorkerPools.h"

#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QThreadPool>

// Q_INIT_RESOURCE does not work inside a namespace, hence a function at global scope.
static void initApplicationIconResource() { Q_INIT_RESOURCE(sondrel); }

namespace sondrel {

namespace {
QImage applicationIconImage()
{
    // Pixmaps need a QGuiApplication; without one there is no icon.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    // The window icon the application set (its own drawing), else the drawing itself.
    QIcon icon = QGuiApplication::windowIcon();
    if (icon.isNull())
        icon = NowPlayingCache::applicationIcon();
    if (icon.isNull())
        return {};
    return icon.pixmap(NowPlayingCache::kArtworkSide, NowPlayingCache::kArtworkSide).toImage();
}
}  // namespace

QIcon NowPlayingCache::applicationIcon()
{
    static const bool registered = [] {
        initApplicationIconResource();
        return true;
    }();
    Q_UNUSED(registered);
    return QIcon(QStringLiteral(":/sondrel/sondrel.svg"));
}

NowPlayingCache& NowPlayingCache::shared() { return SharedInstance<NowPlayingCache>::get(); }

void NowPlayingCache::resetForTesting() { SharedInstance<NowPlayingCache>::reset(); }

qint64 NowPlayingCache::artworkSignature(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return 0;
    // Only the length and three samples are hashed, so the cost stays small for big images: 100
    // bytes give the text 100, then bytes 0 to 31, 68 to 99 and 50 to 81.
    constexpr qsizetype piece = 32;
    const qsizetype count = bytes.size();
    QByteArray input = QByteArray::number(count);
    input += bytes.left(piece);
    input += bytes.right(piece);
    input += bytes.mid(count / 2, piece);
    const qint64 hash = qint64(qHash(input, qGlobalQHashSeed()));
    return hash == 0 ? 1 : hash;  // 0 stays "no artwork"
}

QString NowPlayingCache::artworkURL(const Track& track, std::function<void()> made)
{
    const QByteArray bytes = track.artworkData.value_or(QByteArray());
    const ArtKey key{track.id, artworkSignature(bytes), std::nullopt};
    // While the file is still being made, the same key returns an empty URL, and the `made` of
    // this call is not run.
    if (m_artKey == key)
        return m_artURL;

    m_artKey = key;
    m_image = QImage();
    m_artURL.clear();
    Mpris::shared().removeArtwork();
    ++m_buildCount;
    make(bytes, QImage(), std::move(made));
    return m_artURL;
}

void NowPlayingCache::make(const QByteArray& bytes, const QImage& image, std::function<void()> made)
{
    static QThreadPool& pool = WorkerPools::make(1, true);
    const quint64 generation = ++m_generation;
    m_making = true;
    const bool isIcon = !image.isNull();
    pool.start([this, alive = std::weak_ptr<int>(m_alive), generation, bytes, image, isIcon,
                made = std::move(made)]() mutable {
        QImage decoded = image;
        if (decoded.isNull()) {
            const std::optional<QByteArray> stored = SpillFile::readBack(bytes);  // nothing when its cache failed
            if (stored && !stored->isEmpty())
                decoded = QImage::fromData(*stored);
        }
        const QByteArray png = Mpris::encodeArtwork(decoded);
        // Told on the window's thread, where this cache lives and goes: `alive` is checked there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, alive, generation, decoded, png, isIcon, made = std::move(made)]() mutable {
                if (!alive.expired())
                    finish(generation, decoded, png, isIcon, std::move(made));
            },
            Qt::QueuedConnection);
    });
}

void NowPlayingCache::finish(quint64 generation, const QImage& image, const QByteArray& png, bool isIcon,
                             std::function<void()> made)
{
    if (generation != m_generation)
        return;
    // isIcon ends the chain: an icon that cannot be encoded leaves an empty image instead of
    // starting make() again.
    if (png.isEmpty() && !isIcon) {
        // No usable artwork: the application's icon, made (from the icon, on this thread) the same way.
        const QImage icon = applicationIconImage();
        if (!icon.isNull()) {
            make({}, icon, std::move(made));
            return;
        }
    }
    m_making = false;
    m_image = png.isEmpty() ? QImage() : image;
    m_artURL = Mpris::shared().storeEncodedArtwork(png);
    // Runs only when there is a URL to show, so a caller must not count on being told.
    if (made && !m_artURL.isEmpty())
        made();
}

void NowPlayingCache::clear()
{
    ++m_generation;  // a file still being made is not stored
    m_making = false;
    // Without a key, the next artworkURL() call builds again, even for the same track.
    m_artKey.reset();
    m_image = QImage();
    m_artURL.clear();
    Mpris::shared().removeArtwork();
}

}  // namespace sondrel

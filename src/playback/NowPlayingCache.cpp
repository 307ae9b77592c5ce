#include "playback/NowPlayingCache.h"

#include "playback/SharedInstance.h"
#include "platform/Mpris.h"
#include "platform/SpillFile.h"

#include <QGuiApplication>
#include <QHash>
#include <QIcon>

static void initApplicationIconResource() { Q_INIT_RESOURCE(sondrel); }

namespace sondrel {

namespace {
QImage applicationIconImage()
{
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
    constexpr qsizetype piece = 32;
    const qsizetype count = bytes.size();
    QByteArray input = QByteArray::number(count);
    input += bytes.left(piece);
    input += bytes.right(piece);
    input += bytes.mid(count / 2, piece);
    const qint64 hash = qint64(qHash(input, qGlobalQHashSeed()));
    return hash == 0 ? 1 : hash;  // 0 stays "no artwork"
}

QString NowPlayingCache::artworkURL(const Track& track)
{
    const QByteArray bytes = track.artworkData.value_or(QByteArray());
    const ArtKey key{track.id, artworkSignature(bytes), std::nullopt};
    if (m_artKey == key)
        return m_artURL;

    m_artKey = key;
    const std::optional<QByteArray> stored = SpillFile::readBack(bytes);  // nothing when its cache failed
    m_image = !stored || stored->isEmpty() ? QImage() : QImage::fromData(*stored);
    if (m_image.isNull())
        m_image = applicationIconImage();
    m_artURL = Mpris::shared().storeArtwork(m_image);
    ++m_buildCount;
    return m_artURL;
}

void NowPlayingCache::clear()
{
    m_artKey.reset();
    m_image = QImage();
    m_artURL.clear();
    Mpris::shared().removeArtwork();
}

}  // namespace sondrel

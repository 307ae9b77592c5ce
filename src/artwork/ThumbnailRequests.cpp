/*
 * Answers from the shared cache or starts a decode and returns a null image; `ready` names no
 * track, so views simply ask again.
 */
#include "artwork/ThumbnailRequests.h"

#include "artwork/ArtworkCache.h"

namespace sondrel {

ThumbnailRequests::ThumbnailRequests(QObject* parent) : QObject(parent) {}

QImage ThumbnailRequests::image(const std::optional<Track>& track, int pixels)
{
    return track ? image(*track, pixels) : QImage();
}

QImage ThumbnailRequests::image(const Track& track, int pixels)
{
    if (!track.artworkData)
        return {};
    const std::optional<QString> key = ArtworkCache::cacheKey(track, pixels);
    if (!key)
        return {};
    ArtworkCache& cache = ArtworkCache::shared();
    if (const std::optional<QImage> cached = cache.cached(*key))
        return *cached;
    // Repaints ask repeatedly, and this set keeps them from queuing the same decode twice.
    if (!m_requested.contains(*key)) {
        m_requested.insert(*key);
        const QString requested = *key;
        cache.loadThumbnail(pixels, *track.artworkData, *key, this, [this, requested](const std::optional<QImage>& image) {
            // After a failure the key stays in the set, so that artwork is not requested again.
            if (image) {
                m_requested.remove(requested);
                Q_EMIT ready();
            }
        });
    }
    return {};
}

}  // namespace sondrel

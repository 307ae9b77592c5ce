/*
 * Serves thumbnails from the shared cache without waiting: a miss starts a load and returns an
 * empty image, and ready() tells the caller when to ask again.
 */
#include "views/browser/GroupThumbnails.h"

#include "artwork/ArtworkCache.h"

namespace sondrel {

GroupThumbnails::GroupThumbnails(QObject* parent) : QObject(parent) {}

QImage GroupThumbnails::image(const std::optional<Track>& track, int pixels)
{
    if (!track || !track->artworkData)
        return {};
    const std::optional<QString> key = ArtworkCache::cacheKey(*track, pixels);
    if (!key)
        return {};
    ArtworkCache& cache = ArtworkCache::shared();
    if (const std::optional<QImage> cached = cache.cached(*key))
        return *cached;
    if (!m_requested.contains(*key)) {
        // The key is noted before loading, so repeated calls in the meantime start no second load.
        // It is removed only on success: a failed key stays and is not tried again, while an image
        // the cache later drops can be loaded anew.
        m_requested.insert(*key);
        const QString requested = *key;
        cache.loadThumbnail(pixels, *track->artworkData, *key, this, [this, requested](const std::optional<QImage>& image) {
            if (image) {
                m_requested.remove(requested);
                Q_EMIT ready();
            }
        });
    }
    return {};
}

}  // namespace sondrel

/*
 * Shows a cached thumbnail or the placeholder, then requests a decode tagged with its key. The
 * shared state holds the current key, which decides on arrival whether the image still belongs
 * here.
 */
#include "artwork/ThumbnailSlot.h"

#include "library/Track.h"

namespace sondrel {

ThumbnailSlot::ThumbnailSlot(QObject* owner, int maxPixel, Show show, ArtworkCache* cache)
    : m_owner(owner), m_maxPixel(maxPixel), m_show(std::move(show)), m_cache(cache ? cache : &ArtworkCache::shared())
{
}

void ThumbnailSlot::clear()
{
    m_state->trackID.reset();
    m_state->key.clear();
    m_show(QImage());
}

void ThumbnailSlot::setTrack(const Track& track)
{
    m_state->trackID = track.id;
    const std::optional<QString> key = ArtworkCache::cacheKey(track, m_maxPixel);
    m_state->key = key.value_or(QString());
    if (key) {
        if (const auto hit = m_cache->cached(*key)) {
            m_show(*hit);
            return;
        }
    }
    m_show(QImage());
    if (!key)
        return;
    std::weak_ptr<State> weak = m_state;
    // The callback holds its own copy of the function and a weak reference to the state, so it
    // never touches the slot itself, which may be gone by then.
    const Show show = m_show;
    const QString asked = *key;
    m_cache->loadThumbnail(m_maxPixel, *track.artworkData, asked, m_owner,
                           [weak, show, asked](const std::optional<QImage>& image) {
                               const auto state = weak.lock();
                               // A failed decode leaves the placeholder in place.
                               if (!state || state->key != asked || !image)
                                   return;  // the cell shows something else now
                               show(*image);
                           });
}

}  // namespace sondrel

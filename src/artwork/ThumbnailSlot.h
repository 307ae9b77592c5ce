#pragma once

// The artwork place of one reusable cell or pane: it remembers which track it shows, shows a cached
// thumbnail at once or the placeholder (a null image) while one is decoded, and drops a thumbnail
// that arrives after the cell has moved on to another track or artwork.

#include "artwork/ArtworkCache.h"

#include <QImage>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace sondrel {

class ThumbnailSlot {
public:
    using Show = std::function<void(const QImage& image)>;  // a null image: show the placeholder

    // `owner` is the cell or view holding the slot; nothing is shown once it is gone.
    ThumbnailSlot(QObject* owner, int maxPixel, Show show, ArtworkCache* cache = nullptr);
    ThumbnailSlot(const ThumbnailSlot&) = delete;
    ThumbnailSlot& operator=(const ThumbnailSlot&) = delete;

    void setTrack(const Track& track);
    void clear();  // shows the placeholder, represents nothing

    std::optional<QUuid> trackID() const { return m_state->trackID; }
    int maxPixel() const { return m_maxPixel; }

private:
    struct State {
        std::optional<QUuid> trackID;
        QString key;
    };

    QObject* m_owner;
    int m_maxPixel;
    Show m_show;
    ArtworkCache* m_cache;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace sondrel

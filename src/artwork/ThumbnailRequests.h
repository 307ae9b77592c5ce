#pragma once

// Thumbnails for list cells through the shared cache: a cached image at once, else a null image and
// one decode request per key; `ready` tells the views to repaint, which then paint whatever the cache
// holds for the track each row shows now.

#include "library/Track.h"

#include <QImage>
#include <QObject>
#include <QSet>

#include <optional>

namespace sondrel {

class ThumbnailRequests : public QObject {
    Q_OBJECT
public:
    explicit ThumbnailRequests(QObject* parent = nullptr);

    // The thumbnail of the track's artwork at `pixels`; null while it is decoded or without artwork.
    QImage image(const std::optional<Track>& track, int pixels);
    QImage image(const Track& track, int pixels);

Q_SIGNALS:
    void ready();

private:
    QSet<QString> m_requested;
};

}  // namespace sondrel

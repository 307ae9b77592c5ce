#pragma once

#include "artwork/ThumbnailSlot.h"

#include <QImage>
#include <QWidget>

namespace sondrel {

struct Track;

// A track's artwork, 36 pixels square with rounded corners: the cached thumbnail at once, else the
// "music.note" placeholder while the thumbnail is decoded.
class StatsThumbnailView : public QWidget {
    Q_OBJECT
public:
    explicit StatsThumbnailView(const Track& track, QWidget* parent = nullptr);

    static constexpr int kSide = 36;
    static constexpr int kPixels = 72;  // decoded at twice the size

    bool showsPlaceholder() const { return m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    ThumbnailSlot m_slot;
};

}  // namespace sondrel

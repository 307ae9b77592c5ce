#pragma once

// The size of the cover grid's items for a visible width: 186-pixel base covers (276 large), 18-pixel
// side insets, 16 pixels between items, at least two columns, 52 pixels of text under each cover.

#include <QSize>

namespace sondrel {

struct CoverMetrics {
    static constexpr int kSideInset = 18;
    static constexpr int kTopInset = 14;
    static constexpr int kBottomInset = 22;
    static constexpr int kItemSpacing = 16;
    static constexpr int kLineSpacing = 20;
    static constexpr int kTextHeight = 52;
    static constexpr int kThumbnailPixels = 520;

    int columns = 2;
    QSize itemSize;

    static CoverMetrics forWidth(double visibleWidth, bool largeCovers);
};

}  // namespace sondrel

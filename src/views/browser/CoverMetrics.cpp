/*
 * Works out how many covers fit side by side and how large each becomes.
 */
#include "views/browser/CoverMetrics.h"

#include <algorithm>
#include <cmath>

namespace sondrel {

CoverMetrics CoverMetrics::forWidth(double visibleWidth, bool largeCovers)
{
    const double base = largeCovers ? 276 : 186;
    // NaN, infinite and small widths are all treated as 300.
    const double width = std::isfinite(visibleWidth) && visibleWidth > 300 ? visibleWidth : 300;
    const double usable = width - 2 * kSideInset;
    CoverMetrics metrics;
    // The last column needs no gap after it, so one is added before dividing. A width of 800
    // leaves 764 usable: 780 / 186 gives 4 columns, each (764 - 48) / 4 = 179 wide and 231 high.
    metrics.columns = std::max(2, int(std::floor((usable + kItemSpacing) / base)));
    const int itemWidth = int(std::floor((usable - kItemSpacing * (metrics.columns - 1)) / metrics.columns));
    metrics.itemSize = QSize(itemWidth, itemWidth + kTextHeight);
    return metrics;
}

}  // namespace sondrel

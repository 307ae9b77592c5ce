/*
 * Sets up the wrapping cover grid and reports the width its covers are sized from.
 */
#include "views/browser/CoverGridView.h"

#include "views/browser/CoverMetrics.h"

namespace sondrel {

CoverGridView::CoverGridView(QWidget* parent) : QListView(parent)
{
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setUniformItemSizes(true);
    // CoverItemDelegate's size hint already contains the gaps, so spacing set here would add to
    // them.
    setSpacing(0);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(CoverMetrics::kSideInset, CoverMetrics::kTopInset, 0, 0);
}

// The margins take 18 pixels off the left side alone, so that much is added back: a viewport of
// 782 gives 800.
double CoverGridView::visibleWidth() const { return viewport()->width() + CoverMetrics::kSideInset; }

}  // namespace sondrel

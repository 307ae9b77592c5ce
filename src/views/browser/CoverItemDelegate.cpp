/*
 * Draws a square cover with two lines of text below it, at an item size set from outside rather
 * than taken from the view. sizeHint adds the gaps to that size and paint leaves them empty, so
 * both depend on the same m_itemSize. Groups and artwork are asked for again at each paint.
 */
#include "views/browser/CoverItemDelegate.h"

#include "artwork/ThumbnailRequests.h"
#include "shell/ShellStyle.h"
#include "views/browser/BrowserStyle.h"
#include "views/browser/CoverMetrics.h"
#include "views/browser/LibraryGroupsViewController.h"

#include <QPainter>

namespace sondrel {

CoverItemDelegate::CoverItemDelegate(const LibraryGroupsViewController* controller, ThumbnailRequests* thumbnails,
                                     QObject* parent)
    : QStyledItemDelegate(parent), m_controller(controller), m_thumbnails(thumbnails)
{
}

// With the starting size of 204 by 256 a cell is 220 by 276. setItemSize stores a new size without
// telling the view, so its caller has to see to a new layout.
QSize CoverItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return m_itemSize + QSize(CoverMetrics::kItemSpacing, CoverMetrics::kLineSpacing);
}

void CoverItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QList<LibraryGroup>& groups = m_controller->groups();
    const int row = index.row();
    if (row < 0 || row >= groups.size())
        return;
    const LibraryGroup& group = groups[row];
    // The item sits at the top left of its grid cell; the cell adds the spacing.
    const QRect item(option.rect.topLeft(), m_itemSize);
    // The square uses the item's full width; the height beyond it, 52 pixels in the starting size,
    // is left for the text.
    const QRect art(item.left(), item.top(), item.width(), item.width());
    const QImage image = m_thumbnails->image(group.artworkTrack, CoverMetrics::kThumbnailPixels);
    browserStyle::paintArtwork(painter, art, 14, image, QStringLiteral("music.note"), 40, 0.6);

    const QFont titleFont = ShellStyle::font(true, 14);
    const QFont subtitleFont = ShellStyle::font(false, 12);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int subtitleHeight = QFontMetrics(subtitleFont).height();
    const int textWidth = std::max(0, item.width() - 4);
    // QRect::bottom() is the last pixel row inside the square, hence the 1: artwork 204 high from
    // 0 has its bottom at 203, and the title starts at 212.
    int y = art.bottom() + 1 + 8;
    painter->save();
    painter->setFont(titleFont);
    painter->setPen(browserStyle::primaryText());
    painter->drawText(QRect(item.left() + 2, y, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(group.title, Qt::ElideRight, textWidth));
    y += titleHeight + 1;
    painter->setFont(subtitleFont);
    painter->setPen(browserStyle::secondaryText());
    painter->drawText(QRect(item.left() + 2, y, textWidth, subtitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(group.subtitle, Qt::ElideRight, textWidth));
    painter->restore();
}

}  // namespace sondrel

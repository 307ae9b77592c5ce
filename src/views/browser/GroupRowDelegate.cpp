/*
 * Draws the rows of the group list from the controller's groups, using the model index for the row
 * number alone. The artwork is requested by track, and the controller names the symbol passed
 * along as its placeholder. Artwork and chevron have fixed sizes and places; title and subtitle
 * share the width between them.
 */
#include "views/browser/GroupRowDelegate.h"

#include "artwork/ThumbnailRequests.h"
#include "platform/widgets/Icons.h"
#include "shell/ShellStyle.h"
#include "views/browser/BrowserStyle.h"
#include "views/browser/LibraryGroupsViewController.h"

#include <QPainter>

namespace sondrel {

GroupRowDelegate::GroupRowDelegate(const LibraryGroupsViewController* controller, ThumbnailRequests* thumbnails,
                                   QObject* parent)
    : QStyledItemDelegate(parent), m_controller(controller), m_thumbnails(thumbnails)
{
}

QSize GroupRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), kRowHeight};
}

void GroupRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QList<LibraryGroup>& groups = m_controller->groups();
    const int row = index.row();
    if (row < 0 || row >= groups.size())
        return;
    const LibraryGroup& group = groups[row];
    const QRect bounds = option.rect;
    // Odd rows get the alternate background. The selected flag is fixed to false, so a selection
    // does not change the row's look.
    browserStyle::paintRowBackground(painter, bounds, row % 2 == 1, false);

    // With the row's top at 0 the center is 37, so the artwork spans 10 to 65 and leaves 10 pixels
    // above and below.
    const QRect art(bounds.left() + 18, bounds.center().y() - 27, 56, 56);
    const QImage image = m_thumbnails->image(group.artworkTrack, LibraryGroupsViewController::kRowThumbnailPixels);
    browserStyle::paintArtwork(painter, art, 12, image, m_controller->placeholderSymbol(), 22, 0.7);

    const QColor secondary = browserStyle::secondaryText();
    const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QImage chevron = Icons::symbol(QStringLiteral("chevron.right"), 13, SymbolWeight::semibold,
                                         browserStyle::withAlpha(secondary, 0.6), ratio);
    const QRect chevronRect(bounds.right() - 22 - 13, bounds.center().y() - 6, 13, 13);
    painter->drawImage(chevronRect, chevron);

    const QFont titleFont = ShellStyle::font(true, 17);
    const QFont subtitleFont = ShellStyle::font(false, 14);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int subtitleHeight = QFontMetrics(subtitleFont).height();
    const int textLeft = art.right() + 1 + 14;
    // In a row 400 wide starting at 0, the chevron begins at 364 and the text at 88, which leaves
    // 264.
    const int textWidth = std::max(0, chevronRect.left() - 12 - textLeft);
    // Title and subtitle are centered as one block: heights of 20 and 17 with the 3-pixel gap make
    // 40, so the block starts 18 below the row's top.
    int y = bounds.top() + (bounds.height() - (titleHeight + 3 + subtitleHeight)) / 2;
    painter->save();
    painter->setFont(titleFont);
    painter->setPen(browserStyle::primaryText());
    painter->drawText(QRect(textLeft, y, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(group.title, Qt::ElideRight, textWidth));
    y += titleHeight + 3;
    painter->setFont(subtitleFont);
    painter->setPen(secondary);
    painter->drawText(QRect(textLeft, y, textWidth, subtitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(group.subtitle, Qt::ElideRight, textWidth));
    painter->restore();
}

}  // namespace sondrel

/*
 * Draws the rows of the playlist browser straight from the controller's item list; the model index
 * supplies only the row number. One badge widget, never shown, is configured for each row,
 * rendered into an image and drawn at the left. The text gets the width that the badge and the
 * chevron leave, so both are placed before it.
 */
#include "views/browser/CollectionCellDelegate.h"

#include "platform/widgets/Icons.h"
#include "settings/ThemeColors.h"
#include "settings/ThemeManager.h"
#include "shell/ShellStyle.h"
#include "shell/ViewHelpers.h"
#include "views/browser/BrowserStyle.h"
#include "views/browser/CollectionBrowserViewController.h"
#include "views/playlists/PlaylistBadgeView.h"

#include <QPainter>

namespace sondrel {

// The badge gets no parent, so the destructor deletes it. No layout ever sizes it, which is why
// its size is set by hand.
CollectionCellDelegate::CollectionCellDelegate(const CollectionBrowserViewController* controller, QObject* parent)
    : QStyledItemDelegate(parent), m_controller(controller), m_badge(new PlaylistBadgeView(48))
{
    m_badge->setAttribute(Qt::WA_DontShowOnScreen);
    m_badge->resize(48, 48);
}

CollectionCellDelegate::~CollectionCellDelegate() { delete m_badge; }

QSize CollectionCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), kRowHeight};
}

void CollectionCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    const auto& items = m_controller->items();
    const int row = index.row();
    if (row < 0 || row >= items.size())
        return;
    const CollectionBrowserViewController::Item& item = items[row];
    const QRect bounds = option.rect;
    browserStyle::paintRowBackground(painter, bounds, row % 2 == 1, false);

    const ThemeManager* store = ThemeManager::shared();
    const QColor color = store ? playlistColor(*store, item.id, item.colorHex) : hexColor(item.colorHex);
    m_badge->configure(item.symbol, color);
    // In a 72-pixel row whose top is 0, center().y() is 35, so the badge spans 12 to 59 with 12
    // pixels free above and below.
    const QPoint badgeAt(bounds.left() + 18, bounds.center().y() - 23);
    const double scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // The image is measured in device pixels: at scale 2 it is 96 by 96, yet covers 48 by 48 when
    // drawn.
    QImage badge(QSize(48, 48) * scale, QImage::Format_ARGB32_Premultiplied);
    badge.setDevicePixelRatio(scale);
    badge.fill(Qt::transparent);
    // Only DrawChildren is passed: without the window background the area around the badge stays
    // transparent and the row shows through.
    m_badge->render(&badge, QPoint(), QRegion(), QWidget::DrawChildren);
    painter->drawImage(QRect(badgeAt, QSize(48, 48)), badge);

    const QColor secondary = browserStyle::secondaryText();
    const QImage chevron = Icons::symbol(QStringLiteral("chevron.right"), 12, SymbolWeight::semibold,
                                         browserStyle::withAlpha(secondary, 0.6), scale);
    const QRect chevronRect(bounds.right() - 22 - 12, bounds.center().y() - 5, 12, 12);
    painter->drawImage(chevronRect, chevron);

    const QFont nameFont = ShellStyle::font(true, 17);
    const QFont countFont = ShellStyle::font(false, 13);
    const int nameHeight = QFontMetrics(nameFont).height();
    const int countHeight = QFontMetrics(countFont).height();
    const int textLeft = badgeAt.x() + 48 + 14;
    // In a row 400 wide starting at 0, the chevron begins at 365 and the text at 80, which leaves
    // 273. A very narrow row gives 0 instead of a negative width.
    const int textWidth = std::max(0, chevronRect.left() - 12 - textLeft);
    int y = bounds.top() + (bounds.height() - (nameHeight + 2 + countHeight)) / 2;
    painter->save();
    painter->setFont(nameFont);
    painter->setPen(browserStyle::primaryText());
    painter->drawText(QRect(textLeft, y, textWidth, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(item.name, Qt::ElideRight, textWidth));
    y += nameHeight + 2;
    painter->setFont(countFont);
    painter->setPen(secondary);
    painter->drawText(QRect(textLeft, y, textWidth, countHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(m_controller->countText(row), Qt::ElideRight, textWidth));
    painter->restore();
}

}  // namespace sondrel

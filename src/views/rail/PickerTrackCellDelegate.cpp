/*
 * Paints a track row of the picker: a cover, title over artist, and a mark at the right telling
 * whether the track is a member. Each paint looks up the track by row and asks ThumbnailRequests
 * for its cover, drawing a placeholder while there is none. When a thumbnail becomes ready, the
 * request object's signal is passed to thumbnailReady.
 */
#include "views/rail/PickerTrackCellDelegate.h"

#include "artwork/ThumbnailRequests.h"
#include "platform/widgets/Icons.h"
#include "settings/ThemeManager.h"
#include "shell/ViewHelpers.h"
#include "views/editors/EditorStyle.h"
#include "views/rail/PickerTrackListModel.h"

#include <QPainter>
#include <QPainterPath>

namespace sondrel {

PickerTrackCellDelegate::PickerTrackCellDelegate(QObject* parent)
    : QStyledItemDelegate(parent), m_thumbnails(new ThumbnailRequests(this))
{
    connect(m_thumbnails, &ThumbnailRequests::ready, this, &PickerTrackCellDelegate::thumbnailReady);
}

QSize PickerTrackCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), kRowHeight};
}

// Rows count from 0, so the second, fourth and so on are shaded.
bool PickerTrackCellDelegate::isAlternate(int row) { return row % 2 == 1; }

void PickerTrackCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    // The index must come straight from a PickerTrackListModel. Through a proxy model the cast
    // gives null and the row stays blank.
    const auto* model = qobject_cast<const PickerTrackListModel*>(index.model());
    const Track* track = model ? model->track(index.row()) : nullptr;
    if (!track)
        return;
    const ThemeManager* store = ThemeManager::shared();
    const QColor primary = editorStyle::primaryText();
    const QColor secondary = editorStyle::secondaryText();
    const QRect bounds = option.rect;

    // The view reuses this painter for other rows, so every path after this point must reach the
    // final restore.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Without a ThemeManager the stripes are on, in a fixed colour.
    if (isAlternate(index.row()) && (!store || store->alternatingRows())) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(bounds).adjusted(8, 3, -8, -3), 18, 18);
        painter->fillPath(shape, store ? alternateRowColor(*store) : QColor(QStringLiteral("#E5E6DD")));
    }

    // In a 56 px row starting at 0 the centre is 27, so the cover spans 9 to 46, with 9 px free on
    // both sides.
    const QRect art(bounds.left() + 12, bounds.center().y() - 18, 38, 38);
    QPainterPath artShape;
    artShape.addRoundedRect(QRectF(art), 6, 6);
    const QImage image = m_thumbnails->image(*track, kThumbnailPixels);
    // A second save confines the rounded clip to the cover; otherwise the mark and the text would
    // be clipped away.
    painter->save();
    painter->setClipPath(artShape);
    if (!image.isNull()) {
        // Fitted whole, not cropped: a 96x48 image becomes 38x19. The added 1 makes up for
        // QRect::center rounding down on even sizes.
        const QSize scaled = image.size().scaled(art.size(), Qt::KeepAspectRatio);
        painter->drawImage(QRect(art.center().x() - scaled.width() / 2 + 1, art.center().y() - scaled.height() / 2 + 1,
                                 scaled.width(), scaled.height()),
                           image);
    } else {
        painter->fillRect(art, editorStyle::withAlpha(secondary, 0.12));
        const QImage note = Icons::symbol(QStringLiteral("music.note"), 16, SymbolWeight::regular,
                                          editorStyle::withAlpha(secondary, 0.6), painter->device()->devicePixelRatioF());
        painter->drawImage(QRect(art.center().x() - 7, art.center().y() - 7, 16, 16), note);
    }
    painter->restore();

    const bool member = index.data(PickerTrackListModel::memberRole).toBool();
    const QImage check = member
                             ? Icons::symbol(QStringLiteral("checkmark.circle.fill"), 18, SymbolWeight::regular,
                                             editorStyle::accent(), painter->device()->devicePixelRatioF())
                             : Icons::symbol(QStringLiteral("plus.circle"), 18, SymbolWeight::regular,
                                             editorStyle::withAlpha(secondary, 0.7), painter->device()->devicePixelRatioF());
    // Placed before the text, because its left edge limits the text width.
    const QRect checkRect(bounds.right() - 14 - 18, bounds.center().y() - 8, 18, 18);
    painter->drawImage(checkRect, check);

    const int textLeft = art.right() + 10;
    // In a row 300 wide starting at 0, the mark begins at 267 and the text at 59, leaving 267 - 10
    // - 59 = 198. A very narrow row gives 0 instead of a negative width.
    const int textWidth = std::max(0, checkRect.left() - 10 - textLeft);
    QFont titleFont = editorStyle::font(false, 14);
    QFont artistFont = editorStyle::font(false, 12);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics artistMetrics(artistFont);
    // Both lines are centred as one block: heights of 20 and 16 make 37 with the 1 px gap.
    const int block = titleMetrics.height() + 1 + artistMetrics.height();
    const int top = bounds.center().y() - block / 2;
    painter->setFont(titleFont);
    painter->setPen(primary);
    painter->drawText(QRect(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data().toString(), Qt::ElideRight, textWidth));
    painter->setFont(artistFont);
    painter->setPen(secondary);
    painter->drawText(QRect(textLeft, top + titleMetrics.height() + 1, textWidth, artistMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      artistMetrics.elidedText(index.data(PickerTrackListModel::artistRole).toString(), Qt::ElideRight,
                                               textWidth));
    painter->restore();
}

}  // namespace sondrel

/*
 * Paints one queue row: cover at the left, title over artist, duration at the right. The track
 * comes from the controller by row number, not from the model's data(). Covers come from the
 * shared artwork cache; on a miss the row is painted with a symbol, a load is started, and its
 * callback repaints the list so that the next paint can find the image.
 */
#include "views/nowplaying/QueueRowDelegate.h"

#include "artwork/ArtworkCache.h"
#include "platform/widgets/Icons.h"
#include "settings/ThemeColors.h"
#include "shell/QueueController.h"
#include "shell/ViewHelpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace sondrel {

// The view is the parent, which deletes the delegate, and is also kept as the widget to repaint
// when a cover arrives.
QueueRowDelegate::QueueRowDelegate(QueueController* controller, QWidget* view)
    : QStyledItemDelegate(view), m_controller(controller), m_view(view)
{
}

QSize QueueRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The height is the same for every row, as the list's uniform item sizes need.
    return {option.rect.width(), kRowHeight};
}

void QueueRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The controller's list may have become shorter than the rows the view still knows, so the row
    // is checked before it is read.
    if (index.row() >= m_controller->upcoming().size())
        return;
    const Track& track = m_controller->upcoming()[index.row()];
    const QPalette& palette = option.palette;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The base paint() is not called, so the selection background has to be filled here, before
    // the contents.
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, palette.color(QPalette::Highlight));
    const bool selected = option.state & QStyle::State_Selected;
    const QColor primary = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
    QColor faint = primary;
    faint.setAlphaF(0.6f);

    // Cover.
    const QRect row = option.rect;
    // The cover is centred in the row's height: a row 50 high leaves (50 - 38) / 2 = 6 above it.
    const QRect cover(row.left() + 16, row.top() + (row.height() - 38) / 2, 38, 38);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(cover), 6, 6);
    std::optional<QImage> image;
    // A track without a key skips the cache and gets the symbol.
    if (const auto key = ArtworkCache::cacheKey(track, kArtworkPixels)) {
        image = ArtworkCache::shared().cached(*key);
        if (!image && track.artworkData) {
            // The load may end after the view is gone, so the callback checks a guarded pointer. A
            // failed load repaints nothing and the symbol stays.
            QPointer<QWidget> view(m_view);
            ArtworkCache::shared().loadThumbnail(kArtworkPixels, *track.artworkData, *key, m_view,
                                                 [view](const std::optional<QImage>& loaded) {
                                                     if (view && loaded)
                                                         if (auto* list = qobject_cast<QAbstractItemView*>(view))
                                                             list->viewport()->update();
                                                 });
        }
    }
    // An inner save and restore limits the rounded clip to the cover; otherwise the texts would be
    // cut off by it.
    painter->save();
    painter->setClipPath(clip);
    if (image) {
        // The whole image is fitted, not cropped: 600 by 300 becomes 38 by 19.
        const QSizeF size = QSizeF(image->size()).scaled(QSizeF(cover.size()), Qt::KeepAspectRatio);
        painter->drawImage(QRectF(cover.center() - QPointF(size.width() / 2, size.height() / 2), size), *image);
    } else {
        QColor background = palette.color(QPalette::Text);
        background.setAlphaF(0.08f);
        painter->fillRect(cover, background);
        QColor tint = palette.color(QPalette::Text);
        tint.setAlphaF(0.3f);
        // Rendered at the device's pixel ratio so that it stays sharp on high-density screens.
        const QImage symbol = Icons::symbol(QStringLiteral("music.note"), 16, SymbolWeight::regular, tint,
                                            painter->device()->devicePixelRatioF());
        painter->drawImage(QRectF(cover.center() - QPointF(8, 8), QSizeF(16, 16)), symbol);
    }
    painter->restore();

    // Duration, then the texts up to 8 before it.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    QFont artistFont = option.font;
    artistFont.setPixelSize(12);
    // The artist and duration lines lighter than the title, as far as they still read on the row.
    const QColor rowColor = selected ? palette.color(QPalette::Highlight) : palette.color(QPalette::Window);
    const QColor secondary = readableOn(faint, rowColor, kTextContrast);
    const QString duration = track.formattedDuration();
    // The duration is measured first because its width decides how much room the title and artist
    // get.
    const int durationWidth = QFontMetrics(mono).horizontalAdvance(duration);
    const QRect durationRect(row.right() - 16 - durationWidth, row.top(), durationWidth, row.height());
    painter->setFont(mono);
    painter->setPen(secondary);
    painter->drawText(durationRect, Qt::AlignVCenter | Qt::AlignRight, duration);

    QFont titleFont = option.font;
    titleFont.setPixelSize(13);
    titleFont.setWeight(QFont::Medium);
    const QFontMetrics titleMetrics(titleFont), artistMetrics(artistFont);
    const int textLeft = cover.right() + 1 + 10;
    // In a row 400 wide starting at 0, the texts begin at 53 + 1 + 10 = 64. A duration 30 wide
    // starts at 353, which leaves 353 - 8 - 64 = 281. A row too narrow for any text gives 0, not a
    // negative width.
    const int textWidth = std::max(durationRect.left() - 8 - textLeft, 0);
    // Both lines and the 1 pixel between them are centred in the row as one block.
    const int textHeight = titleMetrics.height() + 1 + artistMetrics.height();
    const int top = row.top() + (row.height() - textHeight) / 2;
    painter->setFont(titleFont);
    painter->setPen(primary);
    painter->drawText(QRect(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(displayTitle(track), Qt::ElideRight, textWidth));
    painter->setFont(artistFont);
    painter->setPen(secondary);
    painter->drawText(QRect(textLeft, top + titleMetrics.height() + 1, textWidth, artistMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, artistMetrics.elidedText(track.artist, Qt::ElideRight, textWidth));
    painter->restore();
}

}  // namespace sondrel

/*
 * Draws song rows straight from the Track behind each index rather than from item data roles, so
 * it works with TrackListModel alone. Painting runs from back to front: tints on a rounded shape,
 * artwork, duration, then the text stack. The duration comes before the title because its measured
 * width decides how much room the texts get. The colour under the texts is tracked while the tints
 * are painted and later used to pick readable text colours. Images come from ThumbnailRequests,
 * whose ready signal is passed on as thumbnailReady.
 */
#include "views/library/TrackRowDelegate.h"

#include "artwork/ThumbnailRequests.h"
#include "platform/widgets/Icons.h"
#include "settings/Fonts.h"
#include "settings/ThemeColors.h"
#include "settings/ThemeManager.h"
#include "shell/ShellStyle.h"
#include "shell/ViewHelpers.h"
#include "views/editors/EditorStyle.h"
#include "views/library/TrackListModel.h"

#include <QPainter>
#include <QPainterPath>

namespace sondrel {

namespace {

QFont sized(QFont font, double pixels)
{
    font.setPixelSize(qRound(pixels));
    return font;
}

}  // namespace

TrackRowDelegate::TrackRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent), m_thumbnails(new ThumbnailRequests(this))
{
    connect(m_thumbnails, &ThumbnailRequests::ready, this, &TrackRowDelegate::thumbnailReady);
}

QSize TrackRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), kRowHeight};
}

QString TrackRowDelegate::starsText(std::optional<qint64> rating)
{
    // A rating below 1 counts as unrated. From 1 up the text has five characters: 3 gives three
    // filled and two hollow stars, and 7 gives five filled ones.
    if (!rating || *rating < 1)
        return {};
    QString text;
    for (int i = 1; i <= 5; ++i)
        text += QChar(i <= *rating ? 0x2605 : 0x2606);
    return text;
}

QRect TrackRowDelegate::artworkTarget(QSize image, const QRect& frame)
{
    // An empty size has no aspect ratio to keep, so the whole frame is returned.
    if (image.isEmpty())
        return frame;
    // A 300 by 150 image in a 64-pixel frame becomes 64 by 32 and starts 16 pixels down. A 1000 by
    // 5 one would scale to a height of 0, which expandedTo raises to 1 so that something is still
    // drawn.
    const QSize fitted = image.scaled(frame.size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return {frame.left() + (frame.width() - fitted.width()) / 2, frame.top() + (frame.height() - fitted.height()) / 2,
            fitted.width(), fitted.height()};
}

QFont TrackRowDelegate::durationFont() { return monospacedDigitFont(13); }

void TrackRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // An index from another model, such as a proxy, fails the cast and leaves the row blank, as
    // does a row without a track.
    const auto* model = qobject_cast<const TrackListModel*>(index.model());
    const Track* track = model ? model->track(index.row()) : nullptr;
    if (!track)
        return;
    const int row = index.row();
    const bool current = model->isCurrent(row);
    const bool available = model->isAvailable(row);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const ThemeManager* store = ThemeManager::shared();
    const QColor accent = ShellStyle::accent();
    const QColor primary =
        store ? hexColor(store->currentTheme().primaryTextHex) : QColor(QStringLiteral("#33402C"));
    const QColor secondary = ShellStyle::secondaryText();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect bounds = option.rect;
    QPainterPath shape;
    // The inset of 3 pixels at top and bottom leaves a 6-pixel gap between the tinted shapes of
    // neighbouring rows.
    shape.addRoundedRect(QRectF(bounds).adjusted(8, 3, -8, -3), 18, 18);
    // What the row's texts stand on: the list's background under the row's tints.
    QColor under = ShellStyle::background();
    // Each tint must go through here: it paints the shape and blends the same colour into `under`,
    // which the contrast calculation for the texts relies on.
    const auto tint = [&](const QColor& color) {
        painter->fillPath(shape, color);
        under = composited(color, under);
    };
    // The current row's tint replaces the stripe, while the selection is laid over either. Stripes
    // fall on odd rows, so row 0 is plain and row 1 is striped.
    if (current)
        tint(editorStyle::withAlpha(accent, 0.2));
    else if (row % 2 == 1 && (!store || store->alternatingRows()))
        tint(store ? alternateRowColor(*store) : QColor(QStringLiteral("#E5E6DD")));
    if (selected)
        tint(editorStyle::withAlpha(accent, 0.28));

    // Set after the tints, so an unavailable row fades its artwork and texts but keeps its
    // background at full strength.
    painter->setOpacity(available ? 1.0 : 0.45);

    // Artwork, or the placeholder while none is cached.
    const QRect art(bounds.left() + 18, bounds.center().y() - 31, 64, 64);
    QPainterPath artShape;
    artShape.addRoundedRect(QRectF(art), 12, 12);
    const QImage image = m_thumbnails->image(*track, kThumbnailPixels);
    // The inner save and restore confine the rounded clip to the artwork; without them the
    // duration and texts would be clipped away.
    painter->save();
    painter->setClipPath(artShape);
    if (!image.isNull()) {
        painter->drawImage(artworkTarget(image.size(), art), image);
    } else {
        painter->fillRect(art, editorStyle::withAlpha(secondary, 0.12));
        const QImage note = Icons::symbol(QStringLiteral("music.note"), 24, SymbolWeight::regular,
                                          editorStyle::withAlpha(secondary, 0.6), painter->device()->devicePixelRatioF());
        // QRect::center() rounds down, so the 64-pixel box has its centre at offset 31. Taking off
        // 11 puts the 24-pixel symbol at offset 20, with 20 pixels free on each side.
        const QRect noteRect(art.center().x() - 11, art.center().y() - 11, 24, 24);
        painter->drawImage(noteRect, note);
    }
    painter->restore();

    // Duration at the trailing edge, never cut.
    painter->setFont(durationFont());
    const QString duration = track->formattedDuration();
    // Measured with the font set just above, so the rectangle is exactly as wide as the text.
    const int durationWidth = painter->fontMetrics().horizontalAdvance(duration);
    const QRect durationRect(bounds.right() - 22 - durationWidth, bounds.top(), durationWidth, bounds.height());
    painter->setPen(secondary);
    painter->drawText(durationRect, Qt::AlignRight | Qt::AlignVCenter, duration);

    // Title, artist and stars stacked, centred vertically, 3 pixels apart.
    const int textLeft = art.right() + 1 + 14;
    // In a row 500 pixels wide with a 40-pixel duration, the duration starts at 437 and the texts
    // at 96, which leaves 437 - 12 - 96 = 329. A very narrow row gives 0 instead of a negative
    // width.
    const int textWidth = std::max(0, durationRect.left() - 12 - textLeft);
    const QFont titleFont = ShellStyle::font(current, 17);
    const QFont artistFont = ShellStyle::font(false, 14);
    QFont starsFont = sized(QFont(), 12);
    starsFont.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    const QString stars = starsText(track->rating);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int artistHeight = QFontMetrics(artistFont).height();
    const int starsHeight = stars.isEmpty() ? 0 : QFontMetrics(starsFont).height();
    // The second gap counts only when there are stars, so an unrated row centres its two lines
    // alone.
    const int stackHeight = titleHeight + 3 + artistHeight + (stars.isEmpty() ? 0 : 3 + starsHeight);
    int y = bounds.top() + (bounds.height() - stackHeight) / 2;

    painter->setFont(titleFont);
    // The playing row's title and artist in the accent, as dark or light as they must be to read on its tint (a
    // little more: the tints are blended in 8-bit steps as painted, not as computed here).
    constexpr double kRowTextContrast = kTextContrast + 0.05;
    painter->setPen(current ? readableOn(accent, under, kRowTextContrast) : primary);
    painter->drawText(QRect(textLeft, y, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(displayTitle(*track), Qt::ElideRight, textWidth));
    y += titleHeight + 3;
    painter->setFont(artistFont);
    // The artist's translucent accent is blended onto `under` first, so contrast is judged on the
    // colour as it would appear.
    painter->setPen(current ? readableOn(composited(editorStyle::withAlpha(accent, 0.85), under), under, kRowTextContrast)
                            : secondary);
    painter->drawText(QRect(textLeft, y, textWidth, artistHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(track->artist, Qt::ElideRight, textWidth));
    y += artistHeight + 3;
    if (!stars.isEmpty()) {
        painter->setFont(starsFont);
        int x = textLeft;
        // Stars are drawn one at a time because filled and hollow ones differ in pen colour. The
        // advance includes the 2-pixel letter spacing. A non-empty `stars` implies that the rating
        // has a value, so it can be dereferenced.
        for (int i = 0; i < stars.size(); ++i) {
            const QString star = stars.mid(i, 1);
            painter->setPen(i < *track->rating ? accent : editorStyle::withAlpha(accent, 0.45));
            painter->drawText(QRect(x, y, 20, starsHeight), Qt::AlignLeft | Qt::AlignVCenter, star);
            x += painter->fontMetrics().horizontalAdvance(star);
        }
    }
    painter->restore();
}

}  // namespace sondrel

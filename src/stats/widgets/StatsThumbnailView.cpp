/*
 * Shows a picture delivered by a ThumbnailSlot, or a tinted symbol as long as there is none. The
 * constructor asks the slot for the track; the slot's callback stores the image and schedules a
 * repaint, and paintEvent chooses between the two by whether m_image is null.
 */
#include "stats/widgets/StatsThumbnailView.h"

#include "platform/widgets/Icons.h"
#include "stats/widgets/StatsStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace sondrel {

StatsThumbnailView::StatsThumbnailView(const Track& track, QWidget* parent)
    : QWidget(parent)
    , m_slot(this, kPixels, [this](const QImage& image) {
        m_image = image;
        update();
    })
{
    setFixedSize(kSide, kSide);
    setProperty("symbol", QStringLiteral("music.note"));
    // Comes last because a cached image may arrive during this call; m_image is declared before
    // the slot, so it already exists then.
    m_slot.setTrack(track);
}

void StatsThumbnailView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 6, 6);
    // Rounds the corners of picture and placeholder alike, as both are drawn after it.
    painter.setClipPath(clip);
    if (!m_image.isNull()) {
        // Scaled proportionally to fit, centred.
        const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
        // A 72 × 48 image is fitted to 36 × 24 and placed at x = 0, y = 6, leaving equal bands
        // above and below.
        const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                            fitted.height());
        painter.drawImage(target, m_image);
        return;
    }
    const QColor secondary = statsstyle::secondaryText();
    painter.fillRect(rect(), statsstyle::withAlpha(secondary, 0.12));
    // Requested for the screen's pixel ratio but drawn into a square of 14 logical pixels, at (36
    // - 14) / 2 = 11 from the left and top.
    const QImage symbol = Icons::symbol(QStringLiteral("music.note"), 14, SymbolWeight::regular,
                                        statsstyle::withAlpha(secondary, 0.7), devicePixelRatioF());
    if (!symbol.isNull()) {
        const QSizeF side(14, 14);
        painter.drawImage(QRectF(QPointF((width() - 14) / 2.0, (height() - 14) / 2.0), side), symbol);
    }
}

}  // namespace sondrel

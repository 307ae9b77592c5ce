/*
 * Two states share one paintEvent: it draws the image while m_image is set and the placeholder
 * while it is null. setImage fills m_image and setPlaceholder clears it, so the last of the two
 * calls decides what is seen. The setters only store values and request a repaint.
 */
#include "views/nowplaying/ArtworkView.h"

#include "platform/widgets/Icons.h"

#include <QPainter>
#include <QPainterPath>

namespace sondrel {

ArtworkView::ArtworkView(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setAccessibleName(tr("Portada"));
}

void ArtworkView::setImage(const QImage& image)
{
    m_image = image;
    setProperty("symbol", QString());
    update();
}

void ArtworkView::setPlaceholder(const QString& symbol, double size, bool light, const QColor& color,
                                 double symbolAlpha, double backgroundAlpha)
{
    m_image = QImage();
    QColor tint = color;
    // The alphas multiply: a colour at 0.8 with a symbolAlpha of 0.25 gives a tint at 0.2.
    tint.setAlphaF(float(color.alphaF() * symbolAlpha));
    m_background = color;
    m_background.setAlphaF(float(color.alphaF() * backgroundAlpha));
    m_symbolSize = size;
    m_symbol = Icons::symbol(symbol, size, light ? SymbolWeight::light : SymbolWeight::regular, tint,
                             devicePixelRatioF());
    setProperty("symbol", symbol);
    update();
}

void ArtworkView::setRadius(double radius)
{
    m_radius = radius;
    update();
}

void ArtworkView::setOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

void ArtworkView::paintEvent(QPaintEvent*)
{
    if (m_opacity <= 0 || width() <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.setClipPath(clip);
    if (!m_image.isNull()) {
        // A 1200x600 image in a 300x300 widget becomes 300x150 and starts at y = 75. The strips
        // above and below it stay unpainted, because the background is filled only for the
        // placeholder.
        QSizeF size = QSizeF(m_image.size()).scaled(QSizeF(rect().size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.drawImage(target, m_image);
        return;
    }
    painter.fillRect(rect(), m_background);
    if (!m_symbol.isNull()) {
        const QSizeF size(m_symbolSize, m_symbolSize);
        painter.drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), m_symbol);
    }
}

}  // namespace sondrel

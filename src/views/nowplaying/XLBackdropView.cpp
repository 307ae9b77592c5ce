/*
 * Holds one image and redraws it on each paint, scaled to cover the widget, with a dark gradient
 * over it.
 */
#include "views/nowplaying/XLBackdropView.h"

#include <QLinearGradient>
#include <QPainter>

namespace sondrel {

XLBackdropView::XLBackdropView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void XLBackdropView::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void XLBackdropView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_image.isNull()) {
        // Scaled to cover, then centred: a 100x100 image in a 400x200 view becomes 400x400 drawn
        // at y = -100, losing 100 px above and below.
        const QSizeF size = QSizeF(m_image.size()).scaled(QSizeF(rect().size()), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size),
                          m_image);
    }
    // Drawn even without an image. The last two stops are equal, so the bottom fifth is evenly
    // dark.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0));
    gradient.setColorAt(0.45, QColor::fromRgbF(0, 0, 0, 0.35f));
    gradient.setColorAt(0.8, QColor::fromRgbF(0, 0, 0, 0.88f));
    gradient.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.88f));
    painter.fillRect(rect(), gradient);
}

}  // namespace sondrel

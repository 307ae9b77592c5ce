/*
 * Paints the centred disc first and lets QPushButton draw its label over it.
 */
#include "shell/widgets/CircleButton.h"

#include <QPainter>

#include <cmath>

namespace sondrel {

CircleButton::CircleButton(QWidget* parent) : QPushButton(parent) { setFlat(true); }

QRectF CircleButton::discRect(const QSizeF& bounds)
{
    // Bounds of 120 × 40 give a disc of 40 at x 40, y 0.
    const double d = std::min(bounds.width(), bounds.height());
    return QRectF((bounds.width() - d) / 2, (bounds.height() - d) / 2, d, d);
}

QSize CircleButton::sizeHint() const
{
    if (diameter > 0) {
        const int side = int(std::ceil(diameter));
        return QSize(side, side);
    }
    return QPushButton::sizeHint();
}

void CircleButton::paintEvent(QPaintEvent* event)
{
    {
        // This scope ends the painter before the base class opens its own on the same widget.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fillColor);
        painter.drawEllipse(discRect(QSizeF(size())));
    }
    QPushButton::paintEvent(event);
}

}  // namespace sondrel

/*
 * Draws a track and, over it, the filled part with the same corner radius. The setters store their
 * value and schedule a repaint; limits are applied by filledWidth() while painting, so fraction()
 * returns exactly what was set.
 */
#include "stats/widgets/AchProgressBar.h"

#include "stats/AchBadge.h"
#include "stats/widgets/AchStyle.h"

#include <QPainter>

#include <algorithm>

namespace sondrel {

AchProgressBar::AchProgressBar(QWidget* parent) : QWidget(parent), m_tint(badgeColor(BadgeColor::Blue))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AchProgressBar::setFraction(double fraction)
{
    m_fraction = fraction;
    update();
}

void AchProgressBar::setTint(const QColor& tint)
{
    m_tint = tint;
    update();
}

double AchProgressBar::filledWidth(double fraction, QSizeF size)
{
    // The negated comparison is deliberate: NaN fails every comparison, so fraction <= 0 would let
    // it through.
    if (!(fraction > 0))  // zero, negative or not a number
        return 0;
    // The height is the minimum because a narrower piece couldn't keep its round ends. In a 244 by
    // 8 bar, 0.01 gives 8 instead of 2.44, 0.5 gives 122 and 1.3 gives 244.
    return std::max(std::min(fraction, 1.0) * size.width(), size.height());
}

void AchProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF bounds = QRectF(rect());
    const double radius = bounds.height() / 2;
    painter.setBrush(achstyle::withAlpha(achstyle::secondaryText(), 0.22));
    painter.drawRoundedRect(bounds, radius, radius);
    const double filled = filledWidth(m_fraction, bounds.size());
    if (filled > 0) {
        painter.setBrush(m_tint);
        painter.drawRoundedRect(QRectF(bounds.left(), bounds.top(), filled, bounds.height()), radius, radius);
    }
}

}  // namespace sondrel

/*
 * Paints a rounded track and, over its left part or whole length, a rounded fill in the given
 * colour. The constructor clamps the fraction once; track and fill are worked out at each paint
 * from the current size, so a resize needs no extra handling.
 */
#include "stats/widgets/StatsBarView.h"

#include "stats/StatsChartMath.h"
#include "stats/widgets/StatsStyle.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace sondrel {

StatsBarView::StatsBarView(double fraction, const QColor& fillColor, double thickness, double radius,
                           double rowHeight, QWidget* parent)
    : QWidget(parent)
    , m_fraction(statscharts::clampFraction(fraction))
    , m_fillColor(fillColor)
    , m_thickness(thickness)
    , m_radius(radius)
    , m_rowHeight(rowHeight)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(40);
}

// Rounds up so that a fractional row height is not cut: 16.5 asks for 17 pixels. The Fixed
// vertical policy then holds the widget to that height.
QSize StatsBarView::sizeHint() const { return QSize(40, int(std::ceil(m_rowHeight))); }
QSize StatsBarView::minimumSizeHint() const { return sizeHint(); }

void StatsBarView::paintEvent(QPaintEvent*)
{
    const statscharts::BarShape shape = statscharts::barShape(width(), height(), m_fraction, m_thickness, m_radius);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(shape.track, shape.radius, shape.radius);
    painter.fillPath(track, statsstyle::withAlpha(statsstyle::secondaryText(), 0.18));
    // With a fill of no width or height, only the track is painted.
    if (!shape.fill.isEmpty()) {
        QPainterPath fill;
        fill.addRoundedRect(shape.fill, shape.radius, shape.radius);
        painter.fillPath(fill, m_fillColor);
    }
}

}  // namespace sondrel

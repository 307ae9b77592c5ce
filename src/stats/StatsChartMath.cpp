/*
 * Turns counts and box sizes into the geometry and opacities the charts are painted with. The
 * functions keep no state; the line chart takes its grid step from the axis helper, and bars pass
 * their share through the clamp before sizing the fill.
 */
#include "stats/StatsChartMath.h"

#include <algorithm>
#include <cmath>

namespace sondrel::statscharts {

qint64 niceAxisStep(qint64 maximum)
{
    // For 90 the quarter is 22.5, so p is 10, q is 2.25 and the step 50. A maximum below 1 counts
    // as 1, which keeps the logarithm finite.
    const double v = double(std::max<qint64>(maximum, 1)) * 0.25;
    const double p = std::pow(10.0, std::floor(std::log10(v)));
    const double q = v / p;
    const double n = q <= 1 ? 1 : q <= 2 ? 2 : q <= 5 ? 5 : 10;
    return std::max<qint64>(qint64(std::round(p * n)), 1);
}

double clampFraction(double fraction)
{
    // Written as a negation so that NaN, which fails every comparison, also ends here.
    if (!(fraction > 0))
        return 0;
    return std::min(fraction, 1.0);
}

double heatAlpha(qint64 count, qint64 maxCount)
{
    if (count == 0)
        return 0.08;
    // Even a single play starts above 0.25, clearly apart from an empty cell; 2 of 8 gives 0.4375.
    return std::min(1.0, 0.25 + 0.75 * double(count) / double(std::max<qint64>(maxCount, 1)));
}

BarShape barShape(double width, double height, double fraction, double thickness, double radius)
{
    BarShape shape;
    const double y = (height - thickness) / 2;
    shape.radius = std::min(thickness / 2, radius);
    shape.track = QRectF(0, y, width, thickness);
    const double filled = width * clampFraction(fraction);
    // Half a unit or less draws no fill; anything more is at least as wide as the bar is thick, so
    // 2 units in a bar 8 thick become 8.
    if (filled > 0.5)
        shape.fill = QRectF(0, y, std::max(thickness, filled), thickness);
    return shape;
}

LineChartLayout lineChartLayout(double width, double height, const QList<qint64>& values, qsizetype dateCount)
{
    LineChartLayout layout;
    // Two values are the minimum because the points are spaced by n - 1.
    const qsizetype n = values.size();
    if (n < 2 || dateCount != n)
        return layout;
    layout.plot = QRectF(34, 22, width - 34 - 24, height - 22 - 8);
    if (!(layout.plot.width() > 20 && layout.plot.height() > 20))
        return layout;
    layout.drawn = true;

    const qint64 top = *std::max_element(values.begin(), values.end());
    layout.step = niceAxisStep(top);
    // Rounds up to whole steps: 90 with step 50 gives an axis of 100. With no positive value the
    // axis is still one step, so dividing by it is defined.
    const qint64 steps = top <= 0 ? 0 : (top + layout.step - 1) / layout.step;
    layout.axis = std::max(layout.step, layout.step * steps);
    for (qint64 t = 0; t <= layout.axis; t += layout.step)
        layout.gridValues.append(t);
    for (qsizetype i = 0; i < n; i += 7)
        layout.labelIndexes.append(int(i));

    const QRectF& p = layout.plot;
    for (qsizetype i = 0; i < n; ++i)
        layout.points.append(QPointF(p.left() + p.width() * double(i) / double(n - 1),
                                     p.top() + p.height() * double(values[i]) / double(layout.axis)));
    // Catmull-Rom through the points as cubic Bézier pieces; controls kept inside the plot vertically.
    // (The plot's top() is its bottom edge here: y grows upwards.)
    const auto clampY = [&](QPointF point) {
        point.setY(std::clamp(point.y(), p.top(), p.bottom()));
        return point;
    };
    for (qsizetype i = 1; i < n; ++i) {
        // The first and last points stand in for their missing outer neighbours.
        const QPointF a = layout.points[std::max<qsizetype>(i - 2, 0)];
        const QPointF b = layout.points[i - 1];
        const QPointF c = layout.points[i];
        const QPointF d = layout.points[std::min<qsizetype>(i + 1, n - 1)];
        layout.curve.append({clampY(b + (c - a) / 6.0), clampY(c - (d - b) / 6.0), c});
    }
    return layout;
}

double heatCellWidth(double width)
{
    return (width - kHeatGap * (kHeatColumns - 1)) / kHeatColumns;
}

}  // namespace sondrel::statscharts

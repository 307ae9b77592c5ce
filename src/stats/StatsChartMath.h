#pragma once

// The numbers behind the statistics charts, apart from any painting: axis steps, clamps, cell alphas and
// the line chart's plot, grid and curve.

#include <QList>
#include <QPointF>
#include <QRectF>

namespace sondrel::statscharts {

// The line chart's grid step for a largest value `maximum`: 1, 2 or 5 times a power of ten near a
// quarter of it, at least 1.
qint64 niceAxisStep(qint64 maximum);

// A share clamped into 0 … 1 (a value that is not a number gives 0).
double clampFraction(double fraction);

// Alpha of a heat-map cell: 0.08 without plays, else 0.25 + 0.75 × count ÷ max(maxCount, 1), at most 1.
double heatAlpha(qint64 count, qint64 maxCount);

// A bar's painted pieces in a box of `width` × `height`: the track, and the fill when one is drawn.
struct BarShape {
    QRectF track;
    QRectF fill;  // empty: no fill
    double radius = 0;
};
BarShape barShape(double width, double height, double fraction, double thickness, double radius);

// A cubic Bézier piece of the curve.
struct CurveSegment {
    QPointF control1;
    QPointF control2;
    QPointF end;
};

// The line chart laid out in a box of `width` × `height` with the origin at the bottom left (y up).
struct LineChartLayout {
    bool drawn = false;  // false: nothing is drawn (fewer than 2 values, counts differ, box too small)
    QRectF plot;
    qint64 step = 1;
    qint64 axis = 1;
    QList<qint64> gridValues;    // 0, step, … up to axis
    QList<int> labelIndexes;     // 0, 7, 14, … below the count
    QList<QPointF> points;
    QList<CurveSegment> curve;   // from points[0], one segment per further point
};
LineChartLayout lineChartLayout(double width, double height, const QList<qint64>& values, qsizetype dateCount);

// Heat-map geometry: cell width for a map `width` wide (14 columns, gaps of 3); nothing is drawn at 40 or less.
inline constexpr int kHeatColumns = 14;
inline constexpr int kHeatRows = 7;
inline constexpr double kHeatCell = 13;
inline constexpr double kHeatGap = 3;
double heatCellWidth(double width);

}  // namespace sondrel::statscharts

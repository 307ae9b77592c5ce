/*
 * Checks the arithmetic behind the statistics charts without drawing anything: axis steps, heat
 * map opacity, bar shapes and the line chart's layout. The functions are pure, so each test passes
 * numbers and compares the result. The line chart uses a y axis that grows upwards, so the top()
 * of its plot rectangle is the lower edge on screen.
 */
#include "stats/StatsChartMath.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sondrel;
using namespace sondrel::statscharts;

// The table fits one rule: a quarter of the maximum, rounded up to 1, 2 or 5 times a power of ten.
// For 7 that is 1.75, so 2; for 101 it is 25.25, so 50. Zero and negative maxima give 1.
TEST(StatsChartMath, NiceAxisStep)
{
    const std::pair<qint64, qint64> cases[] = {{-5, 1}, {0, 1},  {1, 1},   {4, 1},    {7, 2},   {8, 2},
                                                {10, 5}, {20, 5}, {40, 10}, {100, 50}, {101, 50}, {1000, 500}};
    for (const auto& [maximum, step] : cases)
        EXPECT_EQ(niceAxisStep(maximum), step) << maximum;
}

// A count of zero keeps a faint 0.08. Otherwise the values fit 0.25 + 0.75 × count / max, so 2 of
// 4 gives 0.625, capped at 1. A maximum of 0 must not be divided by.
TEST(StatsChartMath, HeatAlpha)
{
    const struct {
        qint64 count, max;
        double alpha;
    } cases[] = {{0, 4, 0.08}, {2, 4, 0.625}, {4, 4, 1.0}, {9, 4, 1.0}, {1, 0, 1.0}, {0, 0, 0.08}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(heatAlpha(c.count, c.max), c.alpha) << c.count << "/" << c.max;
}

TEST(StatsChartMath, BarClampsAndKeepsAVisibleFill)
{
    EXPECT_EQ(clampFraction(-0.3), 0);
    EXPECT_EQ(clampFraction(1.7), 1);
    EXPECT_EQ(clampFraction(std::numeric_limits<double>::quiet_NaN()), 0);

    EXPECT_TRUE(barShape(300, 16, -0.3, 6, 3).fill.isEmpty());
    // The track is centred in the height: (16 - 6) / 2 = 5.
    EXPECT_EQ(barShape(300, 16, 1.7, 6, 3).fill, QRectF(0, 5, 300, 6));
    EXPECT_TRUE(barShape(300, 16, 0.001, 6, 3).fill.isEmpty());  // 0.3 wide: no fill
    EXPECT_EQ(barShape(300, 16, 0.01, 6, 3).fill, QRectF(0, 5, 6, 6));  // 3 wide: drawn as wide as thick
    // The radius is limited to half the thickness, so 10 becomes 3.
    EXPECT_EQ(barShape(300, 16, 0.5, 6, 10).radius, 3);
    EXPECT_EQ(barShape(300, 16, 0.5, 6, 10).track, QRectF(0, 5, 300, 6));
}

// Refused are a single value, a list whose length differs from the stated count, and a chart that
// is too small. The margins take 58 of the width and 30 of the height, so 79 by 51 leaves a plot
// of 21 by 21, while 78 or 50 leaves only 20 on one side.
TEST(StatsChartMath, LineChartDrawsNothingWhenItCannot)
{
    const QList<qint64> thirty(30, 1);
    EXPECT_FALSE(lineChartLayout(400, 170, {3}, 1).drawn);
    EXPECT_FALSE(lineChartLayout(400, 170, thirty, 29).drawn);
    EXPECT_FALSE(lineChartLayout(78, 170, thirty, 30).drawn);
    EXPECT_FALSE(lineChartLayout(400, 50, thirty, 30).drawn);
    EXPECT_TRUE(lineChartLayout(79, 51, thirty, 30).drawn);
}

TEST(StatsChartMath, LineChartAxisLabelsAndCurve)
{
    const LineChartLayout flat = lineChartLayout(400, 170, QList<qint64>(30, 0), 30);
    ASSERT_TRUE(flat.drawn);
    // With nothing but zeros the axis still ends at 1, so the points are never divided by zero.
    EXPECT_EQ(flat.axis, 1);
    EXPECT_EQ(flat.gridValues, (QList<qint64>{0, 1}));
    EXPECT_EQ(flat.labelIndexes, (QList<int>{0, 7, 14, 21, 28}));
    for (const QPointF& point : flat.points)
        EXPECT_EQ(point.y(), flat.plot.top());  // on the bottom edge (y grows upwards)

    QList<qint64> values;
    for (qint64 v = 0; v <= 7; ++v)
        values << v;
    const LineChartLayout rising = lineChartLayout(400, 170, values, values.size());
    EXPECT_EQ(rising.step, 2);
    // The axis ends at the first multiple of the step that reaches the maximum: 8 for a maximum of
    // 7.
    EXPECT_EQ(rising.gridValues, (QList<qint64>{0, 2, 4, 6, 8}));
    EXPECT_EQ(rising.plot, QRectF(34, 22, 400 - 58, 170 - 30));
    EXPECT_EQ(rising.points.first(), QPointF(34, 22));
    // x = 34 + 342 = 376, and y = 22 + 140 × 7/8 = 144.5.
    EXPECT_EQ(rising.points.last(), QPointF(376, 22 + 140 * 7.0 / 8.0));
    // One curve segment joins each pair of neighbours, so eight points give seven.
    ASSERT_EQ(rising.curve.size(), values.size() - 1);
    EXPECT_EQ(rising.curve.last().end, rising.points.last());

    // A spike: control points never leave the plot vertically.
    const LineChartLayout spike = lineChartLayout(400, 170, {0, 0, 9, 0, 0}, 5);
    // A Bézier curve stays within the hull of its end and control points, so keeping these inside
    // the plot stops the curve from dipping below zero beside the spike.
    for (const CurveSegment& segment : spike.curve) {
        for (const QPointF& control : {segment.control1, segment.control2}) {
            EXPECT_GE(control.y(), spike.plot.top());
            EXPECT_LE(control.y(), spike.plot.bottom());
        }
    }
}

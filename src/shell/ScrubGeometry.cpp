/*
 * Works out the scrub bar's layout from its size and state, with no state kept between calls.
 * compute() maps fractions to positions along the track and fractionAt() maps a pointer back; both
 * must use the same kInset margins, or a click would not land where the thumb is drawn.
 * thumbPath() and milestonePath() then turn the centres from compute() into outlines to paint.
 */
#include "shell/ScrubGeometry.h"

#include <algorithm>
#include <cmath>

namespace sondrel {

double ScrubGeometry::effectiveThickness(double thickness)
{
    // The finite test is needed because std::max would hand back a NaN first argument and let
    // infinity through.
    return std::isfinite(thickness) ? std::max(thickness, 2.0) : 2.0;
}

double ScrubGeometry::thumbSizeFor(double thickness, bool dragging)
{
    const double t = effectiveThickness(thickness);
    // The two branches meet at 8, where both give 19, so the thumb does not jump. A thickness of 2
    // gives 13, or 18 while dragging.
    return (t <= 8 ? t + 11 : 19) + (dragging ? 5 : 0);
}

double ScrubGeometry::clampFraction(double value)
{
    if (!(value > 0))  // also NaN
        return 0;
    return value > 1 ? 1 : value;
}

double ScrubGeometry::fractionAt(double x, double width)
{
    const double span = width - 2 * kInset;
    // A bar narrower than its margins has a negative span, and dividing by it would reverse the
    // direction; 1 also avoids dividing by zero. At width 226 the span is 200, so x = 113 gives
    // 0.5.
    const double d = span <= 1 ? 1 : span;
    return clampFraction((x - kInset) / d);
}

QColor ScrubGeometry::borderColor(const QColor& fill)
{
    if (!fill.isValid() || fill.toHsv().valueF() > 0.6f)
        return QColor::fromRgbF(0, 0, 0, 0.7f);
    return QColor::fromRgbF(1, 1, 1, 0.8f);
}

int ScrubGeometry::accessibilityValue(double value)
{
    if (!std::isfinite(value))
        return 0;
    // Truncated, not rounded, so 0.999 reads 99. The clamp comes before the cast because
    // converting a double outside int's range is undefined.
    const double scaled = std::trunc(value * 100);
    return int(std::clamp(scaled, -2147483648.0, 2147483647.0));
}

ScrubGeometry ScrubGeometry::compute(const Input& in)
{
    ScrubGeometry g;
    const double t = effectiveThickness(in.thickness);
    const double r = t / 2;
    const double width = in.bounds.width();
    const double cy = in.bounds.height() / 2;
    const double span = width - 2 * kInset;
    g.radius = r;
    g.track = QRectF(kInset, cy - r, span, t);
    g.thumbSize = thumbSizeFor(t, in.dragging);
    // A disabled bar keeps its track, radius and thumb size, while the played part, milestone and
    // thumb stay empty.
    if (!in.enabled)
        return g;
    // At width 226 and value 0.25 the end lies at 13 + 200 × 0.25 = 63, and the played part is 50
    // wide.
    const double endX = kInset + span * clampFraction(in.value);
    const double playedWidth = endX - kInset;
    if (playedWidth > kMinFillWidth)
        g.played = QRectF(kInset, cy - r, playedWidth, t);
    if (in.showMilestone)
        g.milestone = QPointF(kInset + span * clampFraction(in.milestone), cy);
    g.thumb = QPointF(endX, cy);
    return g;
}

QPainterPath ScrubGeometry::thumbPath(ProgressIndicatorShape shape, QPointF c, double s)
{
    QPainterPath path;
    const QRectF square(c.x() - s / 2, c.y() - s / 2, s, s);
    switch (shape) {
    case ProgressIndicatorShape::circle:
        path.addEllipse(square);
        break;
    case ProgressIndicatorShape::square:
        path.addRoundedRect(square, 3, 3);
        break;
    case ProgressIndicatorShape::diamond: {
        // Half the diagonal of a square with side 0.78 s, standing on its corner; s = 19 gives
        // about 10.5.
        const double d = s * 0.78 * 0.7071067;
        path.moveTo(c.x(), c.y() + d);
        path.lineTo(c.x() + d, c.y());
        path.lineTo(c.x(), c.y() - d);
        path.lineTo(c.x() - d, c.y());
        path.closeSubpath();
        break;
    }
    case ProgressIndicatorShape::braces:
        break;  // drawn as text
    }
    return path;
}

QPainterPath ScrubGeometry::milestonePath(MilestoneDotShape shape, QPointF c)
{
    QPainterPath path;
    switch (shape) {
    case MilestoneDotShape::dot:
        path.addEllipse(QRectF(c.x() - 2.5, c.y() - 2.5, 5, 5));
        break;
    case MilestoneDotShape::diamond:
        path.moveTo(c.x(), c.y() + 3.5);
        path.lineTo(c.x() + 3.5, c.y());
        path.lineTo(c.x(), c.y() - 3.5);
        path.lineTo(c.x() - 3.5, c.y());
        path.closeSubpath();
        break;
    case MilestoneDotShape::square:
        path.addRoundedRect(QRectF(c.x() - 2.5, c.y() - 2.5, 5, 5), 1, 1);
        break;
    case MilestoneDotShape::dash:
        path.addRoundedRect(QRectF(c.x() - 1, c.y() - 5, 2, 10), 1, 1);
        break;
    }
    return path;
}

}  // namespace sondrel

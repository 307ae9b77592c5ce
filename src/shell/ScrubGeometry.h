#pragma once

// The scrub bar's layout as plain numbers: where the track, the played part, the milestone marker
// and the thumb go in a bar of a given size, which fraction a click at x means, and the thumb's
// border colour. The widget only paints what this computes.

#include "settings/Options.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace sondrel {

struct ScrubGeometry {
    static constexpr double kInset = 13;          // margin left and right of the track
    static constexpr double kMinFillWidth = 0.5;  // narrower played parts are not drawn
    static constexpr double kHeight = 28;         // preferred height of the bar

    QRectF track;                     // rounded by `radius`
    double radius = 1;
    std::optional<QRectF> played;     // drawn only when wider than kMinFillWidth
    std::optional<QPointF> milestone; // centre of the marker
    std::optional<QPointF> thumb;     // centre of the thumb (absent when disabled)
    double thumbSize = 13;

    struct Input {
        QSizeF bounds;
        double value = 0;
        double thickness = 2;
        bool enabled = true;
        bool dragging = false;
        bool showMilestone = true;
        double milestone = 0.5;
    };
    static ScrubGeometry compute(const Input& input);

    // Thickness as drawn: at least 2; non-finite values count as 2.
    static double effectiveThickness(double thickness);
    // t + 11 up to a thickness of 8, else 19; 5 more while dragging.
    static double thumbSizeFor(double thickness, bool dragging);
    // A fraction clamped to 0…1 (non-finite values give 0).
    static double clampFraction(double value);
    // The fraction for a pointer at x in a bar `width` wide: (x − 13) / (width − 26), dividing by 1
    // when the track is 1 or narrower; clamped to 0…1.
    static double fractionAt(double x, double width);
    // Black at alpha 0.7 on bright fills (HSB brightness above 0.6) or invalid colours, else white at 0.8.
    static QColor borderColor(const QColor& fill);
    // value × 100 truncated (0 for non-finite values).
    static int accessibilityValue(double value);

    static QPainterPath thumbPath(ProgressIndicatorShape shape, QPointF centre, double size);
    static QPainterPath milestonePath(MilestoneDotShape shape, QPointF centre);
};

}  // namespace sondrel

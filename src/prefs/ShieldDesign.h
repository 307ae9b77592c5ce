#pragma once

// The member's coat of arms: three colours and one of ten patterns drawn from a seed, and the
// drawing of the shield (120 × 138 inside a 144 × 162 area with a margin for the shadow).

#include <QColor>
#include <QPainterPath>
#include <QSizeF>

#include <cstdint>

class QPainter;

namespace sondrel {

struct ShieldDesign {
    QColor base;
    QColor firstCharge;
    QColor secondCharge;
    int pattern = 0;  // 0 ... 9

    static ShieldDesign fromSeed(std::int64_t seed);

    static constexpr QSizeF kViewSize{144, 162};
    static constexpr QSizeF kShieldSize{120, 138};

    // The outline in coordinates with y growing downwards, corners of 0.08 × width.
    static QPainterPath shieldPath(double width, double height);

    // Draws the shield with its shadow, pattern and rims, the view's top left at the painter's origin.
    void draw(QPainter& painter) const;

    bool operator==(const ShieldDesign&) const = default;
};

}  // namespace sondrel

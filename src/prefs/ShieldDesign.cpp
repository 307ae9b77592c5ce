/*
 * Turns a seed into three colours and a pattern number, then paints them as a shield. The seed
 * alone decides the result, so equal seeds give equal arms. Painting goes from back to front: soft
 * shadow, base colour, pattern clipped to the outline, then two rims, all using the outline from
 * shieldPath.
 */
#include "prefs/ShieldDesign.h"

#include "prefs/ShieldRandom.h"
#include "settings/ThemeColors.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <cmath>

namespace sondrel {

ShieldDesign ShieldDesign::fromSeed(std::int64_t seed)
{
    ShieldRandom random(seed);
    // The nine draws are taken in a fixed order; reordering them or drawing one more in front
    // would change the arms of existing seeds.
    double r[9];
    for (double& value : r)
        value = random.next();
    ShieldDesign design;
    design.base = colorFromHsb(r[0], 0.3 + 0.4 * r[1], 0.4 + 0.3 * r[2]);
    design.firstCharge = colorFromHsb(r[3], 0.6 + 0.4 * r[4], 0.7 + 0.3 * r[5]);
    design.secondCharge = colorFromHsb(r[6], 0.6 + 0.4 * r[7], 0.7 + 0.3 * r[8]);
    // r[4] serves twice, so pattern and saturation are linked: r[4] = 0.37 gives the first charge
    // saturation 0.748 and pattern 3.
    design.pattern = std::min(int(10 * r[4]), 9);
    return design;
}

namespace {
// A quadratic curve as its equivalent cubic.
void quadTo(QPainterPath& path, QPointF control, QPointF end)
{
    // Each cubic control point lies two thirds of the way from its end of the curve to the
    // quadratic control point.
    const QPointF start = path.currentPosition();
    path.cubicTo(start + (control - start) * 2.0 / 3.0, end + (control - end) * 2.0 / 3.0, end);
}

QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}
}  // namespace

QPainterPath ShieldDesign::shieldPath(double w, double h)
{
    // At 120 × 138 the corners measure 9.6, and the sides run straight down to 82.8 before curving
    // to the tip at (60, 138).
    const double c = 0.08 * w;
    QPainterPath path;
    path.moveTo(c, 0);
    path.lineTo(w - c, 0);
    quadTo(path, {w, 0}, {w, c});
    path.lineTo(w, 0.6 * h);
    quadTo(path, {w, 0.85 * h}, {0.5 * w, h});
    quadTo(path, {0, 0.85 * h}, {0, 0.6 * h});
    path.lineTo(0, c);
    quadTo(path, {0, 0}, {c, 0});
    path.closeSubpath();
    return path;
}

void ShieldDesign::draw(QPainter& painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(12, 12);
    const QPainterPath shield = shieldPath(kShieldSize.width(), kShieldSize.height());

    // Shadow: black at 0.3, blurred by 8, 4 below the shield.
    {
        QImage shadow(QSize(int(kViewSize.width()) + 8, int(kViewSize.height()) + 8), QImage::Format_ARGB32_Premultiplied);
        shadow.fill(Qt::transparent);
        QPainter shade(&shadow);
        shade.setRenderHint(QPainter::Antialiasing);
        constexpr int kPasses = 8;
        // Eight nested shapes, widest first, each add black at alpha 9 of 255. Only one layer
        // reaches the outer edge while all eight overlap under the shield, which gives the soft
        // falloff.
        for (int i = kPasses; i >= 1; --i) {
            const double spread = 8.0 * i / kPasses;
            QPainterPathStroker stroker;
            // A stroke lies half on each side of the outline, so twice the spread reaches exactly
            // the spread outwards; the union fills the middle.
            stroker.setWidth(2 * spread);
            stroker.setJoinStyle(Qt::RoundJoin);
            const QPainterPath grown = stroker.createStroke(shield).united(shield);
            shade.fillPath(grown.translated(12, 16), QColor(0, 0, 0, int(255 * 0.3 / kPasses)));
        }
        shade.end();
        // Undoes the translation by 12, so the image starts at the view's corner. Its shapes carry
        // the margin themselves: 16 down is 12 of margin plus the drop of 4.
        painter.drawImage(QPointF(-12, -12), shadow);
    }
    painter.fillPath(shield, base);

    painter.save();
    // The patterns are plain bands and polygons that run past the outline; the clip cuts them to
    // shape.
    painter.setClipPath(shield);
    const QColor& first = firstCharge;
    const QColor& second = secondCharge;
    switch (pattern) {
    case 0:
        painter.fillRect(QRectF(0, 48.3, 120, 41.4), first);
        break;
    case 1:
        painter.fillRect(QRectF(42, 0, 36, 138), first);
        break;
    case 2:
        painter.fillRect(QRectF(0, 52.44, 120, 33.12), first);
        painter.fillRect(QRectF(45.6, 0, 28.8, 138), first);
        break;
    case 3:
        painter.fillPath(polygon({{0, 55.2}, {60, 89.7}, {120, 55.2}, {120, 75.9}, {60, 110.4}, {0, 75.9}}), first);
        break;
    case 4:
        painter.fillPath(polygon({{0, 0}, {120, 82.8}, {120, 0}}), first);
        break;
    case 5:
        painter.fillRect(QRectF(0, 0, 60, 69), first);
        painter.fillRect(QRectF(60, 69, 60, 69), second);
        break;
    case 6:
        painter.fillPath(polygon({{60, 27.6}, {93.6, 69}, {60, 110.4}, {26.4, 69}}), first);
        break;
    case 7: {
        QPainterPath roundel;
        roundel.addEllipse(QRectF(26.4, 34.5, 67.2, 67.2));
        painter.fillPath(roundel, first);
        break;
    }
    case 8:
        painter.fillPath(shield, first);
        // A border: the same outline at 0.72 of the size in the base colour. It is centred across,
        // (120 - 86.4) / 2 = 16.8, but starts only 13.8 down, so the border is thicker at the tip.
        painter.fillPath(shieldPath(86.4, 99.36).translated(16.8, 13.8), base);
        break;
    default:
        // Diagonal bands at 45 degrees, 21.6 wide and 42 apart. Starting at -1 covers the lower
        // left: that band enters at x = -42 and ends at 96 on the bottom edge.
        for (int i = -1; i <= 3; ++i) {
            const double x = 42.0 * i;
            painter.fillPath(polygon({{x, 0}, {x + 21.6, 0}, {x + 159.6, 138}, {x + 138, 138}}),
                             i % 2 == 0 ? first : second);
        }
        break;
    }
    // The clip must be gone before the rims are stroked, or the outer half of each line would be
    // cut off.
    painter.restore();

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.6), 2.5));
    painter.drawPath(shield);
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.25), 1));
    painter.drawPath(shield);
    painter.restore();
}

}  // namespace sondrel

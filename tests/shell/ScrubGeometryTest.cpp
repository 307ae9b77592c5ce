/*
 * Tests the arithmetic of a progress bar and then the widget that uses it. ScrubGeometry maps an x
 * position to a fraction, and a value back to the rectangles and points to draw;
 * ProgressBarControl gets synthetic mouse events and reports through callbacks. The recurring bar
 * is 226 wide and 28 high, and insets of 13 on both sides leave it a track of 200.
 */
#include "shell/ScrubGeometry.h"
#include "shell/widgets/ProgressBarControl.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QMouseEvent>
#include <QApplication>

#include <cmath>
#include <limits>

using namespace sondrel;

TEST(ScrubGeometry, FractionFromX)
{
    struct Case {
        double width, x, fraction;
    };
    // The rows agree with (x - 13) / max(width - 26, 1), held to 0 to 1: x 63 in width 226 gives
    // 50 / 200 = 0.25. In width 20 the divisor would be -6, so 1 is used and x 13.5 gives 0.5.
    const Case cases[] = {
        {226, 13, 0},   {226, 113, 0.5}, {226, 213, 1},   {226, 300, 1},  {226, 0, 0}, {226, -5, 0},
        {226, 63, 0.25},
        // Narrower than both insets: divide by 1.
        {20, 5, 0},     {20, 13, 0},     {20, 13.5, 0.5}, {20, 14, 1},    {20, 19, 1},
        {27, 13.5, 0.5},  // a track exactly 1 wide also divides by 1
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ScrubGeometry::fractionAt(c.x, c.width), c.fraction) << c.width << " " << c.x;
}

TEST(ScrubGeometry, TrackInsetsPlayedPartMarkerAndThumb)
{
    struct Case {
        double value, thickness;
        bool dragging;
        double playedWidth;  // 0: not drawn
        double thumbX, thumbSize;
    };
    // The thumb sizes agree with thickness + 11, at most 19, plus 5 while dragging: 3 gives 14 + 5
    // = 19 and 12 gives 19 + 5 = 24. NaN counts as value 0.
    const Case cases[] = {
        {0.5, 2, false, 100, 113, 13},
        {0.003, 2, false, 0.6, 13.6, 13},  // 0.6 wide: drawn
        {0.002, 2, false, 0, 13.4, 13},    // 0.4 wide: not drawn, the thumb still is
        {1.7, 2, false, 200, 213, 13},
        {-3, 2, false, 0, 13, 13},
        {std::nan(""), 2, false, 0, 13, 13},
        {0.5, 1, false, 100, 113, 13},   // thickness 1 draws as 2
        {0.5, 8, false, 100, 113, 19},
        {0.5, 12, false, 100, 113, 19},
        {0.5, 12, true, 100, 113, 24},
        {0.5, 3, true, 100, 113, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " t=" << c.thickness);
        // After size, value and thickness come three flags, for enabled, dragging and marker
        // shown, and then the marker's position.
        const auto g = ScrubGeometry::compute({QSizeF(226, 28), c.value, c.thickness, true, c.dragging, true, 0.5});
        const double t = std::max(c.thickness, 2.0);
        EXPECT_EQ(g.track, QRectF(13, 14 - t / 2, 200, t));
        EXPECT_DOUBLE_EQ(g.radius, t / 2);
        if (c.playedWidth == 0) {
            EXPECT_FALSE(g.played);
        } else {
            ASSERT_TRUE(g.played);
            EXPECT_NEAR(g.played->width(), c.playedWidth, 1e-9);
            EXPECT_DOUBLE_EQ(g.played->left(), 13);
        }
        ASSERT_TRUE(g.thumb);
        EXPECT_NEAR(g.thumb->x(), c.thumbX, 1e-9);
        EXPECT_DOUBLE_EQ(g.thumb->y(), 14);
        EXPECT_DOUBLE_EQ(g.thumbSize, c.thumbSize);
    }
}

TEST(ScrubGeometry, MarkerClampsAndDisabledBarDrawsOnlyTheTrack)
{
    const QSizeF bounds(226, 28);
    // The marker position is held to 0 to 1 before it is placed: 1.2 lands at 13 + 200 = 213 and
    // -1 at 13.
    EXPECT_DOUBLE_EQ(ScrubGeometry::compute({bounds, 0.3, 2, true, false, true, 1.2}).milestone->x(), 213);
    EXPECT_DOUBLE_EQ(ScrubGeometry::compute({bounds, 0.3, 2, true, false, true, -1}).milestone->x(), 13);
    EXPECT_FALSE(ScrubGeometry::compute({bounds, 0.3, 2, true, false, false, 0.5}).milestone);
    const auto off = ScrubGeometry::compute({bounds, 0.5, 2, false, false, true, 0.5});
    EXPECT_FALSE(off.played);
    EXPECT_FALSE(off.milestone);
    EXPECT_FALSE(off.thumb);
    EXPECT_EQ(off.track, QRectF(13, 13, 200, 2));
}

TEST(ScrubGeometry, BorderColourAndAccessibilityValue)
{
    struct Case {
        QColor fill;
        bool black;
    };
    // Light fills get a black border and dark ones white; the last two rows enclose the switch,
    // between 0.6 and 0.62 brightness for this hue. An invalid colour gets black, though its RGB
    // reads as black too.
    const Case cases[] = {
        {Qt::white, true}, {QColor(0, 0, 139), false}, {QColor(), true},
        {QColor::fromHsvF(0.5f, 1, 0.6f), false}, {QColor::fromHsvF(0.5f, 1, 0.62f), true},
    };
    for (const Case& c : cases) {
        const QColor border = ScrubGeometry::borderColor(c.fill);
        EXPECT_EQ(border.rgb() & 0xFFFFFF, c.black ? 0x000000u : 0xFFFFFFu);
        EXPECT_NEAR(border.alphaF(), c.black ? 0.7 : 0.8, 0.01);
    }
    EXPECT_EQ(ScrubGeometry::accessibilityValue(0.5), 50);
    // The percentage is cut, not rounded: 99.9 gives 99. Values that are not finite give 0, even
    // positive infinity, which is not clamped to 100.
    EXPECT_EQ(ScrubGeometry::accessibilityValue(0.999), 99);
    EXPECT_EQ(ScrubGeometry::accessibilityValue(std::nan("")), 0);
    EXPECT_EQ(ScrubGeometry::accessibilityValue(std::numeric_limits<double>::infinity()), 0);
}

TEST(ScrubGeometry, ThumbAndMarkerShapes)
{
    const QPointF c(50, 14);
    EXPECT_EQ(ScrubGeometry::thumbPath(ProgressIndicatorShape::circle, c, 13).boundingRect(), QRectF(43.5, 7.5, 13, 13));
    const QRectF diamond = ScrubGeometry::thumbPath(ProgressIndicatorShape::diamond, c, 13).boundingRect();
    // A square with side 13 * 0.78 = 10.14, turned by 45 degrees, is as wide as its diagonal,
    // about 14.34.
    EXPECT_NEAR(diamond.width(), 2 * 13 * 0.78 * 0.7071067, 1e-6);
    EXPECT_TRUE(ScrubGeometry::thumbPath(ProgressIndicatorShape::braces, c, 13).isEmpty());
    EXPECT_EQ(ScrubGeometry::milestonePath(MilestoneDotShape::dot, c).boundingRect(), QRectF(47.5, 11.5, 5, 5));
    EXPECT_EQ(ScrubGeometry::milestonePath(MilestoneDotShape::dash, c).boundingRect(), QRectF(49, 9, 2, 10));
    EXPECT_EQ(ScrubGeometry::milestonePath(MilestoneDotShape::diamond, c).boundingRect(), QRectF(46.5, 10.5, 7, 7));
}

namespace {
// Sends one left-button event at mid-height. buttons is the state after the event, so a release
// passes NoButton. sendEvent delivers before it returns, so callers can check the results at once.
void mouse(QWidget* w, QEvent::Type type, double x, Qt::MouseButtons buttons)
{
    const QPointF pos(x, 14);
    QMouseEvent event(type, pos, w->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}
}  // namespace

TEST(ProgressBarControl, ClicksAndDragsReportThroughScrubThenCommitOnRelease)
{
    ProgressBarControl bar;
    bar.resize(226, 28);
    QList<double> scrubbed, committed;
    bar.onScrub = [&](double v) { scrubbed << v; };
    bar.onCommit = [&](double v) { committed << v; };
    EXPECT_EQ(bar.sizeHint().height(), 28);
    EXPECT_EQ(bar.focusPolicy(), Qt::NoFocus);

    mouse(&bar, QEvent::MouseButtonPress, 113, Qt::LeftButton);
    EXPECT_EQ(scrubbed, QList<double>{0.5});
    EXPECT_TRUE(committed.isEmpty());
    EXPECT_TRUE(bar.isDragging());
    EXPECT_EQ(bar.geometryNow().thumbSize, 18);  // grows while dragged
    mouse(&bar, QEvent::MouseMove, 300, Qt::LeftButton);
    // The release reports a last scrub at its own position, (63 - 13) / 200 = 0.25, and commits
    // that value, not the 1 of the preceding move.
    mouse(&bar, QEvent::MouseButtonRelease, 63, Qt::NoButton);
    EXPECT_EQ(scrubbed, (QList<double>{0.5, 1, 0.25}));
    EXPECT_EQ(committed, QList<double>{0.25});
    EXPECT_FALSE(bar.isDragging());
    EXPECT_DOUBLE_EQ(bar.value, 0.25);

    // A move without a press does nothing.
    mouse(&bar, QEvent::MouseMove, 113, Qt::NoButton);
    EXPECT_EQ(scrubbed.size(), 3);

    // Both events are still sent to the widget, but neither callback may fire, so the counts stay
    // at 3 and 1.
    bar.isEnabled = false;
    mouse(&bar, QEvent::MouseButtonPress, 113, Qt::LeftButton);
    mouse(&bar, QEvent::MouseButtonRelease, 113, Qt::NoButton);
    EXPECT_EQ(scrubbed.size(), 3);
    EXPECT_EQ(committed.size(), 1);
}

TEST(ProgressBarControl, IsASliderForAssistiveTechnologies)
{
    ProgressBarControl bar;
    bar.value = 0.999;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&bar);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Slider);
    ASSERT_NE(iface->valueInterface(), nullptr);
    EXPECT_EQ(iface->valueInterface()->currentValue().toInt(), 99);
}

TEST(ProgressBarControl, PaintsTheThumbInTheFillColour)
{
    ProgressBarControl bar;
    bar.resize(226, 28);
    bar.value = 0.5;
    bar.fillColor = QColor(255, 0, 0);
    bar.thumbShadow = false;
    const QImage image = bar.grab().toImage();
    // At value 0.5 the thumb's centre is 13 + 0.5 * 200 = 113, the pixel read here. The mask
    // removes the alpha byte before comparing.
    EXPECT_EQ(QColor(image.pixel(113, 14)).rgb() & 0xFFFFFF, 0xFF0000u);
}

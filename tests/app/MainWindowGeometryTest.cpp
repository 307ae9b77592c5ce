/*
 * Checks the window arithmetic as plain functions of numbers, without opening a window. Collapsing
 * takes the pane plus one pixel from the width; expanding adds it back and may raise the height to
 * the minimum. The results carry the pane width and added height that the caller hands to the next
 * call, and an empty optional frame means that the window is left as it is. The remaining tests
 * cover the layout of the parts, the minimum sizes and the limits for restored frames and opacity.
 */
#include "app/MainWindowGeometry.h"

#include <gtest/gtest.h>

using namespace sondrel;
namespace G = sondrel::MainWindowGeometry;

TEST(MainWindowGeometry, RootLayoutPlacesRailSplitAndStrip)
{
    struct Case {
        QSizeF bounds;
        bool edge;
        QRectF rail, split, strip;
    };
    // The split gets what rail and strip leave: 819 - 104 - 22 = 693. At 100 wide that would be
    // -26, so it stops at 0 and the strip at 78 overlaps the rail. Without the strip, its
    // rectangle has no width and sits at the right edge.
    const Case cases[] = {
        {{1240, 780}, false, {0, 0, 104, 780}, {104, 0, 1136, 780}, {1240, 0, 0, 780}},
        {{819, 780}, true, {0, 0, 104, 780}, {104, 0, 693, 780}, {797, 0, 22, 780}},
        {{100, 300}, true, {0, 0, 104, 300}, {104, 0, 0, 300}, {78, 0, 22, 300}},
    };
    for (const Case& c : cases) {
        const auto layout = G::rootLayout(c.bounds, c.edge);
        EXPECT_EQ(layout.rail, c.rail);
        EXPECT_EQ(layout.split, c.split);
        EXPECT_EQ(layout.edge, c.strip);
    }
}

TEST(MainWindowGeometry, CollapseTable)
{
    struct Case {
        const char* what;
        QRectF frame;
        // The open pane's width, the width remembered so far, and the height that an earlier
        // expand added.
        double pane, last, added;
        QRectF expected;
        double expectedLast;
    };
    // The new width is frame - pane - 1, but at least 724: 900 - 420 - 1 = 479 becomes 724. The
    // added height is given back down to 520, so a 560-high frame loses 40 of the 80 and a
    // 500-high one loses nothing. A pane of 250 leaves the remembered 500 in place, while 600
    // replaces 420.
    const Case cases[] = {
        {"1240 wide with a 420 pane leaves 819", {50, 60, 1240, 780}, 420, 420, 0, {50, 60, 819, 780}, 420},
        {"never below the minimum width", {0, 0, 900, 780}, 420, 420, 0, {0, 0, 724, 780}, 420},
        {"the added height is given back, top kept", {0, 100, 1240, 640}, 420, 420, 80, {0, 100, 819, 560}, 420},
        {"only as far as 520 of content", {0, 100, 1240, 560}, 420, 420, 80, {0, 100, 819, 520}, 420},
        {"below 520 nothing is given back", {0, 100, 1240, 500}, 420, 420, 80, {0, 100, 819, 500}, 420},
        {"a narrow pane keeps the stored width", {0, 0, 1240, 780}, 250, 500, 0, {0, 0, 989, 780}, 500},
        {"a wide pane is remembered", {0, 0, 1400, 780}, 600, 420, 0, {0, 0, 799, 780}, 600},
    };
    for (const Case& c : cases) {
        const auto r = G::collapse(c.frame, c.pane, G::kMinWidth, c.last, c.added, true);
        ASSERT_TRUE(r.frame) << c.what;
        EXPECT_EQ(*r.frame, c.expected) << c.what;
        EXPECT_EQ(r.lastPaneWidth, c.expectedLast) << c.what;
        // The added height counts as settled after a collapse, even when only part of it could be
        // given back.
        EXPECT_EQ(r.heightAdded, 0) << c.what;
    }
}

TEST(MainWindowGeometry, ExpandTable)
{
    const QRectF screen(0, 0, 1920, 1050);
    struct Case {
        const char* what;
        QRectF frame;
        double last;
        std::optional<QRectF> screen;
        QRectF expected;
        double pane, added;
    };
    // The stored width is first held to 300–680, then added with one pixel: 819 + 680 + 1 = 1500.
    // A frame that overshoots the screen is moved: 1500 + 1240 passes 1920, so x becomes 680, and
    // 500 + 640 passes 1050, so y becomes 410. One larger than the screen is cut to it, and going
    // from 1200 down to 1050 reports no added height.
    const Case cases[] = {
        {"819 back to 1240 with a 420 pane", {50, 60, 819, 780}, 420, screen, {50, 60, 1240, 780}, 420, 0},
        {"560 high grows to 640, top kept", {50, 60, 819, 560}, 420, screen, {50, 60, 1240, 640}, 420, 80},
        {"a stored width above 680 gives 680", {50, 60, 819, 780}, 900, screen, {50, 60, 1500, 780}, 680, 0},
        {"below 300 gives 300", {50, 60, 819, 780}, 100, screen, {50, 60, 1120, 780}, 300, 0},
        {"near the right edge moves left", {1500, 60, 819, 780}, 420, screen, {680, 60, 1240, 780}, 420, 0},
        {"never wider than the screen", {0, 0, 1700, 780}, 420, screen, {0, 0, 1920, 780}, 420, 0},
        {"near the bottom moves up", {0, 500, 819, 600}, 420, screen, {0, 410, 1240, 640}, 420, 40},
        {"taller than the screen fits it", {0, 0, 819, 1200}, 420, screen, {0, 0, 1240, 1050}, 420, 0},
        {"without a screen nothing is moved", {1500, 60, 819, 780}, 420, std::nullopt, {1500, 60, 1240, 780}, 420, 0},
    };
    for (const Case& c : cases) {
        const auto r = G::expand(c.frame, c.last, c.screen, true);
        ASSERT_TRUE(r.frame) << c.what;
        EXPECT_EQ(*r.frame, c.expected) << c.what;
        EXPECT_EQ(r.paneWidth, c.pane) << c.what;
        EXPECT_EQ(r.heightAdded, c.added) << c.what;
    }
}

TEST(MainWindowGeometry, CollapseAndExpandRoundTrip)
{
    // Expanding a 560-high window adds 80, the next collapse takes them back.
    const auto expanded = G::expand({0, 0, 819, 560}, 420, std::nullopt, true);
    const auto collapsed = G::collapse(*expanded.frame, expanded.paneWidth, G::kMinWidth, 420, expanded.heightAdded, true);
    EXPECT_EQ(*collapsed.frame, QRectF(0, 0, 819, 560));
}

TEST(MainWindowGeometry, FullScreenOrZoomedLeavesTheFrame)
{
    // The last argument tells whether the frame may change. With false neither call returns one,
    // but the pane width is still worked out, so 900 is held to 680 below.
    const auto c = G::collapse({0, 0, 1240, 780}, 420, G::kMinWidth, 420, 80, false);
    EXPECT_FALSE(c.frame);
    EXPECT_EQ(c.lastPaneWidth, 420);
    const auto e = G::expand({0, 0, 1240, 780}, 900, QRectF(0, 0, 1920, 1050), false);
    EXPECT_FALSE(e.frame);
    EXPECT_EQ(e.paneWidth, 680);
}

TEST(MainWindowGeometry, MinimumSizes)
{
    EXPECT_EQ(G::minimumHeight(true), 520);
    EXPECT_EQ(G::minimumHeight(false), 640);
    struct Case {
        QRectF frame;
        QSizeF minimum;
        std::optional<QRectF> expected;
    };
    // Each side is raised on its own and the origin stays: 600 × 400 grows both ways, 800 × 560
    // only in height. nullopt means that no resize is needed.
    const Case cases[] = {
        {{10, 20, 1240, 780}, {724, 640}, std::nullopt},
        {{10, 20, 724, 639.6}, {724, 640}, std::nullopt},  // within half a pixel
        {{10, 20, 800, 560}, {724, 640}, QRectF(10, 20, 800, 640)},
        {{10, 20, 600, 400}, {724, 520}, QRectF(10, 20, 724, 520)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(G::enforceMinimum(c.frame, c.minimum), c.expected);
}

TEST(MainWindowGeometry, RestoreGuardAndOpacity)
{
    // One side below the limit is enough to reject a frame. The height limit is 520, the minimum
    // with the pane collapsed, so a frame stored in that state can come back.
    EXPECT_TRUE(G::restoredFrameTooSmall({723, 780}));
    EXPECT_TRUE(G::restoredFrameTooSmall({1240, 519}));
    EXPECT_FALSE(G::restoredFrameTooSmall({724, 520}));
    EXPECT_EQ(G::clampedOpacity(0.2), 0.4);
    EXPECT_EQ(G::clampedOpacity(1.0), 1.0);
    EXPECT_EQ(G::clampedOpacity(0.7), 0.7);
    EXPECT_EQ(G::clampedOpacity(3.0), 1.0);
}

TEST(MainWindowGeometry, MinimumSizesGiveWayToTheRoomTheScreenLeaves)
{
    struct Case {
        const char* what;
        bool collapsed;
        std::optional<QSizeF> room;
        QSizeF expected;
    };
    // Rooms for the content: the screen's free part less a 25-px title bar and border and a 21-px menu bar.
    const Case cases[] = {
        {"no screen known", false, std::nullopt, {724, 640}},
        {"1366x768 with the pane", false, QSizeF(1364, 722), {724, 640}},
        {"1280x800 with the pane", false, QSizeF(1278, 754), {724, 640}},
        {"1024x640 with the pane", false, QSizeF(1022, 594), {724, 594}},
        {"1024x640 with the pane collapsed", true, QSizeF(1022, 594), {724, 520}},
        {"1024x640 with a 30-px panel", false, QSizeF(1022, 564), {724, 564}},
        {"800x480, collapsed", true, QSizeF(798, 434), {724, 434}},
        {"a screen narrower than the window's minimum", false, QSizeF(638, 434), {638, 434}},
    };
    for (const Case& c : cases) {
        // Each side is the smaller of the usual minimum and the room. A room 594 high lowers 640
        // to 594, but leaves the collapsed 520 as it is.
        const QSizeF minimum = G::minimumContentSize(c.collapsed, c.room);
        EXPECT_EQ(minimum, c.expected) << c.what << ": " << minimum.width() << "x" << minimum.height();
    }
}

TEST(MainWindowGeometry, ExpandingGrowsOnlyToTheMinimumHeightTheScreenAllows)
{
    // On 1024x640 the shown minimum is 594, not 640: a 500-high window grows by 94 and stays on screen.
    const QRectF content(1, 41, 1022, 594);
    // The fifth argument takes the place of the usual 640. The width becomes 600 + 421 = 1021,
    // within 1022, and 41 + 594 meets the bottom edge exactly, so nothing has to move.
    const auto r = G::expand({1, 41, 600, 500}, 420, content, true, 594);
    ASSERT_TRUE(r.frame);
    EXPECT_EQ(r.heightAdded, 94);
    EXPECT_EQ(r.frame->height(), 594);
    EXPECT_TRUE(content.contains(*r.frame)) << r.frame->x() << "," << r.frame->y() << " " << r.frame->width() << "x"
                                            << r.frame->height();
}

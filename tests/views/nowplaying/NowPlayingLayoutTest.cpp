/*
 * Checks the now-playing geometry as a pure calculation: an Input with a size and visibility flags
 * goes into compute(), and the returned rectangles are compared with no widget involved. Most
 * expectations are gaps between neighbouring rectangles, so they tell which distances are fixed
 * and which absorb a change in height.
 */
#include "shell/NowPlayingLayout.h"

#include <gtest/gtest.h>

using namespace sondrel;

namespace {

// The artwork and title hang from the top and the secondary row stands 28 px above the bottom. The
// slack collects between the stars row and the controls, hence the two "at least 18" checks.
TEST(NowPlayingLayout, ScrubBarBelowOrAboveTheTransportRow)
{
    NowPlayingLayout::Input input;
    input.size = QSize(420, 900);
    input.progressBelow = true;
    const NowPlayingLayout below = NowPlayingLayout::compute(input);
    EXPECT_EQ(below.artwork, QRect(36, 40, 348, 348));
    EXPECT_EQ(below.title.top(), 40 + 348 + 26);
    EXPECT_EQ(below.secondaryRow.bottom() + 1, 900 - 28);
    EXPECT_EQ(below.scrub.top(), below.transportRow.bottom() + 1 + 22);
    EXPECT_EQ(below.secondaryRow.top(), below.elapsed.bottom() + 1 + 28);
    EXPECT_GE(below.transportRow.top(), below.starsRow.bottom() + 1 + 18);
    EXPECT_EQ(below.play.size(), QSize(76, 76));
    // QRectF gives the true middle, 172 + 76 / 2 = 210. QRect::center() works on whole pixels and
    // would give 209 for this even width.
    EXPECT_EQ(QRectF(below.play).center().x(), 210);

    input.progressBelow = false;
    const NowPlayingLayout above = NowPlayingLayout::compute(input);
    EXPECT_EQ(above.transportRow.top(), above.elapsed.bottom() + 1 + 22);
    EXPECT_EQ(above.secondaryRow.top(), above.transportRow.bottom() + 1 + 28);
    EXPECT_GE(above.scrub.top(), above.starsRow.bottom() + 1 + 18);
    EXPECT_EQ(above.secondaryRow, below.secondaryRow);
    // The upper part does not move with the order.
    EXPECT_EQ(above.starsRow, below.starsRow);
}

TEST(NowPlayingLayout, AShortPaneNarrowsTheTitleGapBeforeShrinkingTheArtwork)
{
    NowPlayingLayout::Input input;
    input.size = QSize(420, 900);
    const NowPlayingLayout tall = NowPlayingLayout::compute(input);
    // The height the pane can lose before the gap under the stars row reaches its minimum of 18.
    // Subtracting it below makes each further pixel a real shortage.
    const int spare = tall.transportRow.top() - (tall.starsRow.bottom() + 1 + 18);
    // Just short enough to need 6 of the 10 px the title gap can give.
    input.size.setHeight(900 - spare - 6);
    NowPlayingLayout l = NowPlayingLayout::compute(input);
    EXPECT_EQ(l.artwork.width(), 348);
    EXPECT_EQ(l.title.top() - (l.artwork.bottom() + 1), 20);
    // Shorter still: the gap stays at 16 and the artwork gives the rest, staying square and centred.
    input.size.setHeight(900 - spare - 40);
    l = NowPlayingLayout::compute(input);
    EXPECT_EQ(l.title.top() - (l.artwork.bottom() + 1), 16);
    // Of the 40 px missing, the title gap gives 26 - 16 = 10 and the artwork the other 30.
    EXPECT_EQ(l.artwork.width(), 348 - 30);
    EXPECT_EQ(l.artwork.height(), l.artwork.width());
    EXPECT_EQ(QRectF(l.artwork).center().x(), QRectF(tall.artwork).center().x());
    EXPECT_EQ(l.transportRow.top(), l.starsRow.bottom() + 1 + 18);
}

// A hidden element gets a null rectangle. The middle groups close up and centre again, while
// shuffle and sleep keep their 46 px side margins.
TEST(NowPlayingLayout, HiddenButtonsDropOutAndRowsCloseUp)
{
    NowPlayingLayout::Input input;
    input.size = QSize(420, 900);
    const NowPlayingLayout all = NowPlayingLayout::compute(input);
    EXPECT_EQ(all.playlist.left() - (all.stars[4].right() + 1), 26);
    EXPECT_EQ(all.stars[1].left() - (all.stars[0].right() + 1), 12);
    EXPECT_EQ(all.shuffle.left(), 46);
    EXPECT_EQ(all.sleep.right() + 1, 420 - 46);

    input.showStars = false;
    input.showBack = false;
    input.showRepeat = false;
    input.showQueue = false;
    const NowPlayingLayout some = NowPlayingLayout::compute(input);
    EXPECT_TRUE(some.stars[0].isNull());
    EXPECT_EQ(some.info.left() - (some.playlist.right() + 1), 12);
    EXPECT_EQ(QRectF(some.starsRow).center().x(), 210);
    EXPECT_TRUE(some.previous.isNull());
    // The row left over is 76 + 44 + 40 = 160 wide, so it starts at (420 - 160) / 2 = 130.
    EXPECT_EQ(some.play.left(), (420 - (76 + 44 + 40)) / 2);
    EXPECT_EQ(some.shuffle.left(), 46);
    EXPECT_EQ(some.sleep.right() + 1, 420 - 46);
    EXPECT_TRUE(some.repeat.isNull());
    // Corner buttons: style at the right, mini before it.
    EXPECT_EQ(all.style.right() + 1, 420 - 16);
    EXPECT_EQ(all.style.left() - (all.mini.right() + 1), 14);
    EXPECT_EQ(all.mini.top(), 12);
}

}  // namespace

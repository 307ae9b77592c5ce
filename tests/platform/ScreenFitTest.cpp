/*
 * Checks the arithmetic that places a window's client rectangle on a screen: centring a new
 * window, bringing a stored one back inside and lowering a minimum size. Each test runs a table of
 * plain numbers through one ScreenFit function, so no window has to be shown. Client rectangles
 * leave out the decoration; the shared one adds 2 pixels of width and 25 of height, and the frame
 * with it is what has to fit.
 */
#include "platform/ScreenFit.h"

#include <gtest/gtest.h>

using namespace sondrel;

namespace {

// A title bar of 20 and borders of 1 (5 at the bottom), as a common window manager draws them.
const QMargins kTitleBarAndBorders(1, 20, 1, 5);

// gtest has no readable form for a QRect, so failures print this one, such as "340,157 1240x780".
std::string screenFitRect(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

TEST(ScreenFit, AWindowOpeningForTheFirstTimeIsCentredInTheRoomItHas)
{
    struct Case {
        const char* what;
        QSize size;
        QRect available;
        QRect client;
    };
    // First row: the frame is 1242x805, so it starts at (1920 - 1242) / 2 = 339 and (1080 - 805) /
    // 2 = 137; the left border and title bar bring the client to 340,157. Second row: 768 - 25
    // leaves a height of 743. Odd remainders round down: 640 - 585 = 55 puts About's frame at 27.
    const Case cases[] = {
        {"1920x1080: as large as it asks", {1240, 780}, {0, 0, 1920, 1080}, {340, 157, 1240, 780}},
        {"1366x768: lower by the title bar and borders", {1240, 780}, {0, 0, 1366, 768}, {63, 20, 1240, 743}},
        {"1280x800: 780 high with its title bar does not fit", {1240, 780}, {0, 0, 1280, 800}, {20, 20, 1240, 775}},
        {"1024x640: the whole screen", {1240, 780}, {0, 0, 1024, 640}, {1, 20, 1022, 615}},
        {"1366x768 with a 30-px panel at the bottom", {1240, 780}, {0, 0, 1366, 738}, {63, 20, 1240, 713}},
        {"1280x800 with a 28-px panel at the top", {1240, 780}, {0, 28, 1280, 772}, {20, 48, 1240, 747}},
        {"1024x640 with a 48-px panel at the left", {1240, 780}, {48, 0, 976, 640}, {49, 20, 974, 615}},
        {"About on 1024x640", {520, 560}, {0, 0, 1024, 640}, {252, 47, 520, 560}},
        {"About on 1024x640 with a 60-px panel", {520, 560}, {0, 0, 1024, 580}, {252, 20, 520, 555}},
    };
    for (const Case& c : cases) {
        const QRect client = ScreenFit::centred(c.size, c.available, kTitleBarAndBorders);
        EXPECT_EQ(client, c.client) << c.what << ": " << screenFitRect(client);
        EXPECT_TRUE(c.available.contains(client.marginsAdded(kTitleBarAndBorders))) << c.what;
    }
}

TEST(ScreenFit, AStoredFrameComesBackInsideTheScreenItOpensOn)
{
    struct Case {
        const char* what;
        QRect client;
        QRect available;
        QMargins decoration;
        QRect expected;
    };
    // A client too large is cut to the room, and an edge moves only as far as it must. Past the
    // corner of 1280x800, the left becomes 1280 - 1 - 1000 = 279 and the top 800 - 5 - 700 = 95.
    const Case cases[] = {
        {"inside already: left as it is", {100, 120, 800, 500}, {0, 0, 1280, 800}, kTitleBarAndBorders, {100, 120, 800, 500}},
        {"from 1920x1080 to 1024x640: shrunk to the room, moved in", {341, 170, 1240, 780}, {0, 0, 1024, 640},
         kTitleBarAndBorders, {1, 20, 1022, 615}},
        {"from 1920x1080 to 1366x768: keeps its left edge", {341, 170, 1000, 700}, {0, 0, 1366, 768}, kTitleBarAndBorders,
         {341, 63, 1000, 700}},
        {"past the bottom right corner of 1280x800", {400, 300, 1000, 700}, {0, 0, 1280, 800}, kTitleBarAndBorders,
         {279, 95, 1000, 700}},
        {"the title bar above the screen's top", {64, 14, 1240, 780}, {0, 0, 1366, 768}, kTitleBarAndBorders,
         {64, 20, 1240, 743}},
        {"off the left edge", {-300, 100, 900, 500}, {0, 0, 1024, 640}, kTitleBarAndBorders, {1, 100, 900, 500}},
        {"under a top panel", {21, 30, 1240, 780}, {0, 28, 1280, 772}, kTitleBarAndBorders, {21, 48, 1240, 747}},
        {"under a left panel", {1, 20, 900, 500}, {48, 0, 976, 640}, kTitleBarAndBorders, {49, 20, 900, 500}},
        {"a frameless window past the corner of 1024x640", {900, 700, 372, 156}, {0, 0, 1024, 640}, {},
         {652, 484, 372, 156}},
        {"no screen known: left as it is", {900, 700, 372, 156}, {}, kTitleBarAndBorders, {900, 700, 372, 156}},
    };
    for (const Case& c : cases) {
        const QRect fitted = ScreenFit::fit(c.client, c.available, c.decoration);
        EXPECT_EQ(fitted, c.expected) << c.what << ": " << screenFitRect(fitted);
        // An empty area stands for no known screen and can contain nothing, so only the expected
        // rectangle is checked then.
        if (!c.available.isEmpty()) {
            EXPECT_TRUE(c.available.contains(fitted.marginsAdded(c.decoration))) << c.what;
        }
    }
}

TEST(ScreenFit, MinimumSizesGiveWayToASmallerScreen)
{
    struct Case {
        const char* what;
        QSize minimum;
        QRect available;
        QSize expected;
    };
    // Width and height give way separately: on 1024x640 the width of 724 stays while the height
    // drops to 640 - 25 = 615; on 480x300 both shrink, to 478 and 275.
    const Case cases[] = {
        {"the main window's 724x659 on 1366x768", {724, 659}, {0, 0, 1366, 768}, {724, 659}},
        {"the main window's 724x659 on 1024x640", {724, 659}, {0, 0, 1024, 640}, {724, 615}},
        {"the main window's 724x659 on 1024x640 with a panel", {724, 659}, {0, 0, 1024, 610}, {724, 585}},
        {"Preferencias' 560x300 on a 640x360 screen", {560, 300}, {0, 0, 640, 360}, {560, 300}},
        {"Preferencias' 560x300 on a 480x300 screen", {560, 300}, {0, 0, 480, 300}, {478, 275}},
        {"no screen known", {724, 659}, {}, {724, 659}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenFit::minimumWithin(c.minimum, c.available, kTitleBarAndBorders), c.expected) << c.what;
}

}  // namespace

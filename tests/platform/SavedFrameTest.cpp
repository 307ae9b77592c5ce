// Reading back the frame QWidget::saveGeometry stored, and the decoration it was stored with.

#include "platform/widgets/WindowFit.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QWidget>

using namespace sondrel;

namespace {

// QRect's right() and bottom() lie one pixel inside the true edge, on both rectangles alike, so
// the differences come out exact: a client left of 101 in a frame starting at 100 gives a margin
// of 1.
QMargins marginsOf(const QWidget& window)
{
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

}  // namespace

TEST(SavedFrame, AFrameStoredByAShownWindowGivesItsRectanglesAndItsDecoration)
{
    QWidget window;
    window.resize(640, 480);
    window.move(100, 60);
    window.show();
    // A window manager may add its decoration some time after show(), so the geometry is saved
    // only once the margins are no longer all zero; saving earlier could store a frame without
    // them.
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible() && !marginsOf(window).isNull(); }));
    const auto read = WindowFit::readSavedFrame(window.saveGeometry());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->frame, window.frameGeometry());
    EXPECT_EQ(read->client, window.geometry());
    EXPECT_EQ(read->decoration(), marginsOf(window));
    EXPECT_FALSE(read->maximizedOrFullScreen);
}

TEST(SavedFrame, WhatTellsNoDecorationOrIsNoStoredFrame)
{
    QWidget neverShown;
    neverShown.setGeometry(30, 40, 500, 300);
    const auto unshown = WindowFit::readSavedFrame(neverShown.saveGeometry());
    ASSERT_TRUE(unshown);
    EXPECT_EQ(unshown->client, QRect(30, 40, 500, 300));
    EXPECT_TRUE(unshown->decoration().isNull()) << "stored before the window system told one";

    const QByteArray whole = neverShown.saveGeometry();
    const struct {
        const char* what;
        QByteArray bytes;
    } refused[] = {
        {"nothing", QByteArray()},
        {"another kind of data", QByteArray("{\"frame\": [0, 0, 10, 10]}")},
        {"cut short", whole.left(20)},
    };
    // The last entry is the start of a frame that reads well when whole, so only its missing end
    // can be the ground for refusing it.
    for (const auto& c : refused)
        EXPECT_EQ(WindowFit::readSavedFrame(c.bytes), std::nullopt) << c.what;
}

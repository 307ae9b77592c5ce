/*
 * Paints themed widgets off screen and compares their centre pixels with the colours expected for
 * each role, with and without a settings store. An event filter counts paints around posted
 * notifications, and a press sent to a child shows whether its parent receives it. Teardown resets
 * ThemeManager first and then runs the base teardown, because the store is shared between tests.
 * The disc geometry of the round button is checked apart, without that fixture.
 */
#include "platform/NotificationCenter.h"
#include "settings/ThemeManager.h"
#include "shell/widgets/CircleButton.h"
#include "shell/widgets/ThemedView.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>

using namespace sondrel;

namespace {

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on, so the watched widget still paints.
        return false;
    }
};

class ThemedViewTest : public test::IsolatedTest {
protected:
    void TearDown() override
    {
        ThemeManager::resetForTesting();
        test::IsolatedTest::TearDown();
    }
};

// The mask drops the alpha byte, so the result compares with a plain 0xRRGGBB number.
QRgb centre(QWidget& w) { return w.grab().toImage().pixel(w.width() / 2, w.height() / 2) & 0xFFFFFF; }

}  // namespace

TEST_F(ThemedViewTest, SurfaceFollowsTheThemeAndFallsBackWithoutAStore)
{
    ThemedView view(ThemedView::Role::surface);
    view.resize(40, 20);
    EXPECT_EQ(centre(view), 0xF7F8EFu);  // no settings store

    auto* store = new ThemeManager();
    store->setSelectedThemeID(QStringLiteral("carbon"));
    EXPECT_EQ(centre(view), 0x1E2022u);
    ThemedView background(ThemedView::Role::background);
    background.resize(40, 20);
    EXPECT_EQ(centre(background), 0x131415u);
    ThemedView black(ThemedView::Role::black);
    black.resize(10, 10);
    EXPECT_EQ(centre(black), 0x000000u);
}

TEST_F(ThemedViewTest, RepaintsOnThemeDidChange)
{
    ThemedView view(ThemedView::Role::background);
    view.resize(40, 20);
    view.show();
    PaintCounter counter;
    view.installEventFilter(&counter);
    test::processEventsFor(50);
    // Read after the first showing has settled, so its paints do not count as a reaction.
    const int before = counter.paints;
    NotificationCenter::shared().post(Notifications::themeDidChange);
    ASSERT_TRUE(test::waitUntil([&] { return counter.paints > before; }, 5000));
    // Other notifications do not repaint.
    test::processEventsFor(50);
    // A new baseline after a pause, so late paints from the first notification are not blamed on
    // the second.
    const int after = counter.paints;
    NotificationCenter::shared().post(Notifications::transitionModeChanged);
    test::processEventsFor(100);
    EXPECT_EQ(counter.paints, after);
}

namespace {
class PressCounter : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};
}  // namespace

TEST_F(ThemedViewTest, APressOnTheStripIsNotHandedToItsParent)
{
    PressCounter parent;
    auto* strip = new ThemedView(ThemedView::Role::surface, &parent);
    strip->resize(40, 20);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // Qt offers an ignored press to the parent widget, where PressCounter would count it.
    QApplication::sendEvent(strip, &press);
    EXPECT_TRUE(press.isAccepted());
    EXPECT_EQ(parent.presses, 0);
}

TEST(CircleButton, DiscSpansTheShorterSideCentredAndDiameterSetsTheSize)
{
    // The shorter side, 30, is the diameter; the 10 left over in width is halved, giving x = 5.
    EXPECT_EQ(CircleButton::discRect(QSizeF(40, 30)), QRectF(5, 0, 30, 30));
    EXPECT_EQ(CircleButton::discRect(QSizeF(30, 50)), QRectF(0, 10, 30, 30));
    CircleButton button;
    const QSize natural = button.sizeHint();
    button.diameter = 44;
    EXPECT_EQ(button.sizeHint(), QSize(44, 44));
    button.diameter = 0;
    EXPECT_EQ(button.sizeHint(), natural);

    button.fillColor = QColor(0, 128, 255);
    button.resize(40, 30);
    const QImage image = button.grab().toImage();
    EXPECT_EQ(image.pixel(20, 15) & 0xFFFFFF, 0x0080FFu);
    EXPECT_NE(image.pixel(1, 15) & 0xFFFFFF, 0x0080FFu);  // outside the disc
}

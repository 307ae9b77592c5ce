#include "app/ContentColumnViewController.h"
#include "app/MainSplitter.h"
#include "app/MainWindow.h"
#include "app/MainWindowController.h"
#include "app/RailViewController.h"
#include "app/RootView.h"
#include "library/LibraryManager.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/ThemeManager.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QToolButton>

using namespace sondrel;

namespace {

class MainWindowControllerTest : public test::IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        LibraryManager::resetForTesting();
        ThemeManager::resetForTesting();
    }
    void TearDown() override
    {
        m_controller.reset();
        LibraryManager::resetForTesting();
        ThemeManager::resetForTesting();
        IsolatedTest::TearDown();
    }
    MainWindowController& controller()
    {
        if (!m_controller) {
            m_controller = std::make_unique<MainWindowController>();
            // A desktop larger than the offscreen platform's 800 × 600 screen.
            m_controller->visibleArea = [] { return QRectF(0, 0, 1920, 1050); };
            m_controller->showWindow();
            test::waitUntil([&] { return m_controller->window()->isVisible(); });
        }
        return *m_controller;
    }
    QSize windowSize() { return controller().window()->size(); }

    std::unique_ptr<MainWindowController> m_controller;
};

TEST_F(MainWindowControllerTest, FirstLaunchSizeAndTitle)
{
    MainWindowController& main = controller();
    EXPECT_EQ(main.window()->windowTitle(), QStringLiteral("Sondrel"));
    EXPECT_EQ(windowSize(), QSize(1240, 780));
    EXPECT_FALSE(main.isNowPlayingCollapsed());
    EXPECT_EQ(main.minimumContentSize(), QSize(724, 640));
    EXPECT_EQ(main.rail().selected(), RailSection::library);
    EXPECT_EQ(main.rail().geometry(), QRect(0, 0, 104, 780));
    EXPECT_FALSE(main.root().edgeVisible());
}

TEST_F(MainWindowControllerTest, CollapseLeaves819AndTheStripThenExpandRestores)
{
    MainWindowController& main = controller();
    main.split().setPaneCollapsed(false, 420);
    ASSERT_EQ(main.split().paneWidth(), 420);

    main.setNowPlayingCollapsed(true);
    ASSERT_TRUE(test::waitUntil([&] { return windowSize().width() == 819; })) << windowSize().width();
    EXPECT_TRUE(main.isNowPlayingCollapsed());
    EXPECT_TRUE(main.root().edgeVisible());
    EXPECT_EQ(main.root().edge()->geometry(), QRect(819 - 22, 0, 22, 780));
    EXPECT_EQ(main.minimumContentSize(), QSize(724, 520));

    main.setNowPlayingCollapsed(false);
    ASSERT_TRUE(test::waitUntil([&] { return windowSize().width() == 1240 && main.split().paneWidth() == 420; }))
        << windowSize().width() << " " << main.split().paneWidth();
    EXPECT_FALSE(main.root().edgeVisible());
    EXPECT_EQ(main.minimumContentSize(), QSize(724, 640));
}

}  // namespace

/*
 * Counts how often a controller rebuilds while its page is shown and hidden. A change on a hidden
 * page leaves a stale mark, and the next show rebuilds once and clears it; a change on a visible
 * page rebuilds at once.
 */
#include "shell/StaleWhileHiddenController.h"
#include "shell/widgets/StaleWhileHiddenView.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace sondrel;

namespace {

class CountingController : public StaleWhileHiddenController {
public:
    explicit CountingController(QObject* parent) : StaleWhileHiddenController(parent) {}

    void reload() override
    {
        // Counts just the rebuilds that beginRebuild lets through, so the number can be compared
        // with rebuildCount().
        if (beginRebuild())
            ++rebuilds;
    }
    // Plays the part of an observed source, as installObservers here registers nothing.
    void sourceChanged() { changed(); }

    int rebuilds = 0;
    int installs = 0;

protected:
    void installObservers() override { ++installs; }
};

class Page : public StaleWhileHiddenView {
public:
    // Loading in the constructor gives the first rebuild before the page is shown. The page is the
    // controller's QObject parent and deletes it.
    Page() : controller(new CountingController(this)) { loadController(controller); }

    CountingController* controller;
};

using StaleWhileHiddenViewTest = test::IsolatedTest;

}  // namespace

TEST_F(StaleWhileHiddenViewTest, ThePageLoadsItsControllerHiddenAndShowingAndHidingTellIt)
{
    Page page;
    CountingController& controller = *page.controller;
    EXPECT_TRUE(controller.isViewLoaded());
    EXPECT_EQ(controller.rebuilds, 1);
    EXPECT_EQ(controller.installs, 1);
    // A second load must neither rebuild nor install the observers twice.
    controller.viewDidLoad();
    EXPECT_EQ(controller.rebuilds, 1);
    EXPECT_EQ(controller.installs, 1);

    controller.sourceChanged();  // not on screen yet: only marked
    EXPECT_TRUE(controller.isStale());
    EXPECT_EQ(controller.rebuilds, 1);
    page.show();
    EXPECT_FALSE(controller.isStale());
    EXPECT_EQ(controller.rebuilds, 2);
    EXPECT_EQ(controller.rebuildCount(), 2);
    controller.sourceChanged();  // on screen: at once
    EXPECT_EQ(controller.rebuilds, 3);

    page.hide();
    controller.sourceChanged();
    controller.sourceChanged();
    EXPECT_TRUE(controller.isStale());
    EXPECT_EQ(controller.rebuilds, 3);
    page.show();
    EXPECT_EQ(controller.rebuilds, 4);  // once for both changes
}

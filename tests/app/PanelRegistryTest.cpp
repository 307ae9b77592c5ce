/*
 * Checks how the shared registry makes, keeps and restyles the auxiliary windows. show() looks a
 * window up by key, builds it on the first request from the content that ShellViews offers or from
 * an empty page, and returns the same window later. Closing only hides a window, so it keeps its
 * place and still takes part in theme changes.
 */
#include "app/PanelRegistry.h"
#include "app/PlaceholderPage.h"
#include "platform/NotificationCenter.h"
#include "settings/ThemeColors.h"
#include "settings/ThemeManager.h"
#include "shell/ShellViews.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace sondrel;

namespace {

class PanelRegistryTest : public test::IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        ThemeManager::resetForTesting();
        PanelRegistry::resetForTesting();
    }
    void TearDown() override
    {
        // The windows go first, before the ShellViews hooks that supply their content and the
        // theme that colours them.
        PanelRegistry::resetForTesting();
        ShellViews::shared() = ShellViews();
        ThemeManager::resetForTesting();
        IsolatedTest::TearDown();
    }
    // Reads the palette and not painted pixels, so closed windows can be checked too.
    static QColor background(QWidget* window) { return window->palette().color(QPalette::Window); }
};

TEST_F(PanelRegistryTest, EachWindowIsMadeOnceAndComesBackAsItWas)
{
    PanelRegistry& registry = PanelRegistry::shared();
    int made = 0;
    // Counts how often content is built; a second show() must not run it again.
    ShellViews::shared().auxiliaryContent[QStringLiteral("stats")] = [&]() -> QWidget* {
        ++made;
        return new QWidget;
    };
    QWidget* first = registry.show(QStringLiteral("stats"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Estadísticas"));
    EXPECT_EQ(first->size(), QSize(760, 660));
    EXPECT_EQ(first->minimumSize(), QSize(560, 420));
    // An unusual position shows that the window comes back where it was left and is not placed
    // anew.
    first->move(37, 41);
    first->close();
    EXPECT_FALSE(first->isVisible());

    QWidget* again = registry.show(QStringLiteral("stats"));
    EXPECT_EQ(again, first);
    EXPECT_TRUE(again->isVisible());
    EXPECT_EQ(again->pos(), QPoint(37, 41));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(registry.count(), 1);
    // An unknown key gives null and no window, so callers have to check the result.
    EXPECT_EQ(registry.show(QStringLiteral("unknown")), nullptr);
}

TEST_F(PanelRegistryTest, WindowsWithoutTheirViewShowAnEmptyPageWithTheTitle)
{
    const QList<std::tuple<QString, QString, QSize, bool>> expected{
        {"about", "Acerca de Sondrel", {520, 560}, false},
        {"libraryAdmin", "Biblioteca", {640, 560}, true},
        {"stats", "Estadísticas", {760, 660}, true},
        {"achievements", "Logros", {720, 640}, true},
    };
    for (const auto& [key, title, size, resizable] : expected) {
        QWidget* window = PanelRegistry::shared().show(key);
        ASSERT_NE(window, nullptr) << key.toStdString();
        EXPECT_EQ(window->windowTitle(), title);
        EXPECT_EQ(window->size(), size);
        // A window of fixed size has equal minimum and maximum sizes; "about" is the one such case
        // here.
        EXPECT_EQ(window->minimumSize() == window->maximumSize(), !resizable) << key.toStdString();
        auto* page = window->findChild<PlaceholderPage*>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->title(), title);
    }
    EXPECT_EQ(PanelRegistry::shared().count(), 4);
}

TEST_F(PanelRegistryTest, OneObserverRestylesEveryWindowClosedOrNot)
{
    // Without a settings store: the light appearance and the fixed background.
    QWidget* about = PanelRegistry::shared().show(QStringLiteral("about"));
    EXPECT_EQ(background(about), colorFromHex(QStringLiteral("#EEF0E5")));
    EXPECT_TRUE(PanelRegistry::shared().hasThemeObserver());

    ThemeManager store;
    // The three windows differ on purpose: "about" was made before the store existed, "stats" is
    // closed before the change, and "achievements" stays open.
    QWidget* stats = PanelRegistry::shared().show(QStringLiteral("stats"));
    QWidget* achievements = PanelRegistry::shared().show(QStringLiteral("achievements"));
    stats->close();

    store.setSelectedThemeID(QStringLiteral("carbon"));  // posts "themeDidChange"
    const QColor dark = colorFromHex(store.currentTheme().backgroundHex);
    ASSERT_TRUE(store.currentTheme().isDark());
    for (QWidget* window : {about, stats, achievements}) {
        EXPECT_EQ(background(window), dark);
        // The input background must turn dark as well, which shows that more of the palette
        // changes than the window colour.
        EXPECT_LT(window->palette().color(QPalette::Base).lightness(), 128);
    }
}

}  // namespace

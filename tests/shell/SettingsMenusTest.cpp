/*
 * Builds the settings menus, performs items as a user's choice would and checks what reaches the
 * ThemeManager, UserDefaults and the notification observers. A MenuSpec is a snapshot: its check
 * marks show the state at the time it was built, so a test builds the menu again to see a change.
 * One test passes null as the store to show what works without it.
 */
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/ThemeManager.h"
#include "shell/SettingsMenus.h"
#include "shell/ThemeMenuBuilder.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace sondrel;

namespace {

// Resets ThemeManager after the base set-up and before the base clean-up, so both resets happen
// while the isolated environment is in force and no earlier choice carries over.
class SettingsMenusTest : public test::IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        ThemeManager::resetForTesting();
    }
    void TearDown() override
    {
        ThemeManager::resetForTesting();
        IsolatedTest::TearDown();
    }
    // Runs action and returns how many times name was posted meanwhile. Posts delivered after
    // action returns are not counted, and the observer's context lives no longer than this call.
    int countPosts(const QString& name, const std::function<void()>& action)
    {
        int posts = 0;
        QObject context;
        NotificationCenter::shared().observe(name, &context, [&](const QVariant&) { ++posts; });
        action();
        return posts;
    }
};

TEST_F(SettingsMenusTest, NowPlayingElementSwitchesWriteTheirSettings)
{
    ThemeManager store;
    const MenuSpec menu = SettingsMenus::nowPlayingElementsMenu(&store);
    EXPECT_EQ(MenuSpec::outline(menu.children),
              (QStringList{"Calificación", "Agregar a lista", "Info de canción", "Botón anterior", "Botón siguiente",
                           "Barra de progreso debajo de los controles", "-", "Fila secundaria", "Shuffle", "Repetir",
                           "Temporizador de sueño", "Cola de reproducción"}));
    // Listed in menu order without the separator. k advances on switches alone, which keeps keys
    // and items in step, and the final check proves that no key was left over.
    const QStringList keys{"npShowRating", "npShowAddToPlaylist", "npShowEditInfo", "npShowBack", "npShowNext",
                           "npProgressBelowControls", "npShowSecondaryRow", "npShowShuffle", "npShowRepeat",
                           "npShowSleepTimer", "npShowQueue"};
    qsizetype k = 0;
    for (const MenuSpec& item : menu.children) {
        if (item.kind == MenuSpec::Kind::separator)
            continue;
        const QString key = keys[k++];
        SCOPED_TRACE(key.toStdString());
        ASSERT_EQ(item.checked, std::optional<bool>(true));
        ASSERT_TRUE(SettingsMenus::perform(item));
        EXPECT_EQ(UserDefaults::standard().boolValue(key), std::optional<bool>(false));
        // The store's property has the same name as the defaults key, so one string serves both
        // lookups.
        EXPECT_FALSE(store.property(key.toLatin1().constData()).toBool());
        // The rebuilt item shows the new state; choosing it again turns the setting back on.
        const MenuSpec rebuilt = SettingsMenus::nowPlayingElementsMenu(&store);
        const MenuSpec* again = rebuilt.find(item.title);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->checked, std::optional<bool>(false));
        SettingsMenus::perform(*again);
        EXPECT_EQ(UserDefaults::standard().boolValue(key), std::optional<bool>(true));
    }
    EXPECT_EQ(k, keys.size());
}

TEST_F(SettingsMenusTest, ChoicesWriteValuesAndCheckTheCurrentOne)
{
    ThemeManager store;
    const MenuSpec sizes = SettingsMenus::fontSizeMenu(&store);
    EXPECT_EQ(MenuSpec::outline(sizes.children), (QStringList{"Pequeña", "Normal", "Grande", "Muy grande"}));
    EXPECT_EQ(sizes.children[1].checked, std::optional<bool>(true));
    SettingsMenus::perform(sizes.children[3]);
    EXPECT_EQ(UserDefaults::standard().stringValue("fontSize"), std::optional<QString>("Muy grande"));
    // The menu built before the first choice is used again: an item carries the value to write,
    // whatever its check mark says by now.
    SettingsMenus::perform(sizes.children[1]);
    EXPECT_EQ(UserDefaults::standard().stringValue("fontSize"), std::optional<QString>("Normal"));
    // The store takes a name that the menu does not offer; then no item is checked, and the marks
    // are false, not unset.
    store.setFontSizeName(QStringLiteral("Enorme"));
    for (const MenuSpec& item : SettingsMenus::fontSizeMenu(&store).children)
        EXPECT_EQ(item.checked, std::optional<bool>(false));

    const MenuSpec style = SettingsMenus::miniPlayerStyleMenu(&store);
    EXPECT_EQ(MenuSpec::outline(style.children), (QStringList{"Expandido", "Compacto", "Nano"}));
    SettingsMenus::perform(style.children[2]);
    EXPECT_EQ(store.miniPlayerStyle(), MiniPlayerStyle::nano);
    EXPECT_EQ(MenuSpec::outline(SettingsMenus::nowPlayingStyleMenu(&store).children), (QStringList{"Estándar", "XL"}));
}

TEST_F(SettingsMenusTest, CrossfadeChosenAgainStillPostsTheTransitionNotice)
{
    ThemeManager store;
    // Set before the menu is built, so Crossfade is checked, and before counting starts, so this
    // change adds no post to the count.
    store.setTransitionMode(TransitionMode::crossfade);
    const MenuSpec menu = SettingsMenus::transitionMenu(&store);
    EXPECT_EQ(MenuSpec::outline(menu.children), (QStringList{"Sin cambios", "Gapless", "Crossfade"}));
    EXPECT_EQ(menu.children[2].checked, std::optional<bool>(true));
    const int posts = countPosts(Notifications::transitionModeChanged, [&] { SettingsMenus::perform(menu.children[2]); });
    EXPECT_GE(posts, 2);  // the store's own notice and the menu's
    EXPECT_EQ(store.transitionMode(), TransitionMode::crossfade);
}

TEST_F(SettingsMenusTest, WithoutStoreNothingCheckedNothingChangesButTransitionStillPosts)
{
    const MenuSpec large = SettingsMenus::settingSwitch("Portadas grandes", "largeCovers", nullptr);
    EXPECT_EQ(large.checked, std::optional<bool>(false));
    EXPECT_TRUE(SettingsMenus::perform(large));
    EXPECT_FALSE(UserDefaults::standard().contains("largeCovers"));
    const MenuSpec transition = SettingsMenus::transitionMenu(nullptr);
    // One post remains, the menu's own; with a store there are at least two.
    EXPECT_EQ(countPosts(Notifications::transitionModeChanged, [&] { SettingsMenus::perform(transition.children[1]); }),
              1);
    EXPECT_FALSE(UserDefaults::standard().contains("transitionMode"));
}

TEST_F(SettingsMenusTest, MiniPlayerFloatsCountsAbsentOrNonFlagAsOn)
{
    EXPECT_EQ(SettingsMenus::miniPlayerFloatsSwitch().checked, std::optional<bool>(true));
    // The switch takes no store and follows UserDefaults. It is built inside the action, so it
    // toggles the current state, on by default, to false.
    const int posts = countPosts(SettingsMenus::miniPlayerFloatingChanged,
                                 [] { SettingsMenus::perform(SettingsMenus::miniPlayerFloatsSwitch()); });
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(UserDefaults::standard().boolValue(SettingsMenus::miniPlayerFloatsKey), std::optional<bool>(false));
    EXPECT_EQ(SettingsMenus::miniPlayerFloatsSwitch().checked, std::optional<bool>(false));

    // Text is not a flag and so counts as on; choosing the switch then replaces it with a real
    // false.
    UserDefaults::standard().set(SettingsMenus::miniPlayerFloatsKey, QStringLiteral("sí"));
    EXPECT_TRUE(SettingsMenus::miniPlayerFloats());
    SettingsMenus::perform(SettingsMenus::miniPlayerFloatsSwitch());
    EXPECT_EQ(UserDefaults::standard().boolValue(SettingsMenus::miniPlayerFloatsKey), std::optional<bool>(false));
}

TEST_F(SettingsMenusTest, ChoosingAThemeKeepsAdaptiveSwitch)
{
    ThemeManager store;
    store.setUseAdaptiveTheme(true);
    // The item is put together by hand, with the theme's id as its value. The store must already
    // exist, since the choice is expected to arrive there.
    SettingsMenus::perform(MenuSpec::item("Dracula", ThemeMenuBuilder::chooseThemeCommand, QStringLiteral("dracula")));
    EXPECT_EQ(store.selectedThemeID(), QStringLiteral("dracula"));
    EXPECT_EQ(UserDefaults::standard().stringValue("themeID"), std::optional<QString>("dracula"));
    EXPECT_TRUE(store.useAdaptiveTheme());
}

}  // namespace

/*
 * Checks how themes are grouped, ordered and turned into menu items. groups puts the built-in
 * themes under titles, light before dark; items flattens the groups into one list with headers and
 * separators and marks the selected theme. The tests read that list through MenuSpec::outline,
 * where a header appears in brackets and a separator as a dash.
 */
#include "settings/ThemeManager.h"
#include "shell/ThemeMenuBuilder.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace sondrel;

namespace {

class ThemeMenuBuilderTest : public test::IsolatedTest {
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
};

QStringList ids(const QList<AppTheme>& themes)
{
    QStringList list;
    for (const AppTheme& theme : themes)
        list << theme.id;
    return list;
}

// Copies the built-in paper theme, which must exist, and drops its variants so that the copy does
// not bring them along. Lightness follows the background: besides it, the themes in the sorting
// test differ in id and name alone.
AppTheme custom(const QString& id, const QString& name, const QString& background)
{
    AppTheme theme = *AppTheme::builtInTheme(QStringLiteral("paper"));
    theme.id = id;
    theme.name = name;
    theme.backgroundHex = background;
    theme.variants.reset();
    return theme;
}

TEST_F(ThemeMenuBuilderTest, BuiltInGroupsLightFirstInCatalogueOrder)
{
    // Without a store the custom group is still returned, empty; items leaves its header out when
    // there are no custom themes.
    const auto groups = ThemeMenuBuilder::groups(nullptr);
    ASSERT_EQ(groups.size(), 4);
    EXPECT_EQ(groups[0].title, QStringLiteral("Vibrante"));
    EXPECT_EQ(ids(groups[0].themes),
              (QStringList{"pumpkin_light", "vibrant_cobalt", "vibrant_fuchsia", "vibrant_scarlet", "vibrant_amethyst",
                           "vibrant_emerald", "vibrant_jade", "vibrant_ocean", "vibrant_tangerine",
                           "vibrant_cobalt_dark", "vibrant_fuchsia_dark", "vibrant_scarlet_dark",
                           "vibrant_amethyst_dark", "vibrant_emerald_dark", "vibrant_jade_dark", "vibrant_ocean_dark",
                           "vibrant_tangerine_dark", "pumpkin_dark", "neon_tokyo", "acid_green", "flamingo",
                           "hypersun"}));
    EXPECT_EQ(groups[1].title, QStringLiteral("Básico"));
    EXPECT_EQ(ids(groups[1].themes),
              (QStringList{"solarized_light", "everforest_light", "rose_pine_dawn", "paper", "peachy_orange", "rose",
                           "sand", "lavender", "polar_dawn", "sage_light", "solarized_dark", "gruvbox_dark", "nord",
                           "catppuccin_frappe", "everforest_dark", "carbon", "dulce_de_leche_dark", "sage_dark"}));
    EXPECT_EQ(groups[2].title, QStringLiteral("Estrambótico"));
    EXPECT_EQ(ids(groups[2].themes), (QStringList{"dracula", "monokai", "malbec", "kanagawa", "rust_dark"}));
    EXPECT_EQ(groups[3].title, QStringLiteral("Personalizados"));
    EXPECT_TRUE(groups[3].themes.isEmpty());
    for (const auto& group : groups)
        EXPECT_FALSE(ids(group.themes).contains(QStringLiteral("sunny")));
}

TEST_F(ThemeMenuBuilderTest, SortIsStableLightBeforeDark)
{
    // Dark and light alternate on purpose: the sort must lift l1 and l2 to the front and leave the
    // order within both kinds alone.
    QList<AppTheme> themes{custom("d1", "D1", "#101010"), custom("l1", "L1", "#F0F0F0"),
                           custom("d2", "D2", "#202020"), custom("l2", "L2", "#E0E0E0")};
    sortThemesLightFirst(themes);
    EXPECT_EQ(ids(themes), (QStringList{"l1", "l2", "d1", "d2"}));
}

TEST_F(ThemeMenuBuilderTest, CustomGroupOnlyWithCustomThemesInStoredOrder)
{
    ThemeManager store;
    QStringList outline = MenuSpec::outline(ThemeMenuBuilder::items(&store));
    EXPECT_FALSE(outline.contains(QStringLiteral("[Personalizados]")));
    // One separator goes with each group shown: three for the built-in groups, four once the
    // custom group appears.
    EXPECT_EQ(outline.count(QStringLiteral("-")), 3);

    // Stored dark first: custom themes keep this order and are not sorted light first as the
    // built-in ones are.
    store.setCustomThemes({custom("mine_dark", "Mío Oscuro", "#101010"), custom("mine_light", "Mío", "#FAFAFA")});
    const QList<MenuSpec> items = ThemeMenuBuilder::items(&store);
    outline = MenuSpec::outline(items);
    EXPECT_EQ(outline.first(), QStringLiteral("Automático según el modo del sistema"));
    EXPECT_EQ(outline.count(QStringLiteral("-")), 4);
    const qsizetype header = outline.indexOf(QStringLiteral("[Personalizados]"));
    ASSERT_GT(header, 0);
    EXPECT_EQ(outline[header - 1], QStringLiteral("-"));
    EXPECT_EQ(outline.mid(header + 1), (QStringList{"Mío Oscuro", "Mío"}));
    // outline has one entry per item here, so an index found in it also fits items. The value
    // holds the id, not the title.
    EXPECT_EQ(items[header + 1].value.toString(), QStringLiteral("mine_dark"));
    // Headers in group order.
    EXPECT_LT(outline.indexOf("[Vibrante]"), outline.indexOf("[Básico]"));
    EXPECT_LT(outline.indexOf("[Básico]"), outline.indexOf("[Estrambótico]"));
    EXPECT_LT(outline.indexOf("[Estrambótico]"), header);
}

TEST_F(ThemeMenuBuilderTest, SelectedThemeCheckedInEveryPlaceItAppears)
{
    ThemeManager store;
    // Reuses the id of a built-in theme, so nord appears in Básico and again in Personalizados,
    // which makes the two marks expected at the end.
    store.setCustomThemes({custom("nord", "Mi Nord", "#2E3440")});
    store.setSelectedThemeID(QStringLiteral("nord"));
    int checked = 0;
    for (const MenuSpec& item : ThemeMenuBuilder::items(&store)) {
        if (item.command != ThemeMenuBuilder::chooseThemeCommand)
            continue;
        ASSERT_TRUE(item.checked.has_value());
        if (*item.checked) {
            ++checked;
            EXPECT_EQ(item.value.toString(), QStringLiteral("nord"));
        }
    }
    EXPECT_EQ(checked, 2);

    // Without a store nothing is checked.
    for (const MenuSpec& item : ThemeMenuBuilder::items(nullptr))
        if (item.checked) {
            // An unset mark passes as well; what fails is a mark that is true.
            EXPECT_FALSE(*item.checked) << item.title.toStdString();
        }
}

}  // namespace

/*
 * Builds the theme menu: the adaptive switch first, then one titled section per group of themes.
 * Built-in themes are sorted into groups by testing their ids, and custom themes come from the
 * store. Each theme item carries its id with chooseThemeCommand, which SettingsMenus::perform()
 * turns into the new selection. The group tests run independently, so a new built-in theme must
 * match exactly one of them to appear once.
 */
#include "shell/ThemeMenuBuilder.h"

#include "settings/ThemeManager.h"
#include "shell/SettingsMenus.h"

#include <QCoreApplication>

#include <algorithm>

namespace sondrel {

namespace {
QString themeMenuText(const char* text) { return QCoreApplication::translate("ThemeMenuBuilder", text); }

bool isVibrant(const QString& id)
{
    static const QStringList ids{QStringLiteral("neon_tokyo"), QStringLiteral("acid_green"),
                                 QStringLiteral("flamingo"),   QStringLiteral("hypersun"),
                                 QStringLiteral("pumpkin_light"), QStringLiteral("pumpkin_dark")};
    return id.startsWith(QLatin1String("vibrant_")) || ids.contains(id);
}

bool isBasic(const QString& id)
{
    static const QStringList ids{QStringLiteral("paper"),      QStringLiteral("carbon"),
                                 QStringLiteral("nord"),       QStringLiteral("rose"),
                                 QStringLiteral("sand"),       QStringLiteral("lavender"),
                                 QStringLiteral("peachy_orange"), QStringLiteral("dulce_de_leche_dark"),
                                 QStringLiteral("polar_dawn"), QStringLiteral("sage_light"),
                                 QStringLiteral("sage_dark")};
    // Prefixes take in every variant of a family, while the list above matches whole ids. That is
    // why "rose" stands there: as a prefix it would claim any id that begins with it.
    static const QStringList prefixes{QStringLiteral("solarized"), QStringLiteral("gruvbox"),
                                      QStringLiteral("everforest"), QStringLiteral("catppuccin"),
                                      QStringLiteral("rose_pine")};
    return ids.contains(id)
           || std::any_of(prefixes.begin(), prefixes.end(), [&](const QString& p) { return id.startsWith(p); });
}

bool isEccentric(const QString& id)
{
    static const QStringList ids{QStringLiteral("dracula"), QStringLiteral("monokai"), QStringLiteral("kanagawa"),
                                 QStringLiteral("malbec"), QStringLiteral("rust_dark")};
    return ids.contains(id);
}

// Collects the built-in themes whose id passes the test, light ones first.
QList<AppTheme> builtInGroup(bool (*test)(const QString&))
{
    QList<AppTheme> themes;
    for (const AppTheme& theme : AppTheme::builtInThemes())
        if (test(theme.id))
            themes << theme;
    sortThemesLightFirst(themes);
    return themes;
}
}  // namespace

void sortThemesLightFirst(QList<AppTheme>& themes)
{
    // The sort must be stable to keep the given order within the light and the dark themes: dark
    // A, light B, dark C, light D becomes B, D, A, C.
    std::stable_sort(themes.begin(), themes.end(),
                     [](const AppTheme& a, const AppTheme& b) { return !a.isDark() && b.isDark(); });
}

QList<ThemeMenuBuilder::Group> ThemeMenuBuilder::groups(const ThemeManager* store)
{
    // The order here is the order of the menu's sections. Custom themes keep the store's order, as
    // only built-in groups are sorted.
    return {
        {themeMenuText("Vibrante"), builtInGroup(isVibrant)},
        {themeMenuText("Básico"), builtInGroup(isBasic)},
        {themeMenuText("Estrambótico"), builtInGroup(isEccentric)},
        {themeMenuText("Personalizados"), store ? store->customThemes() : QList<AppTheme>()},
    };
}

QList<MenuSpec> ThemeMenuBuilder::items(const ThemeManager* store)
{
    QList<MenuSpec> items{
        SettingsMenus::settingSwitch(themeMenuText("Automático según el modo del sistema"), "useAdaptiveTheme", store)};
    // Without a store no theme is checked, since the check mark below tests the store as well as
    // the id.
    const QString selected = store ? store->selectedThemeID() : QString();
    for (const Group& group : groups(store)) {
        // Skipped before the separator and heading are added, so an empty group, such as custom
        // themes without a store, leaves no bare title.
        if (group.themes.isEmpty())
            continue;
        items << MenuSpec::separator() << MenuSpec::section(group.title);
        for (const AppTheme& theme : group.themes)
            items << MenuSpec::item(theme.displayName(), chooseThemeCommand, theme.id)
                         .withChecked(store && selected == theme.id);
    }
    return items;
}

// The items are built during this call, so the check marks and custom themes are those of that
// moment.
MenuSpec ThemeMenuBuilder::menu(const ThemeManager* store) { return MenuSpec::submenu(themeMenuText("Tema"), items(store)); }

}  // namespace sondrel

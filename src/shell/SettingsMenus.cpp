/*
 * Builds menu items that mirror the current settings and carries out the item chosen. The builders
 * read the store once for the check marks, so a menu must be built again to show a later change.
 * Each item holds a command and a value, and perform() picks the write by command, using the
 * shared store and not the one the menu was built from. Choices name their setting by a string
 * that must match a branch in perform(), while switches go through Qt's property system by name.
 */
#include "shell/SettingsMenus.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/Fonts.h"
#include "settings/Options.h"
#include "settings/ThemeManager.h"
#include "shell/ThemeMenuBuilder.h"

#include <QCoreApplication>

namespace sondrel::SettingsMenus {

namespace {
// A text with no translation in this context comes back as written.
QString tr(const char* text) { return QCoreApplication::translate("SettingsMenus", text); }

MenuSpec choice(const QString& title, const char* property, const QString& raw, bool on)
{
    return MenuSpec::item(title, chooseSettingCommand, QStringList{QString::fromLatin1(property), raw}).withChecked(on);
}

// Makes one item per enum case and checks the one the getter returns. The store is tested before
// the getter is called, so without a store no case is checked.
template <typename E>
MenuSpec enumChoices(const QString& title, const char* property, const ThemeManager* store, E (ThemeManager::*get)() const)
{
    QList<MenuSpec> items;
    // Qualified because the parameter `title` hides the function of that name.
    for (E value : allCases<E>())
        items << choice(sondrel::title(value), property, rawValue(value), store && (store->*get)() == value);
    return MenuSpec::submenu(title, items);
}

template <typename E>
void setEnum(ThemeManager* store, const QString& raw, void (ThemeManager::*set)(E))
{
    // A raw text that matches no case yields no value, and the setting stays as it was.
    if (const auto value = optionFromRaw<E>(raw); value && store)
        (store->*set)(*value);
}
}  // namespace

MenuSpec settingSwitch(const QString& title, const char* property, const ThemeManager* store)
{
    // A name the store does not know gives an invalid QVariant, which reads as false, so a
    // misspelled property shows as an unchecked switch.
    const bool on = store && store->property(property).toBool();
    return MenuSpec::item(title, toggleSettingCommand, QString::fromLatin1(property)).withChecked(on);
}

MenuSpec transitionMenu(const ThemeManager* store)
{
    return enumChoices(tr("Transición entre canciones"), "transitionMode", store, &ThemeManager::transitionMode);
}

MenuSpec fontSizeMenu(const ThemeManager* store)
{
    QList<MenuSpec> items;
    for (FontSizeChoice size : fonts::allSizes()) {
        const QString raw = fonts::rawValue(size);
        // Compared as raw text because the store gives the size by name; a stored name that
        // matches no size leaves every item unchecked.
        items << choice(fonts::title(size), "fontSizeName", raw, store && store->fontSizeName() == raw);
    }
    return MenuSpec::submenu(tr("Tamaño de letra"), items);
}

MenuSpec nowPlayingStyleMenu(const ThemeManager* store)
{
    return enumChoices(tr("Estilo de Now Playing"), "nowPlayingStyle", store, &ThemeManager::nowPlayingStyle);
}

MenuSpec miniPlayerStyleMenu(const ThemeManager* store)
{
    return enumChoices(tr("Estilo del miniplayer"), "miniPlayerStyle", store, &ThemeManager::miniPlayerStyle);
}

MenuSpec nowPlayingElementsMenu(const ThemeManager* store)
{
    // A new switch needs no branch in perform(), only a property declared on the store under
    // exactly this name. With an undeclared name, setProperty() would flip a dynamic property that
    // no setter sees.
    return MenuSpec::submenu(tr("Elementos de Now Playing"),
                             {
                                 settingSwitch(tr("Calificación"), "npShowRating", store),
                                 settingSwitch(tr("Agregar a lista"), "npShowAddToPlaylist", store),
                                 settingSwitch(tr("Info de canción"), "npShowEditInfo", store),
                                 settingSwitch(tr("Botón anterior"), "npShowBack", store),
                                 settingSwitch(tr("Botón siguiente"), "npShowNext", store),
                                 settingSwitch(tr("Barra de progreso debajo de los controles"),
                                               "npProgressBelowControls", store),
                                 MenuSpec::separator(),
                                 settingSwitch(tr("Fila secundaria"), "npShowSecondaryRow", store),
                                 settingSwitch(tr("Shuffle"), "npShowShuffle", store),
                                 settingSwitch(tr("Repetir"), "npShowRepeat", store),
                                 settingSwitch(tr("Temporizador de sueño"), "npShowSleepTimer", store),
                                 settingSwitch(tr("Cola de reproducción"), "npShowQueue", store),
                             });
}

bool miniPlayerFloats()
{
    return UserDefaults::standard().boolValue(miniPlayerFloatsKey).value_or(true);
}

MenuSpec miniPlayerFloatsSwitch()
{
    return MenuSpec::item(tr("Miniplayer siempre encima"), toggleMiniPlayerFloatsCommand).withChecked(miniPlayerFloats());
}

// The result says whether the command was recognised, not whether anything was written: a settings
// item returns true even without a store or with a malformed value.
bool perform(const MenuSpec& item)
{
    ThemeManager* store = ThemeManager::shared();
    if (item.command == toggleSettingCommand) {
        const QByteArray property = item.value.toString().toLatin1();
        // Flips the value the store holds now, not the item's check mark, so a menu built before
        // another change still toggles the real state.
        if (store)
            store->setProperty(property.constData(), !store->property(property.constData()).toBool());
        return true;
    }
    if (item.command == chooseSettingCommand) {
        const QStringList parts = item.value.toStringList();
        // The value must be exactly {property, raw}, as choice() builds it; the indexing below
        // relies on this check.
        if (parts.size() != 2)
            return true;
        const QString& property = parts[0];
        const QString& raw = parts[1];
        // Only the properties tested here can be chosen. Any other name is ignored though the item
        // still counts as handled, so a new choice menu needs its own branch.
        if (property == QLatin1String("transitionMode")) {
            setEnum(store, raw, &ThemeManager::setTransitionMode);
            // Posted again after the store's own notice, with or without a store.
            NotificationCenter::shared().post(Notifications::transitionModeChanged);
        } else if (property == QLatin1String("fontSizeName")) {
            if (store)
                store->setFontSizeName(raw);
        } else if (property == QLatin1String("nowPlayingStyle")) {
            setEnum(store, raw, &ThemeManager::setNowPlayingStyle);
        } else if (property == QLatin1String("miniPlayerStyle")) {
            setEnum(store, raw, &ThemeManager::setMiniPlayerStyle);
        }
        return true;
    }
    if (item.command == ThemeMenuBuilder::chooseThemeCommand) {
        if (store)
            store->setSelectedThemeID(item.value.toString());
        return true;
    }
    if (item.command == toggleMiniPlayerFloatsCommand) {
        // With the key absent the switch counts as on, so the first toggle writes false. The write
        // comes before the notice so that an observer calling miniPlayerFloats() gets the new
        // value.
        UserDefaults::standard().set(miniPlayerFloatsKey, !miniPlayerFloats());
        NotificationCenter::shared().post(miniPlayerFloatingChanged);
        return true;
    }
    return false;
}

}  // namespace sondrel::SettingsMenus

#pragma once

// Menu items that show and change settings: switches for flags of the settings store, choices for
// its text and enumeration settings, and the mini player's "always on top" switch. Items carry what
// they write (command + value); perform() writes it.

#include "platform/MenuSpec.h"

#include <QString>

namespace sondrel {

class ThemeManager;

namespace SettingsMenus {

inline const QString toggleSettingCommand = QStringLiteral("toggleSetting");     // value: property name
inline const QString chooseSettingCommand = QStringLiteral("chooseSetting");     // value: {property, raw}
inline const QString toggleMiniPlayerFloatsCommand = QStringLiteral("toggleMiniPlayerFloats");
inline const QString miniPlayerFloatsKey = QStringLiteral("mac.miniPlayerFloats");
inline const QString miniPlayerFloatingChanged = QStringLiteral("Sondrel.miniPlayerFloatingChanged");

// A switch for a flag setting of the store (by property name): checked while it is on, unchecked
// when there is no store.
MenuSpec settingSwitch(const QString& title, const char* property, const ThemeManager* store);

MenuSpec transitionMenu(const ThemeManager* store);
MenuSpec fontSizeMenu(const ThemeManager* store);
MenuSpec nowPlayingStyleMenu(const ThemeManager* store);
MenuSpec nowPlayingElementsMenu(const ThemeManager* store);
MenuSpec miniPlayerStyleMenu(const ThemeManager* store);
MenuSpec miniPlayerFloatsSwitch();

// Whether the mini player floats: an absent key, or a value that is not a flag, counts as on.
bool miniPlayerFloats();

// Writes what a settings item stands for (switch, choice, theme, mini-player switch). False when the
// item is not a settings item.
bool perform(const MenuSpec& item);

}  // namespace SettingsMenus
}  // namespace sondrel

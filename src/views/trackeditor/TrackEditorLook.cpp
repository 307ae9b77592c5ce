/*
 * Asks the shared ThemeManager on each call, so a widget picks up a new theme only when its owner
 * asks again.
 */
#include "views/trackeditor/TrackEditorLook.h"

#include "settings/ThemeManager.h"

namespace sondrel {

QColor TrackEditorLook::textColor(bool secondary)
{
    if (ThemeManager* settings = ThemeManager::shared()) {
        const AppTheme theme = settings->currentTheme();
        return QColor(secondary ? theme.secondaryTextHex : theme.primaryTextHex);
    }
    return QColor(secondary ? QStringLiteral("#5E6B52") : QStringLiteral("#33402C"));
}

// While a ThemeManager exists `fallback` has no effect, so the picker's FontChoice::system counts
// only without one.
QFont TrackEditorLook::font(bool bold, double size, FontChoice fallback)
{
    if (ThemeManager* settings = ThemeManager::shared())
        return settings->font(bold, size);
    return themeFont(bold, fallback, size);
}

}  // namespace sondrel

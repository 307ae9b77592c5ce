/*
 * Triggers one debouncer on every willChange of the store, and posts the theme notifications from
 * there once the burst is over.
 */
#include "shell/ThemeNotificationBridge.h"

#include "platform/Debouncer.h"
#include "settings/ThemeManager.h"
#include "shell/ViewHelpers.h"

namespace sondrel {

ThemeNotificationBridge::ThemeNotificationBridge(ThemeManager& store, QObject* parent)
    : QObject(parent), m_debouncer(new Debouncer(kDelayMs, this, [] { postThemeChangeNotifications(); }))
{
    connect(&store, &ThemeManager::willChange, m_debouncer, &Debouncer::trigger);
}

}  // namespace sondrel

#include "support/ApplicationServices.h"

#include "app/PanelRegistry.h"
#include "library/LibraryManager.h"
#include "playback/HeadphoneWatcher.h"
#include "playback/NowPlayingCache.h"
#include "playback/PlayerManager.h"
#include "playback/SleepTimer.h"
#include "prefs/widgets/PreferencesWindow.h"
#include "settings/ThemeManager.h"
#include "sync/CloudSyncManager.h"
#include "views/miniplayer/MiniPlayerWindowController.h"

namespace sondrel::test {

void resetApplicationServices()
{
    PanelRegistry::resetForTesting();
    MiniPlayerWindowController::resetForTesting();
    PreferencesWindow::resetForTesting();
    PlayerManager::resetForTesting();
    SleepTimer::resetForTesting();
    LibraryManager::resetForTesting();
    CloudSyncManager::resetForTesting();
    HeadphoneWatcher::resetForTesting();
    NowPlayingCache::resetForTesting();
    ThemeManager::resetForTesting();
}

}  // namespace sondrel::test

/*
 * Prepares and inspects the state around a simulated launch of the application. A test drops the
 * shared services, writes a library and a saved session as an earlier run would have left them,
 * launches, and can then read the play count back from the same tracks file that the writer
 * produced.
 */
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
#include "platform/AppPaths.h"
#include "platform/Json.h"
#include "platform/UserDefaults.h"
#include "views/miniplayer/MiniPlayerWindowController.h"

#include "support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace sondrel::test {

void resetApplicationServices()
{
    // Windows are destroyed first, then the player and the sleep timer, and the library after
    // them, so that nothing on screen outlives the services behind it.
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

Track writeLibraryWithSession(double seconds, double position)
{
    const QString file = QDir(musicStorageFolder()).filePath(QStringLiteral("tema.wav"));
    EXPECT_TRUE(encodeTone(file, seconds));
    Track track;
    track.id = QUuid::createUuid();
    track.title = QStringLiteral("Tema");
    track.artist = QStringLiteral("Artista");
    track.duration = seconds;
    // The path is relative to the storage folder where the tone was just written.
    track.localPath = QStringLiteral("tema.wav");
    track.dateAdded = Date::now();
    EXPECT_TRUE(writeFileAtomically(appSupportPath(LibraryManager::tracksFileName), *encodeTrackList({track})));
    UserDefaults& defaults = UserDefaults::standard();
    // The session names the track by the text form of its id. Both queues hold that single id, so
    // index 0 has to point to it, and the ids must match the one in the tracks file for the
    // session to be found.
    defaults.set(QStringLiteral("session.trackID"), json::uuidString(track.id));
    defaults.set(QStringLiteral("session.time"), position);
    defaults.set(QStringLiteral("session.index"), 0);
    defaults.set(QStringLiteral("session.queueIDs"), QStringList{json::uuidString(track.id)});
    defaults.set(QStringLiteral("session.originalQueueIDs"), QStringList{json::uuidString(track.id)});
    return track;
}

// A separate value for failure keeps a missing file or track apart from a track with 0 plays. A
// file that cannot be decoded also gives -1.
int playCountOnDisk(const QUuid& id)
{
    QFile file(appSupportPath(LibraryManager::tracksFileName));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    if (const auto tracks = decodeTrackList(file.readAll()))
        for (const Track& track : *tracks)
            if (track.id == id)
                return track.playCount;
    return -1;
}

}  // namespace sondrel::test

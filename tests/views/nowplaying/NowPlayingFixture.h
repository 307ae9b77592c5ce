#pragma once

// The real engine (GStreamer with a clocked fake sink), a fresh library, sleep timer and settings
// store for the now-playing pane, queue and mini player tests.

#include "playback/EngineFixture.h"
#include "playback/SleepTimer.h"
#include "platform/Date.h"
#include "settings/ThemeManager.h"
#include "views/miniplayer/MiniPlayerWindowController.h"

#include <memory>

namespace sondrel::test {

class NowPlayingTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        SleepTimer::resetForTesting();
        ThemeManager::resetForTesting();
        m_store = std::make_unique<ThemeManager>();
    }
    void TearDown() override
    {
        MiniPlayerWindowController::resetForTesting();
        SleepTimer::resetForTesting();
        Clock::setForTesting({});
        m_store.reset();
        ThemeManager::resetForTesting();
        EngineTest::TearDown();
    }
    ThemeManager& store() { return *m_store; }

    // A track over a generated file of `fileSeconds` (long enough to play on through a test) whose
    // stored duration reads `seconds`.
    Track addShortTrack(const QString& title, double seconds, const QString& artist = QStringLiteral("Artista"),
                        double fileSeconds = 20)
    {
        Track track = addTrack(title, fileSeconds);
        track.duration = seconds;
        track.artist = artist;
        QList<Track> tracks = LibraryManager::shared().tracks();
        for (Track& t : tracks)
            if (t.id == track.id)
                t = track;
        LibraryManager::shared().setTracks(tracks);
        return track;
    }

    std::unique_ptr<ThemeManager> m_store;
};

}  // namespace sondrel::test

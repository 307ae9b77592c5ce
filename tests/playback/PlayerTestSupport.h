/*
 * Two GoogleTest fixtures that drive the shared player, library and sleep timer with real audio.
 * PlayerTest installs a fake sink and a fixed random seed, then resets the singletons, and undoes
 * this after the test; its helpers write a tone, enter it in the library and read the player's
 * state. SoundServerPlayerTest builds on that and swaps the fake sink for a private sound server.
 */
#pragma once

#include "library/LibraryManager.h"
#include "playback/PlayerManager.h"
#include "playback/PlayerProgress.h"
#include "playback/PlayerStateProxy.h"
#include "playback/SleepTimer.h"
#include "platform/QueuePlayer.h"
#include "platform/Random.h"
#include "platform/UserDefaults.h"
#include "support/AudioFixtures.h"
#include "support/PrivateSoundServer.h"
#include "support/TestEnvironment.h"

#include <gst/gst.h>

#include <memory>

namespace sondrel::test {

// The engine over real files in the storage folder, played through a clocked fake sink.
class PlayerTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // With sync=true the sink consumes buffers at clock speed, so a 2 s track takes about 2 s;
        // TRUE gives the bin the outer pads needed to link it.
        QueuePlayer::setSinkFactory([]() { return gst_parse_bin_from_description("fakesink sync=true", TRUE, nullptr); });
        Random::seedForTesting(7);
        LibraryManager::resetForTesting();
        SleepTimer::resetForTesting();
        PlayerManager::resetForTesting();
    }
    void TearDown() override
    {
        // Torn down in the reverse order of SetUp, the player first.
        PlayerManager::resetForTesting();
        SleepTimer::resetForTesting();
        LibraryManager::resetForTesting();
        QueuePlayer::setSinkFactory({});
        Random::reseedFromSystem();
        IsolatedTest::TearDown();
    }

    static PlayerManager& engine() { return PlayerManager::shared(); }
    static PlayerProgress& progress() { return PlayerProgress::shared(); }

    // A library track over a sine WAV in the storage folder; `seconds` is also its stored duration.
    Track addSineTrack(const QString& title, double seconds, double frequency = 440, int rate = 22050)
    {
        // The title doubles as the file name, so two tracks of one title would share a file.
        const QString name = title + QStringLiteral(".wav");
        // The frame count is rounded: 2.5 s at 22050 gives 55125. A failed write is reported, yet
        // the track is still added.
        EXPECT_TRUE(writeSineWav(musicStorageFolder() + QLatin1Char('/') + name, rate, 0,
                                 qint64(std::llround(seconds * rate)), frequency));
        return addTrack(title, name, seconds);
    }
    // Writes no file, so a test can add a track whose file is missing.
    Track addTrack(const QString& title, const QString& fileName, double seconds)
    {
        Track track;
        track.id = QUuid::createUuid();
        track.title = title;
        track.duration = seconds;
        track.localPath = fileName;
        track.dateAdded = Clock::now();
        auto tracks = LibraryManager::shared().tracks();
        tracks.append(track);
        LibraryManager::shared().setTracks(tracks);
        return track;
    }
    // Looks the track up by id in the library's present list; an unknown id gives a default Track.
    static Track stored(const Track& track)
    {
        for (const auto& t : LibraryManager::shared().tracks())
            if (t.id == track.id)
                return t;
        return {};
    }
    static bool isHeard()
    {
        return engine().player() &&
               engine().player()->timeControlStatus() == QueuePlayer::TimeControlStatus::Playing;
    }
    // Not the negation of isHeard(): without a player both are false.
    static bool isPaused()
    {
        return engine().player() &&
               engine().player()->timeControlStatus() == QueuePlayer::TimeControlStatus::Paused;
    }
};

// The engine playing through a private PulseAudio server's null output "speakers" (skipped where
// pulseaudio is not installed).
class SoundServerPlayerTest : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        m_server = std::make_unique<PrivateSoundServer>();
        if (!m_server->available())
            GTEST_SKIP() << "pulseaudio is not installed";
        ASSERT_TRUE(m_server->isRunning());
        // Last, because PlayerTest::SetUp installed the fake sink; a skipped test returns before
        // this and keeps it.
        QueuePlayer::setSinkFactory({});
    }
    void TearDown() override
    {
        // The player goes before the server it plays through.
        PlayerTest::TearDown();
        m_server.reset();
    }
    PrivateSoundServer& soundServer() { return *m_server; }

private:
    std::unique_ptr<PrivateSoundServer> m_server;
};

}  // namespace sondrel::test

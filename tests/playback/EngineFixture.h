#pragma once

#include "library/LibraryManager.h"
#include "playback/NowPlayingCache.h"
#include "playback/PlayerManager.h"
#include "playback/PlayerProgress.h"
#include "platform/Bookmark.h"
#include "platform/Mpris.h"
#include "platform/QueuePlayer.h"
#include "platform/UserDefaults.h"
#include "sync/CloudSyncManager.h"
#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"

#include <gst/gst.h>

#include <QUrl>

namespace sondrel::test {

// The real engine over GStreamer with a clocked fake sink, a fresh library store and short generated
// WAV files. The MPRIS service is inert unless a test gives it a bus.
class EngineTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        QueuePlayer::setSinkFactory([]() { return gst_parse_bin_from_description("fakesink sync=true", TRUE, nullptr); });
        LibraryManager::resetForTesting();
        CloudSyncManager::resetForTesting();
        resetEngine();
    }
    void TearDown() override
    {
        PlayerManager::resetForTesting();
        NowPlayingCache::resetForTesting();
        Mpris::resetForTesting();
        LibraryManager::resetForTesting();
        CloudSyncManager::resetForTesting();
        QueuePlayer::setSinkFactory({});
        IsolatedTest::TearDown();
    }

    // Drops the player objects (as a restart does); the next engine() builds new ones.
    static void resetEngine()
    {
        PlayerManager::resetForTesting();
        NowPlayingCache::resetForTesting();
    }
    static PlayerManager& engine() { return PlayerManager::shared(); }

    // A track over a generated WAV of `seconds` at `rate`, referenced by a bookmark; added to the library.
    Track addTrack(const QString& title, double seconds = 2.0, int rate = 44100)
    {
        const QString path = tempPath(QStringLiteral("audio-%1.wav").arg(++m_files));
        EXPECT_TRUE(writeSineWav(path, rate, 0, qint64(seconds * rate), 220.0 + 40 * m_files, 0.2));
        Track track;
        track.id = QUuid::createUuid();
        track.title = title;
        track.artist = QStringLiteral("Artista %1").arg(m_files);
        track.album = QStringLiteral("Álbum");
        track.duration = seconds;
        track.bookmarkData = Bookmark::make(path);
        track.dateAdded = Date{700000000};
        QList<Track> tracks = LibraryManager::shared().tracks();
        tracks << track;
        LibraryManager::shared().setTracks(tracks);
        return track;
    }
    // A library track whose file is gone.
    Track addMissingTrack(const QString& title)
    {
        Track track;
        track.id = QUuid::createUuid();
        track.title = title;
        track.duration = 100;
        track.dateAdded = Date{700000000};
        QList<Track> tracks = LibraryManager::shared().tracks();
        tracks << track;
        LibraryManager::shared().setTracks(tracks);
        return track;
    }

    static QUrl urlOf(const Track& track) { return track.fileURL().value_or(QUrl()); }
    static QList<QUuid> idsOf(const QList<Track>& tracks)
    {
        QList<QUuid> ids;
        for (const Track& t : tracks)
            ids << t.id;
        return ids;
    }
    // The files the engine's player holds, the playing one first.
    static QList<QUrl> playerURLs()
    {
        QList<QUrl> urls;
        if (auto* player = engine().player())
            for (const auto& item : player->items())
                urls << item->url();
        return urls;
    }
    static bool waitForPlaying()
    {
        return waitUntil([] {
            auto* player = engine().player();
            return player && player->timeControlStatus() == QueuePlayer::TimeControlStatus::Playing;
        }, 10000);
    }
    static void setGapless(bool on)
    {
        UserDefaults::standard().set(QStringLiteral("transitionMode"), on ? QStringLiteral("gapless") : QStringLiteral("normal"));
    }

private:
    int m_files = 0;
};

}  // namespace sondrel::test

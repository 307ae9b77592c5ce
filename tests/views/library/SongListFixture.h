/*
 * Gives each song-list test a fresh library singleton and builds tracks and playlists with new
 * random ids, so equal titles never mean equal tracks.
 */
#pragma once

// A library on a temporary folder for song-list tests, with small track and playlist builders.

#include "library/LibraryManager.h"
#include "playback/PlayerStateProxy.h"
#include "support/TestEnvironment.h"

#include <QUuid>

namespace sondrel::test {

inline Track songTrack(const QString& title, const QString& artist = QStringLiteral("Artista"),
                       const QString& album = QStringLiteral("Disco"), double duration = 180)
{
    Track t;
    t.id = QUuid::createUuid();
    t.title = title;
    t.artist = artist;
    t.album = album;
    t.duration = duration;
    return t;
}

inline Playlist songPlaylist(const QString& name, const QList<QUuid>& ids, bool sortByTitle = false)
{
    Playlist p;
    p.id = QUuid::createUuid();
    p.name = name;
    p.trackIDs = ids;
    p.sortByTitle = sortByTitle;
    return p;
}

class SongListTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // Drops any library left by an earlier test, so the next shared() call starts anew.
        LibraryManager::resetForTesting();
    }
    void TearDown() override
    {
        // Pending saves must finish before the library is reset and the base class ends the test
        // environment they write into.
        LibraryManager::shared().waitForSaves();
        LibraryManager::resetForTesting();
        PlayerStateProxy::resetForTesting();
        IsolatedTest::TearDown();
    }
    LibraryManager& library() { return LibraryManager::shared(); }
};

}  // namespace sondrel::test

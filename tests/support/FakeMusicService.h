#pragma once

// A made-up web music service on a LocalHttpServer: the song and album searches, 100/600-pixel artwork
// addresses and an empty release search, answering from the songs a test adds. The web lookups are
// pointed at it while it lives.

#include "support/LocalHttpServer.h"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace sondrel::test {

class FakeMusicService {
public:
    struct Song {
        QString artist;
        QString title;
        QString album;
        std::optional<QString> genre;
        std::optional<int> year;
        std::optional<QColor> artwork;  // a 600 × 600 image of this colour
    };

    FakeMusicService();
    ~FakeMusicService();
    bool start();

    void add(Song song) { m_songs.append(std::move(song)); }
    // Called with the search term of every song search before it is answered.
    std::function<void(const QString& term)> onSongSearch;

    LocalHttpServer& server() { return m_server; }
    // Search terms of the song searches, in order.
    QStringList songSearches() const;
    // The colour of the artwork a JPEG shows (its centre pixel).
    static QColor colourOf(const QByteArray& image);

private:
    LocalHttpServer::Response answer(const LocalHttpServer::Request& request);

    LocalHttpServer m_server;
    QList<Song> m_songs;
};

}  // namespace sondrel::test

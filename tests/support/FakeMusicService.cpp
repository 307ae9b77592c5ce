/*
 * Plays the part of several web services with one local server. start() has the server listen and
 * then points the service addresses at it; from then on each request reaches answer(), which
 * chooses by path between artwork, an empty release list and a search over the added songs. Search
 * results carry artwork addresses that lead back to the same server. The destructor resets the
 * addresses, so the object must outlive the lookups a test makes.
 */
#include "support/FakeMusicService.h"

#include "artwork/ArtworkFetcher.h"
#include "platform/WebServices.h"

#include <QBuffer>
#include <QImage>

namespace sondrel::test {

namespace {

// Makes a quoted JSON string, with a backslash put before quotes and backslashes: say "hi" becomes
// "say \"hi\"".
QByteArray jsonText(const QString& text)
{
    QByteArray out = "\"";
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += '\\';
        out += QString(c).toUtf8();
    }
    return out + "\"";
}

QByteArray results(const QByteArrayList& items) { return "{\"results\":[" + items.join(',') + "]}"; }

}  // namespace

FakeMusicService::FakeMusicService()
{
    m_server.setHandler([this](const LocalHttpServer::Request& request) { return answer(request); });
}

FakeMusicService::~FakeMusicService() { WebServices::resetForTesting(); }

bool FakeMusicService::start()
{
    // Listening comes first because the port is chosen then, and baseAddress() below contains it.
    if (!m_server.start())
        return false;
    WebServices::resetForTesting();
    WebServices::current().iTunesSearchBase = m_server.baseAddress();
    WebServices::current().musicBrainzBase = m_server.baseAddress();
    WebServices::current().coverArtArchiveBase = m_server.baseAddress();
    WebServices::current().requestTimeoutSeconds = 10;
    WebServices::current().musicBrainzTimeoutSeconds = 10;
    ArtworkFetcher::resetForTesting();
    return true;
}

QStringList FakeMusicService::songSearches() const
{
    QStringList terms;
    for (const auto& r : m_server.requests()) {
        if (r.path() == QLatin1String("/search") && r.query(QStringLiteral("entity")) == QLatin1String("song"))
            terms.append(r.query(QStringLiteral("term")));
    }
    return terms;
}

QColor FakeMusicService::colourOf(const QByteArray& image)
{
    const QImage decoded = QImage::fromData(image);
    // Reads the centre, away from the edges; data that does not decode gives an invalid QColor.
    return decoded.isNull() ? QColor() : decoded.pixelColor(decoded.width() / 2, decoded.height() / 2);
}

LocalHttpServer::Response FakeMusicService::answer(const LocalHttpServer::Request& request)
{
    const QString path = request.path();
    if (path.startsWith(QLatin1String("/art/"))) {
        // The song's index is the second path segment: "/art/3/100x100bb.jpg" splits into "",
        // "art", "3" and the file name. The file name is ignored, so an address rewritten for
        // another size gets the same picture.
        const int index = path.section(QLatin1Char('/'), 2, 2).toInt();
        if (index < 0 || index >= m_songs.size() || !m_songs[index].artwork)
            return LocalHttpServer::Response::json("{}", 404);
        QImage image(600, 600, QImage::Format_RGB32);
        image.fill(*m_songs[index].artwork);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // PNG is lossless, so the colour arrives exactly as the song gives it, whatever suffix the
        // address has.
        image.save(&buffer, "PNG");
        return LocalHttpServer::Response::bytes(bytes, "image/png");
    }
    if (path.startsWith(QLatin1String("/ws/2/release")))
        return LocalHttpServer::Response::json("{\"releases\":[]}");
    if (path != QLatin1String("/search"))
        return LocalHttpServer::Response::json("{}", 404);

    const QString term = request.query(QStringLiteral("term"));
    const bool albums = request.query(QStringLiteral("entity")) == QLatin1String("album");
    // Runs before the songs are looked through, so a song added by the callback can still be found
    // by this very search.
    if (!albums && onSongSearch)
        onSongSearch(term);
    QByteArrayList items;
    for (int i = 0; i < m_songs.size(); ++i) {
        const Song& song = m_songs[i];
        // A song matches only when the term is exactly its artist, a space and its title (its
        // album for an album search), case included.
        if (term != song.artist + QLatin1Char(' ') + (albums ? song.album : song.title))
            continue;
        QByteArray item = "{\"artistName\":" + jsonText(song.artist) + ",\"collectionName\":" + jsonText(song.album);
        if (!albums)
            item += ",\"trackName\":" + jsonText(song.title);
        // Genre, year and artwork are left out of the item when unset, so a test can check how a
        // lookup copes with a missing field.
        if (song.genre)
            item += ",\"primaryGenreName\":" + jsonText(*song.genre);
        if (song.year)
            item += ",\"releaseDate\":\"" + QByteArray::number(*song.year) + "-03-01T08:00:00Z\"";
        // The position in m_songs serves as the artwork's id; it stays valid because songs are
        // only ever appended.
        if (song.artwork)
            item += ",\"artworkUrl100\":" + jsonText(m_server.baseAddress() + QStringLiteral("/art/%1/100x100bb.jpg").arg(i));
        items.append(item + "}");
    }
    return LocalHttpServer::Response::json(results(items));
}

}  // namespace sondrel::test

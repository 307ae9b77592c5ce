#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include "artwork/ArtworkMatching.h"
#include "library/MetadataLookup.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace sondrel {

// Looks up cover art, album, genre and year on the web music services of WebServices.
// Operations are main-thread coroutines over one network manager; they interleave while each waits
// for the network or for the service's own thread, which reads the answers, scores their results and re-encodes
// images, one piece of work at a time. Every failure ends in an absent result, never cached.
class ArtworkFetcher : public QObject {
    Q_OBJECT
public:
    static ArtworkFetcher& shared();
    // Empties both caches and drops pooled connections.
    static void resetForTesting();

    // Cover art for a track as JPEG bytes: cached, else album search, song search and (unless strict)
    // the release search with its front cover.
    QCoro::Task<std::optional<QByteArray>> fetchArtwork(QString artist, QString album, QString title, bool strict);
    // Album, genre and year of the best-matching song; nothing when no result matches or the best one
    // scores below `minScore` (10: artist and title equal).
    QCoro::Task<std::optional<MetadataLookup>> lookupMetadata(QString artist, QString title, int minScore = 0);
    // Forgets the cached artwork of a track.
    void invalidate(const QString& artist, const QString& album, const QString& title);
    // Release year of an album.
    QCoro::Task<std::optional<qint64>> lookupYear(QString artist, QString album);

    // The steps of fetchArtwork.
    QCoro::Task<std::optional<QByteArray>> searchAlbumArtwork(QString artist, QString album, int minScore);
    QCoro::Task<std::optional<QByteArray>> searchSongArtwork(QString artist, QString title, int minScore);
    QCoro::Task<std::optional<QByteArray>> fetchFromMusicBrainz(QString artist, QString albumOrTitle);
    QCoro::Task<std::optional<QByteArray>> downloadArtwork(QString urlText);

    int cachedArtworkCount() const { return int(m_cache.size()); }

private:
    explicit ArtworkFetcher(QObject* parent = nullptr);

    struct Answer {
        int status = 0;  // HTTP status; 0 when the server gave none
        QByteArray body;
    };
    // GET with a time-out; nothing on a transport error (no connection, time-out, no HTTP answer).
    QCoro::Task<std::optional<Answer>> get(QUrl url, double timeoutSeconds, QByteArray userAgent = {});
    // Chooses one result of a search answer; runs on the service's thread.
    using Pick = std::function<std::optional<lookup::SearchResult>(const std::vector<lookup::SearchResult>&)>;
    // The result that `pick` takes from an iTunes search for "artist name"; nothing when no request could be made,
    // the answer is unusable or nothing is picked.
    QCoro::Task<std::optional<lookup::SearchResult>> search(QString artist, QString name, const char* entity, int limit,
                                                            Pick pick);
    QCoro::Task<std::optional<QByteArray>> searchArtwork(QString artist, QString name, int minScore, bool album);
    QCoro::Task<std::optional<QByteArray>> reencoded(QByteArray bytes);

    QNetworkAccessManager* m_network;
    QThreadPool m_work;  // one thread
    QHash<QString, QByteArray> m_cache;
    QHash<QString, qint64> m_yearCache;
};

// Decodes the first image of `bytes` and encodes it as JPEG at its own size; nothing when the bytes
// are no image or the encoder fails. `quality` is 0…1.
std::optional<QByteArray> reencodeAsJPEG(const QByteArray& bytes, double quality);

}  // namespace sondrel

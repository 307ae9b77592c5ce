#include "artwork/ArtworkFetcher.h"

#include "artwork/ArtworkMatching.h"
#include "platform/WebServices.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <cmath>
#include <memory>

namespace sondrel {

namespace {

constexpr double kJpegQuality = 0.85;

ArtworkFetcher*& sharedInstance()
{
    static ArtworkFetcher* instance = nullptr;
    return instance;
}

int timeoutMilliseconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return 60000;
    return int(std::min(seconds * 1000.0, 3600000.0));
}

}  // namespace

ArtworkFetcher::ArtworkFetcher(QObject* parent) : QObject(parent), m_network(new QNetworkAccessManager(this)) {}

ArtworkFetcher& ArtworkFetcher::shared()
{
    auto& instance = sharedInstance();
    if (!instance)
        instance = new ArtworkFetcher(QCoreApplication::instance());
    return *instance;
}

void ArtworkFetcher::resetForTesting()
{
    auto& instance = sharedInstance();
    if (!instance)
        return;
    instance->m_cache.clear();
    instance->m_yearCache.clear();
    instance->m_network->clearConnectionCache();
}

QCoro::Task<std::optional<ArtworkFetcher::Answer>> ArtworkFetcher::get(QUrl url, double timeoutSeconds,
                                                                       QByteArray userAgent)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMilliseconds(timeoutSeconds));
    if (!userAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(m_network->get(request),
                                                                  [](QNetworkReply* r) { r->deleteLater(); });
    const qint64 maxBytes = WebServices::current().maxAnswerBytes;
    QNetworkReply* pending = reply.get();
    connect(pending, &QNetworkReply::downloadProgress, pending, [pending, maxBytes](qint64 received, qint64) {
        if (received > maxBytes)
            pending->abort();
    });
    // The transfer time-out only catches a silent server; one that drips bytes is stopped by a deadline.
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, pending, [pending]() { pending->abort(); });
    deadline.start(timeoutMilliseconds(timeoutSeconds));
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        co_return std::nullopt;  // no HTTP answer: refused, timed out, broken
    const QNetworkReply::NetworkError error = reply->error();
    if (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        co_return std::nullopt;  // connection or proxy failure after a status line
    if (reply->bytesAvailable() > maxBytes)
        co_return std::nullopt;
    co_return Answer{status.toInt(), reply->readAll()};
}

QCoro::Task<std::optional<QByteArray>> ArtworkFetcher::reencoded(QByteArray bytes)
{
    // The future is named: GCC 12 destroys a capturing lambda temporary twice inside a co_await expression.
    QFuture<std::optional<QByteArray>> encoding = QtConcurrent::run(reencodeAsJPEG, bytes, kJpegQuality);
    co_return co_await encoding;
}

QCoro::Task<std::optional<std::vector<lookup::SearchResult>>> ArtworkFetcher::search(QString artist, QString name,
                                                                                     const char* entity, int limit)
{
    QPointer<ArtworkFetcher> self(this);
    const auto url = lookup::serviceAddress(WebServices::current().iTunesSearchBase,
                                            QStringLiteral("/search?term=") +
                                                lookup::encodeQueryValue(artist + QLatin1Char(' ') + name) +
                                                QStringLiteral("&media=music&entity=") + QLatin1String(entity) +
                                                QStringLiteral("&limit=") + QString::number(limit));
    if (!url)
        co_return std::nullopt;
    const auto answer = co_await get(*url, WebServices::current().requestTimeoutSeconds);
    if (!self || !answer)
        co_return std::nullopt;
    co_return lookup::parseSearchResults(answer->body);
}

QCoro::Task<std::optional<QByteArray>> ArtworkFetcher::fetchArtwork(QString artist, QString album, QString title,
                                                                    bool strict)
{
    QPointer<ArtworkFetcher> self(this);
    const QString key = lookup::artworkKey(strict, artist, album.isEmpty() ? title : album);
    if (const auto it = m_cache.constFind(key); it != m_cache.constEnd())
        co_return *it;
    const int minScore = strict ? 8 : 0;

    bool triedAlbum = false;
    if (!album.isEmpty() && album != QLatin1String("Unknown Album")) {
        triedAlbum = true;
        const auto found = co_await searchAlbumArtwork(artist, album, minScore);
        if (!self)
            co_return std::nullopt;
        if (found) {
            m_cache.insert(key, *found);
            co_return found;
        }
    }
    const auto song = co_await searchSongArtwork(artist, title, minScore);
    if (!self)
        co_return std::nullopt;
    if (song) {
        m_cache.insert(key, *song);
        co_return song;
    }
    if (strict)
        co_return std::nullopt;
    const auto release = co_await fetchFromMusicBrainz(artist, triedAlbum ? album : title);
    if (!self)
        co_return std::nullopt;
    if (release)
        m_cache.insert(key, *release);
    co_return release;
}

QCoro::Task<std::optional<QByteArray>> ArtworkFetcher::searchAlbumArtwork(QString artist, QString album, int minScore)
{
    return searchArtwork(std::move(artist), std::move(album), minScore, true);
}

QCoro::Task<std::optional<QByteArray>> ArtworkFetcher::searchSongArtwork(QString artist, QString title, int minScore)
{
    return searchArtwork(std::move(artist), std::move(title), minScore, false);
}

QCoro::Task<std::optional<QByteArray>> ArtworkFetcher::searchArtwork(QString artist, QString name, int minScore,
                                                                     bool album)
{
    QPointer<ArtworkFetcher> self(this);
    const auto results = co_await search(artist, name, album ? "album" : "song", 10);
    if (!self || !results)
        co_return std::nullopt;
    const QString artistLower = lookup::comparable(artist);
    const QString nameLower = lookup::comparable(name);
    const auto best = lookup::bestResult(*results, [&](const lookup::SearchResult& r) {
        return album ? lookup::scoreAlbumResult(r, artistLower, nameLower)
                     : lookup::scoreSongResult(r, artistLower, nameLower);
    });
    if (!best || best->second < minScore)
        co_return std::nullopt;
    const auto& address = (*results)[best->first].artworkUrl100;
    if (!address)
        co_return std::nullopt;
    co_return co_await downloadArtwork(*address);
}

QCoro::Task<std::optional<QByteArray>> ArtworkFetcher::downloadArtwork(QString urlText)
{
    QPointer<ArtworkFetcher> self(this);
    const auto url = lookup::answerAddress(lookup::largeArtworkAddress(urlText));
    if (!url)
        co_return std::nullopt;
    const auto answer = co_await get(*url, WebServices::current().requestTimeoutSeconds);
    if (!self || !answer)
        co_return std::nullopt;
    co_return co_await reencoded(answer->body);
}

QCoro::Task<std::optional<QByteArray>> ArtworkFetcher::fetchFromMusicBrainz(QString artist, QString albumOrTitle)
{
    QPointer<ArtworkFetcher> self(this);
    const WebServices& services = WebServices::current();
    const QString query = QStringLiteral("release:") + albumOrTitle + QStringLiteral(" AND artist:") + artist;
    const auto url = lookup::serviceAddress(
        services.musicBrainzBase,
        QStringLiteral("/ws/2/release?query=") + lookup::encodeQueryValue(query) + QStringLiteral("&limit=3&fmt=json"));
    if (!url)
        co_return std::nullopt;
    const QByteArray userAgent = (QStringLiteral("SondrelApp/1.0 (") + services.contactAddress + QLatin1Char(')')).toUtf8();
    const auto answer = co_await get(*url, services.musicBrainzTimeoutSeconds, userAgent);
    if (!self || !answer)
        co_return std::nullopt;
    const auto releases = lookup::parseReleases(answer->body);
    if (!releases)
        co_return std::nullopt;
    const QString artistLower = lookup::comparable(artist);
    const lookup::Release* taken = nullptr;
    for (const auto& release : *releases) {
        const QString credited = lookup::comparable(release.creditedArtist);
        if (lookup::contains(credited, artistLower) || lookup::contains(artistLower, credited)) {
            taken = &release;
            break;
        }
    }
    if (!taken || !taken->id)
        co_return std::nullopt;
    const auto coverUrl = lookup::serviceAddress(
        WebServices::current().coverArtArchiveBase,
        QStringLiteral("/release/") + lookup::encodePathSegment(*taken->id) + QStringLiteral("/front-500"));
    if (!coverUrl)
        co_return std::nullopt;
    const auto cover = co_await get(*coverUrl, WebServices::current().requestTimeoutSeconds);
    if (!self || !cover || cover->status != 200)
        co_return std::nullopt;
    co_return co_await reencoded(cover->body);
}

QCoro::Task<std::optional<MetadataLookup>> ArtworkFetcher::lookupMetadata(QString artist, QString title, int minScore)
{
    QPointer<ArtworkFetcher> self(this);
    const auto results = co_await search(artist, title, "song", 10);
    if (!self || !results)
        co_return std::nullopt;
    const QString artistLower = lookup::comparable(artist);
    const QString titleLower = lookup::comparable(title);
    const auto best = lookup::bestResult(
        *results, [&](const lookup::SearchResult& r) { return lookup::scoreMetadataResult(r, artistLower, titleLower); });
    if (!best || best->second < minScore)
        co_return std::nullopt;
    const lookup::SearchResult result = (*results)[best->first];
    MetadataLookup found{result.collectionName, result.primaryGenreName, std::nullopt};
    if (found.album) {
        found.year = co_await lookupYear(artist, *found.album);
        if (!self)
            co_return std::nullopt;
    }
    if (!found.year)
        found.year = lookup::yearOfDate(result.releaseDate.value_or(QString()));
    co_return found;
}

QCoro::Task<std::optional<qint64>> ArtworkFetcher::lookupYear(QString artist, QString album)
{
    QPointer<ArtworkFetcher> self(this);
    const QString key = lookup::yearKey(artist, album);
    if (const auto it = m_yearCache.constFind(key); it != m_yearCache.constEnd())
        co_return *it;
    const auto results = co_await search(artist, album, "album", 5);
    if (!self || !results || results->empty())
        co_return std::nullopt;
    const QString artistLower = lookup::comparable(artist);
    const lookup::SearchResult* taken = &results->front();
    for (const auto& result : *results) {
        const QString a = lookup::comparable(result.artistName.value_or(QString()));
        if (lookup::contains(a, artistLower) || lookup::contains(artistLower, a)) {
            taken = &result;
            break;
        }
    }
    const auto year = lookup::yearOfDate(taken->releaseDate.value_or(QString()));
    if (year)
        m_yearCache.insert(key, *year);
    co_return year;
}

void ArtworkFetcher::invalidate(const QString& artist, const QString& album, const QString& title)
{
    for (const bool strict : {true, false}) {
        m_cache.remove(lookup::artworkKey(strict, artist, album.isEmpty() ? title : album));
        m_cache.remove(lookup::artworkKey(strict, artist, title));
    }
}

std::optional<QByteArray> reencodeAsJPEG(const QByteArray& bytes, double quality)
{
    QBuffer input;
    input.setData(bytes);
    if (!input.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&input);
    reader.setAutoTransform(false);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    if (image.hasAlphaChannel())
        image = image.convertToFormat(QImage::Format_RGB32);
    QByteArray encoded;
    QBuffer output(&encoded);
    if (!output.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&output, QByteArrayLiteral("jpeg"));
    writer.setQuality(std::clamp(int(std::lround(quality * 100.0)), 0, 100));
    if (!writer.write(image) || encoded.isEmpty())
        return std::nullopt;
    return encoded;
}

}  // namespace sondrel

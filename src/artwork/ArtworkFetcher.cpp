/*
 * Finds cover images, album names, genres and years for tracks through the iTunes search, with
 * MusicBrainz and the Cover Art Archive as a further source of covers. The public coroutines build
 * an address, fetch it with get() and hand the answer to the m_work pool, where it is parsed and
 * scored or recoded as JPEG. Covers and years that were found are kept in m_cache and m_yearCache;
 * failures are not, so a later call asks again. After an await the coroutines test a QPointer to
 * the fetcher before touching its members, since it may have been deleted meanwhile.
 */
#include "artwork/ArtworkFetcher.h"

#include "artwork/ArtworkMatching.h"
#include "platform/Task.h"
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

#include <algorithm>
#include <cmath>
#include <memory>

namespace sondrel {

namespace {

constexpr double kJpegQuality = 0.85;
// The most of an answer copied in one pass of the event loop.
constexpr qint64 kReadSlice = 128 * 1024;

// Returns the pointer by reference so that shared() can fill it, while resetForTesting() can see
// that there is no instance without creating one.
ArtworkFetcher*& sharedInstance()
{
    static ArtworkFetcher* instance = nullptr;
    return instance;
}

// Turns seconds into the milliseconds Qt takes: 2.5 gives 2500, while zero, negative and
// non-finite values give one minute. The cap of one hour is applied before the conversion, so a
// huge value cannot overflow the int.
int timeoutMilliseconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return 60000;
    return int(std::min(seconds * 1000.0, 3600000.0));
}

}  // namespace

ArtworkFetcher::ArtworkFetcher(QObject* parent) : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    // One thread makes the jobs run one after another, so at most one large answer is being parsed
    // or one image recoded at a time.
    m_work.setMaxThreadCount(1);
}

ArtworkFetcher& ArtworkFetcher::shared()
{
    auto& instance = sharedInstance();
    // Created on first use with the application object as parent, which then owns it.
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

// Fetches one address and returns its status and body, or nothing on a transport failure, a
// time-out or an answer above the size cap. HTTP error statuses do come back as an Answer, so
// callers that care have to look at the status. The parameters are taken by value because the
// coroutine outlives the caller's expression.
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
    // Stops an oversized answer while it is still arriving, instead of holding all of it in memory
    // first. The abort ends the reply with an error below ContentAccessDenied, so the check
    // further down returns nothing.
    connect(pending, &QNetworkReply::downloadProgress, pending, [pending, maxBytes](qint64 received, qint64) {
        if (received > maxBytes)
            pending->abort();
    });
    // The transfer time-out only catches a silent server; one that drips bytes is stopped by a deadline.
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, pending, [pending]() { pending->abort(); });
    deadline.start(timeoutMilliseconds(timeoutSeconds));
    // A reply that has already finished will not emit the signal again, and awaiting it would
    // never resume.
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    // Copied a slice at a time, each after the timers due meanwhile (a posted resumption would not let them
    // in): in one piece, a large answer would hold the window.
    QByteArray body;
    // An answer above the cap is left unread here, and the bytes still available then make the
    // last check return nothing.
    if (reply->isOpen() && reply->bytesAvailable() <= maxBytes) {
        body.reserve(qsizetype(reply->bytesAvailable()));
        while (reply->isOpen() && reply->bytesAvailable() > 0) {
            body.append(reply->read(std::min(reply->bytesAvailable(), kReadSlice)));
            co_await sleepFor(0.001);
        }
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        co_return std::nullopt;  // no HTTP answer: refused, timed out, broken
    const QNetworkReply::NetworkError error = reply->error();
    // Qt numbers connection and proxy errors below ContentAccessDenied and errors about the
    // content from there up. A 404 therefore passes and is returned with its status, while a
    // connection lost halfway through the body is dropped.
    if (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        co_return std::nullopt;  // connection or proxy failure after a status line
    if (reply->isOpen() && reply->bytesAvailable() > 0)
        co_return std::nullopt;  // longer than the cap
    co_return Answer{status.toInt(), std::move(body)};
}

QCoro::Task<std::optional<QByteArray>> ArtworkFetcher::reencoded(QByteArray bytes)
{
    // The future is named: GCC 12 destroys a capturing lambda temporary twice inside a co_await expression.
    QFuture<std::optional<QByteArray>> encoding = QtConcurrent::run(&m_work, reencodeAsJPEG, bytes, kJpegQuality);
    co_return co_await encoding;
}

// Runs one iTunes search and lets pick choose among the parsed results. Pick runs on the worker
// thread, so it must own what it captures and must not touch the fetcher. Nothing comes back when
// the address, the request or the parsing fails, or when pick declines.
QCoro::Task<std::optional<lookup::SearchResult>> ArtworkFetcher::search(QString artist, QString name,
                                                                        const char* entity, int limit, Pick pick)
{
    QPointer<ArtworkFetcher> self(this);
    const auto url = lookup::serviceAddress(WebServices::current().iTunesSearchBase,
                                            QStringLiteral("/search?term=") +
                                                lookup::encodeQueryValue(artist + QLatin1Char(' ') + name) +
                                                QStringLiteral("&media=music&entity=") + QLatin1String(entity) +
                                                QStringLiteral("&limit=") + QString::number(limit));
    if (!url)
        co_return std::nullopt;
    auto answer = co_await get(*url, WebServices::current().requestTimeoutSeconds);
    if (!self || !answer)
        co_return std::nullopt;
    // An answer may hold tens of megabytes: read and scored away from the window.
    const auto parseAndPick = [body = std::move(answer->body),
                               pick = std::move(pick)]() -> std::optional<lookup::SearchResult> {
        const auto results = lookup::parseSearchResults(body);
        return results ? pick(*results) : std::nullopt;
    };
    QFuture<std::optional<lookup::SearchResult>> picking = QtConcurrent::run(&m_work, parseAndPick);
    auto picked = co_await picking;
    if (!self)
        co_return std::nullopt;
    co_return picked;
}

// Tries the sources from the most to the least specific and stops at the first cover: the cache,
// the album search, the song search, then MusicBrainz. An empty album or "Unknown Album" skips the
// album search. Strict callers get only well-scored search results and never reach MusicBrainz.
QCoro::Task<std::optional<QByteArray>> ArtworkFetcher::fetchArtwork(QString artist, QString album, QString title,
                                                                    bool strict)
{
    QPointer<ArtworkFetcher> self(this);
    // The key includes strict, so a cover accepted under the loose rules is not served to a strict
    // request.
    const QString key = lookup::artworkKey(strict, artist, album.isEmpty() ? title : album);
    if (const auto it = m_cache.constFind(key); it != m_cache.constEnd())
        co_return *it;
    // A best result scoring 7 is thus refused in strict mode and accepted otherwise; a negative
    // score is refused in both.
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
    // Asks for the album only if it was searched above, so the placeholder name is never sent as a
    // release title.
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

// Shared by the album and song searches, which differ in the scoring function and the entity asked
// for. The names are brought into comparable form once, before the results are scored. bestResult
// gives an index and a score; the index is used only if the score reaches minScore.
QCoro::Task<std::optional<QByteArray>> ArtworkFetcher::searchArtwork(QString artist, QString name, int minScore,
                                                                     bool album)
{
    QPointer<ArtworkFetcher> self(this);
    // Named, not a temporary: GCC 12 destroys a capturing lambda temporary twice inside a co_await expression.
    Pick pick = [artistLower = lookup::comparable(artist), nameLower = lookup::comparable(name), minScore,
                 album](const std::vector<lookup::SearchResult>& results) -> std::optional<lookup::SearchResult> {
        const auto best = lookup::bestResult(results, [&](const lookup::SearchResult& r) {
            return album ? lookup::scoreAlbumResult(r, artistLower, nameLower)
                         : lookup::scoreSongResult(r, artistLower, nameLower);
        });
        if (!best || best->second < minScore)
            return std::nullopt;
        return results[best->first];
    };
    const auto best = co_await search(artist, name, album ? "album" : "song", 10, std::move(pick));
    if (!self || !best || !best->artworkUrl100)
        co_return std::nullopt;
    co_return co_await downloadArtwork(*best->artworkUrl100);
}

// Fetches the large variant of the cover address from a search result and recodes it. The address
// comes out of a service's answer, so it goes through answerAddress first, and nothing is
// requested if that yields none.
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

// Needs two requests: a release search for an identifier, then the front cover of that release.
// Only the first matching release is tried, so if it has no cover the lookup ends without one.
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
    auto answer = co_await get(*url, services.musicBrainzTimeoutSeconds, userAgent);
    if (!self || !answer)
        co_return std::nullopt;
    // The identifier of the first release credited to the artist, read away from the window.
    const auto parseAndPick = [body = std::move(answer->body),
                               artistLower = lookup::comparable(artist)]() -> std::optional<QString> {
        const auto releases = lookup::parseReleases(body);
        if (!releases)
            return std::nullopt;
        for (const auto& release : *releases) {
            const QString credited = lookup::comparable(release.creditedArtist);
            // Tested both ways round, so a credit that adds something to the artist's name
            // matches, and so does one that is shorter.
            if (lookup::contains(credited, artistLower) || lookup::contains(artistLower, credited))
                return release.id;
        }
        return std::nullopt;
    };
    QFuture<std::optional<QString>> picking = QtConcurrent::run(&m_work, parseAndPick);
    const auto releaseID = co_await picking;
    if (!self || !releaseID)
        co_return std::nullopt;
    const auto coverUrl = lookup::serviceAddress(
        WebServices::current().coverArtArchiveBase,
        QStringLiteral("/release/") + lookup::encodePathSegment(*releaseID) + QStringLiteral("/front-500"));
    if (!coverUrl)
        co_return std::nullopt;
    const auto cover = co_await get(*coverUrl, WebServices::current().requestTimeoutSeconds);
    // get() also returns error pages as answers, and their body is no image.
    if (!self || !cover || cover->status != 200)
        co_return std::nullopt;
    co_return co_await reencoded(cover->body);
}

// Takes album and genre from the best-scoring song and then looks for the year in a separate album
// search. If that finds none, or the song names no album, the year of the song's own release date
// is used. The year may still be missing from the result.
QCoro::Task<std::optional<MetadataLookup>> ArtworkFetcher::lookupMetadata(QString artist, QString title, int minScore)
{
    QPointer<ArtworkFetcher> self(this);
    Pick pick = [artistLower = lookup::comparable(artist), titleLower = lookup::comparable(title),
                 minScore](const std::vector<lookup::SearchResult>& results) -> std::optional<lookup::SearchResult> {
        const auto best = lookup::bestResult(results, [&](const lookup::SearchResult& r) {
            return lookup::scoreMetadataResult(r, artistLower, titleLower);
        });
        if (!best || best->second < minScore)
            return std::nullopt;
        return results[best->first];
    };
    const auto best = co_await search(artist, title, "song", 10, std::move(pick));
    if (!self || !best)
        co_return std::nullopt;
    const lookup::SearchResult result = *best;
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

// Finds the release year of an album, from the cache if it was found before. If no result is
// credited to the artist, the first one is used, so the year can come from another artist's album.
QCoro::Task<std::optional<qint64>> ArtworkFetcher::lookupYear(QString artist, QString album)
{
    QPointer<ArtworkFetcher> self(this);
    const QString key = lookup::yearKey(artist, album);
    if (const auto it = m_yearCache.constFind(key); it != m_yearCache.constEnd())
        co_return *it;
    // The first result credited to the artist, else the first result.
    Pick pick = [artistLower = lookup::comparable(artist)](
                    const std::vector<lookup::SearchResult>& results) -> std::optional<lookup::SearchResult> {
        for (const auto& result : results) {
            const QString a = lookup::comparable(result.artistName.value_or(QString()));
            if (lookup::contains(a, artistLower) || lookup::contains(artistLower, a))
                return result;
        }
        if (results.empty())
            return std::nullopt;
        return results.front();
    };
    const auto taken = co_await search(artist, album, "album", 5, std::move(pick));
    if (!self || !taken)
        co_return std::nullopt;
    const auto year = lookup::yearOfDate(taken->releaseDate.value_or(QString()));
    if (year)
        m_yearCache.insert(key, *year);
    co_return year;
}

// Forgets the covers that fetchArtwork() may have stored for this track, under both strictness
// settings. The title key is removed as well, because a cover fetched while the album was empty
// was stored under it.
void ArtworkFetcher::invalidate(const QString& artist, const QString& album, const QString& title)
{
    for (const bool strict : {true, false}) {
        m_cache.remove(lookup::artworkKey(strict, artist, album.isEmpty() ? title : album));
        m_cache.remove(lookup::artworkKey(strict, artist, title));
    }
}

// Decodes the bytes and writes them again as JPEG, or returns nothing if either step fails. It
// uses only local objects, which lets it run on the worker thread.
std::optional<QByteArray> reencodeAsJPEG(const QByteArray& bytes, double quality)
{
    QBuffer input;
    input.setData(bytes);
    if (!input.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&input);
    // The pixels are kept as stored; an orientation noted in the source is not applied to them.
    reader.setAutoTransform(false);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    // JPEG has no alpha channel, so it is dropped before writing.
    if (image.hasAlphaChannel())
        image = image.convertToFormat(QImage::Format_RGB32);
    QByteArray encoded;
    QBuffer output(&encoded);
    if (!output.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&output, QByteArrayLiteral("jpeg"));
    // The writer takes 0 to 100, so 0.85 becomes 85. Rounding keeps a product just below 85 from
    // being cut to 84.
    writer.setQuality(std::clamp(int(std::lround(quality * 100.0)), 0, 100));
    if (!writer.write(image) || encoded.isEmpty())
        return std::nullopt;
    return encoded;
}

}  // namespace sondrel

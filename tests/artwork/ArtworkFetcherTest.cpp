/*
 * Runs the artwork fetcher against a local HTTP server that plays iTunes Search, MusicBrainz and
 * the Cover Art Archive. Each test installs a handler with prepared answers, runs the fetcher's
 * coroutine to its end with QCoro::waitFor, and then checks both the result and the requests the
 * server recorded. The fetcher and the service settings are shared by the whole process, so the
 * fixture resets them before and after each test. Several tests clear the recorded requests
 * halfway to show whether a second lookup comes from the cache or from the network.
 */
#include "artwork/ArtworkFetcher.h"

#include "platform/WebServices.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace sondrel;
using sondrel::test::LocalHttpServer;
using Response = LocalHttpServer::Response;
using Request = LocalHttpServer::Request;

namespace {

// With alpha the colour is half transparent, which gives the JPEG conversion an input that its
// format cannot hold as it is.
QByteArray pngBytes(int width, int height, bool alpha = false)
{
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(alpha ? QColor(200, 30, 30, 120) : QColor(20, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Gives a null image both when there are no bytes and when they cannot be decoded, so callers need
// one check for the two.
QImage decoded(const std::optional<QByteArray>& bytes)
{
    return bytes ? QImage::fromData(*bytes) : QImage();
}

// FF D8 is the marker that opens a JPEG stream. The full decode also rules out data that merely
// starts like one.
bool isJpeg(const std::optional<QByteArray>& bytes)
{
    return bytes && bytes->startsWith("\xFF\xD8") && !decoded(bytes).isNull();
}

// Builds one song entry as the iTunes search returns it. The texts go into the JSON unescaped, so
// they must hold no quotes or backslashes. A null optional argument leaves its field out
// altogether, which is how tests get answers without artwork, genre or date.
QByteArray songResult(const char* artist, const char* track, const char* collection, const char* artwork = nullptr,
                      const char* genre = nullptr, const char* date = nullptr)
{
    QByteArray out = QByteArray("{\"wrapperType\":\"track\",\"kind\":\"song\",\"artistName\":\"") + artist +
                     "\",\"trackName\":\"" + track + "\",\"collectionName\":\"" + collection + "\"";
    if (artwork)
        out += QByteArray(",\"artworkUrl100\":\"") + artwork + "\"";
    if (genre)
        out += QByteArray(",\"primaryGenreName\":\"") + genre + "\"";
    if (date)
        out += QByteArray(",\"releaseDate\":\"") + date + "\"";
    return out + "}";
}

// The album counterpart of songResult: it has no trackName, and its texts are unescaped in the
// same way.
QByteArray albumResult(const char* artist, const char* collection, const char* artwork = nullptr,
                       const char* date = nullptr)
{
    QByteArray out = QByteArray("{\"wrapperType\":\"collection\",\"artistName\":\"") + artist +
                     "\",\"collectionName\":\"" + collection + "\"";
    if (artwork)
        out += QByteArray(",\"artworkUrl100\":\"") + artwork + "\"";
    if (date)
        out += QByteArray(",\"releaseDate\":\"") + date + "\"";
    return out + "}";
}

// The count is taken from the list, so results({}) is a well-formed answer with zero matches.
QByteArray results(std::initializer_list<QByteArray> items)
{
    QByteArrayList list(items);
    return "{\"resultCount\":" + QByteArray::number(list.size()) + ",\"results\":[" + list.join(',') + "]}";
}

// Points the services at the local server for each test and offers serve() for the common set of
// answers; tests with special needs install their own handler instead.
class ArtworkFetcherTest : public sondrel::test::IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // The server must be running before its address is copied into the settings below.
        ASSERT_TRUE(server.start());
        WebServices::resetForTesting();
        // A reference to the live settings: what is written here, or later inside a test, applies
        // to the requests that follow.
        auto& services = WebServices::current();
        services.iTunesSearchBase = server.baseAddress();
        // The prefixes keep the three services apart on one server; iTunes has none, so its
        // searches arrive at /search.
        services.musicBrainzBase = server.baseAddress() + QStringLiteral("/mb");
        services.coverArtArchiveBase = server.baseAddress() + QStringLiteral("/caa");
        services.contactAddress = QStringLiteral("tests@sondrel.invalid");
        services.requestTimeoutSeconds = 5;
        services.musicBrainzTimeoutSeconds = 5;
        // Drops artwork and years cached by an earlier test, which would otherwise answer without
        // any request.
        ArtworkFetcher::resetForTesting();
    }
    void TearDown() override
    {
        ArtworkFetcher::resetForTesting();
        WebServices::resetForTesting();
        IsolatedTest::TearDown();
    }

    QString image(const char* name) const { return server.baseAddress() + QStringLiteral("/img/") + QLatin1String(name); }
    // Replaces the IMG mark in prepared answers, because the server's address is not known until
    // it has started.
    QByteArray images() const { return (server.baseAddress() + QStringLiteral("/img")).toUtf8(); }

    // Answers searches by entity, images under /img/ and release lookups under /mb and /caa.
    void serve(QByteArray albums, QByteArray songs, QByteArray releases = "{\"releases\":[]}", int coverStatus = 200)
    {
        // Captures by copy, since the handler runs long after serve() has returned and its
        // parameters are gone.
        server.setHandler([=](const Request& r) {
            const QString path = r.path();
            if (path == QLatin1String("/search"))
                return Response::json(r.query(QStringLiteral("entity")) == QLatin1String("album") ? albums : songs);
            // The image sizes tell the sources apart: 60x40 comes from an iTunes address, 50x50
            // from the Cover Art Archive.
            if (path.startsWith(QLatin1String("/img/")))
                return Response::bytes(pngBytes(60, 40), "image/png");
            if (path == QLatin1String("/mb/ws/2/release"))
                return Response::json(releases);
            if (path.startsWith(QLatin1String("/caa/release/")))
                return Response::bytes(coverStatus == 200 ? pngBytes(50, 50) : QByteArray("missing"), "image/png",
                                       coverStatus);
            return Response::json("{}", 404);
        });
    }

    ArtworkFetcher& fetcher = ArtworkFetcher::shared();
    LocalHttpServer server;
};

TEST_F(ArtworkFetcherTest, AlbumSearchDownloadsTheLargeArtworkOfTheBestResultAsJpeg)
{
    // The live album comes first but matches less well than the two exact ones. Of those equals
    // the earlier wins, so the order of the entries matters here.
    serve(results({albumResult("The Beatles", "Abbey Road Live", "IMG/live/100x100bb.jpg"),
                   albumResult("The Beatles", "Abbey Road", "IMG/exact/100x100bb.jpg"),
                   albumResult("The Beatles", "Abbey Road", "IMG/second/100x100bb.jpg")})
              .replace("IMG", images()),
          results({}));
    const auto bytes = QCoro::waitFor(fetcher.fetchArtwork(QStringLiteral("The Beatles"), QStringLiteral("Abbey Road"),
                                                           QStringLiteral("Come Together"), false));
    // The server sent PNG, so JPEG here means that the download was encoded again.
    ASSERT_TRUE(isJpeg(bytes));
    EXPECT_EQ(decoded(bytes).size(), QSize(60, 40));
    const auto search = server.requestsTo(QStringLiteral("/search"));
    // One search in all: a usable album result makes the song search unnecessary.
    ASSERT_EQ(search.size(), 1);
    EXPECT_EQ(search[0].query(QStringLiteral("term")), QStringLiteral("The Beatles Abbey Road"));
    EXPECT_EQ(search[0].query(QStringLiteral("entity")), QStringLiteral("album"));
    EXPECT_EQ(search[0].query(QStringLiteral("limit")), QStringLiteral("10"));
    EXPECT_EQ(search[0].query(QStringLiteral("media")), QStringLiteral("music"));
    // The answer names a 100x100bb file; the fetcher swaps that part of the address for 600x600bb
    // before downloading.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/img/exact/600x600bb.jpg")).size(), 1);

    // Cached: no further request; after invalidate the network is asked again.
    server.clearRequests();
    const auto again = QCoro::waitFor(fetcher.fetchArtwork(QStringLiteral("The Beatles"), QStringLiteral("Abbey Road"),
                                                           QStringLiteral("Come Together"), false));
    EXPECT_EQ(again, bytes);
    EXPECT_TRUE(server.requests().isEmpty());
    fetcher.invalidate(QStringLiteral("The Beatles"), QStringLiteral("Abbey Road"), QStringLiteral("Come Together"));
    EXPECT_EQ(fetcher.cachedArtworkCount(), 0);
    EXPECT_TRUE(QCoro::waitFor(fetcher.fetchArtwork(QStringLiteral("The Beatles"), QStringLiteral("Abbey Road"),
                                                    QStringLiteral("Come Together"), false)));
    // The list was cleared before the cached call, so this one search belongs to the fetch after
    // invalidate.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/search")).size(), 1);
}

TEST_F(ArtworkFetcherTest, StrictLookupRefusesWeakMatchesAndNeverAsksMusicBrainz)
{
    // Album and song both differ from the wanted names by "Live", while the MusicBrainz answer
    // would fit. An empty result therefore shows that strict mode refuses the first two and leaves
    // out the third.
    serve(results({albumResult("The Beatles", "Abbey Road Live", "IMG/a/100x100bb.jpg")}).replace("IMG", images()),
          results({songResult("The Beatles", "Come Together Live", "X", "IMG/s/100x100bb.jpg")}).replace("IMG", images()),
          R"({"releases":[{"id":"r1","artist-credit":[{"artist":{"name":"The Beatles"}}]}]})");
    EXPECT_FALSE(QCoro::waitFor(fetcher.fetchArtwork(QStringLiteral("The Beatles"), QStringLiteral("Abbey Road"),
                                                     QStringLiteral("Come Together"), true)));
    // The album search and then the song search; strict mode still tries both.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/search")).size(), 2);
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/mb/ws/2/release")).isEmpty());
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/img/a/600x600bb.jpg")).isEmpty());

    // The same weak match is good enough when not strict.
    EXPECT_TRUE(isJpeg(QCoro::waitFor(fetcher.fetchArtwork(QStringLiteral("The Beatles"), QStringLiteral("Abbey Road"),
                                                           QStringLiteral("Come Together"), false))));
}

TEST_F(ArtworkFetcherTest, UnknownAlbumSkipsTheAlbumSearchAndMusicBrainzUsesTheTitle)
{
    // The first release belongs to another artist and must be passed over. The second has the
    // right artist and an identifier full of characters that have a meaning in an address.
    serve(results({}), results({}),
          R"({"releases":[{"id":"other","artist-credit":[{"artist":{"name":"Somebody Else"}}]},
                          {"id":"../../x?y=1","artist-credit":[{"artist":{"name":"Pink Floyd"}}]}]})");
    const auto bytes = QCoro::waitFor(fetcher.fetchArtwork(QStringLiteral("Pink Floyd"), QStringLiteral("Unknown Album"),
                                                           QStringLiteral("Time"), false));
    ASSERT_TRUE(isJpeg(bytes));
    EXPECT_EQ(decoded(bytes).size(), QSize(50, 50));
    const auto searches = server.requestsTo(QStringLiteral("/search"));
    ASSERT_EQ(searches.size(), 1);
    EXPECT_EQ(searches[0].query(QStringLiteral("entity")), QStringLiteral("song"));
    const auto mb = server.requestsTo(QStringLiteral("/mb/ws/2/release"));
    ASSERT_EQ(mb.size(), 1);
    // The placeholder album name is no use as a search text, so the title "Time" takes its place
    // in the release field.
    EXPECT_EQ(mb[0].query(QStringLiteral("query")), QStringLiteral("release:Time AND artist:Pink Floyd"));
    EXPECT_EQ(mb[0].query(QStringLiteral("limit")), QStringLiteral("3"));
    EXPECT_EQ(mb[0].query(QStringLiteral("fmt")), QStringLiteral("json"));
    // The contact address from the settings ends up in the User-Agent header.
    EXPECT_EQ(mb[0].headers.value("user-agent"), QByteArray("SondrelApp/1.0 (tests@sondrel.invalid)"));
    // The identifier from the answer stays one path segment.
    const auto covers = [&] {
        QList<QByteArray> targets;
        for (const auto& r : server.requests())
            if (r.path().startsWith(QLatin1String("/caa/")))
                targets.append(r.target);
        return targets;
    }();
    ASSERT_EQ(covers.size(), 1);
    // Slash, question mark and equals sign arrive as %2F, %3F and %3D. Left as they are, they
    // would change the path and start a query.
    EXPECT_EQ(covers[0], QByteArray("/caa/release/..%2F..%2Fx%3Fy%3D1/front-500"));
    // Its cache key still names "Unknown Album".
    server.clearRequests();
    // Another title still finds the entry, so the title plays no part in the key when an album
    // text is given.
    EXPECT_TRUE(QCoro::waitFor(fetcher.fetchArtwork(QStringLiteral("Pink Floyd"), QStringLiteral("Unknown Album"),
                                                    QStringLiteral("Other title"), false)));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ArtworkFetcherTest, CoverArchiveAnswerCountsOnlyWithStatus200)
{
    serve(results({}), results({}), R"({"releases":[{"id":"r1","artist-credit":[{"artist":{"name":"Pink Floyd"}}]}]})", 404);
    // Calls the MusicBrainz step directly, so no iTunes search comes before it.
    EXPECT_FALSE(QCoro::waitFor(fetcher.fetchFromMusicBrainz(QStringLiteral("Pink Floyd"), QStringLiteral("Animals"))));
    EXPECT_EQ(fetcher.cachedArtworkCount(), 0);
}

TEST_F(ArtworkFetcherTest, ReleaseWithoutTextIdentifierGivesNothing)
{
    // The first release fits the artist but has a number as its id. The fetcher gives up there and
    // does not move on to r2, so the cover archive is never asked.
    serve(results({}), results({}),
          R"({"releases":[{"id":7,"artist-credit":[{"artist":{"name":"Pink Floyd"}}]},{"id":"r2","artist-credit":[{"artist":{"name":"Pink Floyd"}}]}]})");
    EXPECT_FALSE(QCoro::waitFor(fetcher.fetchFromMusicBrainz(QStringLiteral("Pink Floyd"), QStringLiteral("Animals"))));
    for (const auto& r : server.requests())
        EXPECT_FALSE(r.path().startsWith(QLatin1String("/caa/")));
}

TEST_F(ArtworkFetcherTest, ArtworkAddressesOutsideTheWebAreNotFetched)
{
    serve(results({albumResult("Björk", "Post", "file:///etc/100x100bb.jpg")}), results({}));
    EXPECT_FALSE(QCoro::waitFor(fetcher.searchAlbumArtwork(QStringLiteral("Björk"), QStringLiteral("Post"), 0)));
    // The one request is the search itself; the file address in its answer leads to no download.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(ArtworkFetcherTest, AmpersandStaysInsideTheSearchTerm)
{
    serve(results({}), results({}));
    // The texts hold "&", "=" and "+", which all have a meaning in a query string and must come
    // back unchanged after decoding.
    EXPECT_FALSE(QCoro::waitFor(fetcher.lookupMetadata(QStringLiteral("Simon & Garfunkel"), QStringLiteral("Mrs. Robinson=+1"))));
    ASSERT_EQ(server.requests().size(), 1);
    const auto& request = server.requests()[0];
    EXPECT_EQ(request.query(QStringLiteral("term")), QStringLiteral("Simon & Garfunkel Mrs. Robinson=+1"));
    EXPECT_FALSE(request.target.contains("& "));
    // Three separators for the four parameters term, media, entity and limit; an unescaped "&"
    // from the artist would make a fourth.
    EXPECT_EQ(request.url.query().count(QLatin1Char('&')), 3);
}

TEST_F(ArtworkFetcherTest, MetadataTakesAlbumGenreAndTheAlbumYear)
{
    server.setHandler([](const Request& r) {
        // The song search comes first and supplies album and genre; the live version at the top
        // must lose to the exact title below it.
        if (r.query(QStringLiteral("entity")) == QLatin1String("song"))
            return Response::json(results({songResult("Adele", "Hello (Live)", "Live Album", nullptr, "Pop", "2016-01-01T00:00:00Z"),
                                           songResult("Adele", "Hello", "25", nullptr, "Pop", "2015-10-23T07:00:00Z"),
                                           songResult("Other", "Hello", "Nope")}));
        EXPECT_EQ(r.query(QStringLiteral("limit")), QStringLiteral("5"));
        // Both albums are called "25", so the artist decides. "ADELE" has to match without regard
        // to case, or the year would not come from this entry.
        return Response::json(results({albumResult("Someone", "25", nullptr, "1990-01-01T00:00:00Z"),
                                       albumResult("ADELE", "25", nullptr, "2015-11-20T08:00:00Z")}));
    });
    const auto found = QCoro::waitFor(fetcher.lookupMetadata(QStringLiteral("Adele"), QStringLiteral("Hello")));
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (MetadataLookup{QStringLiteral("25"), QStringLiteral("Pop"), 2015}));
    const auto albumSearch = server.requests().last();
    EXPECT_EQ(albumSearch.query(QStringLiteral("term")), QStringLiteral("Adele 25"));
    EXPECT_EQ(albumSearch.query(QStringLiteral("entity")), QStringLiteral("album"));

    // The year is cached; lookupMetadata itself is not.
    server.clearRequests();
    EXPECT_EQ(QCoro::waitFor(fetcher.lookupYear(QStringLiteral("Adele"), QStringLiteral("25"))), 2015);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(QCoro::waitFor(fetcher.lookupMetadata(QStringLiteral("Adele"), QStringLiteral("Hello"))));
    // The song search runs again, but the year of the album is cached, so the second search falls
    // away.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(ArtworkFetcherTest, ALargeAnswerIsReadWholeWithItsBestResultLast)
{
    // Some megabytes of other songs (taken in many slices, scored away from the main thread), the match last.
    QByteArrayList items;
    for (int i = 0; i < 12000; ++i)
        items << songResult("Otra banda", QByteArray("Tema " + QByteArray::number(i)).constData(),
                            QByteArray("Disco " + QByteArray::number(i)).constData(), nullptr, "Rock",
                            "1980-01-01T00:00:00Z");
    items << songResult("Soda Stereo", "De música ligera", "Canción animal", nullptr, "Rock", "1990-08-07T07:00:00Z");
    // The count says 50 although 12,001 entries follow, so a reader that trusted it would miss the
    // match at the end.
    const QByteArray body = "{\"resultCount\":50,\"results\":[" + items.join(',') + "]}";
    ASSERT_GT(body.size(), 2 * 1024 * 1024);
    // Every request gets this same body, the album search for the year included; 1990 stands in
    // the matching song's own release date.
    server.setHandler([&](const Request&) { return Response::json(body); });
    const auto found = QCoro::waitFor(
        fetcher.lookupMetadata(QStringLiteral("Soda Stereo"), QStringLiteral("De música ligera"), 10));
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (MetadataLookup{QStringLiteral("Canción animal"), QStringLiteral("Rock"), 1990}));
}

TEST_F(ArtworkFetcherTest, DecomposedLibraryTextsMatchTheServicesComposedOnes)
{
    // "Café Tacvba" / "Eres" / "Cuatro Caminos", the library's texts with "e" + combining acute accent.
    const QString artist = QStringLiteral("Cafe\u0301 Tacvba");
    server.setHandler([](const Request& r) {
        if (r.query(QStringLiteral("entity")) == QLatin1String("song"))
            return Response::json(results({songResult("Caf\u00e9 Tacvba", "\u00c9res", "Cuatro Caminos", nullptr, "Rock")}));
        // The right album differs from the library text in both case and accent form, so the
        // comparison has to level out the two together. The other band's 1990 shows up if it does
        // not.
        return Response::json(results({albumResult("Otra Banda", "Cuatro Caminos", nullptr, "1990-01-01T00:00:00Z"),
                                       albumResult("CAF\u00c9 TACVBA", "Cuatro Caminos", nullptr, "2003-06-24T07:00:00Z")}));
    });
    // "E" plus U+0301 is the two-character form of the single U+00C9 in the answer.
    const auto found = QCoro::waitFor(fetcher.lookupMetadata(artist, QStringLiteral("E\u0301res")));
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (MetadataLookup{QStringLiteral("Cuatro Caminos"), QStringLiteral("Rock"), 2003}));
}

TEST_F(ArtworkFetcherTest, MetadataYearFallsBackToTheSongReleaseDate)
{
    server.setHandler([](const Request& r) {
        if (r.query(QStringLiteral("entity")) == QLatin1String("song"))
            return Response::json(results({songResult("Adele", "Hello", "25", nullptr, nullptr, "2015-10-23T07:00:00Z")}));
        // The album matches but has no date, so the year comes from the song found before: 2015.
        return Response::json(results({albumResult("Adele", "25")}));  // no release date
    });
    const auto found = QCoro::waitFor(fetcher.lookupMetadata(QStringLiteral("Adele"), QStringLiteral("Hello")));
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (MetadataLookup{QStringLiteral("25"), std::nullopt, 2015}));
    // A year that was not found is not cached.
    server.clearRequests();
    // The 2015 above was borrowed from the song and not stored for the album. lookupYear therefore
    // asks again and, with no song to fall back on, finds nothing.
    EXPECT_FALSE(QCoro::waitFor(fetcher.lookupYear(QStringLiteral("Adele"), QStringLiteral("25"))));
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(ArtworkFetcherTest, MetadataWithoutAlbumText)
{
    server.setHandler([](const Request&) {
        return Response::json(R"({"results":[{"artistName":"Adele","trackName":"Hello","collectionName":25,"releaseDate":"bad"}]})");
    });
    const auto found = QCoro::waitFor(fetcher.lookupMetadata(QStringLiteral("Adele"), QStringLiteral("Hello")));
    ASSERT_TRUE(found);
    // Artist and title match, so there is a result, but a number as album name and an unreadable
    // date both leave their fields empty.
    EXPECT_EQ(*found, MetadataLookup{});
    // Without an album name there is nothing to search a year for, so the second request is not
    // made.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(ArtworkFetcherTest, BrokenAnswersGiveNothing)
{
    // The name is printed when a check fails, as the loop would otherwise not tell which answer
    // caused it.
    struct Case {
        const char* name;
        Response response;
    } cases[] = {
        {"malformed json", Response::json("{\"results\":[")},
        {"array", Response::json("[]")},
        {"no results field", Response::json("{\"errorMessage\":\"Invalid value(s) for key(s)\"}", 400)},
        {"empty results", Response::json(results({}))},
        {"server error page", Response::bytes("<html>Internal error</html>", "text/html", 500)},
    };
    for (const auto& c : cases) {
        // Captures the current case by reference; the handler is replaced on each pass before the
        // next lookups start.
        server.setHandler([&](const Request&) { return c.response; });
        EXPECT_FALSE(QCoro::waitFor(fetcher.lookupMetadata(QStringLiteral("Adele"), QStringLiteral("Hello")))) << c.name;
        EXPECT_FALSE(QCoro::waitFor(fetcher.fetchArtwork(QStringLiteral("Adele"), QStringLiteral("25"), QStringLiteral("Hello"), false)))
            << c.name;
    }
    // Failed fetches leave no entry behind, so a later call can try the network again.
    EXPECT_EQ(fetcher.cachedArtworkCount(), 0);
}

TEST_F(ArtworkFetcherTest, SearchAnswersCountWhateverTheirStatus)
{
    server.setHandler([](const Request&) {
        return Response::json(results({songResult("Adele", "Hello", "25")}), 503);
    });
    // The body alone decides for searches, even with status 503, whereas the cover archive's
    // answer needs status 200.
    EXPECT_TRUE(QCoro::waitFor(fetcher.lookupMetadata(QStringLiteral("Adele"), QStringLiteral("Hello"))));
}

TEST_F(ArtworkFetcherTest, ServerThatNeverAnswersTimesOut)
{
    WebServices::current().requestTimeoutSeconds = 0.5;
    server.setHandler([](const Request&) { return Response::silent(); });
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(QCoro::waitFor(fetcher.lookupMetadata(QStringLiteral("Adele"), QStringLiteral("Hello"))));
    // The lower bound shows that the call really waited, with 100 ms of slack below the half
    // second; the upper one is wide enough for a slow machine.
    EXPECT_GE(timer.elapsed(), 400);
    EXPECT_LT(timer.elapsed(), 20000);
}

TEST_F(ArtworkFetcherTest, ServerThatDripsItsAnswerIsCutAtTheDeadline)
{
    // Each byte comes well within the time-out, the whole answer long after it.
    WebServices::current().requestTimeoutSeconds = 1;
    server.setHandler([](const Request&) {
        Response answer = Response::json(results({songResult("Adele", "Hello", "25")}));
        // The body is 130 bytes long, so at 100 ms a byte it needs about 13 seconds. A time-out
        // that started anew with each byte would let it through.
        answer.dripMilliseconds = 100;
        return answer;
    });
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(QCoro::waitFor(fetcher.lookupMetadata(QStringLiteral("Adele"), QStringLiteral("Hello"))));
    EXPECT_GE(timer.elapsed(), 900);
    // Stays below those 13 seconds, so a lookup that waited for the whole body would fail here.
    EXPECT_LT(timer.elapsed(), 10000);
}

TEST_F(ArtworkFetcherTest, OversizedAnswersAreDropped)
{
    server.setHandler([](const Request&) { return Response::json(results({songResult("Adele", "Hello", "25")})); });
    // Shows first that the answer is accepted under the normal limit, so the failure below can be
    // put down to its size.
    ASSERT_TRUE(QCoro::waitFor(fetcher.lookupMetadata(QStringLiteral("Adele"), QStringLiteral("Hello"))));
    WebServices::current().maxAnswerBytes = 64;
    // Metadata lookups are not cached, so this one reads the same 130-byte body again, now over
    // the limit of 64.
    EXPECT_FALSE(QCoro::waitFor(fetcher.lookupMetadata(QStringLiteral("Adele"), QStringLiteral("Hello"))));
}

TEST_F(ArtworkFetcherTest, NoServerGivesNothing)
{
    // Nothing is expected to listen on port 1 of the own machine, so the connection fails; the
    // second address below cannot even be used for a request.
    WebServices::current().iTunesSearchBase = QStringLiteral("http://127.0.0.1:1");
    EXPECT_FALSE(QCoro::waitFor(fetcher.lookupMetadata(QStringLiteral("Adele"), QStringLiteral("Hello"))));
    WebServices::current().iTunesSearchBase = QStringLiteral("not an address");
    EXPECT_FALSE(QCoro::waitFor(fetcher.lookupYear(QStringLiteral("Adele"), QStringLiteral("25"))));
}

TEST_F(ArtworkFetcherTest, DownloadedBytesThatAreNoImageGiveNothing)
{
    server.setHandler([](const Request&) { return Response::bytes("<html>not found</html>", "text/html", 404); });
    EXPECT_FALSE(QCoro::waitFor(fetcher.downloadArtwork(image("x/100x100bb.jpg"))));
    ASSERT_EQ(server.requests().size(), 1);
    // The request went to the enlarged address, and there is no second try with the original
    // 100x100 one.
    EXPECT_EQ(server.requests()[0].path(), QStringLiteral("/img/x/600x600bb.jpg"));
}

TEST(ReencodeAsJpeg, KeepsTheImageSize)
{
    // JPEG has no alpha channel, so the transparent input has to be converted as well, without a
    // change in width or height.
    for (const bool alpha : {false, true}) {
        const auto jpeg = reencodeAsJPEG(pngBytes(33, 21, alpha), 0.85);
        ASSERT_TRUE(isJpeg(jpeg));
        EXPECT_EQ(decoded(jpeg).size(), QSize(33, 21));
    }
    // Input that cannot be decoded, empty input included, gives no value rather than an empty
    // array.
    EXPECT_FALSE(reencodeAsJPEG("plain text", 0.85));
    EXPECT_FALSE(reencodeAsJPEG(QByteArray(), 0.85));
}

}  // namespace

/*
 * Runs the library's batch lookups for metadata and artwork against a fake music service and
 * checks the tracks, the status texts, the requests made and the saved file. The fixture starts
 * the service, resets the shared managers and shortens the pause between lookups. A test then
 * registers songs with the service, puts tracks into the library and runs the batch coroutine to
 * its end. Since the batch changes the library's own tracks, results are read back by id, while
 * the copies returned on adding keep the earlier state for comparison.
 */
#include "artwork/ArtworkFetcher.h"
#include "artwork/MetadataRefresh.h"
#include "library/LibraryManager.h"
#include "sync/CloudSyncManager.h"

#include "support/FakeMusicService.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace sondrel;
using sondrel::test::FakeMusicService;
using sondrel::test::waitUntil;

namespace {

class CompletionBatchTest : public sondrel::test::IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // A fatal failure here ends SetUp, and the test body is then skipped instead of running
        // without a service.
        ASSERT_TRUE(web.start());
        LibraryManager::resetForTesting();
        CloudSyncManager::resetForTesting();
        LibraryManager::completionPause = kPause;
    }
    void TearDown() override
    {
        // The pause is a static value that outlives the fixture, so it has to be put back or later
        // tests in the same process would run with the shortened one.
        LibraryManager::completionPause = 0.3;
        LibraryManager::resetForTesting();
        CloudSyncManager::resetForTesting();
        ArtworkFetcher::resetForTesting();
        IsolatedTest::TearDown();
    }

    static constexpr double kPause = 0.03;
    LibraryManager& library() { return LibraryManager::shared(); }

    // Puts the track straight into the library's list, with no file behind it. The returned copy
    // carries the id for later lookups and does not follow changes made by a batch.
    Track add(const QString& title, const QString& artist, const QString& album = {}, std::optional<QString> genre = {},
              std::optional<qint64> year = {}, std::optional<QByteArray> artwork = {})
    {
        Track t;
        t.id = QUuid::createUuid();
        t.title = title;
        t.artist = artist;
        t.album = album;
        t.genre = genre;
        t.year = year;
        t.artworkData = artwork;
        t.duration = 200;
        library().modifyTracks([&](QList<Track>& tracks) { tracks.append(t); });
        return t;
    }
    Track now(const Track& t) const
    {
        // Looks up by id because a deletion shifts positions. A track that is gone gives a default
        // Track, whose empty fields then fail the comparison.
        const qsizetype i = LibraryManager::shared().indexOfTrack(t.id);
        return i >= 0 ? LibraryManager::shared().tracks()[i] : Track();
    }
    // Keeps an event loop running until the task is finished, so requests and timers are served
    // although the test itself blocks.
    void run(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }
    QByteArray tracksFile() const
    {
        // Saves may still be under way, so they are awaited before the file is read. A file that
        // cannot be opened reads as empty, which makes the content checks fail or count 0.
        LibraryManager::waitForPendingSaves();
        QFile file(dataHome() + QStringLiteral("/Sondrel/tracks.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    FakeMusicService web;
};

TEST_F(CompletionBatchTest, MetadataFillsOnlyWhatIsMissingAndEndsWithCounts)
{
    // The values are artist, title, album, genre, year and cover colour.
    web.add({QStringLiteral("Banda"), QStringLiteral("Uno"), QStringLiteral("Disco Uno"), QStringLiteral("Rock"), 1994, {}});
    web.add({QStringLiteral("Banda"), QStringLiteral("Dos"), QStringLiteral("Otro Disco"), QStringLiteral("Pop"), 2001, {}});
    web.add({QStringLiteral("Banda"), QStringLiteral("Tres"), QStringLiteral("Disco Tres"), QStringLiteral("Jazz"), 2003, {}});
    const Track empty = add(QStringLiteral("Uno"), QStringLiteral("Banda"));
    const Track ownAlbum = add(QStringLiteral("Dos"), QStringLiteral("Banda"), QStringLiteral("Propio"));
    // Album, genre and year are all set, so this track must not be asked about. The service holds
    // different values for it, which would show if it were.
    const Track complete = add(QStringLiteral("Tres"), QStringLiteral("Banda"), QStringLiteral("Mío"), QStringLiteral("Tango"), 1950);
    const Track unknown = add(QStringLiteral("Nada"), QStringLiteral("Banda"));

    run(library().fetchMissingMetadata(false));

    EXPECT_EQ(now(empty).album, QStringLiteral("Disco Uno"));
    EXPECT_EQ(now(empty).genre, QStringLiteral("Rock"));
    EXPECT_EQ(now(empty).year, 1994);
    EXPECT_EQ(now(ownAlbum).album, QStringLiteral("Propio"));  // present values stay
    EXPECT_EQ(now(ownAlbum).genre, QStringLiteral("Pop"));
    EXPECT_EQ(now(ownAlbum).year, 2001);
    EXPECT_EQ(now(complete), complete);
    EXPECT_FALSE(now(unknown).genre);
    EXPECT_FALSE(web.songSearches().contains(QStringLiteral("Banda Tres")));
    // The three searches are for "Uno", "Dos" and "Nada"; a track unknown to the service still
    // costs one.
    EXPECT_EQ(web.songSearches().size(), 3);
    EXPECT_EQ(library().metadataFetchStatus(), QStringLiteral("Listo: 2 canciones actualizadas de 3."));
    EXPECT_EQ(library().metadataFetchTotal(), 3);
    // Only two of the three asked tracks got an answer that changed them. Progress ends at 1.0 all
    // the same, so it is not simply done divided by total.
    EXPECT_EQ(library().metadataFetchDone(), 2);
    EXPECT_EQ(library().metadataFetchProgress(), 1.0);
    EXPECT_FALSE(library().isFetchingMetadata());
    EXPECT_TRUE(tracksFile().contains("Disco Uno"));
}

TEST_F(CompletionBatchTest, NothingMissingOnlySetsTheStatus)
{
    // A single byte is enough for the track to count as having a cover; the data need not be an
    // image.
    add(QStringLiteral("Tres"), QStringLiteral("Banda"), QStringLiteral("Mío"), QStringLiteral("Tango"), 1950, QByteArray("x"));
    bool started = false;
    // The signals are watched because the flags would be false again once the runs are over, even
    // if a batch had briefly started.
    QObject::connect(&library(), &LibraryManager::isFetchingMetadataChanged, &library(), [&] { started = true; });
    QObject::connect(&library(), &LibraryManager::isFetchingArtworkChanged, &library(), [&] { started = true; });
    run(library().fetchMissingMetadata(false));
    run(library().fetchMissingArtwork(false));
    EXPECT_EQ(library().metadataFetchStatus(), QStringLiteral("Todos los metadatos ya están completos."));
    EXPECT_EQ(library().artworkFetchStatus(), QStringLiteral("Todas las canciones ya tienen portada."));
    EXPECT_FALSE(started);
    EXPECT_TRUE(web.server().requests().isEmpty());
}

TEST_F(CompletionBatchTest, ForcedMetadataReplacesValuesOnlyWithCloseAnswers)
{
    web.add({QStringLiteral("Banda"), QStringLiteral("Exacta"), QStringLiteral("Nuevo"), QStringLiteral("Rock"), 2020, {}});
    // Asked "Los Andes" / "Río": this result's artist only contains part of it and its title only the asked one.
    web.add({QStringLiteral("Los"), QStringLiteral("Andes Río"), QStringLiteral("Ajeno"), QStringLiteral("Pop"), 1990, {}});
    const Track exact = add(QStringLiteral("Exacta"), QStringLiteral("Banda"), QStringLiteral("Viejo"), QStringLiteral("Tango"), 1970);
    // Artist and title joined give "Los Andes Río" for this track and for the second entry alike,
    // so the search term alone cannot tell them apart. Only comparing the fields one by one shows
    // the weak match.
    const Track weak = add(QStringLiteral("Río"), QStringLiteral("Los Andes"), QStringLiteral("Viejo"), QStringLiteral("Tango"), 1970);

    // The random id belongs to no track. It is left out of the count, which is why the status says
    // 2 and not 3.
    run(library().fetchMissingMetadata(true, QSet<QUuid>{exact.id, weak.id, QUuid::createUuid()}));

    EXPECT_EQ(now(exact).album, QStringLiteral("Nuevo"));
    EXPECT_EQ(now(exact).genre, QStringLiteral("Rock"));
    EXPECT_EQ(now(exact).year, 2020);
    EXPECT_EQ(now(weak), weak);
    EXPECT_EQ(library().metadataFetchStatus(), QStringLiteral("Listo: 1 canciones actualizadas de 2."));
}

TEST_F(CompletionBatchTest, AnswerForATrackDeletedMidBatchReachesNoOtherTrack)
{
    web.add({QStringLiteral("Banda"), QStringLiteral("Borrada"), QStringLiteral("Disco Borrado"), QStringLiteral("Rock"), 1980,
             QColor(Qt::red)});
    web.add({QStringLiteral("Banda"), QStringLiteral("Queda"), QStringLiteral("Disco Queda"), QStringLiteral("Pop"), 1999,
             QColor(Qt::blue)});
    // Both kinds of batch have to find their track again by id once the answer is there. A
    // position remembered from before the request would now point at the remaining track and give
    // it the wrong album or cover.
    for (const bool artwork : {false, true}) {
        SCOPED_TRACE(artwork ? "artwork" : "metadata");
        // The track that stayed in the first round would otherwise be counted again in the second.
        library().setTracks({});
        const Track gone = add(QStringLiteral("Borrada"), QStringLiteral("Banda"));
        const Track stays = add(QStringLiteral("Queda"), QStringLiteral("Banda"));
        // The track goes while its own lookup is on the way; the other one moves to its position.
        web.onSongSearch = [&](const QString& term) {
            if (term == QLatin1String("Banda Borrada"))
                library().deleteTracks({gone.id});
        };
        run(artwork ? library().fetchMissingArtwork(false) : library().fetchMissingMetadata(false));
        // The hook refers to this round's local track, so it must be removed before that goes out
        // of scope.
        web.onSongSearch = nullptr;

        ASSERT_EQ(library().tracks().size(), 1);
        const Track left = now(stays);
        if (artwork) {
            ASSERT_TRUE(left.artworkData);
            // The channel is compared with a margin since JPEG compression can shift a colour
            // slightly. Blue belongs to the remaining track and red to the deleted one.
            EXPECT_GT(FakeMusicService::colourOf(*left.artworkData).blue(), 250);
            // The total stays at the 2 tracks the batch began with, although one of them is gone
            // by the end.
            EXPECT_EQ(library().artworkFetchStatus(), QStringLiteral("Listo: 1 portadas encontradas de 2 canciones."));
        } else {
            EXPECT_EQ(left.album, QStringLiteral("Disco Queda"));
            EXPECT_EQ(left.year, 1999);
            EXPECT_EQ(library().metadataFetchStatus(), QStringLiteral("Listo: 1 canciones actualizadas de 2."));
        }
    }
}

TEST_F(CompletionBatchTest, LookupsArePacedAndTheLibraryIsSavedEveryTenthChange)
{
    LibraryManager::completionPause = 0.08;
    for (int i = 1; i <= 12; ++i) {
        const QString title = QStringLiteral("Tema %1").arg(i);
        web.add({QStringLiteral("Banda"), title, QStringLiteral("Álbum número %1").arg(i), QStringLiteral("Rock"), 2000, {}});
        add(title, QStringLiteral("Banda"));
    }
    QList<qint64> searchTimes;
    // Stays at -1 if the eleventh search never comes, which differs from a file holding no albums.
    qsizetype savedAtEleventh = -1;
    web.onSongSearch = [&](const QString&) {
        searchTimes.append(QDateTime::currentMSecsSinceEpoch());
        // The eleventh search arrives before its answer has been applied, so exactly ten tracks
        // have changed by now. Reading the file at this moment shows whether the tenth change
        // triggered a save.
        if (searchTimes.size() == 11)
            savedAtEleventh = tracksFile().count("Álbum número");
    };
    run(library().fetchMissingMetadata(false));

    ASSERT_EQ(searchTimes.size(), 12);
    // The pause is 80 ms; 75 leaves a little room for timer and clock rounding.
    for (int i = 1; i < searchTimes.size(); ++i)
        EXPECT_GE(searchTimes[i] - searchTimes[i - 1], 75) << i;
    EXPECT_EQ(savedAtEleventh, 10);
    // The last two changes do not reach another ten, so they are in the file only because the end
    // of the batch saves too.
    EXPECT_EQ(tracksFile().count("Álbum número"), 12);
    EXPECT_EQ(library().metadataFetchStatus(), QStringLiteral("Listo: 12 canciones actualizadas de 12."));
}

TEST_F(CompletionBatchTest, ArtworkSkipsCoveredTracksUnlessForcedAndThenMatchesStrictly)
{
    web.add({QStringLiteral("Banda"), QStringLiteral("Sin tapa"), QStringLiteral("Disco"), {}, {}, QColor(Qt::green)});
    web.add({QStringLiteral("Banda"), QStringLiteral("Con tapa"), QStringLiteral("Con tapa"), {}, {}, QColor(Qt::blue)});
    const Track bare = add(QStringLiteral("Sin tapa"), QStringLiteral("Banda"), QStringLiteral("Disco"));
    // These bytes are no picture, so the later colour check can only succeed if the cover was
    // really replaced.
    const QByteArray old("vieja");
    const Track covered = add(QStringLiteral("Con tapa"), QStringLiteral("Banda"), QStringLiteral("Con tapa"), {}, {}, old);
    const Track missing = add(QStringLiteral("Ninguna"), QStringLiteral("Banda"));

    run(library().fetchMissingArtwork(false));
    ASSERT_TRUE(now(bare).artworkData);
    // JPEG data begins with these two bytes, whatever the format in which the service delivered
    // the picture.
    EXPECT_TRUE(now(bare).artworkData->startsWith("\xFF\xD8"));
    EXPECT_GT(FakeMusicService::colourOf(*now(bare).artworkData).green(), 250);
    EXPECT_EQ(now(covered).artworkData, old);
    EXPECT_FALSE(now(missing).artworkData);
    EXPECT_EQ(library().artworkFetchStatus(), QStringLiteral("Listo: 1 portadas encontradas de 2 canciones."));
    EXPECT_FALSE(web.songSearches().contains(QStringLiteral("Banda Con tapa")));

    // Requests of the first run are dropped so that the release searches counted below belong to
    // the forced run alone.
    web.server().clearRequests();
    run(library().fetchMissingArtwork(true, QSet<QUuid>{covered.id, missing.id}));
    EXPECT_GT(FakeMusicService::colourOf(*now(covered).artworkData).blue(), 250);
    EXPECT_EQ(library().artworkFetchStatus(), QStringLiteral("Listo: 1 portadas encontradas de 2 canciones."));
    // Only the track without artwork goes on to the release search.
    EXPECT_EQ(web.server().requestsTo(QStringLiteral("/ws/2/release")).size(), 1);
}

TEST_F(CompletionBatchTest, RefreshingAllMetadataAsksFirst)
{
    web.add({QStringLiteral("Banda"), QStringLiteral("Uno"), QStringLiteral("Nuevo"), QStringLiteral("Rock"), 2020, {}});
    const Track track = add(QStringLiteral("Uno"), QStringLiteral("Banda"), QStringLiteral("Viejo"), QStringLiteral("Tango"), 1970);
    sondrel::test::ScriptedDialogs dialogs;
    ScopedDialogs scope(dialogs);
    // Answers are button positions: 1 is "Cancelar" for the first call and 0 is "Refrescar" for
    // the second.
    dialogs.alertAnswers << 1 << 0;

    EXPECT_FALSE(MetadataRefresh::confirmAndStart());
    // Gives a batch started by mistake the time to send a request; checking at once would prove
    // nothing.
    sondrel::test::processEventsFor(100);
    EXPECT_TRUE(web.server().requests().isEmpty());
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].message, QStringLiteral("¿Refrescar todos los metadatos?"));
    EXPECT_EQ(dialogs.alerts[0].buttons, (QStringList{QStringLiteral("Refrescar"), QStringLiteral("Cancelar")}));

    EXPECT_TRUE(MetadataRefresh::confirmAndStart());
    // The call returns as soon as the batch is started, so its end has to be awaited through the
    // status text. Existing values are replaced, as in a forced run.
    ASSERT_TRUE(waitUntil([&] { return library().metadataFetchStatus().startsWith(QLatin1String("Listo")); }));
    EXPECT_EQ(now(track).album, QStringLiteral("Nuevo"));
    EXPECT_EQ(now(track).year, 2020);
}

}  // namespace

/*
 * Takes ImportFollowUp through its whole course: the rating question, the import, the offer to
 * complete what the new tracks lack, and the status line while that work runs. The follow-up, the
 * library and the sync manager are shared objects, so the fixture resets them around each test.
 * Dialogs take their answers from a queue filled beforehand, a fake music service supplies the
 * covers, and a hook records the status texts. The work goes on after the calls return, so the
 * tests wait for its results before checking them.
 */
#include "trackedit/ImportFollowUp.h"

#include "library/LibraryManager.h"
#include "sync/CloudSyncManager.h"

#include "support/AudioFixtures.h"
#include "support/FakeMusicService.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace sondrel;
using sondrel::test::FakeMusicService;
using sondrel::test::ScriptedDialogs;
using sondrel::test::waitUntil;

namespace {

class ImportFollowUpTest : public sondrel::test::IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // A fatal failure here makes gtest skip the test's body, so no test runs without the fake
        // service; TearDown still runs.
        ASSERT_TRUE(web.start());
        LibraryManager::resetForTesting();
        CloudSyncManager::resetForTesting();
        ImportFollowUp::resetForTesting();
        // Shortens the pause of the completion batches so that tests end quickly. It is a static
        // value that outlives the test, which is why TearDown puts 0.3 back.
        LibraryManager::completionPause = 0.02;
        ImportFollowUp::Hooks hooks;
        // An empty optional means that the line was cleared, so clearing is recorded like any
        // other change.
        hooks.status = [this](const std::optional<QString>& text) { statuses.append(text); };
        followUp().setHooks(hooks);
    }
    void TearDown() override
    {
        ImportFollowUp::resetForTesting();
        LibraryManager::completionPause = 0.3;
        LibraryManager::resetForTesting();
        CloudSyncManager::resetForTesting();
        IsolatedTest::TearDown();
    }

    ImportFollowUp& followUp() { return ImportFollowUp::shared(); }
    LibraryManager& library() { return LibraryManager::shared(); }
    // Titles are numbered from the library's size, so tracks added by separate calls don't share
    // one. An incomplete track has only title and artist; a complete one also has album, genre,
    // year and artwork, which leaves nothing to offer.
    QList<QUuid> addTracks(int count, bool complete)
    {
        QList<QUuid> ids;
        library().modifyTracks([&](QList<Track>& tracks) {
            for (int i = 0; i < count; ++i) {
                Track t;
                t.id = QUuid::createUuid();
                t.title = QStringLiteral("Tema %1").arg(tracks.size());
                t.artist = QStringLiteral("Banda");
                if (complete) {
                    t.album = QStringLiteral("Disco");
                    t.genre = QStringLiteral("Rock");
                    t.year = 2000;
                    t.artworkData = QByteArray("tapa");
                }
                tracks.append(t);
                ids.append(t.id);
            }
        });
        return ids;
    }

    FakeMusicService web;
    ScriptedDialogs dialogs;
    // Declared after dialogs, which it refers to: members are destroyed in reverse order, so it
    // goes first.
    sondrel::ScopedDialogs scoped{dialogs};
    QList<std::optional<QString>> statuses;
};

TEST_F(ImportFollowUpTest, RatingQuestionBeforeTheImport)
{
    followUp().importWithFollowUp({});
    EXPECT_TRUE(dialogs.alerts.isEmpty());

    const QString folder = tempPath(QStringLiteral("nuevas"));
    QDir().mkpath(folder);
    for (const char* name : {"a.wav", "b.wav"})
        ASSERT_TRUE(sondrel::test::writeSineWav(folder + QLatin1Char('/') + QLatin1String(name), 8000, 0, 8000, 440.0));
    const QList<QUrl> urls{QUrl::fromLocalFile(folder)};

    // Answers are button positions, counted from zero in the order of the buttons checked below.
    dialogs.alertAnswers << 2;
    followUp().importWithFollowUp(urls);  // "Cancelar"
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].message, QStringLiteral("¿Qué calificación asignar?"));
    EXPECT_EQ(dialogs.alerts[0].informative, QStringLiteral("Se aplicará a todas las canciones que importes ahora."));
    EXPECT_EQ(dialogs.alerts[0].buttons, (QStringList{QStringLiteral("Importar"), QStringLiteral("Importar sin calificar"),
                                                      QStringLiteral("Cancelar")}));
    // Gives an import started by mistake time to add its tracks; without the wait the library
    // would be empty either way.
    sondrel::test::processEventsFor(200);
    EXPECT_TRUE(library().tracks().isEmpty());

    dialogs.alertAnswers << 0 << 1;  // "Importar" with the picker untouched, then "Ahora no"
    followUp().importWithFollowUp(urls);
    // The count includes the cancelled question: that one, the second rating question and the
    // offer make three.
    ASSERT_TRUE(waitUntil([&] { return dialogs.alerts.size() == 3; }));
    ASSERT_EQ(library().tracks().size(), 2);
    for (const Track& t : library().tracks())
        EXPECT_EQ(t.rating, 3);
    EXPECT_EQ(dialogs.alerts[2].message, QStringLiteral("¿Completar metadata y portadas?"));
    EXPECT_EQ(dialogs.alerts[2].buttons, (QStringList{QStringLiteral("Completar"), QStringLiteral("Ahora no")}));
    EXPECT_FALSE(followUp().isRunning());
    EXPECT_EQ(dialogs.unexpected, 0);
}

TEST_F(ImportFollowUpTest, OfferOnlyForOneToNinetyNineTracksThatLackSomething)
{
    // Just two answers, both "Ahora no", for the two offers expected: 99 tracks, and the last 2
    // once no batch is running.
    dialogs.alertAnswers << 1 << 1;
    followUp().offerFollowUp(addTracks(99, false));
    EXPECT_EQ(dialogs.alerts.size(), 1);
    followUp().offerFollowUp(addTracks(100, false));
    followUp().offerFollowUp({});
    followUp().offerFollowUp(addTracks(3, true));
    // An identifier that no track of the library has brings no question either.
    followUp().offerFollowUp({QUuid::createUuid()});
    EXPECT_EQ(dialogs.alerts.size(), 1);
    EXPECT_TRUE(library().pendingMetadataTrackIDs().isEmpty());

    library().setIsFetchingArtwork(true);  // a batch of the administration window
    followUp().offerFollowUp(addTracks(2, false));
    EXPECT_EQ(dialogs.alerts.size(), 1);
    library().setIsFetchingArtwork(false);
    followUp().offerFollowUp(addTracks(2, false));
    EXPECT_EQ(dialogs.alerts.size(), 2);
    EXPECT_EQ(dialogs.unexpected, 0);
}

TEST_F(ImportFollowUpTest, StatusFollowsTheBatchesAndTheClosingLineClears)
{
    // Checked before this test replaces it with a shorter time.
    EXPECT_EQ(ImportFollowUp::closingLineSeconds, 6);
    ImportFollowUp::closingLineSeconds = 0.4;
    QList<QUuid> ids;
    library().modifyTracks([&](QList<Track>& tracks) {
        for (int i = 0; i < 5; ++i) {
            Track t;
            t.id = QUuid::createUuid();
            t.title = QStringLiteral("Tema %1").arg(i);
            t.artist = QStringLiteral("Banda");
            t.album = QStringLiteral("Disco %1").arg(i);
            t.genre = QStringLiteral("Rock");
            t.year = 1990;
            tracks.append(t);
            ids.append(t.id);
        }
    });
    // Covers exist for two of the five tracks, hence the 2 of 5 in the closing line. The tracks
    // lack nothing but artwork.
    web.add({QStringLiteral("Banda"), QStringLiteral("Tema 1"), QStringLiteral("Disco 1"), {}, {}, QColor(Qt::red)});
    web.add({QStringLiteral("Banda"), QStringLiteral("Tema 3"), QStringLiteral("Disco 3"), {}, {}, QColor(Qt::blue)});
    dialogs.alertAnswers.enqueue(0);  // "Completar"
    followUp().offerFollowUp(ids);
    EXPECT_TRUE(followUp().isRunning());
    ASSERT_TRUE(waitUntil([&] { return !followUp().isRunning(); }));

    const QString closing = QStringLiteral("Listo: 2 portadas encontradas de 5 canciones.");
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses.last(), closing);  // the metadata batch had nothing to do and is left out
    EXPECT_EQ(library().metadataFetchStatus(), QStringLiteral("Todos los metadatos ya están completos."));
    EXPECT_TRUE(statuses.contains(QStringLiteral("Buscando portadas… 0/5")));
    EXPECT_TRUE(statuses.contains(QStringLiteral("Buscando portadas… 4/5")));
    for (int i = 1; i < statuses.size(); ++i)
        EXPECT_NE(statuses[i], statuses[i - 1]);  // only changes go out
    // The closing line outlasts the run by closingLineSeconds, so its clearing needs a wait of its
    // own.
    ASSERT_TRUE(waitUntil([&] { return !followUp().statusText(); }));
    EXPECT_EQ(statuses.last(), std::nullopt);
}

TEST_F(ImportFollowUpTest, ASecondRunKeepsItsOwnLines)
{
    ImportFollowUp::closingLineSeconds = 0.3;
    // Starts the run directly, without the question, so no answer is queued.
    followUp().runFollowUp(QSet<QUuid>{addTracks(1, false).first()});
    ASSERT_TRUE(waitUntil([&] { return !followUp().isRunning(); }));
    ASSERT_TRUE(followUp().statusText());
    EXPECT_TRUE(followUp().statusText()->startsWith(QLatin1String("Listo: 0 canciones actualizadas de 1.")));

    // Keeps the second run going past the wait below: the first run's closing line is due to clear
    // after 0.3 s, within the 500 ms waited, while this pause lasts 0.8 s. A timer left from the
    // first run would wipe the second one's line.
    LibraryManager::completionPause = 0.8;
    followUp().runFollowUp(QSet<QUuid>{addTracks(1, false).first()});
    followUp().runFollowUp(QSet<QUuid>{addTracks(1, false).first()});  // refused while one runs
    const QString line = QStringLiteral("Completando metadata… 0/1");
    ASSERT_TRUE(waitUntil([&] { return followUp().statusText() == line; }));
    sondrel::test::processEventsFor(500);  // the first run's timer has fired
    ASSERT_TRUE(followUp().isRunning());
    ASSERT_TRUE(followUp().statusText());
    EXPECT_EQ(*followUp().statusText(), line);
    ASSERT_TRUE(waitUntil([&] { return !followUp().isRunning(); }));
    // Three tracks are in the library by now, yet the total is 1: the batch covers just the
    // identifiers it was given, and the refused call added none.
    EXPECT_EQ(library().metadataFetchTotal(), 1);
}

}  // namespace

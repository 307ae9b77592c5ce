/*
 * Tests how texts typed into the track editor become a saved track. Each case takes a snapshot of
 * the track as it was when the editor opened, pairs the opening texts with the edited ones, and
 * passes both to applyTrackEdits along with the track as it is now. A field is written when its
 * two texts differ; otherwise the current value stays. The last test goes through commitTrackEdits
 * and the shared LibraryManager, so it has a fixture that resets the singletons around the test.
 */
#include "trackedit/TrackEditForm.h"

#include "library/LibraryManager.h"
#include "playback/PlayerManager.h"
#include "sync/CloudSyncManager.h"

#include "support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace sondrel;
using namespace sondrel::trackedit;

namespace {

// The fractional times can't be rebuilt from their texts (83.5 is shown as 1:23), so a field
// written back without an edit shows up as a changed value. The id is new on each call, so two
// samples are never equal; take one and copy it.
Track sample()
{
    Track t;
    t.id = QUuid::createUuid();
    t.title = QStringLiteral("Zamba");
    t.artist = QStringLiteral("Dúo");
    t.album = QStringLiteral("Norte");
    t.genre = QStringLiteral("Folclore");
    t.year = 1972;
    t.trackNumber = 4;
    t.rating = 0;
    t.startTime = 83.5;
    t.endTime = 200.25;
    t.duration = 3725;
    t.artworkData = QByteArray("tapa");
    t.playCount = 9;
    return t;
}

// Both text sets start from the same track and the edit touches only the second, so whatever it
// leaves alone compares as unedited. The two empty members at the end mean that artwork and rating
// were not edited.
TrackEditChanges typed(const Track& track, const std::function<void(TrackEditTexts&)>& edit)
{
    TrackEditChanges changes{TrackEditTexts::of(track), TrackEditTexts::of(track), {}, {}};
    edit(changes.now);
    return changes;
}

}  // namespace

TEST(TrackEditForm, OpensWithTheTrackAsText)
{
    const TrackEditTexts texts = TrackEditTexts::of(sample());
    // Times lose their fraction: 200.25 s is 3 × 60 + 20, shown as 3:20.
    EXPECT_EQ(texts, (TrackEditTexts{QStringLiteral("Zamba"), QStringLiteral("Dúo"), QStringLiteral("Norte"), QStringLiteral("4"),
                                     QStringLiteral("1972"), QStringLiteral("Folclore"), QStringLiteral("1:23"), QStringLiteral("3:20")}));
    Track bare;
    EXPECT_EQ(TrackEditTexts::of(bare), TrackEditTexts{});
}

TEST(TrackEditForm, UntouchedFieldsKeepTheLibrarysValues)
{
    const Track snapshot = sample();
    Track current = snapshot;
    current.album = QStringLiteral("Escrito por otro");  // changed elsewhere while the editor was open
    current.rating = 5;
    current.playCount = 10;
    // The edit does nothing, so every value must come from current, even where it differs from the
    // snapshot.
    const Track saved = applyTrackEdits(current, snapshot, typed(snapshot, [](TrackEditTexts&) {}));
    EXPECT_EQ(saved, current);  // 83.5 s stays 83.5 s, the album written meanwhile stays
}

TEST(TrackEditForm, EditedTextsFollowTheFieldRules)
{
    const Track snapshot = sample();
    // Every row starts from the same unchanged snapshot, so their order doesn't matter. An emptied
    // title or artist falls back to the old value, an emptied album is stored as an empty string,
    // and an emptied genre or an unreadable number or time becomes no value. Start and end are not
    // compared: 0:10 is stored as 10 although the start is 83.5.
    const struct {
        const char* name;
        std::function<void(TrackEditTexts&)> edit;
        std::function<void(const Track&)> check;
    } cases[] = {
        {"title emptied", [](TrackEditTexts& t) { t.title = QStringLiteral("  \t"); },
         [](const Track& s) { EXPECT_EQ(s.title, QStringLiteral("Zamba")); }},
        {"title trimmed", [](TrackEditTexts& t) { t.title = QStringLiteral(" Otra "); },
         [](const Track& s) { EXPECT_EQ(s.title, QStringLiteral("Otra")); }},
        {"artist emptied", [](TrackEditTexts& t) { t.artist = QString(); },
         [](const Track& s) { EXPECT_EQ(s.artist, QStringLiteral("Dúo")); }},
        {"album emptied", [](TrackEditTexts& t) { t.album = QString(); }, [](const Track& s) { EXPECT_EQ(s.album, QString()); }},
        {"genre emptied", [](TrackEditTexts& t) { t.genre = QStringLiteral(" "); }, [](const Track& s) { EXPECT_FALSE(s.genre); }},
        {"year not a number", [](TrackEditTexts& t) { t.year = QStringLiteral("2024.0"); }, [](const Track& s) { EXPECT_FALSE(s.year); }},
        {"track number signed", [](TrackEditTexts& t) { t.trackNumber = QStringLiteral("+7"); },
         [](const Track& s) { EXPECT_EQ(s.trackNumber, 7); }},
        {"track number negative", [](TrackEditTexts& t) { t.trackNumber = QStringLiteral("-3"); },
         [](const Track& s) { EXPECT_EQ(s.trackNumber, -3); }},
        {"start as seconds", [](TrackEditTexts& t) { t.start = QStringLiteral(" 83 "); },
         [](const Track& s) { EXPECT_EQ(s.startTime, 83); }},
        {"start unreadable", [](TrackEditTexts& t) { t.start = QStringLiteral("1,5"); },
         [](const Track& s) { EXPECT_FALSE(s.startTime); }},
        {"end before start kept", [](TrackEditTexts& t) { t.end = QStringLiteral("0:10"); },
         [](const Track& s) { EXPECT_EQ(s.endTime, 10); }},
    };
    for (const auto& c : cases) {
        // The checks run inside lambdas, so without the trace a failure would not tell which row
        // it came from.
        SCOPED_TRACE(c.name);
        c.check(applyTrackEdits(snapshot, snapshot, typed(snapshot, c.edit)));
    }
}

TEST(TrackEditForm, ArtworkAndRatingOnlyWhenEdited)
{
    const Track snapshot = sample();
    Track current = snapshot;
    current.artworkData = QByteArray("nueva de otro lado");
    TrackEditChanges changes = typed(snapshot, [](TrackEditTexts&) {});
    EXPECT_EQ(applyTrackEdits(current, snapshot, changes).artworkData, current.artworkData);
    // Two optionals are nested here: the outer one says whether the field was edited, the inner
    // one whether it has a value. An empty inner optional removes the artwork, while assigning
    // nullopt would mean "not edited".
    changes.artwork = std::optional<QByteArray>();
    changes.rating = std::optional<qint64>(3);
    const Track saved = applyTrackEdits(current, snapshot, changes);
    EXPECT_FALSE(saved.artworkData);
    EXPECT_EQ(saved.rating, 3);
}

// The base class is set up first and torn down last, so both singletons are reset while its
// isolated environment is in place.
class TrackEditCommitTest : public sondrel::test::IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        LibraryManager::resetForTesting();
        CloudSyncManager::resetForTesting();
    }
    void TearDown() override
    {
        LibraryManager::resetForTesting();
        CloudSyncManager::resetForTesting();
        IsolatedTest::TearDown();
    }
};

TEST_F(TrackEditCommitTest, SavesTheLibrarysTrackOrNothingWhenItIsGone)
{
    const Track snapshot = sample();
    LibraryManager& library = LibraryManager::shared();
    library.setTracks({snapshot});
    // Raised from 9 to 11 after the snapshot was taken; saving the snapshot itself would lose
    // this.
    library.modifyTracks([](QList<Track>& tracks) { tracks[0].playCount = 11; });

    EXPECT_TRUE(commitTrackEdits(snapshot, typed(snapshot, [](TrackEditTexts& t) { t.title = QStringLiteral("Chacarera"); })));
    ASSERT_EQ(library.tracks().size(), 1);
    EXPECT_EQ(library.tracks()[0].title, QStringLiteral("Chacarera"));
    EXPECT_EQ(library.tracks()[0].playCount, 11);
    EXPECT_EQ(library.tracks()[0].startTime, 83.5);
    // The file is written apart from the commit call, so it can be read only once the pending
    // saves are done.
    LibraryManager::waitForPendingSaves();
    QFile file(dataHome() + QStringLiteral("/Sondrel/tracks.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Chacarera"));

    // With the id gone from the library, the commit has to report false and must not bring the
    // track back.
    library.setTracks({});
    EXPECT_FALSE(commitTrackEdits(snapshot, typed(snapshot, [](TrackEditTexts& t) { t.title = QStringLiteral("Otra"); })));
    EXPECT_TRUE(library.tracks().isEmpty());
}

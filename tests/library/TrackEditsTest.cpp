/*
 * Checks the small edits a library store makes to its tracks: plays, skips, backs, ratings and
 * deletions. The fixture puts two tracks, A and B, into the store, fixes the clock at `now` and
 * installs player hooks that collect updated tracks and count pauses. A test makes an edit, then
 * compares what the store holds with what `tracks.json` holds and with what the hooks received.
 * The hooks and the clock refer back to the fixture's own fields, so those fields must outlive the
 * edits.
 */
#include "LibraryFixture.h"

using namespace sondrel;
using namespace sondrel::test;

class TrackEdits : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        a = makeTrack(QStringLiteral("A"));
        b = makeTrack(QStringLiteral("B"));
        store().setTracks({a, b});
        // The lambda reads `now` at the time of the call, so a test that changed the field would
        // move the clock.
        Clock::setForTesting([this] { return now; });
        store().setPlayerHooks({[this](const Track& t) { playerUpdates.append(t); }, [this] { ++pauses; }});
    }
    // Looks the track up again on each call: `a` is the copy made in `SetUp` and does not follow
    // the store's edits.
    const Track& storedA() { return store().tracks().at(store().indexOfTrack(a.id)); }
    // A file that can't be decoded counts as an empty list, and a track not found comes back
    // default-constructed, so a comparison with the stored track fails instead of crashing.
    Track diskTrack(const QUuid& trackID) const
    {
        for (const Track& t : decodeTrackList(readLibraryFile(QStringLiteral("tracks.json"))).value_or(QList<Track>{}))
            if (t.id == trackID)
                return t;
        return {};
    }
    // Dates one apart, oldest first: `history(3, 1000)` gives 1000, 1001 and 1002.
    static QList<Date> history(int count, double start)
    {
        QList<Date> dates;
        for (int i = 0; i < count; ++i)
            dates.append(Date{start + i});
        return dates;
    }

    Track a;
    Track b;
    // The half makes the comparisons with the file cover the fraction of a date too.
    Date now{800000000.5};
    QList<Track> playerUpdates;
    int pauses = 0;
};

TEST_F(TrackEdits, RecordPlayCountsDatesAndSaves)
{
    store().recordPlay(a.id);
    EXPECT_EQ(storedA().playCount, 1);
    EXPECT_EQ(storedA().lastPlayed, now);
    EXPECT_EQ(storedA().playHistory, QList<Date>{now});
    EXPECT_EQ(diskTrack(a.id), storedA());
    EXPECT_EQ(pauses, 0);
}

TEST_F(TrackEdits, PlayHistoryIsCappedOneEntryPerPlay)
{
    // From 499 the new play makes 500 and nothing goes. From 500 it makes 501, so the oldest goes.
    // From 503 it makes 504 and again one goes, leaving 503: a list already too long is not cut
    // down to 500.
    struct Case {
        int before;
        int after;
    } cases[] = {{499, 500}, {500, 500}, {503, 503}};
    for (const Case& c : cases) {
        // Index 0 is track A, the first given to `setTracks`. Resetting its history and count
        // keeps the cases independent of one another.
        store().modifyTracks([&](QList<Track>& tracks) {
            tracks[0].playHistory = history(c.before, 1000);
            tracks[0].playCount = c.before;
        });
        store().recordPlay(a.id);
        const Track& t = storedA();
        EXPECT_EQ(t.playCount, c.before + 1);
        ASSERT_EQ(t.playHistory.size(), c.after) << c.before;
        EXPECT_EQ(t.playHistory.last(), now);
        EXPECT_EQ(t.playHistory.first(), Date{c.before < 500 ? 1000.0 : 1001.0}) << "oldest removed only past 500";
    }
}

TEST_F(TrackEdits, SkipsAndBacksCountSeparately)
{
    store().recordSkip(a.id);
    store().recordSkip(a.id);
    store().recordBack(a.id);
    EXPECT_EQ(storedA().skipCount, 2);
    EXPECT_EQ(storedA().backCount, 1);
    EXPECT_EQ(storedA().playCount, 0);
    EXPECT_EQ(diskTrack(a.id), storedA());
}

TEST_F(TrackEdits, UnknownTrackChangesAndSavesNothing)
{
    const Track stranger = makeTrack(QStringLiteral("X"));
    store().recordPlay(stranger.id);
    store().recordSkip(stranger.id);
    store().recordBack(stranger.id);
    store().setRating(stranger, 5);
    // The setup left no such file, so its absence shows that none of the four calls saved.
    EXPECT_FALSE(exists(QStringLiteral("tracks.json")));
    EXPECT_EQ(store().tracks(), (QList<Track>{a, b}));
    EXPECT_TRUE(playerUpdates.isEmpty());
}

TEST_F(TrackEdits, SetRatingSavesAndTellsThePlayer)
{
    Track copy = a;
    copy.title = QStringLiteral("stale copy");  // only the identifier counts
    store().setRating(copy, 4);
    EXPECT_EQ(storedA().rating, 4);
    EXPECT_EQ(storedA().title, QStringLiteral("A"));
    ASSERT_EQ(playerUpdates.size(), 1);
    EXPECT_EQ(playerUpdates[0], storedA());
    EXPECT_EQ(diskTrack(a.id).rating, 4);

    store().setRating(a, std::nullopt);
    EXPECT_FALSE(storedA().rating);
    // A cleared rating leaves its key out of the file; it is not written as null.
    EXPECT_FALSE(readLibraryFile(QStringLiteral("tracks.json")).contains("\"rating\""));
    EXPECT_EQ(playerUpdates.size(), 2);
}

TEST_F(TrackEdits, DeleteRemovesEveryOccurrenceWithoutTouchingPlaylistDates)
{
    // A stands twice in this list, so removing just its first occurrence would leave one behind.
    const Playlist one = makePlaylist(QStringLiteral("uno"), {a.id, b.id, a.id});
    const Playlist two = makePlaylist(QStringLiteral("dos"), {a.id});
    store().setPlaylists({one, two});
    store().deleteTrack(a);
    EXPECT_EQ(store().tracks(), QList<Track>{b});
    EXPECT_EQ(store().playlists()[0].trackIDs, QList<QUuid>{b.id});
    EXPECT_TRUE(store().playlists()[1].trackIDs.isEmpty());
    EXPECT_EQ(store().playlists()[0].dateModified, one.dateModified);
    EXPECT_EQ(decodePlaylistList(readLibraryFile(QStringLiteral("playlists.json"))), store().playlists());
    EXPECT_TRUE(playerUpdates.isEmpty());
    EXPECT_EQ(pauses, 0);

    // Deleting a track nobody has still saves.
    QFile::remove(libraryFile(QStringLiteral("tracks.json")));
    store().deleteTrack(makeTrack(QStringLiteral("nadie")));
    // The file was removed just before the call, so its presence now comes from this deletion.
    EXPECT_TRUE(exists(QStringLiteral("tracks.json")));
}

TEST_F(TrackEdits, WithoutPlayerHooksRatingStillWorks)
{
    // Both callbacks are now empty, so a rating must go through with nobody to tell.
    store().setPlayerHooks({});
    store().setRating(a, 2);
    EXPECT_EQ(storedA().rating, 2);
}

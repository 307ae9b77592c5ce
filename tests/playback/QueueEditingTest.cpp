/*
 * Exercises edits of the play queue on a running engine: adding, shuffling, sorting, moving,
 * removing, clearing and updating tracks. Each test starts from five library tracks, A to E,
 * begins playback from a list, makes edits through the engine and compares the queue, the original
 * queue and the current index with positions in that list. The gapless tests also compare the URLs
 * held by the player, since the preloaded item has to follow each edit. Track sharing between the
 * queue and its source list is checked last.
 */
#include "playback/EngineFixture.h"
#include "platform/NotificationCenter.h"
#include "platform/Random.h"

using namespace sondrel;

namespace {

class QueueEditingTest : public test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // A fixed seed makes the shuffles repeatable from run to run.
        Random::seedForTesting(7);
        for (const char* title : {"A", "B", "C", "D", "E"})
            tracks << addTrack(QString::fromLatin1(title));
    }
    void TearDown() override
    {
        Random::reseedFromSystem();
        EngineTest::TearDown();
    }
    // Starts tracks[index] of the whole list and waits until it plays.
    void startAt(qint64 index)
    {
        // The whole list becomes the queue, so entries before index count as already played.
        engine().playFromList(tracks[index], tracks, index, std::nullopt);
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(waitForPlaying());
    }
    // Positions index tracks, not the engine's queue: ids({2, 0, 4}) is C, A, E whatever is
    // queued.
    QList<QUuid> ids(std::initializer_list<int> positions) const
    {
        QList<QUuid> out;
        for (int p : positions)
            out << tracks[p].id;
        return out;
    }
    QList<QUrl> urls(std::initializer_list<int> positions) const
    {
        QList<QUrl> out;
        for (int p : positions)
            out << urlOf(tracks[p]);
        return out;
    }

    QList<Track> tracks;
};

}  // namespace

TEST_F(QueueEditingTest, AddingToAnIdlePlayerStartsTheFirstAndRaisesTheFlagForAWhile)
{
    // An empty addition neither starts playback nor raises the flag.
    engine().addToQueue({});
    EXPECT_FALSE(engine().showQueuedToast());
    EXPECT_FALSE(engine().currentTrack());

    engine().addToQueue({tracks[2], tracks[0], tracks[4]});
    // ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(engine().currentTrack());
    EXPECT_EQ(engine().currentTrack()->id, tracks[2].id);
    EXPECT_EQ(idsOf(engine().queue()), ids({2, 0, 4}));
    EXPECT_EQ(engine().currentIndex(), 0);
    EXPECT_TRUE(engine().showQueuedToast());
    // The flag drops by itself; the wait polls for up to 4 s.
    EXPECT_TRUE(test::waitUntil([] { return !engine().showQueuedToast(); }, 4000));
}

TEST_F(QueueEditingTest, AddingWhileShuffledAppendsAndShuffleOffRestoresTheListOrder)
{
    // B plays at index 1, so A and B stay put and only C, D and E may change places.
    startAt(1);
    engine().toggleShuffle();
    EXPECT_EQ(engine().queue().first().id, tracks[0].id);  // the played part stays
    EXPECT_EQ(engine().queue()[1].id, tracks[1].id);
    const Track extra1 = addTrack(QStringLiteral("X1"));
    const Track extra2 = addTrack(QStringLiteral("X2"));
    engine().addToQueue({extra1, extra2});
    // Five tracks plus two: the additions take positions 5 and 6, behind the shuffled part and not
    // mixed into it.
    EXPECT_EQ(engine().queue().size(), 7);
    EXPECT_EQ(engine().queue()[5].id, extra1.id);
    EXPECT_EQ(engine().queue()[6].id, extra2.id);

    engine().toggleShuffle();
    // Tracks added during shuffle also joined the original order, at its end, so they survive
    // switching shuffle off.
    EXPECT_EQ(idsOf(engine().queue()), (ids({0, 1, 2, 3, 4}) + QList<QUuid>{extra1.id, extra2.id}));
    EXPECT_EQ(engine().currentIndex(), 1);
    // Comparing with an optional tells a stored false from a key that was never written.
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("session.isShuffle")), std::optional<bool>(false));
}

TEST_F(QueueEditingTest, ShuffleSwitchEdges)
{
    engine().toggleShuffle();  // nothing loaded: only the flag and its key
    EXPECT_TRUE(engine().isShuffle());
    EXPECT_TRUE(engine().queue().isEmpty());
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("session.isShuffle")), std::optional<bool>(true));
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("session.trackID")));
    // Back to off, so that the list below starts unshuffled.
    engine().toggleShuffle();

    startAt(4);
    engine().toggleShuffle();  // the last track: nothing to shuffle
    EXPECT_EQ(idsOf(engine().queue()), ids({0, 1, 2, 3, 4}));
    EXPECT_EQ(engine().currentIndex(), 4);
}

TEST_F(QueueEditingTest, EditsOfTheUpcomingTracks)
{
    // Ratings are set on the local copies handed to playFromList, not in the library. B and E tie
    // at 3, which shows whether the sort is stable.
    tracks[1].rating = 3;
    tracks[3].rating = 5;
    tracks[4].rating = 3;
    struct Case {
        const char* what;
        std::function<void()> edit;
        QList<QUuid> queue;
    };
    // Offsets count from the track after the current one: with A playing, 0 is B and 3 is E. A
    // move's destination is an insertion point in the list before removal, so moving 0 to 2 puts B
    // in front of D, giving C, B, D, E; 4 means the end. One offset out of range cancels the whole
    // edit, valid offsets included.
    const Case cases[] = {
        {"sort by rating, stable", [] { engine().sortUpcomingByRating(); }, ids({0, 3, 1, 4, 2})},
        {"move offset 0 to 2", [] { engine().moveUpcomingTracks({0}, 2); }, ids({0, 2, 1, 3, 4})},
        {"move two to the end", [] { engine().moveUpcomingTracks({0, 2}, 4); }, ids({0, 2, 4, 1, 3})},
        {"move to the front", [] { engine().moveUpcomingTracks({3}, 0); }, ids({0, 4, 1, 2, 3})},
        {"move with an offset outside", [] { engine().moveUpcomingTracks({1, 4}, 0); }, ids({0, 1, 2, 3, 4})},
        {"move past the end", [] { engine().moveUpcomingTracks({1}, 5); }, ids({0, 1, 2, 3, 4})},
        {"remove two", [] { engine().removeUpcomingTracks({0, 2}); }, ids({0, 2, 4})},
        {"remove with an offset outside", [] { engine().removeUpcomingTracks({0, 4}); }, ids({0, 1, 2, 3, 4})},
        {"clear", [] { engine().clearUpcoming(); }, ids({0})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Starting afresh for each row keeps one edit from carrying over into the next.
        engine().playFromList(tracks[0], tracks, 0, std::nullopt);
        k.edit();
        EXPECT_EQ(idsOf(engine().queue()), k.queue);
        EXPECT_EQ(engine().currentIndex(), 0);
        // Edits touch the playing order only; the original list stays whole.
        EXPECT_EQ(idsOf(engine().originalQueue()), ids({0, 1, 2, 3, 4}));
    }
}

TEST_F(QueueEditingTest, EditsKeepThePlayedPart)
{
    // C plays at index 2, so A and B are the played part that edits must leave alone.
    engine().playFromList(tracks[2], tracks, 2, std::nullopt);
    engine().clearUpcoming();
    EXPECT_EQ(idsOf(engine().queue()), ids({0, 1, 2}));
    engine().clearUpcoming();  // the current track is last now: unchanged
    EXPECT_EQ(idsOf(engine().queue()), ids({0, 1, 2}));
    EXPECT_TRUE(engine().upcomingTracks().isEmpty());
    // Sorting with nothing upcoming is a no-op too.
    engine().sortUpcomingByRating();
    EXPECT_EQ(idsOf(engine().queue()), ids({0, 1, 2}));
}

TEST_F(QueueEditingTest, UpdateTrackReplacesTheFirstCopyOnly)
{
    // A appears twice under one id; the update stops at the first match, in the queue and in the
    // original queue alike.
    const QList<Track> list{tracks[0], tracks[1], tracks[0]};
    engine().playFromList(tracks[0], list, 0, std::nullopt);
    Track edited = tracks[0];
    edited.title = QStringLiteral("Nuevo título");
    engine().updateTrack(edited);
    EXPECT_EQ(engine().currentTrack()->title, QStringLiteral("Nuevo título"));
    EXPECT_EQ(engine().queue()[0].title, QStringLiteral("Nuevo título"));
    EXPECT_EQ(engine().queue()[2].title, QStringLiteral("A"));
    EXPECT_EQ(engine().originalQueue()[0].title, QStringLiteral("Nuevo título"));
    EXPECT_EQ(engine().originalQueue()[2].title, QStringLiteral("A"));
}

TEST_F(QueueEditingTest, GaplessPreloadFollowsEveryEdit)
{
    setGapless(true);
    startAt(0);
    // With gapless on, the player holds the current item and the one after it.
    EXPECT_EQ(playerURLs(), urls({0, 1}));

    engine().removeUpcomingTracks({0});  // the next track goes: the one after it is preloaded
    EXPECT_EQ(playerURLs(), urls({0, 2}));
    // The upcoming tracks are C, D, E; offset 2 is E, which moves to the front and replaces C as
    // the preload.
    engine().moveUpcomingTracks({2}, 0);
    EXPECT_EQ(playerURLs(), urls({0, 4}));
    // The item carries its place in the queue, which a URL alone could not show.
    EXPECT_EQ(engine().player()->items().at(1)->queuePosition(), 1);
    engine().sortUpcomingByRating();  // all unrated: order kept
    EXPECT_EQ(playerURLs(), urls({0, 4}));
    // B joins at the end, behind E, so the preload stays.
    engine().addToQueue({tracks[1]});
    EXPECT_EQ(playerURLs(), urls({0, 4}));
    engine().clearUpcoming();
    EXPECT_EQ(playerURLs(), urls({0}));
    // The queue held only A, so D is now the next entry and gets preloaded.
    engine().addToQueue({tracks[3]});
    EXPECT_EQ(playerURLs(), urls({0, 3}));

    // Repeat: off → all changes nothing, → one drops the preload, → off brings it back.
    engine().cycleRepeatMode();
    EXPECT_EQ(playerURLs(), urls({0, 3}));
    engine().cycleRepeatMode();
    EXPECT_EQ(playerURLs(), urls({0}));
    engine().addToQueue({tracks[2]});  // with repeat one no edit preloads
    EXPECT_EQ(playerURLs(), urls({0}));
    // The queue is now A, D, C, so D comes back as the preload.
    engine().cycleRepeatMode();
    EXPECT_EQ(engine().repeatMode(), RepeatMode::off);
    EXPECT_EQ(playerURLs(), urls({0, 3}));
    EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("session.repeatMode")),
              std::optional<QString>(QStringLiteral("off")));
}

TEST_F(QueueEditingTest, TransitionModeChangeUpdatesThePreloadedItem)
{
    const auto post = [] {
        NotificationCenter::shared().post(Notifications::transitionModeChanged);
        // The engine reacts from the event loop, so events must run before the effect can be seen.
        test::processEventsFor(50);
    };
    setGapless(false);
    post();  // nothing loaded: nothing happens
    EXPECT_FALSE(engine().player());

    startAt(0);
    EXPECT_EQ(playerURLs(), urls({0}));
    setGapless(true);
    // Changing the setting alone does not touch the player; the notification does, and only once
    // events are processed.
    EXPECT_EQ(playerURLs(), urls({0}));  // not inside the posting call
    NotificationCenter::shared().post(Notifications::transitionModeChanged);
    EXPECT_EQ(playerURLs(), urls({0}));
    test::processEventsFor(50);
    EXPECT_EQ(playerURLs(), urls({0, 1}));

    UserDefaults::standard().set(QStringLiteral("transitionMode"), QStringLiteral("crossfade"));
    post();
    // Crossfade keeps no second item in the player, so the preload is taken out again.
    EXPECT_EQ(playerURLs(), urls({0}));

    engine().cycleRepeatMode();
    engine().cycleRepeatMode();  // one
    // Gapless returns, but repeat one still rules out a preload.
    setGapless(true);
    post();
    EXPECT_EQ(playerURLs(), urls({0}));
}

// The player moves to the preloaded item by itself; after an edit that item is the edited queue's next
// entry, and the engine lands on that entry.
TEST_F(QueueEditingTest, GaplessAdvanceAfterAnEditLandsOnTheRightEntry)
{
    setGapless(true);
    QList<Track> list;
    // Short tracks let the first one end by itself within the 10 s wait below.
    for (int i = 0; i < 3; ++i)
        list << addTrack(QStringLiteral("Corta %1").arg(i), 2.5);
    engine().playFromList(list[0], list, 0, std::nullopt);
    ASSERT_TRUE(waitForPlaying());
    engine().removeUpcomingTracks({0});
    EXPECT_EQ(playerURLs(), (QList<QUrl>{urlOf(list[0]), urlOf(list[2])}));

    ASSERT_TRUE(test::waitUntil([&] { return engine().currentTrack()->id == list[2].id; }, 10000));
    // The last track was third in the list but is second after the removal, so the index must be
    // 1, not 2.
    EXPECT_EQ(engine().currentIndex(), 1);
    EXPECT_EQ(idsOf(engine().queue()), (QList<QUuid>{list[0].id, list[2].id}));
}

// Leaving repeat one preloads the next entry even when it is the playing track's file again.
TEST_F(QueueEditingTest, LeavingRepeatOnePreloadsANextEntryOfTheSameFile)
{
    setGapless(true);
    // Set before playback starts, so the player begins with a single item.
    engine().setRepeatMode(RepeatMode::one);
    engine().playFromList(tracks[0], {tracks[0], tracks[0]}, 0, std::nullopt);
    ASSERT_TRUE(waitForPlaying());
    EXPECT_EQ(playerURLs(), urls({0}));
    engine().cycleRepeatMode();
    EXPECT_EQ(engine().repeatMode(), RepeatMode::off);
    // ASSERT, because at(1) below needs two items.
    ASSERT_EQ(playerURLs(), urls({0, 0}));
    // Both items have the same URL; only the queue position shows that the second is the next
    // entry.
    EXPECT_EQ(engine().player()->items().at(1)->queuePosition(), 1);
}

// The queue shares its tracks with the list it was played from (a song list's rows, tens of thousands of them):
// starting, moving through it and editing a track it does not hold copy none of it.
TEST_F(QueueEditingTest, PlayingThroughAListKeepsItsTracksShared)
{
    for (const bool gapless : {false, true}) {
        setGapless(gapless);
        // A const copy never detaches, so its buffer is the reference for the pointer checks. The
        // non-const tracks[0] below can move tracks itself to a new buffer.
        const QList<Track> list = tracks;
        engine().playFromList(list[1], list, 1, std::nullopt);
        ASSERT_TRUE(waitForPlaying());
        engine().next(true);
        // Undoes the step forward, which is why the index is 1 again below.
        engine().previous();
        engine().saveSession();
        Track elsewhere = tracks[0];
        // A new id matches nothing in the queue, so the update must not write and thereby detach
        // it.
        elsewhere.id = QUuid::createUuid();
        elsewhere.title = QStringLiteral("Otra");
        engine().updateTrack(elsewhere);
        // Equal data pointers prove that both lists still use one buffer; equal contents would
        // not.
        EXPECT_EQ(engine().queue().constData(), list.constData()) << (gapless ? "gapless" : "normal");
        EXPECT_EQ(engine().originalQueue().constData(), list.constData()) << (gapless ? "gapless" : "normal");
        EXPECT_EQ(engine().currentIndex(), 1);

        // A track it holds is changed in the queue, and only there.
        Track edited = list[3];
        edited.title = QStringLiteral("Cambiada");
        // This write does detach the queue, so the title in list stays as it was.
        engine().updateTrack(edited);
        EXPECT_EQ(engine().queue()[3].title, QStringLiteral("Cambiada"));
        EXPECT_EQ(list[3].title, tracks[3].title);
        engine().stop();
    }
}

/*
 * Checks that a listening session written to the user defaults comes back in a fresh engine,
 * paused and at the same place. Some tests let the engine write the session by playing, pausing or
 * calling saveSession; others write the session keys themselves to create stored states such as
 * deleted tracks or bad identifiers. In both cases resetEngine drops the state held in memory and
 * restore rebuilds it from the defaults and the library. The order of reset, store, restore
 * matters: a playing engine stores its own session and could overwrite the prepared one.
 */
#include "playback/EngineFixture.h"
#include "playback/PlayerStateProxy.h"
#include "platform/Json.h"

#include <functional>
#include <vector>

using namespace sondrel;

namespace {

class PlayerSessionTest : public test::EngineTest {
protected:
    // Writes a session as an earlier run would have left it, without checking that the index fits
    // the queue. Repeat mode, shuffle and source are left out, so a test that depends on them has
    // to set or remove those keys itself after this call. An empty original order is a valid case
    // too: the engine then uses the queue for it.
    static void storeSession(const Track& current, double time, qint64 index, const QList<QString>& queueIDs,
                             const QList<QString>& originalIDs = {})
    {
        auto& d = UserDefaults::standard();
        d.set(QStringLiteral("session.trackID"), json::uuidString(current.id));
        d.set(QStringLiteral("session.time"), time);
        d.set(QStringLiteral("session.index"), index);
        d.set(QStringLiteral("session.queueIDs"), QStringList(queueIDs));
        d.set(QStringLiteral("session.originalQueueIDs"), QStringList(originalIDs));
    }
    static QString idText(const Track& t) { return json::uuidString(t.id); }
    // Hands over the library as it is now, which lets the engine drop stored identifiers whose
    // tracks no longer exist.
    static void restore() { engine().restoreSession(LibraryManager::shared().tracks()); }
};

}  // namespace

TEST_F(PlayerSessionTest, SurvivesARestartOfThePlayerObjectsAndComesBackPaused)
{
    const Track a = addTrack(QStringLiteral("Uno"), 3.0);
    const Track b = addTrack(QStringLiteral("Dos"), 3.0);
    const Track c = addTrack(QStringLiteral("Tres"), 3.0);
    const Track d = addTrack(QStringLiteral("Cuatro"), 3.0);
    const QList<Track> list{a, b, c, d};

    // Starting at row 1 leaves a behind b. The shuffle below reorders what comes after b, so the
    // index stays 1, and a restored default of 0 would be noticed.
    engine().playFromList(b, list, 1, QStringLiteral("playlist-1234"));
    engine().cycleRepeatMode();  // all
    engine().toggleShuffle();    // the tracks after b in a new order
    ASSERT_TRUE(waitForPlaying());
    engine().seek(0.5);
    // The seek goes to half of 3 s, 1.5 s. Waiting for 1.6 s makes sure that the stored position
    // comes from running playback and not from the seek target.
    ASSERT_TRUE(test::waitUntil([] { return engine().player()->currentTime() >= 1.6; }));
    engine().pause();  // stores the session
    const double stoppedAt = PlayerProgress::shared().currentTime();
    // The shuffled order is random, so it is noted before the reset; it cannot be worked out again
    // from the list.
    const QList<QUuid> queue = idsOf(engine().queue());
    ASSERT_EQ(engine().currentIndex(), 1);

    resetEngine();
    // Proves that the reset really emptied the engine. Otherwise the checks after restore could
    // pass on state that had merely survived.
    EXPECT_FALSE(engine().currentTrack());
    restore();

    ASSERT_TRUE(engine().currentTrack());
    EXPECT_EQ(engine().currentTrack()->id, b.id);
    EXPECT_EQ(idsOf(engine().queue()), queue);
    EXPECT_EQ(idsOf(engine().originalQueue()), idsOf(list));
    EXPECT_EQ(engine().currentIndex(), 1);
    EXPECT_EQ(engine().repeatMode(), RepeatMode::all);
    EXPECT_TRUE(engine().isShuffle());
    EXPECT_EQ(engine().currentSourceID(), std::optional<QString>(QStringLiteral("playlist-1234")));
    EXPECT_DOUBLE_EQ(PlayerProgress::shared().currentTime(), stoppedAt);
    EXPECT_EQ(PlayerStateProxy::shared().currentTrackID(), std::optional<QUuid>(b.id));
    ASSERT_TRUE(engine().player());
    EXPECT_EQ(playerURLs(), QList<QUrl>{urlOf(b)});  // normal mode: no preloaded item
    EXPECT_NEAR(engine().player()->currentTime(), stoppedAt, 0.05);

    // Paused, and it stays so.
    test::processEventsFor(400);
    EXPECT_FALSE(engine().isPlaying());
    // Tests for not playing and does not ask for Paused, so another status of a player that is
    // still getting ready is accepted as well.
    EXPECT_NE(engine().player()->timeControlStatus(), QueuePlayer::TimeControlStatus::Playing);
    ASSERT_TRUE(Mpris::shared().state());
    EXPECT_FALSE(Mpris::shared().state()->playing);
    // The desktop state has to carry the restored position although nothing has played since the
    // reset.
    EXPECT_DOUBLE_EQ(Mpris::shared().state()->position, stoppedAt);

    // Playing on starts where it stopped.
    engine().resume();
    ASSERT_TRUE(waitForPlaying());
    // The margin of 0.1 s allows for a resume that lands slightly early; a start from 0 would
    // still fail.
    EXPECT_GE(engine().player()->currentTime(), stoppedAt - 0.1);
    EXPECT_EQ(engine().currentTrack()->id, b.id);
}

TEST_F(PlayerSessionTest, NothingIsRestoredWithoutAKnownTrack)
{
    const Track a = addTrack(QStringLiteral("Uno"));
    // Four ways to have no usable track: no value, text that is no identifier, a proper identifier
    // of an unknown track, and a value of another type.
    for (const QVariant& stored : {QVariant(), QVariant(QStringLiteral("no-es-un-uuid")),
                                   QVariant(json::uuidString(QUuid::createUuid())), QVariant(qint64(3))}) {
        resetEngine();
        storeSession(a, 1.0, 0, {idText(a)});
        // A complete, valid session is stored first and then this one key is replaced, so the
        // track identifier is what makes the restore give up.
        UserDefaults::standard().set(QStringLiteral("session.trackID"), stored);
        // Set to true to show that restoring stops before it applies the modes. Taking over
        // shuffle without a queue would leave the engine half restored.
        UserDefaults::standard().set(QStringLiteral("session.isShuffle"), true);
        restore();
        EXPECT_FALSE(engine().currentTrack()) << stored.toString().toStdString();
        EXPECT_TRUE(engine().queue().isEmpty());
        EXPECT_FALSE(engine().isShuffle());
        EXPECT_FALSE(engine().player());
    }
}

TEST_F(PlayerSessionTest, TheCurrentEntryIsTheRestoredTracksNearestOccurrence)
{
    const Track a = addTrack(QStringLiteral("A"));
    const Track b = addTrack(QStringLiteral("B"));
    const Track c = addTrack(QStringLiteral("C"));
    const Track x = addTrack(QStringLiteral("X"));
    // The current track and the queue are stored separately and may disagree. Here stored and
    // storedIndex are what the defaults hold; queue and index are what the engine should make of
    // them.
    struct Case {
        const char* what;
        Track current;
        qint64 storedIndex;
        QList<QString> stored;
        QList<QUuid> queue;
        qint64 index;
    };
    const QString gone = json::uuidString(QUuid::createUuid());  // a track deleted since
    // Unknown and malformed entries are dropped first, then the occurrence closest to the stored
    // index is chosen. With a at 0 and 2 and a stored 3, the distances are 3 and 1, so 2 wins;
    // with a stored 1 both are 1 and the earlier is taken. If the track is not in the queue, the
    // stored index holds when it fits and 0 otherwise. If nothing is left, the queue becomes the
    // current track alone.
    const Case cases[] = {
        {"the stored index holds the track", c, 2, {idText(a), idText(b), idText(c)}, {a.id, b.id, c.id}, 2},
        {"deleted entries before it", c, 4, {idText(a), gone, idText(b), gone, idText(c)}, {a.id, b.id, c.id}, 2},
        {"a deleted entry shifts it down", b, 2, {gone, idText(a), idText(b)}, {a.id, b.id}, 1},
        {"queued twice: the nearer one", a, 3, {idText(a), idText(b), idText(a), idText(c)}, {a.id, b.id, a.id, c.id}, 2},
        {"a tie goes to the earlier one", a, 1, {idText(a), idText(b), idText(a)}, {a.id, b.id, a.id}, 0},
        {"not in the queue: the stored index", x, 1, {idText(a), idText(b)}, {a.id, b.id}, 1},
        {"not in the queue, index outside", x, 5, {idText(a), idText(b)}, {a.id, b.id}, 0},
        {"every queued track deleted", b, 3, {gone, gone}, {b.id}, 0},
        {"malformed identifiers are dropped", c, 1, {QStringLiteral("{") + idText(c) + u'}', idText(c)}, {c.id}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        resetEngine();
        storeSession(k.current, 0, k.storedIndex, k.stored);
        restore();
        ASSERT_TRUE(engine().currentTrack());
        EXPECT_EQ(engine().currentTrack()->id, k.current.id);
        EXPECT_EQ(idsOf(engine().queue()), k.queue);
        EXPECT_EQ(engine().currentIndex(), k.index);
        // An empty stored list order gives the queue itself.
        EXPECT_EQ(idsOf(engine().originalQueue()), k.queue);
    }
}

TEST_F(PlayerSessionTest, StoredModesAndSource)
{
    const Track a = addTrack(QStringLiteral("A"));
    const Track b = addTrack(QStringLiteral("B"));
    struct Case {
        QVariant repeat;
        RepeatMode before;
        RepeatMode after;
    };
    // The stored names are matched with their exact case. Unknown text falls back to off whatever
    // the mode was before, while an absent value leaves the mode alone; the mode set beforehand
    // differs from off in those rows so that the two can be told apart.
    const Case cases[] = {
        {QStringLiteral("all"), RepeatMode::off, RepeatMode::all},
        {QStringLiteral("one"), RepeatMode::off, RepeatMode::one},
        {QStringLiteral("ALL"), RepeatMode::all, RepeatMode::off},
        {QStringLiteral("siempre"), RepeatMode::one, RepeatMode::off},
        {QVariant(), RepeatMode::all, RepeatMode::all},  // absent: left alone
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.repeat.toString().toStdString());
        resetEngine();
        while (engine().repeatMode() != k.before)
            engine().cycleRepeatMode();
        // The original order is stored as the reverse of the queue, so a restore that copied the
        // queue into both would fail.
        storeSession(a, 0, 0, {idText(a), idText(b)}, {idText(b), idText(a)});
        UserDefaults::standard().set(QStringLiteral("session.repeatMode"), k.repeat);
        // Removed explicitly, since storeSession does not touch it and a value from earlier would
        // be restored as the source.
        UserDefaults::standard().remove(QStringLiteral("session.sourceID"));
        restore();
        EXPECT_EQ(engine().repeatMode(), k.after);
        EXPECT_FALSE(engine().currentSourceID());
        EXPECT_EQ(idsOf(engine().originalQueue()), (QList<QUuid>{b.id, a.id}));
    }
}

TEST_F(PlayerSessionTest, RestoredPlayerItemsAndPosition)
{
    const Track a = addTrack(QStringLiteral("A"), 3.0);
    const Track b = addTrack(QStringLiteral("B"));
    const Track missing = addMissingTrack(QStringLiteral("Perdida"));
    struct Case {
        const char* what;
        bool gapless;
        QVariant repeat;
        QList<QString> queue;
        QList<QUrl> items;
    };
    // The next track is loaded ahead only in gapless mode, when it has a file and the current one
    // is not to be repeated. With repeat one the same song would follow, so a preloaded b would be
    // the wrong item.
    const Case cases[] = {
        {"normal mode", false, QStringLiteral("off"), {idText(a), idText(b)}, {urlOf(a)}},
        {"gapless: the next track preloaded", true, QStringLiteral("off"), {idText(a), idText(b)}, {urlOf(a), urlOf(b)}},
        {"gapless with repeat one", true, QStringLiteral("one"), {idText(a), idText(b)}, {urlOf(a)}},
        {"gapless, next file missing", true, QStringLiteral("off"), {idText(a), idText(missing)}, {urlOf(a)}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        resetEngine();
        // The mode has to be set before restore, which builds the player and decides on its items.
        setGapless(k.gapless);
        storeSession(a, 1.25, 0, k.queue);
        UserDefaults::standard().set(QStringLiteral("session.repeatMode"), k.repeat);
        restore();
        EXPECT_EQ(playerURLs(), k.items);
        ASSERT_TRUE(engine().player());
        // No event loop runs between restore and this check, so the player has to report the
        // target of its seek at once, before the audio is ready.
        EXPECT_DOUBLE_EQ(engine().player()->currentTime(), 1.25);  // the seek to the stored time
        EXPECT_FALSE(engine().isPlaying());
    }

    // Time 0: no seek. A restored track without a file: the state without a player or publication.
    resetEngine();
    storeSession(a, 0, 0, {idText(a)});
    restore();
    EXPECT_DOUBLE_EQ(engine().player()->currentTime(), 0);
    resetEngine();
    // Clears what the earlier restores published; otherwise the final check would see an old state
    // and not the absence of a new one.
    Mpris::resetForTesting();
    // The stored time is shown as it is, even without a player that could seek to it. The playable
    // a behind the missing track is not used in its place.
    storeSession(missing, 40, 0, {idText(missing), idText(a)});
    restore();
    ASSERT_TRUE(engine().currentTrack());
    EXPECT_EQ(engine().currentTrack()->id, missing.id);
    EXPECT_DOUBLE_EQ(PlayerProgress::shared().currentTime(), 40);
    EXPECT_FALSE(engine().player());
    EXPECT_FALSE(Mpris::shared().state());
}

TEST_F(PlayerSessionTest, SavingWritesEveryKeyAndRemovesAnAbsentSource)
{
    const Track a = addTrack(QStringLiteral("A"));
    const Track b = addTrack(QStringLiteral("B"));
    auto& d = UserDefaults::standard();
    // A marker value: if saveSession wrote anything with no track loaded, 99 would be replaced.
    // The later check for 0.0 shows the opposite, that a start does replace it.
    d.set(QStringLiteral("session.time"), 99.0);
    engine().saveSession();  // nothing loaded: nothing written
    EXPECT_EQ(d.numberValue(QStringLiteral("session.time")), std::optional<double>(99.0));
    EXPECT_FALSE(d.contains(QStringLiteral("session.trackID")));

    engine().playFromList(b, {a, b}, 1, QStringLiteral("library"));  // a start stores the session
    EXPECT_EQ(d.stringValue(QStringLiteral("session.trackID")), std::optional<QString>(idText(b)));
    EXPECT_EQ(d.integerValue(QStringLiteral("session.index")), std::optional<qint64>(1));
    EXPECT_EQ(d.stringListValue(QStringLiteral("session.queueIDs")), std::optional<QStringList>({idText(a), idText(b)}));
    EXPECT_EQ(d.stringValue(QStringLiteral("session.repeatMode")), std::optional<QString>(QStringLiteral("off")));
    EXPECT_EQ(d.boolValue(QStringLiteral("session.isShuffle")), std::optional<bool>(false));
    EXPECT_EQ(d.stringValue(QStringLiteral("session.sourceID")), std::optional<QString>(QStringLiteral("library")));
    EXPECT_EQ(d.numberValue(QStringLiteral("session.time")), std::optional<double>(0.0));

    // Starting without a source has to remove the key. Left in place, the "library" written by the
    // previous start would come back with the next restore.
    engine().playFromList(a, {a, b}, 0, std::nullopt);
    EXPECT_FALSE(d.contains(QStringLiteral("session.sourceID")));
    resetEngine();
    restore();
    EXPECT_FALSE(engine().currentSourceID());
    EXPECT_EQ(engine().currentTrack()->id, a.id);
}

// The stored identifiers of each queue are made once per list and reused at later saves: every change of a
// queue, or of the list played, is still what the next save stores.
TEST_F(PlayerSessionTest, EachSaveStoresTheQueuesAsTheyAreThen)
{
    const Track a = addTrack(QStringLiteral("A"));
    const Track b = addTrack(QStringLiteral("B"));
    const Track c = addTrack(QStringLiteral("C"));
    const Track d = addTrack(QStringLiteral("D"));
    const Track e = addTrack(QStringLiteral("E"));
    const QList<Track> first{a, b, c, d};
    // Reads one stored list in its order. An absent key gives an empty list, which then differs
    // from the engine's queue and fails the comparison.
    const auto stored = [](const QString& key) {
        QList<QUuid> ids;
        for (const QString& text : UserDefaults::standard().stringListValue(key).value_or(QStringList()))
            ids << json::parseUuid(text);
        return ids;
    };
    // Each step works on the queue the one before it left, so their order is part of the test. The
    // second list has as many tracks as the first, which shows up a reuse decided by length; the
    // copy that follows has equal content but is a separate list.
    const struct Step {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"a list played", [&] { engine().playFromList(a, first, 0, std::nullopt); }},
        {"paused", [&] { engine().pause(); }},
        {"a track added to the queue", [&] { engine().addToQueue({e}); }},
        {"shuffled", [&] { engine().toggleShuffle(); }},
        {"an upcoming track removed", [&] { engine().removeUpcomingTracks({0}); }},
        {"back in order", [&] { engine().toggleShuffle(); }},
        {"another list of the same length", [&] { engine().playFromList(e, {e, d, c, b}, 0, std::nullopt); }},
        {"the first list again, a copy of it", [&] { engine().playFromList(b, QList<Track>(first.begin(), first.end()), 1, std::nullopt); }},
        {"shuffled while playing", [&] { engine().toggleShuffle(); }},
        {"the next track", [&] { engine().next(true); }},
    };
    for (const Step& step : steps) {
        step.change();
        // Saves explicitly so that the comparison does not depend on which of the changes store
        // the session themselves.
        engine().saveSession();
        EXPECT_EQ(stored(QStringLiteral("session.queueIDs")), idsOf(engine().queue())) << step.what;
        EXPECT_EQ(stored(QStringLiteral("session.originalQueueIDs")), idsOf(engine().originalQueue())) << step.what;
        EXPECT_EQ(UserDefaults::standard().integerValue(QStringLiteral("session.index")),
                  std::optional<qint64>(engine().currentIndex()))
            << step.what;
    }
    // What the steps stored comes back whole.
    const QList<QUuid> queue = idsOf(engine().queue());
    const QList<QUuid> original = idsOf(engine().originalQueue());
    // Makes sure that there is an order to bring back. An empty one would be replaced by the queue
    // on restore and could hide a loss.
    ASSERT_EQ(original.size(), 4);
    resetEngine();
    restore();
    EXPECT_EQ(idsOf(engine().queue()), queue);
    EXPECT_EQ(idsOf(engine().originalQueue()), original);
}

TEST_F(PlayerSessionTest, RestoredTrackShowsItsFullDurationNotItsEndTrim)
{
    const Track a = addTrack(QStringLiteral("Recortada"), 3.0);
    // The trim is set in the library because restore takes its tracks from there. The stored 0.5 s
    // lies before the trim at 1.5 s, so the position itself gives no reason for a special case.
    LibraryManager::shared().modifyTracks([](QList<Track>& tracks) { tracks.last().endTime = 1.5; });
    storeSession(a, 0.5, 0, {idText(a)});
    restore();
    ASSERT_TRUE(engine().currentTrack());
    // Differs from a direct start, where the published duration is the end trim.
    EXPECT_DOUBLE_EQ(PlayerProgress::shared().duration(), 3.0);
}

TEST_F(PlayerSessionTest, RestoringAtOrNearTheEndCountsNothingMovesNothingAndStaysPaused)
{
    const Track a = addTrack(QStringLiteral("A"), 3.0);
    const Track b = addTrack(QStringLiteral("B"), 3.0);
    struct Case {
        const char* mode;
        double time;
        const char* repeat;
    };
    // Three modes, three times and two repeat settings make 18 cases. At 3.0 the track is at its
    // very end, at 2.95 just before it and at 1.5 halfway. With repeat off a false end would move
    // on to b; with repeat one it would start a again.
    std::vector<Case> cases;
    for (const char* mode : {"normal", "gapless", "crossfade"})
        for (const double time : {3.0, 2.95, 1.5})
            for (const char* repeat : {"off", "one"})
                cases.push_back({mode, time, repeat});
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.mode) + " at " + std::to_string(k.time) + ", repeat " + k.repeat);
        resetEngine();
        // Clears the counts in each round, so that a play wrongly counted in one case does not
        // make the following ones fail too.
        LibraryManager::shared().modifyTracks([](QList<Track>& tracks) {
            for (Track& track : tracks) {
                track.playCount = 0;
                track.playHistory.clear();
            }
        });
        UserDefaults::standard().set(QStringLiteral("transitionMode"), QString::fromLatin1(k.mode));
        storeSession(a, k.time, 0, {idText(a), idText(b)});
        UserDefaults::standard().set(QStringLiteral("session.repeatMode"), QString::fromLatin1(k.repeat));
        restore();
        // A guarded pointer turns null when the player is destroyed, so the later comparisons are
        // safe even if the engine has replaced it.
        QPointer<QueuePlayer> player = engine().player();
        ASSERT_TRUE(player);
        bool seeked = false;
        QObject::connect(player.data(), &QueuePlayer::seekCompleted, player.data(), [&] { seeked = true; });
        // The restored player prerolls and lands on the stored time; what follows from its ticks then runs.
        ASSERT_TRUE(test::waitUntil([&] { return seeked || engine().player() != player; }));
        test::processEventsFor(600);

        const qsizetype at = LibraryManager::shared().indexOfTrack(a.id);
        ASSERT_GE(at, 0);
        // Looked up again by id, because the local a was copied before restore and would not show
        // a new count.
        const Track stored = LibraryManager::shared().tracks()[at];
        EXPECT_EQ(stored.playCount, 0);
        EXPECT_TRUE(stored.playHistory.isEmpty());
        ASSERT_TRUE(engine().currentTrack());
        EXPECT_EQ(engine().currentTrack()->id, a.id);
        EXPECT_EQ(engine().currentIndex(), 0);
        EXPECT_EQ(idsOf(engine().queue()), (QList<QUuid>{a.id, b.id}));
        // The index and track could look right after a restart of the same song. An unchanged
        // player object rules that out.
        EXPECT_EQ(engine().player(), player.data());
        EXPECT_FALSE(engine().isPlaying());
        EXPECT_NE(player->timeControlStatus(), QueuePlayer::TimeControlStatus::Playing);
        EXPECT_NEAR(PlayerProgress::shared().currentTime(), k.time, 0.06);  // at the very end: a moment before
        ASSERT_TRUE(Mpris::shared().state());
        EXPECT_FALSE(Mpris::shared().state()->playing);
        // A silent move to b would also have been saved, so the stored session has to name a
        // still.
        EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("session.trackID")),
                  std::optional<QString>(idText(a)));
    }
}

/*
 * Checks when the controller recomputes the badge sections and what it announces. After start, a
 * change in LibraryManager leads to a computation that ends with reloaded, whose flag tells
 * whether the sections differ; sectionsChanged follows only a visible difference. Results arrive
 * through the event loop, so the tests wait for signals instead of reading sections straight after
 * a change. Newly earned badges also get their date in AchievementUnlocks, taken from the test
 * clock.
 */
#include "stats/AchievementsController.h"

#include "library/LibraryManager.h"
#include "platform/UserDefaults.h"
#include "stats/AchievementFixtures.h"
#include "stats/AchievementUnlocks.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"


using namespace sondrel;
using sondrel::test::achTrack;
using sondrel::test::waitUntil;

namespace {

class AchievementsControllerTest : public sondrel::test::IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        LibraryManager::resetForTesting();
        Clock::setForTesting([this] { return Date::fromUnix(m_now); });
        m_controller = std::make_unique<AchievementsController>();
        // A fixed zone keeps day and hour counts independent of the machine's own setting.
        m_controller->setTimeZone(QTimeZone("Europe/Madrid"));
    }
    void TearDown() override
    {
        // Destroyed first, so that resetting the library cannot reach a controller still following
        // it.
        m_controller.reset();
        LibraryManager::resetForTesting();
        IsolatedTest::TearDown();
    }

    // Waits for the next finished reload and tells whether it changed the sections.
    bool nextReload()
    {
        std::optional<bool> changed;
        // Connected after the change was requested, so call this before the event loop runs again
        // or the signal is missed. If several reloads finish during the wait, one that changed
        // something is enough for true; a timeout fails the test and gives false.
        auto c = QObject::connect(m_controller.get(), &AchievementsController::reloaded,
                                  [&](bool value) { changed = changed.value_or(false) || value; });
        EXPECT_TRUE(waitUntil([&] { return changed.has_value(); }));
        QObject::disconnect(c);
        return changed.value_or(false);
    }

    // Counts a signal of the controller from now on.
    struct Counter {
        int count = 0;
        QMetaObject::Connection connection;
        ~Counter() { QObject::disconnect(connection); }
    };
    template <typename Signal>
    std::unique_ptr<Counter> count(Signal signal)
    {
        // Lives on the heap because the slot keeps its address, which must stay the same when the
        // pointer is handed to the test.
        auto counter = std::make_unique<Counter>();
        counter->connection = QObject::connect(m_controller.get(), signal, [c = counter.get()] { ++c->count; });
        return counter;
    }

    // Follows display order, so it also shows which badge was unlocked last.
    QStringList earnedIds() const
    {
        QStringList ids;
        for (const AchSection& s : m_controller->sections())
            for (const AchEntry& e : s.entries)
                if (e.earned)
                    ids << e.badge.id;
        return ids;
    }

    // `count` tracks played `playsEach` times, skipped and backed as often (so that the ratio badges stay
    // out of reach), and one track never played.
    static QList<Track> library(qint64 playsEach, int count = 10)
    {
        QList<Track> tracks;
        for (int i = 0; i < count; ++i) {
            Track t = achTrack(QStringLiteral("Artista %1").arg(i), QStringLiteral("Disco"), playsEach);
            t.skipCount = playsEach;
            t.backCount = playsEach;
            tracks << t;
        }
        // Its zero plays keep everyTrackPlayed10 false even when the other tracks reach 10 plays
        // each.
        tracks << achTrack(QStringLiteral("Nadie"), QString(), 0);
        return tracks;
    }

    double m_now = 1'700'000'000;
    std::unique_ptr<AchievementsController> m_controller;
};

}  // namespace

TEST_F(AchievementsControllerTest, NothingBeforeStartThenAForcedReload)
{
    auto changed = count(&AchievementsController::sectionsChanged);
    // Without start even a forced reload is ignored, as are library changes; the wait below gives
    // a delayed one time to show up.
    m_controller->reload(library(1), true);
    LibraryManager::shared().setTracks(library(1));
    sondrel::test::processEventsFor(400);
    EXPECT_EQ(changed->count, 0);
    EXPECT_TRUE(m_controller->sections().isEmpty());

    // Emptied before start, so the first computation sees no tracks: all 25 badges are in progress
    // and no unlock date is written.
    LibraryManager::shared().setTracks({});
    m_controller->start();
    EXPECT_TRUE(nextReload());
    ASSERT_EQ(m_controller->sections().size(), 1);
    EXPECT_EQ(m_controller->sections()[0].title, QStringLiteral("En progreso"));
    EXPECT_EQ(m_controller->sections()[0].entries.size(), 25);
    EXPECT_FALSE(UserDefaults::standard().contains(AchievementUnlocks::key));
}

TEST_F(AchievementsControllerTest, AnInvisibleLibraryChangeCausesNoReload)
{
    LibraryManager& lib = LibraryManager::shared();
    lib.setTracks(library(12));  // 120 plays: centurion earned; plays_1000 at 120 permille
    m_controller->start();
    EXPECT_TRUE(nextReload());
    EXPECT_EQ(earnedIds(), QStringList{"centurion"});
    auto changed = count(&AchievementsController::sectionsChanged);

    lib.modifyTracks([](QList<Track>& t) { t[0].title = QStringLiteral("Otro título"); });
    // The computation still runs and reports reloaded(false), because the title has no part in the
    // signature; sectionsChanged stays silent.
    EXPECT_FALSE(nextReload());
    EXPECT_EQ(changed->count, 0);

    // One more play moves plays_1000 from 120 to 121 permille: a reload.
    lib.modifyTracks([](QList<Track>& t) { t[0].playCount += 1; });
    EXPECT_TRUE(nextReload());
    EXPECT_EQ(changed->count, 1);
}

TEST_F(AchievementsControllerTest, BurstsAreCoalescedAndTheLatestTracksWin)
{
    LibraryManager& lib = LibraryManager::shared();
    m_controller->start();
    // Lets the reload caused by start finish, so that it is not counted with the burst.
    nextReload();
    auto reloads = count(&AchievementsController::reloaded);
    for (int i = 1; i <= 10; ++i)
        lib.setTracks(library(i));
    ASSERT_TRUE(waitUntil([&] { return reloads->count >= 1; }));
    // Waits on past the first reload to catch a second one, which would mean the burst was not
    // merged.
    sondrel::test::processEventsFor(500);
    EXPECT_EQ(reloads->count, 1);
    EXPECT_EQ(earnedIds(), QStringList{"centurion"});  // 10 tracks × 10 plays

    // Asked again while a computation runs: the last list is computed after it, forced or not.
    QList<Track> big;
    // 400 tracks with 500 dates each make 200,000 plays to go through, enough work for the
    // computation to be still running when the next request comes.
    for (int i = 0; i < 400; ++i) {
        Track t = achTrack(QStringLiteral("A"), QString(), 500);
        for (int k = 0; k < 500; ++k)
            t.playHistory << Date::fromUnix(1.6e9 + k * 3600.0);
        big << t;
    }
    reloads->count = 0;
    m_controller->reload(big, false);
    ASSERT_TRUE(m_controller->isComputing());
    m_controller->reload(library(1), false);
    // Two signals are expected: the running computation is not dropped but finishes and reports,
    // then the waiting list gets its turn.
    ASSERT_TRUE(waitUntil([&] { return reloads->count == 2; }));
    // library(1) has 10 plays and earns nothing, whereas the big list is far past the 100 of
    // centurion, so an empty result proves the later list won.
    EXPECT_TRUE(earnedIds().isEmpty());
}

TEST_F(AchievementsControllerTest, UnlockDatesSurviveLosingABadge)
{
    LibraryManager& lib = LibraryManager::shared();
    lib.setTracks(library(10));  // centurion
    m_controller->start();
    nextReload();
    EXPECT_EQ(earnedIds(), QStringList{"centurion"});
    EXPECT_EQ(AchievementUnlocks::unlockDate("centurion"), Date::fromUnix(1'700'000'000));

    m_now += 1000;
    lib.setTracks(library(9));  // 90 plays: lost
    EXPECT_TRUE(nextReload());
    EXPECT_TRUE(earnedIds().isEmpty());

    // 20 rated tracks earn critic now; then centurion again later: it keeps its first date, so the
    // newer critic comes first.
    m_now += 1000;
    // 20 tracks with 4 plays stay below the 100 of centurion, and with the unplayed one 21 tracks
    // get a rating, past the 20 that critic needs.
    QList<Track> rated = library(4, 20);  // 80 plays
    for (Track& t : rated)
        t.rating = 3;
    lib.setTracks(rated);
    EXPECT_TRUE(nextReload());
    m_now += 1000;
    // Stops before index 20, the unplayed track: 20 × 5 makes exactly 100.
    for (int i = 0; i < 20; ++i)
        rated[i].playCount = 5;  // 100 plays
    lib.setTracks(rated);
    EXPECT_TRUE(nextReload());
    EXPECT_EQ(earnedIds(), (QStringList{"critic", "centurion"}));
    // Earned again at 1'700'003'000, yet the stored first date stands. critic dates from the
    // second step of the clock, 1'700'002'000, and so sorts ahead.
    EXPECT_EQ(AchievementUnlocks::unlockDate("centurion"), Date::fromUnix(1'700'000'000));
    EXPECT_EQ(AchievementUnlocks::unlockDate("critic"), Date::fromUnix(1'700'002'000));
    EXPECT_EQ(m_controller->sections()[0].countText, QStringLiteral("2/25"));
}

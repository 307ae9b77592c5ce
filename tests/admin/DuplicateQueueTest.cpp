/*
 * Checks that merging duplicates reaches the playback queue: while the first of three tracks
 * plays, the review removes one of two equal copies, which must leave the upcoming tracks while
 * the current one plays on.
 */
#include "admin/DuplicateGroups.h"
#include "admin/DuplicatesReview.h"
#include "playback/EngineFixture.h"
#include "support/ScriptedDialogs.h"

using namespace sondrel;
using sondrel::test::waitUntil;

class DuplicateQueueTest : public test::EngineTest {};

TEST_F(DuplicateQueueTest, RemovedCopiesLeaveTheQueue)
{
    const Track first = addTrack(QStringLiteral("Primero"));
    Track kept = addTrack(QStringLiteral("Tema"));
    Track removed = addTrack(QStringLiteral("Tema"));
    // Same artist for both copies.
    removed.artist = kept.artist;
    LibraryManager::shared().setTracks({first, kept, removed});
    // Five plays raise this copy's score, so the review picks it unaided. The library has to hold
    // the new count before the review is built from it.
    kept.playCount = 5;  // suggested
    LibraryManager::shared().modifyTracks([&](QList<Track>& tracks) { tracks[1] = kept; });

    engine().playFromList(first, LibraryManager::shared().tracks(), 0, std::nullopt);
    ASSERT_TRUE(waitForPlaying());
    ASSERT_EQ(engine().upcomingTracks().size(), 2);

    test::ScriptedDialogs dialogs;
    ScopedDialogs scope(dialogs);
    dialogs.alertAnswers.enqueue(0);
    DuplicatesReview review(LibraryManager::shared().tracks());
    ASSERT_EQ(review.merge(LibraryManager::shared()), 1);
    EXPECT_EQ(idsOf(engine().upcomingTracks()), QList<QUuid>{kept.id});
    EXPECT_EQ(engine().currentTrack()->id, first.id);
}

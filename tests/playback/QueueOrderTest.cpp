/*
 * Checks the queue arithmetic by itself, with no player or library: which index comes next or
 * before, how shuffled queues are extended or reshuffled, and when a track counts as skipped or
 * played. Tracks here are only an id and a title, and results are mostly compared by title.
 * nextIndex may change the queue and index passed to it, so the tests check both as well as the
 * returned value. A fixed seed makes the shuffled results repeatable.
 */
#include "playback/QueueOrder.h"

#include "platform/Random.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace sondrel;
using namespace sondrel::QueueOrder;

namespace {

// Each call makes a new id, so tracks with equal titles are still different tracks.
Track makeTrack(const QString& title)
{
    Track track;
    track.id = QUuid::createUuid();
    track.title = title;
    return track;
}

QStringList titles(const QList<Track>& tracks)
{
    QStringList out;
    for (const auto& t : tracks)
        out << t.title;
    return out;
}

class QueueOrderTest : public ::testing::Test {
protected:
    void SetUp() override { Random::seedForTesting(42); }
    void TearDown() override { Random::reseedFromSystem(); }
    QList<Track> abc{makeTrack("A"), makeTrack("B"), makeTrack("C")};
};

TEST_F(QueueOrderTest, NextAndPreviousAtTheEndsUnshuffled)
{
    struct Case {
        RepeatMode repeat;
        qint64 current;
        bool peek;
        std::optional<qint64> next;
        qint64 previous;
    };
    // Repeat one moves on like repeat all when asked for a real step (2 wraps to 0), but a peek
    // returns the current index, 2. Going back from 0 stays there with repeat off and wraps to 2
    // otherwise.
    const Case cases[] = {
        {RepeatMode::off, 2, false, std::nullopt, 1}, {RepeatMode::all, 2, false, 0, 1},
        {RepeatMode::one, 2, false, 0, 1},            {RepeatMode::one, 2, true, 2, 1},
        {RepeatMode::off, 0, false, 1, 0},            {RepeatMode::all, 0, false, 1, 2},
        {RepeatMode::one, 0, false, 1, 2},            {RepeatMode::one, 0, true, 0, 2},
        {RepeatMode::off, 1, true, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(repeatModeName(c.repeat).toStdString() + " at " + std::to_string(c.current));
        auto queue = abc;
        qint64 index = c.current;
        EXPECT_EQ(nextIndex(queue, index, queue[c.current], {c.repeat, false, false}, c.peek), c.next);
        // Unshuffled, neither the queue nor the index may change.
        EXPECT_EQ(titles(queue), titles(abc));
        EXPECT_EQ(index, c.current);
        EXPECT_EQ(previousIndex(queue.size(), c.current, c.repeat), c.previous);
    }
    QList<Track> empty;
    qint64 index = 0;
    EXPECT_EQ(nextIndex(empty, index, std::nullopt, {RepeatMode::off, false, false}, false), std::nullopt);
}

TEST_F(QueueOrderTest, RepeatedShuffleAppendsTheOtherTracksInANewOrder)
{
    for (RepeatMode repeat : {RepeatMode::all, RepeatMode::one}) {
        auto queue = abc;
        qint64 index = 2;
        // At the end of A, B, C the two other tracks are appended, so the next index is 3 and the
        // size 5. C is left out and does not play twice running.
        EXPECT_EQ(nextIndex(queue, index, abc[2], {repeat, true, false}, false), 3);
        ASSERT_EQ(queue.size(), 5);
        EXPECT_EQ(titles(queue.mid(0, 3)), titles(abc));
        // Compared as a set, since their order is up to the shuffle.
        EXPECT_EQ(QSet<QString>({queue[3].title, queue[4].title}), QSet<QString>({"A", "B"}));
        EXPECT_EQ(index, 2);
    }
    // Repeat off ends; a queue of one track plays that track again and stays as it is.
    auto queue = abc;
    qint64 index = 2;
    EXPECT_EQ(nextIndex(queue, index, abc[2], {RepeatMode::off, true, false}, false), std::nullopt);
    QList<Track> one{abc[0]};
    index = 0;
    EXPECT_EQ(nextIndex(one, index, abc[0], {RepeatMode::all, true, false}, false), 0);
    EXPECT_EQ(one.size(), 1);
}

TEST_F(QueueOrderTest, BingoReshufflesTheWholeQueueAtTheEnd)
{
    QList<Track> queue;
    for (int i = 0; i < 8; ++i)
        queue << makeTrack(QString::number(i));
    const auto before = titles(queue);
    qint64 index = 7;
    // Peeking (the gapless preload) already reshuffles.
    EXPECT_EQ(nextIndex(queue, index, queue[7], {RepeatMode::all, true, true}, true), 0);
    // The old position means nothing in the new order; -1 stands just before entry 0, the returned
    // one.
    EXPECT_EQ(index, -1);
    // Relies on the seed, as a shuffle could also return the same order.
    EXPECT_NE(titles(queue), before);
    // One-digit titles sort as numbers do, so this shows that no track was lost or doubled.
    auto sorted = titles(queue);
    sorted.sort();
    EXPECT_EQ(sorted, before);
    index = 7;
    EXPECT_EQ(nextIndex(queue, index, queue[7], {RepeatMode::off, true, true}, false), std::nullopt);
    // Before the end there is no reshuffle, just the next index.
    index = 3;
    EXPECT_EQ(nextIndex(queue, index, queue[3], {RepeatMode::all, true, true}, false), 4);
}

TEST_F(QueueOrderTest, ShuffledListStartsWithTheChosenTrack)
{
    QList<Track> list;
    for (int i = 0; i < 10; ++i)
        list << makeTrack(QString::number(i));
    const auto shuffled = shuffledStartingWith(list, 3);
    ASSERT_EQ(shuffled.size(), 10);
    EXPECT_EQ(shuffled[0].title, "3");
    auto rest = titles(shuffled.mid(1));
    rest.sort();
    auto expected = titles(list);
    expected.removeAt(3);
    EXPECT_EQ(rest, expected);
}

TEST_F(QueueOrderTest, SkipAndPlayedPositions)
{
    // The limit is threshold times duration: 0.5 of 200 s is 100 s, so 40 is a skip and 120 is
    // not. An unknown duration of 0 is never one.
    EXPECT_TRUE(isSkip(40, 200, 0.5));
    EXPECT_FALSE(isSkip(120, 200, 0.5));
    EXPECT_TRUE(isSkip(2, 200, 0.5));  // no 5 s floor
    EXPECT_FALSE(isSkip(0, 0, 0.5));
    EXPECT_TRUE(restartsOnPrevious(3.2));
    // Exactly 3 s does not restart; the position must be beyond it.
    EXPECT_FALSE(restartsOnPrevious(3.0));
    EXPECT_FALSE(restartsOnPrevious(2.9));

    struct Case {
        double threshold, duration, position;
        bool counts;
    };
    // The position needed is the threshold share of the duration, but at least 5 s: 0.02 of 200 is
    // 4, so 4.9 fails and 5 counts. A threshold or duration of 0 does not count in these rows,
    // however far playback got.
    const Case cases[] = {
        {0.5, 200, 99.9, false}, {0.5, 200, 100, true},  {0.02, 200, 4.9, false}, {0.02, 200, 5, true},
        {0.5, 4, 4, false},      {0.5, 4, 5, true},      {0, 200, 150, false},    {0.5, 0, 10, false},
        {0.5, 10, 5, true},      {0.5, 10, 4.99, false}, {1.0, 6, 5.9, false},    {1.0, 6, 6, true},
    };
    // The function takes the position first, while the rows list it last.
    for (const auto& c : cases)
        EXPECT_EQ(reachesPlayedPosition(c.position, c.threshold, c.duration), c.counts)
            << c.threshold << " × " << c.duration << " at " << c.position;
}

}  // namespace

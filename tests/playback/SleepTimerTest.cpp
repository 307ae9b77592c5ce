/*
 * Runs the shared sleep timer against a clock set by hand and checks its countdown, its firing and
 * its end-of-song mode. The fixture makes the clock read m_now, so a test moves time by assigning
 * to it, then calls tick() or lets the event loop run the timer's own ticks. The event loop still
 * waits in real time, whatever m_now says.
 */
#include "PlayerTestSupport.h"

using namespace sondrel;
using namespace sondrel::test;

namespace {

class SleepTimerTest : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        // Reads m_now at every call, so later assignments move the clock without installing it
        // again.
        Clock::setForTesting([this] { return m_now; });
    }
    static SleepTimer& timer() { return SleepTimer::shared(); }
    Date m_now{800000000.0};
};

TEST_F(SleepTimerTest, CountdownReadsWholeMinutesAndSecondsLeft)
{
    timer().start(15);
    EXPECT_TRUE(timer().isActive());
    EXPECT_EQ(timer().remainingSeconds(), 900);
    EXPECT_EQ(timer().totalSeconds(), 900);
    EXPECT_EQ(timer().remainingText(), QStringLiteral("15:00"));
    const Date start = m_now;
    struct Case {
        double elapsed;
        const char* text;
    };
    // Seconds left are rounded down: 900 - 840.1 = 59.9 reads 0:59. At 899.6 the text is already
    // 0:00, but 0.4 s remain, so it has not fired.
    for (const Case& c : {Case{0.4, "14:59"}, Case{840.1, "0:59"}, Case{899.6, "0:00"}}) {
        m_now = start + c.elapsed;
        timer().tick();
        EXPECT_EQ(timer().remainingText(), QString::fromLatin1(c.text)) << c.elapsed;
        EXPECT_FALSE(timer().justFinished());
    }
    timer().start(90);
    EXPECT_EQ(timer().remainingText(), QStringLiteral("90:00"));
    m_now = m_now + 90 * 60 + 3600;  // asleep past the end: the first tick fires
    timer().tick();
    EXPECT_TRUE(timer().justFinished());
    EXPECT_TRUE(timer().isActive());
    EXPECT_EQ(timer().remainingSeconds(), 0);
    EXPECT_EQ(timer().remainingText(), QStringLiteral("0:00"));
}

TEST_F(SleepTimerTest, FiringPausesPlaybackThenReturnsToIdle)
{
    const Track a = addSineTrack("A", 3.0);
    engine().playFromList(a, {a}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil(isHeard));
    timer().start(1);
    // One second past the minute, so the next system tick finds the countdown over.
    m_now = m_now + 61;
    ASSERT_TRUE(waitUntil([] { return timer().justFinished(); }, 3000));  // on the 1 s system timer
    EXPECT_FALSE(engine().isPlaying());
    EXPECT_TRUE(timer().isActive());
    // The finished state ends by itself, in real time.
    ASSERT_TRUE(waitUntil([] { return !timer().isActive(); }, 4000));
    EXPECT_FALSE(timer().justFinished());
    EXPECT_EQ(timer().remainingSeconds(), 0);
    EXPECT_EQ(timer().totalSeconds(), 0);
}

TEST_F(SleepTimerTest, ATimerArmedAgainAfterFiringStaysArmed)
{
    timer().fire();  // nothing playing: still pauses and finishes
    EXPECT_TRUE(timer().justFinished());
    timer().start(30);
    // Outlasts the 2.5 s finished state, so a reset left over from the first firing would show
    // here. m_now stands still, hence the full 1800 s.
    processEventsFor(2800);
    EXPECT_TRUE(timer().isActive());
    EXPECT_EQ(timer().remainingSeconds(), 1800);
    EXPECT_EQ(timer().remainingText(), QStringLiteral("30:00"));

    timer().startAtEndOfSong();
    timer().fire();
    EXPECT_EQ(timer().remainingText(), QStringLiteral("Al final de la canción"));  // during the 2.5 s too
    timer().startAtEndOfSong();
    processEventsFor(2800);
    EXPECT_TRUE(timer().isEndOfSongMode());
}

TEST_F(SleepTimerTest, EndOfSongModeAndCancel)
{
    timer().start(30);
    timer().startAtEndOfSong();
    EXPECT_TRUE(timer().isEndOfSongMode());
    EXPECT_EQ(timer().remainingSeconds(), -1);
    EXPECT_EQ(timer().totalSeconds(), 0);
    EXPECT_EQ(timer().remainingText(), QStringLiteral("Al final de la canción"));
    // Past the 30 minutes set first: a surviving countdown would fire on its next tick.
    m_now = m_now + 3600;
    processEventsFor(1300);  // the countdown's timer is gone
    EXPECT_FALSE(timer().justFinished());
    timer().cancel();
    EXPECT_FALSE(timer().isEndOfSongMode());
    EXPECT_FALSE(timer().isActive());
    EXPECT_EQ(timer().remainingSeconds(), 0);
    EXPECT_EQ(timer().remainingText(), QStringLiteral("0:00"));
    // Zero minutes fires on the first tick.
    timer().start(0);
    ASSERT_TRUE(waitUntil([] { return timer().justFinished(); }, 3000));
}

}  // namespace

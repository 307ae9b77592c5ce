#include "PlayerTestSupport.h"

#include "support/MonitorCapture.h"
#include "support/PrivateSoundServer.h"

#include <gst/gst.h>

#include <cmath>

using namespace sondrel;
using namespace sondrel::test;

namespace {

class CrossfadeThroughServerTest : public PlayerTest {
protected:
    void TearDown() override
    {
        QueuePlayer::setSinkFactory({});
        PlayerTest::TearDown();
    }
};

TEST_F(CrossfadeThroughServerTest, TheFadeGlidesToTheEndAndTheNextTrackStartsWhole)
{
    PrivateSoundServer server;
    if (!server.available())
        GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_TRUE(server.isRunning());
    const int rate = 44100;
    const auto a = smoothNoise(qint64(2.55 * rate), 31, 0.4);
    const auto b = smoothNoise(qint64(3.0 * rate), 32, 0.4);  // outside its own fade for its first second
    ASSERT_TRUE(writeWav(musicStorageFolder() + QStringLiteral("/a.wav"), rate, a));
    ASSERT_TRUE(writeWav(musicStorageFolder() + QStringLiteral("/b.wav"), rate, b));
    const Track ta = addTrack(QStringLiteral("A"), QStringLiteral("a.wav"), 2.55);
    const Track tb = addTrack(QStringLiteral("B"), QStringLiteral("b.wav"), 3.0);
    UserDefaults::standard().set(QStringLiteral("transitionMode"), QStringLiteral("crossfade"));
    UserDefaults::standard().set(QStringLiteral("crossfadeDuration"), 2.0);

    RecordingSink recorder(rate);
    MonitorCapture capture(recorder);
    ASSERT_TRUE(capture.isRunning());
    ASSERT_TRUE(waitUntil([&] { return recorder.sampleCount() > rate / 10; }, 10000));

    QueuePlayer::setSinkFactory({});  // the sound server
    engine().playFromList(ta, {ta, tb}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return engine().currentIndex() == 1; }, 10000));
    processEventsFor(1500);
    capture.stop();
    const auto recorded = recorder.samples();

    const auto shiftA = alignmentOf(a, recorded, rate / 4, 4096, 3 * rate, 3 * rate);
    const auto shiftB = alignmentOf(b, recorded, rate / 2, 4096, 5 * rate, 5 * rate);
    ASSERT_TRUE(shiftA && shiftB);
    // The line through the tick values (normalised volume × remaining / 2), every 50 ms within 0.02.
    const qint64 block = rate / 20;
    for (qint64 at = rate / 4; at + block < qint64(a.size()) - rate / 10; at += block) {
        const double t = (double(at) + block / 2.0) / rate;
        EXPECT_NEAR(gainAgainst(a, recorded, at, block, *shiftA), std::clamp((2.55 - t) / 2.0, 0.0, 1.0), 0.02)
            << "at " << t << " s";
    }
    // A plays to its very end: its last tenth of a second (where the advance fires) is heard, at the
    // line's low level.
    const qint64 tail = qint64(a.size()) - rate / 10;
    EXPECT_NEAR(gainAgainst(a, recorded, tail, rate / 20, *shiftA), (0.1 - 0.025) / 2.0, 0.02);
    EXPECT_GT(gainAgainst(a, recorded, tail + rate / 20, rate / 40, *shiftA), 0.0);
    EXPECT_NEAR(gainAgainst(b, recorded, rate / 10, rate / 2, *shiftB), 1.0, 0.02);  // B at full volume
    EXPECT_NEAR(gainAgainst(b, recorded, 0, rate / 100, *shiftB), 1.0, 0.05);         // from its first sample
}

}  // namespace

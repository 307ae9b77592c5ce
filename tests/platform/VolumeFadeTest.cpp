/*
 * Plays a constant level through a recording sink and compares the samples with a straight volume
 * line, so a fade applied in steps or at the wrong time shows as a wrong level.
 */
#include "platform/QueuePlayer.h"

#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"

#include <gst/gst.h>

#include <cmath>

using namespace sondrel;
using namespace sondrel::test;

namespace {

class VolumeFadeTest : public IsolatedTest {
protected:
    void TearDown() override
    {
        // The factory refers to a recorder local to the test, so it must not stay set for a later
        // player.
        QueuePlayer::setSinkFactory({});
        IsolatedTest::TearDown();
    }
};

TEST_F(VolumeFadeTest, AVolumeLineIsAppliedToEverySample)
{
    const int rate = 22050;
    const QString path = tempPath("dc.wav");
    ASSERT_TRUE(writeWav(path, rate, std::vector<float>(size_t(rate * 2), 0.5f)));
    RecordingSink recorder(rate, false);
    QueuePlayer::setSinkFactory([&] { return recorder.makeElement(); });
    QueuePlayer player({makePlayerItem(QUrl::fromLocalFile(path))});
    EXPECT_FALSE(player.outputHasVolume());
    player.setVolumeLine(0.5, 1.0f, 1.5, 0.0f);
    bool ended = false;
    QObject::connect(&player, &QueuePlayer::itemDidPlayToEnd, [&](const PlayerItemPtr&) { ended = true; });
    player.play();
    ASSERT_TRUE(waitUntil([&] { return ended; }, 10000));
    const auto samples = recorder.samples();
    ASSERT_EQ(samples.size(), size_t(rate * 2));
    for (size_t i = 0; i < samples.size(); i += 97) {
        const double t = double(i) / rate;
        // At 1.0 s the line stands at 0.5, giving 0.25; it is full until 0.5 s and silent from 1.5
        // s.
        const double expected = 0.5 * std::clamp(1.5 - t, 0.0, 1.0);
        ASSERT_NEAR(samples[i], expected, 0.002) << "at " << t << " s";
    }
}

}  // namespace

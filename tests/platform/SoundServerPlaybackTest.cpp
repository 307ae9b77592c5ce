#include "platform/QueuePlayer.h"

#include "support/AudioFixtures.h"
#include "support/MonitorCapture.h"
#include "support/PrivateSoundServer.h"
#include "support/TestEnvironment.h"

#include <gst/gst.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace sondrel;
using namespace sondrel::test;

namespace {

class SoundServerPlaybackTest : public IsolatedTest {};

// Busy threads on every core for as long as it lives.
class CpuLoad {
public:
    CpuLoad()
    {
        const unsigned count = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i)
            m_threads.emplace_back([this, i] {
                volatile double x = i;
                while (!m_stop.load(std::memory_order_relaxed))
                    for (int k = 0; k < 10000; ++k)
                        x = std::sin(x) + 1.0;
            });
    }
    ~CpuLoad()
    {
        m_stop = true;
        for (auto& thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

TEST_F(SoundServerPlaybackTest, TwentySecondsUnderLoadPlayWithoutADropout)
{
    PrivateSoundServer server;
    if (!server.available())
        GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_TRUE(server.isRunning());

    const int rate = 44100;
    const double seconds = 20;
    const auto source = smoothNoise(qint64(seconds * rate), 21, 0.4);
    const QString path = tempPath("long.wav");
    ASSERT_TRUE(writeWav(path, rate, source));

    // What the server's output plays, from its monitor.
    RecordingSink recorder(rate);
    MonitorCapture capture(recorder);
    ASSERT_TRUE(capture.isRunning());
    ASSERT_TRUE(waitUntil([&] { return recorder.sampleCount() > rate / 10; }, 10000));

    bool ended = false;
    qint64 atPlay = 0;  // recorded samples when playback was asked for
    {
        QueuePlayer::setSinkFactory({});  // the default output: the sound server
        QueuePlayer player({makePlayerItem(QUrl::fromLocalFile(path))});
        EXPECT_TRUE(player.outputHasVolume());
        QObject::connect(&player, &QueuePlayer::itemDidPlayToEnd, [&](const PlayerItemPtr&) { ended = true; });
        CpuLoad load;
        atPlay = recorder.sampleCount();
        player.play();
        ASSERT_TRUE(waitUntil([&] { return ended; }, int(seconds * 1000) + 15000));
        processEventsFor(1000);  // the server plays what it holds
    }
    capture.stop();
    ASSERT_EQ(capture.lostSamples(), 0) << "the recording itself lost samples";

    const auto recorded = recorder.samples();
    // Where the file lies in the recording: playback starts within a few seconds of the request, later on a
    // loaded machine.
    const auto found = alignmentOf(source, recorded, rate, 4096, 4 * rate, atPlay + 4 * rate);
    ASSERT_TRUE(found);
    const qint64 shift = *found;
    // Every half second the recording is the file at the same shift: nothing dropped, inserted or repeated.
    for (qint64 at = rate / 2; at + 4096 < qint64(source.size()); at += rate / 2) {
        const auto here = alignmentOf(source, recorded, at, 4096, 400, shift);
        ASSERT_TRUE(here) << "no match at " << double(at) / rate << " s";
        EXPECT_EQ(*here, shift) << "a jump at " << double(at) / rate << " s";
    }
    // No run of silence inside the played stretch (the file has none): longest run of zeros under 2 ms.
    // The stream's first milliseconds are left out: the server may start it a few samples late.
    qint64 run = 0, longest = 0, longestEnd = 0;
    for (qint64 i = shift + rate / 20; i < shift + qint64(source.size()) && i < qint64(recorded.size()); ++i) {
        run = std::abs(recorded[size_t(i)]) < 1e-6f ? run + 1 : 0;
        if (run > longest) {
            longest = run;
            longestEnd = i - shift;
        }
    }
    EXPECT_LT(longest, rate / 500) << "silence ending at " << double(longestEnd) / rate << " s of " << seconds
                                   << ", recorded " << double(recorded.size() - shift) / rate;
}

}  // namespace

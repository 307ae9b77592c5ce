#include "platform/QueuePlayer.h"

#include "support/AudioFixtures.h"
#include "support/ControlStream.h"
#include "support/MonitorCapture.h"
#include "support/PrivateSoundServer.h"
#include "support/TestEnvironment.h"

#include <gst/gst.h>

#include <atomic>
#include <cmath>
#include <iostream>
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

    // What the server's output plays, from its monitor; beside it a plain tone through the same server.
    RecordingSink recorder(rate);
    MonitorCapture capture(recorder);
    ASSERT_TRUE(capture.isRunning());
    ASSERT_TRUE(waitUntil([&] { return recorder.sampleCount() > rate / 10; }, 10000));
    ControlStream control(server, rate);
    ASSERT_TRUE(control.isRunning());

    bool ended = false;
    qint64 atPlay = 0;         // recorded samples when playback was asked for
    qint64 controlAtPlay = 0;  // the same moment in the tone's recording
    {
        QueuePlayer::setSinkFactory({});  // the default output: the sound server
        QueuePlayer player({makePlayerItem(QUrl::fromLocalFile(path))});
        EXPECT_TRUE(player.outputHasVolume());
        QObject::connect(&player, &QueuePlayer::itemDidPlayToEnd, [&](const PlayerItemPtr&) { ended = true; });
        CpuLoad load;
        atPlay = recorder.sampleCount();
        controlAtPlay = control.sampleCount();
        player.play();
        ASSERT_TRUE(waitUntil([&] { return ended; }, int(seconds * 1000) + 15000));
        processEventsFor(1000);  // the server plays what it holds
    }
    capture.stop();
    control.stop();
    ASSERT_EQ(capture.lostSamples(), 0) << "the recording itself lost samples";
    ASSERT_EQ(control.lostSamples(), 0) << "the tone's recording lost samples";

    const auto recorded = recorder.samples();
    // Silences of 2 ms or more: the file has none, the tone neither.
    const qint64 shortest = rate / 500;
    const ServerLosses serverLost(control, controlAtPlay, atPlay, rate);
    std::cout << serverLost.describe();

    // Where the file lies in the recording: playback starts within a few seconds of the request, later on a
    // loaded machine.
    const auto found = alignmentOf(source, recorded, rate, 4096, 4 * rate, atPlay + 4 * rate);
    ASSERT_TRUE(found);
    const qint64 firstShift = *found;
    // Every half second the recording is the file at the same shift: nothing dropped, inserted or repeated,
    // unless the tone lost sound around the same moment (then the rest follows at its new shift).
    ShiftTrack track(firstShift);
    track.follow(source, recorded, rate / 2, qint64(source.size()), rate / 2, serverLost, "the file");
    for (const auto& jump : track.unexplained())
        ADD_FAILURE() << jump;
    const qint64 shift = track.last();
    // No run of silence inside the played stretch (the file has none) where the tone kept playing. The stream's
    // first milliseconds are left out: the server may start it a few samples late.
    qint64 run = 0;
    for (qint64 i = firstShift + rate / 20; i <= shift + qint64(source.size()) && i <= qint64(recorded.size()); ++i) {
        if (i < shift + qint64(source.size()) && i < qint64(recorded.size()) && std::abs(recorded[size_t(i)]) < 1e-6f) {
            ++run;
            continue;
        }
        if (run >= shortest) {
            const bool asTheTone = serverLost.explain(i - run, i);
            std::cout << double(run) / rate * 1000 << " ms of silence ending at " << serverLost.when(i) << " s"
                      << (asTheTone ? ", as the tone's" : "") << "\n";
            EXPECT_TRUE(asTheTone) << double(run) / rate * 1000 << " ms of silence ending at "
                                   << double(i - firstShift) / rate << " s of " << seconds
                                   << " s while the tone beside it played on; recorded "
                                   << double(recorded.size() - firstShift) / rate << " s";
        }
        run = 0;
    }
}

}  // namespace

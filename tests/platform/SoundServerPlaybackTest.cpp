#include "platform/QueuePlayer.h"

#include "support/AudioFixtures.h"
#include "support/ControlStream.h"
#include "support/MonitorCapture.h"
#include "support/PrivateSoundServer.h"
#include "support/TestEnvironment.h"

#include <gst/gst.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

using namespace sondrel;
using namespace sondrel::test;

namespace {

class SoundServerPlaybackTest : public IsolatedTest {};

// The cores this process may run on (its CPU set, which a container or taskset may make smaller than the machine).
unsigned usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return unsigned(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}

// Busy threads on every core this process may use, for as long as it lives.
class CpuLoad {
public:
    CpuLoad()
    {
        const unsigned count = std::max(2u, usableCores());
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

// When each buffer reaches an output, by its place in the stream: where the thread that brings them was held.
class OutputArrivals {
public:
    void attach(GstElement* sink)
    {
        watchSinkBuffers(sink, [state = m_state](GstPad* pad, GstBuffer* buffer) {
            const std::optional<StreamSpan> span = streamSpanOf(pad, buffer);
            if (!span)
                return;
            std::lock_guard lock(state->mutex);
            state->arrivals.push_back({span->start, g_get_monotonic_time()});
        });
    }
    // The longest wait between two buffers in a row, the later one starting within [from, to] seconds of the stream.
    // The wait for the play after the first buffer (prerolled) is not one.
    double longestWait(double from, double to) const
    {
        std::lock_guard lock(m_state->mutex);
        gint64 longest = 0;
        for (size_t k = 2; k < m_state->arrivals.size(); ++k)
            if (m_state->arrivals[k].seconds >= from && m_state->arrivals[k].seconds <= to)
                longest = std::max(longest, m_state->arrivals[k].atUs - m_state->arrivals[k - 1].atUs);
        return double(longest) / 1e6;
    }

private:
    struct Arrival {
        double seconds = 0;
        gint64 atUs = 0;
    };
    struct State {
        mutable std::mutex mutex;
        std::vector<Arrival> arrivals;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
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

    OutputArrivals arrivals;
    std::vector<double> delays;  // the output's delay each time it grew
    bool ended = false;
    qint64 atPlay = 0;         // recorded samples when playback was asked for
    qint64 controlAtPlay = 0;  // the same moment in the tone's recording
    {
        // The default output (the sound server), watched.
        QueuePlayer::setSinkFactory([&arrivals] {
            GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr);
            arrivals.attach(sink);
            return sink;
        });
        QueuePlayer player({makePlayerItem(QUrl::fromLocalFile(path))});
        QueuePlayer::setSinkFactory({});
        QObject::connect(&player, &QueuePlayer::outputDelayed, [&] { delays.push_back(player.outputDelay()); });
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
    for (const double delay : delays)
        std::cout << "the output's delay grew to " << delay * 1000 << " ms\n";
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
    // unless the tone lost sound around the same moment (then the rest follows at its new shift). A later shift is
    // a silence inserted, judged below with the others.
    ShiftTrack track(firstShift);
    track.follow(source, recorded, rate / 2, qint64(source.size()), rate / 2, serverLost, "the file");
    const qint64 shift = track.last();
    struct Late {
        qint64 before = 0;  // the source sample heard first after the silence
        qint64 run = 0;
    };
    std::vector<Late> held;  // the silences told as the output's answer to its own thread held
    // No run of silence inside the played stretch (the file has none) where the tone kept playing, but for the
    // output's answer to its own thread held (this program's busy threads take every core it may use, beside
    // whatever else the machine runs): a stretch heard late, nothing lost, after that thread waited 40 ms or more
    // for a buffer, for no longer than the wait and the 0.1 s a late sample is placed ahead. The stream's first
    // milliseconds are left out: the server may start it a few samples late.
    qint64 run = 0;
    for (qint64 i = firstShift + rate / 20; i <= shift + qint64(source.size()) && i <= qint64(recorded.size()); ++i) {
        if (i < shift + qint64(source.size()) && i < qint64(recorded.size()) && std::abs(recorded[size_t(i)]) < 1e-6f) {
            ++run;
            continue;
        }
        if (run >= shortest) {
            const bool asTheTone = serverLost.explain(i - run, i);
            // The source sample heard first after the silence (at the shift before it, or the one found after it);
            // before it, the one right before that (heard late), or the one `run` before it (the silence's samples lost).
            qint64 after = -1;
            for (const qint64 at : {i - firstShift, i - firstShift + rate / 2 + 4096})
                if (const qint64 candidate = i - track.at(std::max<qint64>(0, at));
                    after < 0 && candidate >= 0 && alignmentOf(source, recorded, candidate, 1024, 8, i - candidate) == i - candidate)
                    after = candidate;
            const bool late = after >= 1024 && alignmentOf(source, recorded, after - 1024, 1024, 8, i - run - after) == i - run - after;
            const bool lost = !late && after >= run + 1024 && alignmentOf(source, recorded, after - run - 1024, 1024, 8, i - after) == i - after;
            // (The buffer that starts with that sample counted.)
            const double waited = after >= 0 ? arrivals.longestWait(double(after) / rate - 0.3, double(after) / rate + 0.005) : 0;
            const bool starved = late && waited >= 0.04 && double(run) / rate <= waited + 0.1 + 0.005;
            std::ostringstream text;
            text << double(run) / rate * 1000 << " ms of silence ending " << double(i - firstShift) / rate << " s into the stream of "
                 << seconds << " s (" << serverLost.when(i) << " s after the mark), before " << double(after) / rate
                 << " s of the file: " << (late ? "heard late" : lost ? "its samples lost" : "neither late nor lost")
                 << "; the output's thread waited " << waited * 1000 << " ms at most for a buffer in the 0.3 s of the file up to it";
            if (asTheTone)
                std::cout << text.str() << ", as the tone's\n";
            else if (starved) {
                std::cout << text.str() << ": its own thread held\n";
                held.push_back({after, run});
            }
            else
                ADD_FAILURE() << text.str() << ", while the tone beside it played on; recorded "
                              << double(recorded.size() - firstShift) / rate << " s";
        }
        run = 0;
    }
    // A later shift is one of those silences, as long as the shift moved (within 2 ms), in the half second before the
    // place it was found at; anything else (heard earlier, not found, or later after what is not a silence) fails.
    track.explainAlso(
        [&](const ShiftTrack::Jump& jump) {
            return jump.by > 0 && std::any_of(held.begin(), held.end(), [&](const Late& late) {
                return std::abs(late.run - jump.by) <= rate / 500 && late.before >= jump.at - rate / 2 - 4096 &&
                       late.before <= jump.at + 4096;
            });
        },
        "one of those silences");
    for (const auto& jump : track.unexplained())
        ADD_FAILURE() << jump;
}

}  // namespace

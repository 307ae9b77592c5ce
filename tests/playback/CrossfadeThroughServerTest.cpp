#include "PlayerTestSupport.h"

#include "support/BusyProcesses.h"
#include "support/ControlStream.h"
#include "support/MonitorCapture.h"

#include <gst/gst.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>

using namespace sondrel;
using namespace sondrel::test;

namespace {

struct Crossfade {
    const char* name;
    int busyProcesses = 0;  // beside the player: none, or six (a loaded machine)
    // A hold of the player's thread before its output, at A's stream seconds (none when negative): late there, the
    // player plays on late, as a thread a busy machine kept waiting would.
    double holdAt = -1;
    int holdMs = 0;
};

class CrossfadeThroughServerTest : public SoundServerPlayerTest, public ::testing::WithParamInterface<Crossfade> {};

TEST_P(CrossfadeThroughServerTest, TheFadeGlidesToTheEndAndTheNextTrackFollowsWithoutSilence)
{
    const int rate = 44100;
    const Crossfade& param = GetParam();
    std::optional<BusyProcesses> load;
    if (param.busyProcesses > 0) {
        load.emplace(param.busyProcesses);
        ASSERT_EQ(load->running(), param.busyProcesses);
    }
    // The player's outputs as it makes them (A's first, then B's), each watched for the delays it gives itself.
    std::vector<OutputDelays> outputs;
    StreamHold hold;
    QueuePlayer::setSinkFactory([&] {
        GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr);
        if (outputs.empty() && param.holdAt >= 0) {
            hold.holdAt(param.holdAt, param.holdMs);
            hold.attach(sink);
        }
        outputs.emplace_back().attach(sink);
        return sink;
    });
    const struct FactoryReset {
        ~FactoryReset() { QueuePlayer::setSinkFactory({}); }
    } factoryReset;
    // A plain tone through the same server beside the player: where it lost sound, the server lost time.
    ControlStream control(soundServer(), rate);
    ASSERT_TRUE(control.isRunning());
    // 2.55 s: the advance comes with the 2.5 s tick, 0.05 s before the end; 2.3 s: no tick falls within
    // the last 0.1 s, and the end of the item advances.
    for (const double seconds : {2.55, 2.3}) {
        SCOPED_TRACE(seconds);
        PlayerManager::resetForTesting();
        outputs.clear();
        const auto a = smoothNoise(qint64(std::llround(seconds * rate)), 31, 0.4);
        const auto b = smoothNoise(qint64(3.0 * rate), 32, 0.4);  // outside its own fade for its first second
        ASSERT_TRUE(writeWav(musicStorageFolder() + QStringLiteral("/a.wav"), rate, a));
        ASSERT_TRUE(writeWav(musicStorageFolder() + QStringLiteral("/b.wav"), rate, b));
        const Track ta = addTrack(QStringLiteral("A"), QStringLiteral("a.wav"), seconds);
        const Track tb = addTrack(QStringLiteral("B"), QStringLiteral("b.wav"), 3.0);
        UserDefaults::standard().set(QStringLiteral("transitionMode"), QStringLiteral("crossfade"));
        UserDefaults::standard().set(QStringLiteral("crossfadeDuration"), 2.0);

        RecordingSink recorder(rate);
        MonitorCapture capture(recorder);
        ASSERT_TRUE(capture.isRunning());
        ASSERT_TRUE(waitUntil([&] { return recorder.sampleCount() > rate / 10; }, 10000));
        const qint64 mark = recorder.sampleCount(), controlMark = control.sampleCount();

        engine().playFromList(ta, {ta, tb}, 0, std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return engine().currentIndex() == 1; }, 10000));
        // Two seconds recorded past the advance, however late the recorder's thread brings them: B's first second
        // even when B comes late (a recording cut short matches B nowhere at its end).
        const qint64 recordedAtAdvance = recorder.sampleCount();
        ASSERT_TRUE(waitUntil([&] { return recorder.sampleCount() >= recordedAtAdvance + 2 * rate; }, 10000));
        // What the player's own output was late by (a held thread of its), beside what the server lost; as much
        // more recorded.
        const double delayB = engine().player() ? engine().player()->outputDelay() : 0.0;
        std::cout << "B's output delayed " << delayB << " s\n";
        ASSERT_TRUE(waitUntil(
            [&] { return recorder.sampleCount() >= recordedAtAdvance + 2 * rate + qint64(std::ceil(delayB * rate)); },
            10000));
        capture.stop();
        ASSERT_EQ(capture.lostSamples(), 0) << "the recording itself lost samples";
        ASSERT_EQ(control.lostSamples(), 0) << "the tone's recording lost samples";
        const auto recorded = recorder.samples();
        const ServerLosses serverLost(control, controlMark, mark, rate);
        std::cout << serverLost.describe();

        const auto shiftA = alignmentOf(a, recorded, rate / 4, 4096, 3 * rate, 3 * rate);
        const auto shiftB = alignmentOf(b, recorded, rate / 2, 4096, 5 * rate, 5 * rate);
        ASSERT_TRUE(shiftA && shiftB);
        // Each track at one shift throughout, but where the tone lost sound at the same moment, or where the track's
        // player delayed its own output by as much (its thread came late: played on late, nothing skipped), then each
        // stretch at its own: A while it is loud enough to be found, clear of B; B over its first second.
        ASSERT_GE(outputs.size(), 2u);
        const qint64 step = rate / 20, window = 4096;
        ShiftTrack trackA(*shiftA);
        trackA.follow(a, recorded, rate / 4, qint64(a.size()) - rate / 4, step, serverLost, "A", window);
        ShiftTrack trackB(alignmentOf(b, recorded, 0, window, rate / 2, *shiftB).value_or(*shiftB));
        trackB.follow(b, recorded, 0, rate, step, serverLost, "B", window);
        // Source ranges around the jumps the players' own delays explain.
        struct Span {
            const ShiftTrack* track;
            qint64 from, to;
        };
        std::vector<Span> ownDelays;
        // A jump is found by the first window past the buffer placed later; that buffer is seen by the watch up to
        // one buffer (0.12 s) after it.
        const auto ownDelay = [&](const OutputDelays& output, const ShiftTrack::Jump& jump) {
            const double from = double(jump.at - step - window) / rate - 0.12, to = double(jump.at + window) / rate;
            return jump.by > 0 && std::abs(output.addedBetween(from, to) * rate - double(jump.by)) <= rate * 0.005;
        };
        for (const auto& [track, output] : {std::pair{&trackA, &outputs.front()}, std::pair{&trackB, &outputs.back()}}) {
            const auto own = [&ownDelay, output = output](const ShiftTrack::Jump& jump) { return ownDelay(*output, jump); };
            for (const auto& jump : track->explainAlso(own, "its player's own output delay"))
                ownDelays.push_back({track, jump.at - step, jump.at + window});
            for (const auto& jump : track->unexplained())
                ADD_FAILURE() << jump;
        }
        if (param.holdAt >= 0) {
            EXPECT_FALSE(outputs.front().delays().empty()) << "A's thread was held, and its output played on late";
            EXPECT_FALSE(ownDelays.empty()) << "the held thread's delay was heard";
        }
        const auto delayedByPlayer = [&](const ShiftTrack& track, qint64 from, qint64 count) {
            return std::any_of(ownDelays.begin(), ownDelays.end(), [&](const Span& span) {
                return span.track == &track && span.from < from + count && from < span.to;
            });
        };
        // A block of a track judged at the server's loss: at its shift there, within 0.25 s of the tone's loss.
        const auto lostByServer = [&](const ShiftTrack& track, qint64 from, qint64 count) {
            return serverLost.explain(from + track.at(from), from + count + track.at(from + count));
        };
        // B at full volume, and what is heard without it.
        const double gainB = trackB.gain(b, recorded, rate / 10, rate / 2);
        if (std::abs(gainB - 1.0) > 0.02 && delayedByPlayer(trackB, rate / 10, rate / 2)) {
            std::cout << "B's gain " << gainB << " where its output delayed itself\n";
        } else if (std::abs(gainB - 1.0) > 0.02 && lostByServer(trackB, rate / 10, rate / 2)) {
            std::cout << "B's gain " << gainB << " where the server lost sound\n";
        } else {
            EXPECT_NEAR(gainB, 1.0, 0.02);
        }
        auto withoutB = recorded;
        for (qint64 i = 0; i < qint64(b.size()); ++i) {
            const qint64 j = i + trackB.at(i);
            if (j >= 0 && j < qint64(recorded.size()))
                withoutB[size_t(j)] -= float(gainB) * b[size_t(i)];
        }
        // The line through the tick values (normalised volume × remaining / 2), every 25 ms within 0.02,
        // to A's very end (where B may begin a few milliseconds before). Each volume is set while A
        // plays, from a thread that a busy machine keeps waiting: it may be heard up to 100 ms late,
        // never early.
        const auto line = [&](double t) { return std::clamp((seconds - t) / 2.0, 0.0, 1.0); };
        constexpr double kLateness = 0.1;
        const qint64 block = rate / 40;
        for (qint64 at = rate / 4; at + block <= qint64(a.size()); at += block) {
            const double t = (double(at) + block / 2.0) / rate;
            const double gain = trackA.gain(a, withoutB, at, block);
            const bool onLine = gain >= line(t) - 0.02 && gain <= line(t - kLateness) + 0.02;
            if (!onLine && delayedByPlayer(trackA, at, block)) {
                std::cout << "A's gain " << gain << " at " << t << " s where its output delayed itself\n";
                continue;
            }
            if (!onLine && lostByServer(trackA, at, block)) {
                std::cout << "A's gain " << gain << " at " << t << " s where the server lost sound\n";
                continue;
            }
            EXPECT_GE(gain, line(t) - 0.02) << "at " << t << " s";
            EXPECT_LE(gain, line(t - kLateness) + 0.02) << "at " << t << " s";
        }
        const double firstGainB = trackB.gain(b, recorded, 0, rate / 100);
        if (std::abs(firstGainB - 1.0) > 0.05 && delayedByPlayer(trackB, 0, rate / 100)) {
            std::cout << "B's first 10 ms at " << firstGainB << " where its output delayed itself\n";
        } else if (std::abs(firstGainB - 1.0) > 0.05 && lostByServer(trackB, 0, rate / 100)) {
            std::cout << "B's first 10 ms at " << firstGainB << " where the server lost sound\n";
        } else {
            EXPECT_NEAR(firstGainB, 1.0, 0.05);  // from its first sample
        }
        // No silence between the tracks, calm or beside busy processes: B's first sample is heard before A's
        // last one (A is faded out by then), and not long before: B is due 60 ms before the end, and on a busy
        // machine A's own output may stall some tens of milliseconds. A player made only at the advance leaves
        // over 200 ms of silence.
        const qint64 endOfA = trackA.last() + qint64(a.size()), startOfB = trackB.at(0);
        const double gapMs = double(startOfB - endOfA) * 1000.0 / rate;
        RecordProperty(seconds > 2.5 ? "gap_ms_tick_advance" : "gap_ms_end_advance", QString::number(gapMs).toStdString());
        if ((gapMs >= 0.0 || gapMs <= -150.0) && serverLost.explain(std::min(startOfB, endOfA), std::max(startOfB, endOfA))) {
            std::cout << "a gap of " << gapMs << " ms between the tracks where the server lost sound\n";
            continue;
        }
        EXPECT_LT(gapMs, 0.0);
        EXPECT_GT(gapMs, -150.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Load, CrossfadeThroughServerTest,
                         ::testing::Values(Crossfade{"Calm"}, Crossfade{"6BusyProcesses", 6},
                                           Crossfade{"ThreadHeldDuringTheFade", 0, 1.0, 200}),
                         [](const ::testing::TestParamInfo<Crossfade>& info) { return std::string(info.param.name); });

}  // namespace

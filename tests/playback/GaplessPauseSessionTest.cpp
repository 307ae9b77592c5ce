#include "playback/EngineFixture.h"
#include "platform/Json.h"

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <thread>

using namespace sondrel;

namespace {

// A clocked fake output that tells which stream and which position of it was heard last. A negative lead
// makes it take each buffer that much before it is due, as a sound server's stream buffer does: the next
// stream's start then reaches the output while the end of the one before is still to be heard.
struct HeardOutput {
    std::atomic<int> streams{0};       // stream starts seen by the output
    std::atomic<int> heardStream{-1};  // the stream of the last buffer taken, from 0
    std::atomic<qint64> heardNs{0};    // the middle of that buffer, in its stream
    std::atomic<qint64> takenEndNs{0};  // the end of that buffer
    qint64 leadNs = 0;
    GstElement* sink = nullptr;
    // Set: the streaming thread is held before the output with the second stream's first buffer, until released.
    bool holdSecond = false;
    std::atomic<bool> holding{false};
    std::atomic<bool> released{false};

    GstElement* make()
    {
        sink = gst_element_factory_make("fakesink", nullptr);
        g_object_set(sink, "sync", TRUE, "signal-handoffs", TRUE, "ts-offset", gint64(-leadNs), nullptr);
        g_signal_connect(sink, "handoff", G_CALLBACK(+[](GstElement*, GstBuffer* buffer, GstPad*, gpointer self) {
                             auto* out = static_cast<HeardOutput*>(self);
                             if (!GST_BUFFER_PTS_IS_VALID(buffer))
                                 return;
                             const qint64 duration = GST_BUFFER_DURATION_IS_VALID(buffer) ? qint64(GST_BUFFER_DURATION(buffer)) : 0;
                             out->heardNs = qint64(GST_BUFFER_PTS(buffer)) + duration / 2;
                             out->takenEndNs = qint64(GST_BUFFER_PTS(buffer)) + duration;
                             out->heardStream = out->streams - 1;
                         }),
                         this);
        GstPad* pad = gst_element_get_static_pad(sink, "sink");
        gst_pad_add_probe(
            pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
            [](GstPad*, GstPadProbeInfo* info, gpointer self) {
                if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_STREAM_START)
                    ++static_cast<HeardOutput*>(self)->streams;
                return GST_PAD_PROBE_OK;
            },
            this, nullptr);
        if (holdSecond)
            gst_pad_add_probe(
                pad, GST_PAD_PROBE_TYPE_BUFFER,
                [](GstPad*, GstPadProbeInfo*, gpointer self) {
                    auto* out = static_cast<HeardOutput*>(self);
                    if (out->streams >= 2 && !out->released) {
                        out->holding = true;
                        while (!out->released)
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                    return GST_PAD_PROBE_OK;
                },
                this, nullptr);
        gst_object_unref(pad);
        return sink;
    }
    // Seconds from the start of the first stream to what is heard now, within half a buffer (the streams
    // follow each other without a gap, the first one `firstLength` long).
    double heardSinceStart(double firstLength) const
    {
        const int stream = heardStream;
        if (stream < 0)
            return 0;
        return (stream > 0 ? firstLength : 0.0) + double(heardNs) / 1e9 - double(leadNs) / 1e9;
    }
    // Seconds from the start of the first stream to the moment the pipeline paused at, once paused.
    double pausedSinceStart() const
    {
        GstElement* top = sink ? GST_ELEMENT(gst_object_ref(sink)) : nullptr;
        while (top)
            if (GstElement* parent = GST_ELEMENT(gst_element_get_parent(top))) {
                gst_object_unref(top);
                top = parent;
            } else {
                break;
            }
        if (!top)
            return -1;
        const GstClockTime at = gst_element_get_start_time(top);
        gst_object_unref(top);
        return GST_CLOCK_TIME_IS_VALID(at) ? double(at) / 1e9 : -1;
    }
    // Seconds from the start of the first stream to what the clock says is due now (the streams run on one
    // running time from 0). The output takes a buffer after its moment when its thread is starved.
    double dueSinceStart() const
    {
        GstClock* clock = sink ? gst_element_get_clock(sink) : nullptr;
        if (!clock)
            return -1;
        const GstClockTime now = gst_clock_get_time(clock);
        gst_object_unref(clock);
        return (double(now) - double(gst_element_get_base_time(sink))) / 1e9;
    }
};

struct PauseCase {
    const char* name;
    double lead;        // seconds the output takes its buffers early
    double fromJoin;    // where the pause falls, in seconds from the join (negative: before it)
    // The next track's first buffer comes late (its streaming thread is held before the output): the pause falls
    // in the first track's last buffer (of 256 ms), which the output has already taken, so the pause waits for the
    // held buffer with the pipeline still PLAYING and its clock running; the main thread hears of the next track's
    // start only once the clock has passed the join. `fromJoin` is then not used.
    bool held = false;
    friend void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.name; }
};

class GaplessPauseSessionTest : public test::EngineTest, public ::testing::WithParamInterface<PauseCase> {};
class GaplessHeldPauseTest : public test::EngineTest {};

// Spins without running the main thread's events until `done` or 10 s.
bool spinUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    return done();
}

}  // namespace

// Paused anywhere around a gapless join, the stored session names the track that is heard, with a position
// in that track that matches what was heard. The pause must fall where the case says: on its side of the join,
// less than 0.1 s after its moment (a moment 0.02 s before the join must be paused within 0.02 s). A pause a
// busy machine let fall later is made again, from the start.
TEST_P(GaplessPauseSessionTest, TheStoredSessionIsTheTrackHeardAtItsPosition)
{
    const PauseCase c = GetParam();
    const bool beforeJoin = c.held || c.fromJoin < 0;
    HeardOutput output;
    output.leadNs = qint64(std::llround(c.lead * 1e9));
    output.holdSecond = c.held;
    QueuePlayer::setSinkFactory([&output] { return output.make(); });
    setGapless(true);
    // Held: 8 whole buffers of 2048 samples at 8 kHz, as WAV files are read.
    const int rate = c.held ? 8000 : 44100;
    const double kLength = c.held ? 8 * 2048 / 8000.0 : 2.0;
    const Track a = addTrack(QStringLiteral("Primero"), c.held ? (8 * 2048 + 0.5) / 8000 : kLength, rate);
    const Track b = addTrack(QStringLiteral("Horizonte"), 2.0, rate);

    const double target = kLength + c.fromJoin;
    const double lateness = beforeJoin ? std::min(-c.fromJoin, 0.1) : 0.1;
    double heard = 0;
    for (int attempt = 1;; ++attempt) {
        output.streams = 0;
        output.heardStream = -1;
        output.holding = false;
        output.released = false;
        engine().playFromList(a, {a, b}, 0, QStringLiteral("lista"));
        ASSERT_TRUE(waitForPlaying());
        if (c.held) {
            // The main thread runs nothing from here until the clock is past the join. The output has taken the first
            // track's last buffer and waits for the next track's.
            ASSERT_TRUE(spinUntil([&] { return output.heardStream == 0 && output.takenEndNs > qint64((kLength - 0.001) * 1e9); }));
            const bool toldEarly = engine().currentIndex() != 0;
            engine().pause();
            ASSERT_TRUE(spinUntil([&] { return output.holding.load(); })) << "the next track's first buffer never came";
            ASSERT_TRUE(spinUntil([&] { return output.dueSinceStart() > kLength + 0.05; }));
            // The next track's start is told, the output still waiting; then it gets its buffer and pauses.
            ASSERT_TRUE(test::waitUntil([&] { return engine().currentIndex() == 1; })) << "the next track's start was never told";
            output.released = true;
            test::processEventsFor(300);
            // What the output had taken is heard up to the moment the pipeline paused at.
            heard = output.pausedSinceStart();
            if (!toldEarly && heard < kLength)
                break;
            std::cout << c.name << ": paused at " << heard << " s, the next track's start "
                      << (toldEarly ? "told before the pause" : "after the join") << "; again\n";
            ASSERT_LT(attempt, 10) << "the pause never fell before the join while the next track's start was still to be told";
            resetEngine();
            continue;
        }
        ASSERT_TRUE(test::waitUntil([&] { return output.heardSinceStart(kLength) >= target; }, 10000));
        engine().pause();
        test::processEventsFor(300);  // the output stops at the pause
        heard = output.heardSinceStart(kLength);
        const double pausedAt = output.pausedSinceStart();
        // A starved output may not yet have taken what the clock already had due at the pause: the side of the
        // join heard is then not known.
        const bool known = (pausedAt < kLength) == (heard < kLength);
        if (!known)
            std::cout << c.name << ": heard " << heard << " s while the pipeline paused at " << pausedAt << " s; again\n";
        else if (heard - target < lateness)
            break;
        ASSERT_LT(attempt, 10) << "the pause never fell within " << lateness << " s after " << target
                              << " s from the first track's start; the last time at " << heard << " s";
        if (known)
            std::cout << c.name << ": paused at " << heard << " s, not within " << lateness << " s after " << target
                      << " s; again\n";
        resetEngine();
    }

    const auto& defaults = UserDefaults::standard();
    const QUuid stored = json::parseUuid(defaults.stringValue(QStringLiteral("session.trackID")).value_or(QString()));
    const double time = defaults.numberValue(QStringLiteral("session.time")).value_or(-1);
    ASSERT_TRUE(stored == a.id || stored == b.id);
    const bool second = stored == b.id;
    std::cout << c.name << ": heard " << heard << " s; stored " << (second ? "second" : "first") << " at " << time
              << " s\n";
    EXPECT_EQ(second, !beforeJoin) << "stored the " << (second ? "second" : "first") << " track at " << time
                                   << " s; heard " << heard << " s from the first one's start, "
                                   << (beforeJoin ? "before" : "after") << " the join";
    EXPECT_GE(time, 0.0);
    EXPECT_LE(time, kLength);
    EXPECT_NEAR((second ? kLength : 0.0) + time, heard, 0.1)
        << "stored the " << (second ? "second" : "first") << " track at " << time << " s; heard " << heard
        << " s from the first one's start";
}

INSTANTIATE_TEST_SUITE_P(
    AroundTheJoin, GaplessPauseSessionTest,
    ::testing::Values(PauseCase{"before_0_3", 0, -0.3}, PauseCase{"before_0_1", 0, -0.1}, PauseCase{"at", 0, -0.02},
                      PauseCase{"after_0_05", 0, 0.05}, PauseCase{"after_0_2", 0, 0.2},
                      PauseCase{"buffered_before_0_5", 0.4, -0.5}, PauseCase{"buffered_before_0_35", 0.4, -0.35},
                      PauseCase{"buffered_before_0_25", 0.4, -0.25}, PauseCase{"buffered_before_0_15", 0.4, -0.15},
                      PauseCase{"buffered_at", 0.4, -0.02}, PauseCase{"buffered_after_0_05", 0.4, 0.05},
                      PauseCase{"buffered_after_0_2", 0.4, 0.2}, PauseCase{"held_at", 0, 0, true},
                      PauseCase{"buffered_held_at", 0.4, 0, true}),
    [](const ::testing::TestParamInfo<PauseCase>& info) { return std::string(info.param.name); });

// Paused in the first track's last buffer while the next track's first buffer is late (the streaming thread is held
// before the output) and the main thread hears of the next track's start only once the clock has passed the join:
// the output has nothing to hold, so the pause waits for it with the pipeline still PLAYING and its clock running.
// The session stored then is still the first track, where it paused.
TEST_F(GaplessHeldPauseTest, APauseTheOutputTakesUpLateStoresTheTrackHeard)
{
    HeardOutput output;
    output.holdSecond = true;
    QueuePlayer::setSinkFactory([&output] { return output.make(); });
    setGapless(true);
    // A whole last buffer (of 2048 samples, 46 ms, as WAV files are read) before the join, for the pause to fall in.
    const double join = 43 * 2048 / 44100.0;
    const Track a = addTrack(QStringLiteral("Primero"), (43 * 2048 + 0.5) / 44100.0);
    const Track b = addTrack(QStringLiteral("Horizonte"), 2.0);

    double dueBefore = 0, dueAfter = 0;
    for (int attempt = 1;; ++attempt) {
        output.streams = 0;
        output.heardStream = -1;
        output.holding = false;
        output.released = false;
        engine().playFromList(a, {a, b}, 0, QStringLiteral("lista"));
        ASSERT_TRUE(waitForPlaying());
        // The main thread runs nothing from here until the clock is past the join.
        // The output has taken the first track's last buffer and waits for the next track.
        ASSERT_TRUE(spinUntil([&] { return output.heardStream == 0 && output.takenEndNs > qint64((join - 0.001) * 1e9); }));
        dueBefore = output.dueSinceStart();
        engine().pause();
        dueAfter = output.dueSinceStart();
        ASSERT_TRUE(spinUntil([&] { return output.holding.load(); })) << "the next track's first buffer never came";
        ASSERT_TRUE(spinUntil([&] { return output.dueSinceStart() > join + 0.05; }));
        // The next track's start is told, the output still waiting.
        ASSERT_TRUE(test::waitUntil([&] { return engine().currentIndex() == 1; })) << "the next track's start was never told";
        output.released = true;
        test::processEventsFor(200);
        if (dueAfter < join)
            break;
        ASSERT_LT(attempt, 10) << "the pause never fell before the join; the last time at " << dueAfter << " s";
        std::cout << "paused at " << dueAfter << " s, after the join at " << join << " s; again\n";
        resetEngine();
    }

    const auto& defaults = UserDefaults::standard();
    const QUuid stored = json::parseUuid(defaults.stringValue(QStringLiteral("session.trackID")).value_or(QString()));
    const double time = defaults.numberValue(QStringLiteral("session.time")).value_or(-1);
    EXPECT_TRUE(stored == a.id) << "stored " << (stored == b.id ? "the second track" : "another track") << " at " << time
                                << " s; paused at " << dueBefore << " to " << dueAfter << " s, before the join";
    EXPECT_GE(time, dueBefore - 0.02);
    EXPECT_LE(time, dueAfter + 0.01);
}

// A starved sound server's stream: the thread that brings the stream to the server's output is held for a few
// hundred milliseconds at chosen moments, and what the server plays is recorded from its monitor. Sound may be
// heard late; none may be skipped, repeated, cut short or resumed from elsewhere.

#include "PlayerTestSupport.h"

#include "platform/GStreamer.h"
#include "platform/Json.h"
#include "support/ControlStream.h"
#include "support/MonitorCapture.h"

#include <QElapsedTimer>

#include <cmath>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>

using namespace sondrel;
using namespace sondrel::test;

namespace {

constexpr int kServerRate = 44100;
constexpr qint64 kServerStep = kServerRate / 100;  // 10 ms
constexpr qint64 kServerWindow = 1024;

// The loudest of recorded samples [from, to).
float loudestIn(const std::vector<float>& recorded, qint64 from, qint64 to)
{
    float loudest = 0;
    for (qint64 i = std::max<qint64>(from, 0); i < to && i < qint64(recorded.size()); ++i)
        loudest = std::max(loudest, std::abs(recorded[size_t(i)]));
    return loudest;
}

// Where a source is heard in a recording (recorded[i + shift] = source[i]), window by window.
struct HeardThroughServer {
    struct Stretch {
        qint64 from = 0;  // source sample
        qint64 shift = 0;
    };
    std::vector<Stretch> stretches;  // each later one heard later: a delay over silence
    std::vector<std::string> faults;

    qint64 shiftAt(qint64 sourceSample) const
    {
        qint64 shift = stretches.front().shift;
        for (const auto& stretch : stretches)
            if (stretch.from <= sourceSample)
                shift = stretch.shift;
        return shift;
    }
    // Whether source samples [from, to) lie clear of the joins between stretches.
    bool clearOfJoins(qint64 from, qint64 to) const
    {
        for (size_t k = 1; k < stretches.size(); ++k)
            if (stretches[k].from - kServerWindow - kServerStep < to && from < stretches[k].from + kServerWindow)
                return false;
        return true;
    }
    double gain(const std::vector<float>& source, const std::vector<float>& recorded, qint64 from, qint64 count) const
    {
        return gainAgainst(source, recorded, from, count, shiftAt(from));
    }

    // Follows source samples [from, to) through the recording from `shift` (where `from` is heard). Every
    // window is found; a later one may be found later (a delay) where the recording is silent between the two,
    // never earlier, nowhere (lost) or after sound that is not the source's (heard again).
    // Only what is heard before the recorded sample `recordedEnd` counts.
    static HeardThroughServer follow(const std::vector<float>& source, const std::vector<float>& recorded, qint64 from, qint64 to,
                        qint64 shift, const ServerLosses& losses,
                        qint64 recordedEnd = std::numeric_limits<qint64>::max())
    {
        HeardThroughServer heard;
        heard.stretches.push_back({from, shift});
        qint64 lastFound = from;
        const auto fault = [&](qint64 at, const std::string& text) {
            std::ostringstream out;
            out << text << " at " << double(at) / kServerRate << " s of the source (" << losses.when(at + shift)
                << " s after the mark)";
            if (losses.explain(at + shift - kServerStep, at + shift + kServerWindow)) {
                std::cout << out.str() << ", where the tone lost sound\n";
                return;
            }
            heard.faults.push_back(out.str());
        };
        for (qint64 at = from + kServerStep; at + kServerWindow <= to; at += kServerStep) {
            auto found = alignmentOf(source, recorded, at, kServerWindow, 40, shift);
            if (!found)
                found = alignmentOf(source, recorded, at, kServerWindow, kServerRate, shift + kServerRate / 2);
            if (found && at + *found + kServerWindow > recordedEnd)
                found.reset();
            if (!found) {
                // A window over a delay's join matches nowhere; the one after it does.
                if (at - lastFound > kServerWindow + kServerStep) {
                    fault(at, "not heard");
                    lastFound = at;
                }
                continue;
            }
            if (std::abs(*found - shift) <= 40) {
                lastFound = at;
                continue;
            }
            if (*found < shift) {
                fault(at, "skipped " + std::to_string(double(shift - *found) * 1000 / kServerRate) + " ms");
            } else {
                // Late: silent between the last sample heard at the old shift and the first at the new one, and the
                // new one starts with the sample after that last one.
                const qint64 gap = *found - shift;
                // (The two shifts are found within a sample or so.)
                qint64 join = lastFound;
                while (join <= at + kServerWindow && loudestIn(recorded, join + shift + 8, join + *found - 8) >= 1e-3f)
                    join += 4;
                qint64 skipped = 0;
                if (join <= at + kServerWindow && loudestIn(recorded, join + *found + 8, join + *found + 48) < 1e-3f) {
                    qint64 resumed = join + *found + 8;
                    while (resumed < qint64(recorded.size()) && std::abs(recorded[size_t(resumed)]) < 1e-3f)
                        ++resumed;
                    skipped = resumed - join - *found;
                }
                if (join > at + kServerWindow) {
                    fault(at, "heard " + std::to_string(double(gap) * 1000 / kServerRate) + " ms late after sound that is not its own");
                } else if (skipped > 0) {
                    fault(at, "heard " + std::to_string(double(gap) * 1000 / kServerRate) + " ms late, " +
                                  std::to_string(double(skipped) * 1000 / kServerRate) + " ms skipped");
                } else {
                    std::cout << "heard " << double(gap) * 1000 / kServerRate << " ms late from " << double(at) / kServerRate
                              << " s of the source\n";
                }
            }
            shift = *found;
            heard.stretches.push_back({at, shift});
            lastFound = at;
        }
        return heard;
    }
};

// The longest buffer that reaches the audio sinks inside an output, in nanoseconds.
class LongestBufferInside {
public:
    void attach(GstElement* sink)
    {
        withAudioSinksInside(sink, [longest = m_longest](GstElement* element) {
            watchSinkBuffers(element, [longest](GstPad*, GstBuffer* buffer) {
                if (GST_BUFFER_DURATION_IS_VALID(buffer))
                    *longest = std::max<guint64>(*longest, GST_BUFFER_DURATION(buffer));
            });
        });
    }
    double seconds() const { return double(m_longest->load()) / GST_SECOND; }

private:
    std::shared_ptr<std::atomic<guint64>> m_longest = std::make_shared<std::atomic<guint64>>(0);
};

class StarvedServerTest : public SoundServerPlayerTest {
protected:
    void SetUp() override
    {
        SoundServerPlayerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The server's stream as the player makes it, behind a hold of its own thread.
        QueuePlayer::setSinkFactory([this] {
            GstElement* sink = gst_parse_bin_from_description("autoaudiosink", TRUE, nullptr);
            if (m_holdInside)
                m_hold.attachInside(sink);
            else
                m_hold.attach(sink);
            m_longestInside.attach(sink);
            if (m_openingOutput)
                m_openingOutput(m_outputsOpened);
            ++m_outputsOpened;
            return sink;
        });
        m_control = std::make_unique<ControlStream>(soundServer(), kServerRate);
        ASSERT_TRUE(m_control->isRunning());
        m_capture = std::make_unique<MonitorCapture>(m_recorder);
        ASSERT_TRUE(m_capture->isRunning());
        ASSERT_TRUE(waitUntil([&] { return m_recorder.sampleCount() > kServerRate / 10; }, 10000));
        m_mark = m_recorder.sampleCount();
        m_controlMark = m_control->sampleCount();
    }
    void TearDown() override
    {
        SoundServerPlayerTest::TearDown();
        m_capture.reset();
        m_control.reset();
    }
    // Ends the recordings; what the server played, and where it lost time.
    std::vector<float> stopRecording()
    {
        m_capture->stop();
        m_control->stop();
        EXPECT_EQ(m_capture->lostSamples(), 0) << "the recording itself lost samples";
        EXPECT_EQ(m_control->lostSamples(), 0) << "the tone's recording lost samples";
        m_losses = ServerLosses(*m_control, m_controlMark, m_mark, kServerRate);
        std::cout << m_losses.describe();
        return m_recorder.samples();
    }

    StreamHold m_hold;
    bool m_holdInside = false;  // the hold inside the output, past the player's own checks
    // Called on the main thread as each player opens its output (0 for the first), before it gets it.
    std::function<void(int)> m_openingOutput;
    int m_outputsOpened = 0;
    LongestBufferInside m_longestInside;
    RecordingSink m_recorder{kServerRate};
    std::unique_ptr<ControlStream> m_control;
    std::unique_ptr<MonitorCapture> m_capture;
    qint64 m_mark = 0, m_controlMark = 0;
    ServerLosses m_losses;
};

struct ServerHold {
    const char* name;
    double at;  // seconds: after the soft pause's click (NaN: at the resume), or before the join
    int ms;
    double afterResume = 0;  // with `at` NaN: seconds of the track after the place resumed from; else the second
                             // hold's place, in seconds of the track after the first one's
    int secondMs = 0;        // the second hold's length
    friend void PrintTo(const ServerHold& hold, std::ostream* os) { *os << hold.name << ", held " << hold.ms << " ms"; }
};

class StarvedSoftPauseThroughServerTest : public StarvedServerTest, public ::testing::WithParamInterface<ServerHold> {};

// The soft pause held during its fade: heard in order, the fade whole, and the resume right where the fade
// went silent.
TEST_P(StarvedSoftPauseThroughServerTest, NothingIsSkippedTheFadeIsWholeAndTheResumeFollowsIt)
{
    const ServerHold hold = GetParam();
    const auto source = smoothNoise(6 * kServerRate, 11, 0.4);
    ASSERT_TRUE(writeWav(musicStorageFolder() + QStringLiteral("/noise.wav"), kServerRate, source));
    const Track track = addTrack(QStringLiteral("Ruido"), QStringLiteral("noise.wav"), 6.0);
    engine().playFromList(track, {track}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return isHeard() && engine().player()->currentTime() >= 1.2; }, 10000));
    const double click = engine().player()->currentTime();
    const qint64 recordedAtClick = m_recorder.sampleCount();
    // Planned before the click: the stream reaches the place on its own, however late this thread goes on.
    if (!std::isnan(hold.at))
        m_hold.holdAt(click + hold.at, hold.ms);
    engine().togglePlayPause();
    ASSERT_TRUE(waitUntil([&] { return !engine().isPlaying(); }, 5000));
    ASSERT_TRUE(waitUntil(isPaused));
    processEventsFor(400);
    if (!std::isnan(hold.at)) {
        ASSERT_FALSE(std::isnan(m_hold.heldAt())) << "the hold did not come before the resume";
    }
    const qint64 recordedAtResume = m_recorder.sampleCount();
    if (std::isnan(hold.at))
        m_hold.holdAt(hold.afterResume > 0 ? engine().player()->currentTime() + hold.afterResume : -1, hold.ms);
    engine().resume();
    ASSERT_TRUE(waitUntil([&] { return m_recorder.sampleCount() > recordedAtResume + 2 * kServerRate; }, 5000));
    EXPECT_FALSE(std::isnan(m_hold.heldAt())) << "the hold never came";
    const auto recorded = stopRecording();

    // The source before the click, and the last sample heard before the resume.
    const qint64 clickAt = qint64(click * kServerRate);
    const auto shift = alignmentOf(source, recorded, clickAt - kServerRate / 2, 4096, kServerRate, recordedAtClick - clickAt);
    ASSERT_TRUE(shift);
    qint64 lastHeard = -1;
    for (qint64 i = recordedAtResume - 1; i > clickAt + *shift && lastHeard < 0; --i)
        if (std::abs(recorded[size_t(i)]) > 1e-6f)
            lastHeard = i;
    ASSERT_GE(lastHeard, 0);
    // The shift of the last sample heard: the one of the fade's faint end, followed up to that sample (or, after
    // a delay, past it into the silence where nothing is found).
    qint64 lastShift =
        HeardThroughServer::follow(source, recorded, clickAt - kServerRate / 2, lastHeard - *shift, *shift, ServerLosses(), recordedAtResume)
            .stretches.back()
            .shift;
    // A delay in the fade's faint end, where windows are not found: the sound after the last silence (10 ms or
    // more) is placed on its own.
    qint64 runStart = lastHeard;
    for (qint64 quiet = 0; runStart > clickAt + *shift && quiet < kServerStep; --runStart)
        quiet = std::abs(recorded[size_t(runStart - 1)]) < 1e-6f ? quiet + 1 : 0;
    runStart += kServerStep;
    // The recorded run against the source from 10 ms before the shift found to a second after it.
    if (const qint64 window = std::min<qint64>(lastHeard + 1 - runStart, 1024); window >= 64)
        if (const auto tail = alignmentOf(recorded, source, runStart, window, (kServerRate + kServerStep) / 2,
                                          -*shift - (kServerRate - kServerStep) / 2))
            lastShift = -*tail;
    const qint64 heardUntil = lastHeard + 1 - lastShift;  // the source sample after the last heard
    // In order up to where the fade is too faint to be found for sure (a fifth of the way from its end).
    const HeardThroughServer faded = HeardThroughServer::follow(
        source, recorded, clickAt - kServerRate / 2, heardUntil - qint64(0.08 * kServerRate), *shift, m_losses, recordedAtResume);
    for (const auto& fault : faded.faults)
        ADD_FAILURE() << fault;

    // The fade: from full to silent along a line over 0.4 s of the source, every 10 ms clear of a delay's join.
    qint64 fadeStart = -1;
    int offLine = 0;
    std::ostringstream trace;
    for (qint64 at = clickAt - kServerRate / 4; at + kServerStep <= heardUntil; at += kServerStep) {
        if (!faded.clearOfJoins(at, at + kServerStep))
            continue;
        const double gain = faded.gain(source, recorded, at, kServerStep);
        const double line = std::clamp(double(heardUntil - at - kServerStep / 2) / (0.4 * kServerRate), 0.0, 1.0);
        trace << "  " << double(at) / kServerRate << " s: " << gain << " (the line's " << line << ")\n";
        if (fadeStart < 0 && gain < 0.97)
            fadeStart = at;
        offLine += std::abs(gain - line) > 0.08 ? 1 : 0;
    }
    EXPECT_EQ(offLine, 0) << trace.str();
    ASSERT_GE(fadeStart, 0) << trace.str();
    EXPECT_NEAR(double(heardUntil - fadeStart) / kServerRate, 0.4, 0.05) << "the fade heard from " << double(fadeStart) / kServerRate
                                                                  << " s to " << double(heardUntil) / kServerRate << " s\n"
                                                                  << trace.str();

    // The resume: from the sample after the last one heard (within 5 ms), at full volume.
    qint64 firstHeard = -1;
    for (qint64 i = recordedAtResume; i < qint64(recorded.size()) && firstHeard < 0; ++i)
        if (std::abs(recorded[size_t(i)]) > 1e-3f)
            firstHeard = i;
    ASSERT_GE(firstHeard, 0) << "nothing heard after the resume";
    const auto after = alignmentOf(source, recorded, heardUntil + kServerRate / 5, 4096, kServerRate / 2, firstHeard - heardUntil);
    ASSERT_TRUE(after);
    const double resumeOffsetMs = double(firstHeard - *after - heardUntil) * 1000 / kServerRate;
    std::cout << "the resume " << resumeOffsetMs << " ms from the sample after the last heard\n";
    if (std::abs(resumeOffsetMs) > 5 && m_losses.explain(firstHeard - kServerRate / 10, firstHeard + kServerRate / 5))
        std::cout << "measured where the tone lost sound\n";
    else
        EXPECT_NEAR(resumeOffsetMs, 0.0, 5.0);
    const HeardThroughServer resumed = HeardThroughServer::follow(source, recorded, firstHeard - *after, firstHeard - *after + kServerRate / 2, *after, m_losses);
    for (const auto& fault : resumed.faults)
        ADD_FAILURE() << "after the resume: " << fault;
    EXPECT_NEAR(resumed.gain(source, recorded, firstHeard - *after + kServerRate / 100, kServerRate / 4), 1.0, 0.03);
}

INSTANTIATE_TEST_SUITE_P(Moments, StarvedSoftPauseThroughServerTest,
                         ::testing::Values(ServerHold{"RightAtTheClick", 0.0, 300}, ServerHold{"DuringTheFade", 0.15, 300},
                                           ServerHold{"AsTheFadeEnds", 0.55, 300}, ServerHold{"AfterTheFade", 0.62, 250},
                                           ServerHold{"AtTheResume", std::nan(""), 400},
                                           ServerHold{"SoonAfterTheResume", std::nan(""), 300, 0.3}),
                         [](const auto& info) { return std::string(info.param.name); });

class StarvedGaplessThroughServerTest : public StarvedServerTest, public ::testing::WithParamInterface<ServerHold> {};

// Two files of one noise joined without a gap, held in the last second before the join: every sample heard
// once, in order, at full volume, and the switch to the second is told.
TEST_P(StarvedGaplessThroughServerTest, EverySampleIsHeardOnceInOrder)
{
    const ServerHold hold = GetParam();
    const qint64 split = 2 * kServerRate + 321, total = 4 * kServerRate;
    const auto noise = smoothNoise(total, 17, 0.4);
    ASSERT_TRUE(writeWav(musicStorageFolder() + "/first.wav", kServerRate, {noise.begin(), noise.begin() + split}));
    ASSERT_TRUE(writeWav(musicStorageFolder() + "/second.wav", kServerRate, {noise.begin() + split, noise.end()}));
    const Track first = addTrack(QStringLiteral("First"), QStringLiteral("first.wav"), double(split) / kServerRate);
    const Track second = addTrack(QStringLiteral("Second"), QStringLiteral("second.wav"), double(total - split) / kServerRate);
    UserDefaults::standard().set(QStringLiteral("transitionMode"), QStringLiteral("gapless"));
    m_hold.holdAt(double(split) / kServerRate - hold.at, hold.ms);
    const qint64 recordedAtPlay = m_recorder.sampleCount();
    engine().playFromList(first, {first, second}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return engine().currentIndex() == 1; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return !engine().isPlaying(); }, 10000));
    EXPECT_EQ(engine().currentTrack()->id, second.id);
    EXPECT_FALSE(std::isnan(m_hold.heldAt())) << "the hold never came";
    processEventsFor(300);
    const auto recorded = stopRecording();

    const auto shift = alignmentOf(noise, recorded, kServerRate / 4, 4096, 2 * kServerRate, recordedAtPlay + kServerRate / 2);
    ASSERT_TRUE(shift);
    const HeardThroughServer heard = HeardThroughServer::follow(noise, recorded, kServerRate / 4, total - kServerRate / 10, *shift, m_losses);
    for (const auto& fault : heard.faults)
        ADD_FAILURE() << fault;
    for (qint64 at = kServerRate / 4; at + kServerRate / 20 <= total - kServerRate / 10; at += kServerRate / 20)
        if (heard.clearOfJoins(at, at + kServerRate / 20)) {
            EXPECT_NEAR(heard.gain(noise, recorded, at, kServerRate / 20), 1.0, 0.03) << "at " << double(at) / kServerRate << " s";
        }
}

// How long before the join the thread is held (`at`: seconds before the first file's end).
INSTANTIATE_TEST_SUITE_P(Moments, StarvedGaplessThroughServerTest,
                         ::testing::Values(ServerHold{"ASecondBefore", 1.0, 500}, ServerHold{"HalfASecondBefore", 0.5, 400},
                                           ServerHold{"RightBefore", 0.1, 300}),
                         [](const auto& info) { return std::string(info.param.name); });

class StarvedGaplessPauseThroughServerTest : public StarvedServerTest {};

// Two files of one noise joined without a gap, the thread held well before the join: from then on what is heard
// lags the clock by the delay the hold added. The position shown then is the one heard. Paused while the first
// file is still heard though the clock is past the join, the session stored names the first file at the place the
// recording shows (heard from the clock, it would be the second file at its start).
TEST_F(StarvedGaplessPauseThroughServerTest, ThePositionShownAndTheSessionStoredAreThePlaceHeard)
{
    const qint64 split = 4 * kServerRate, total = 6 * kServerRate;
    const auto noise = smoothNoise(total, 19, 0.4);
    ASSERT_TRUE(writeWav(musicStorageFolder() + "/first.wav", kServerRate, {noise.begin(), noise.begin() + split}));
    ASSERT_TRUE(writeWav(musicStorageFolder() + "/second.wav", kServerRate, {noise.begin() + split, noise.end()}));
    const Track first = addTrack(QStringLiteral("First"), QStringLiteral("first.wav"), double(split) / kServerRate);
    const Track second = addTrack(QStringLiteral("Second"), QStringLiteral("second.wav"), double(total - split) / kServerRate);
    UserDefaults::standard().set(QStringLiteral("transitionMode"), QStringLiteral("gapless"));
    constexpr double kHeldAt = 1.0;
    for (int attempt = 1;; ++attempt) {
        m_hold.holdAt(kHeldAt, 600);
        const qint64 recordedAtPlay = m_recorder.sampleCount();
        engine().playFromList(first, {first, second}, 0, std::nullopt);
        // A hold of 600 ms when the server holds about 140 ms: what follows is placed at least 0.4 s late.
        ASSERT_TRUE(waitUntil([&] { return !std::isnan(m_hold.heldAt()) && engine().player() && engine().player()->outputDelay() > 0.4; }, 10000))
            << "the hold delayed nothing";
        double delay = engine().player()->outputDelay();
        // Where the first file is heard after the hold: 0.3 s of it heard past that place.
        const qint64 after = qint64((kHeldAt + 0.3) * kServerRate);
        ASSERT_TRUE(waitUntil([&] { return m_recorder.sampleCount() > recordedAtPlay + after + 2048 + qint64((delay + 1.0) * kServerRate); }, 10000));
        const double shown = engine().player()->currentTime();
        const qint64 recordedAtShown = m_recorder.sampleCount();
        auto recorded = m_recorder.samples();
        // (The first sample is heard within a second of the play.)
        const auto shift = alignmentOf(noise, recorded, after, 2048, kServerRate / 2, recordedAtPlay + qint64((0.5 + delay) * kServerRate));
        ASSERT_TRUE(shift) << "the first file was not found after the hold";
        // The recording trails what the server plays by its own buffer's few milliseconds.
        const double heardWhenShown = double(recordedAtShown - *shift) / kServerRate;
        std::cout << "held " << delay << " s; shown at " << shown << " s while heard at " << heardWhenShown << " s\n";
        EXPECT_NEAR(shown, heardWhenShown, 0.1) << "the position shown after a hold that delayed what is heard by " << delay << " s";

        // Paused halfway between the moment the clock passes the join and the one the join is heard.
        const qint64 pauseAt = *shift + split - qint64(delay / 2 * kServerRate);
        ASSERT_TRUE(waitUntil([&] { return m_recorder.sampleCount() >= pauseAt; }, 10000));
        engine().pause();
        delay = engine().player()->outputDelay();
        const qint64 recordedAtPause = m_recorder.sampleCount();
        const bool nextTold = engine().currentIndex() == 1;
        const double shownAtPause = engine().player()->currentTime();
        ASSERT_TRUE(waitUntil([&] { return m_recorder.sampleCount() > recordedAtPause + kServerRate / 2; }, 10000));
        recorded = m_recorder.samples();
        // The last sample heard, before the silence of the pause; where it lies in the source.
        qint64 lastHeard = qint64(recorded.size()) - 1;
        while (lastHeard > recordedAtPause - kServerRate / 2 && std::abs(recorded[size_t(lastHeard)]) < 1e-3f)
            --lastHeard;
        ASSERT_GT(double(qint64(recorded.size()) - 1 - lastHeard) / kServerRate, 0.3) << "still heard after the pause";
        const auto lastShift = alignmentOf(noise, recorded, lastHeard - 2048 - *shift, 2048, kServerRate / 4, *shift);
        ASSERT_TRUE(lastShift) << "what was heard last is not the files";
        const double heard = double(lastHeard + 1 - *lastShift) / kServerRate;
        const double join = double(split) / kServerRate;
        // The case holds when the first file is heard while the clock, not counting the delay, is past the join.
        if (heard < join - 0.1 && heard > join - delay + 0.1) {
            const auto& defaults = UserDefaults::standard();
            const QUuid stored = json::parseUuid(defaults.stringValue(QStringLiteral("session.trackID")).value_or(QString()));
            const double time = defaults.numberValue(QStringLiteral("session.time")).value_or(-1);
            std::cout << "paused with " << heard << " s of the first file heard, " << delay << " s late; stored "
                      << (stored == first.id ? "the first" : stored == second.id ? "the second" : "another") << " file at " << time
                      << " s; shown " << shownAtPause << " s of the " << (nextTold ? "second" : "first") << "\n";
            EXPECT_TRUE(stored == first.id) << "stored " << (stored == second.id ? "the second file" : "another file") << " at "
                                            << time << " s; the first one was heard up to " << heard << " s";
            EXPECT_NEAR(time, heard, 0.1);
            // The second file, told already, is not heard yet: at its start.
            EXPECT_NEAR(shownAtPause, nextTold ? 0.0 : heard, 0.1);
            break;
        }
        ASSERT_LT(attempt, 5) << "the pause never fell between the clock's join and the one heard; the last time "
                              << heard << " s of the first file heard, " << delay << " s late";
        std::cout << "paused with " << heard << " s of the first file heard, " << delay << " s late; again\n";
        engine().stop();
        processEventsFor(300);
    }
    stopRecording();
}

// Three seconds of noise crossfaded (1 s) into three more, the first track's thread held as planned: the first
// track is heard whole, late, and the next one against its later end (as without a hold: 60 ms before it), not when
// the clock first said.
class HeldCrossfadeThroughServerTest : public StarvedServerTest {
protected:
    void expectTheNextTrackFollowsTheLateEnd(const ServerHold& hold)
    {
        const auto a = smoothNoise(3 * kServerRate, 31, 0.4), b = smoothNoise(3 * kServerRate, 32, 0.4);
        ASSERT_TRUE(writeWav(musicStorageFolder() + "/a.wav", kServerRate, a));
        ASSERT_TRUE(writeWav(musicStorageFolder() + "/b.wav", kServerRate, b));
        const Track first = addTrack(QStringLiteral("A"), QStringLiteral("a.wav"), 3.0);
        const Track second = addTrack(QStringLiteral("B"), QStringLiteral("b.wav"), 3.0);
        UserDefaults::standard().set(QStringLiteral("transitionMode"), QStringLiteral("crossfade"));
        UserDefaults::standard().set(QStringLiteral("crossfadeDuration"), 1.0);
        m_hold.holdAt(3.0 - hold.at, hold.ms);
        const qint64 recordedAtPlay = m_recorder.sampleCount();
        engine().playFromList(first, {first, second}, 0, std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return engine().currentIndex() == 1; }, 10000));
        processEventsFor(2000);
        EXPECT_FALSE(std::isnan(m_hold.heldAt())) << "the hold never came";
        const auto recorded = stopRecording();

        // A in order while B is not heard over it.
        const auto shiftA = alignmentOf(a, recorded, kServerRate / 4, 4096, 2 * kServerRate, recordedAtPlay + kServerRate / 2);
        ASSERT_TRUE(shiftA);
        const HeardThroughServer heardA =
            HeardThroughServer::follow(a, recorded, kServerRate / 4, qint64(2.8 * kServerRate), *shiftA, m_losses);
        for (const auto& fault : heardA.faults)
            ADD_FAILURE() << "A: " << fault;
        const auto shiftB = alignmentOf(b, recorded, kServerRate / 2, 4096, kServerRate, heardA.stretches.back().shift + 3 * kServerRate);
        ASSERT_TRUE(shiftB);
        const qint64 endA = heardA.stretches.back().shift + qint64(a.size());
        const double gapMs = double(*shiftB - endA) * 1000 / kServerRate;
        std::cout << "B heard from " << gapMs << " ms after A's end\n";
        if ((gapMs >= 0 || gapMs <= -150) && m_losses.explain(std::min(*shiftB, endA), std::max(*shiftB, endA))) {
            std::cout << "where the tone lost sound\n";
            return;
        }
        EXPECT_LT(gapMs, 0.0);
        EXPECT_GT(gapMs, -150.0);
    }
};

class StarvedCrossfadeThroughServerTest : public HeldCrossfadeThroughServerTest, public ::testing::WithParamInterface<ServerHold> {};

// Held in its last second, before the next track is heard.
TEST_P(StarvedCrossfadeThroughServerTest, TheNextTrackFollowsTheLateEnd) { expectTheNextTrackFollowsTheLateEnd(GetParam()); }

class StarvedWhileTheNextIsMadeThroughServerTest : public HeldCrossfadeThroughServerTest {};

// Held while the next track's player opens its output (slow on a busy machine): the delay that grows meanwhile
// counts too (timed against the delay read once the player was made, the next track was heard that much early).
TEST_F(StarvedWhileTheNextIsMadeThroughServerTest, TheNextTrackFollowsTheLateEnd)
{
    bool heldBeforeTheNextWasMade = false;
    m_openingOutput = [&](int index) {
        if (index != 1)
            return;
        heldBeforeTheNextWasMade = !std::isnan(m_hold.heldAt());
        // The output opens once the held thread went on and the first track's delay grew.
        QElapsedTimer waited;
        waited.start();
        while (engine().player() && engine().player()->outputDelay() < 0.1 && waited.elapsed() < 3000)
            g_usleep(2000);
    };
    // The next track's player is made about 1 s before A's end; its stream reaches 2.3 s some 0.15 s after that.
    expectTheNextTrackFollowsTheLateEnd(ServerHold{"WhileTheNextIsMade", 0.7, 300});
    EXPECT_GE(m_outputsOpened, 2);
    if (heldBeforeTheNextWasMade)
        std::cout << "the hold came before the next track's player was made\n";
}

// How long before the first track's end its thread is held (`at`: seconds before the end).
INSTANTIATE_TEST_SUITE_P(Moments, StarvedCrossfadeThroughServerTest,
                         ::testing::Values(ServerHold{"ASecondBefore", 0.95, 400}, ServerHold{"HalfASecondBefore", 0.5, 400}),
                         [](const auto& info) { return std::string(info.param.name); });

// Four seconds of noise played through, the output's thread held `hold.ms` at `hold.at` seconds into the track (and,
// with `hold.afterResume`, held again that much further into it for `hold.secondMs`; both planned before the play):
// what the server played.
class HeldNoiseThroughServerTest : public StarvedServerTest, public ::testing::WithParamInterface<ServerHold> {
protected:
    HeardThroughServer playHeldNoise(const ServerHold& hold)
    {
        const qint64 total = 4 * kServerRate;
        const auto noise = smoothNoise(total, 23, 0.4);
        EXPECT_TRUE(writeWav(musicStorageFolder() + "/noise.wav", kServerRate, noise));
        const Track track = addTrack(QStringLiteral("Ruido"), QStringLiteral("noise.wav"), 4.0);
        std::vector<StreamHold::Hold> plan{{hold.at, hold.ms}};
        if (hold.afterResume > 0)
            plan.push_back({hold.at + hold.afterResume, hold.secondMs});
        m_hold.plan(plan);
        const qint64 recordedAtPlay = m_recorder.sampleCount();
        engine().playFromList(track, {track}, 0, std::nullopt);
        EXPECT_TRUE(waitUntil([&] { return engine().isPlaying(); }, 10000));
        EXPECT_TRUE(waitUntil([&] { return !engine().isPlaying(); }, 10000));
        EXPECT_FALSE(std::isnan(m_hold.heldAt(0))) << "the hold never came";
        for (size_t k = 0; k < plan.size(); ++k)
            std::cout << "held " << plan[k].ms << " ms at " << m_hold.heldAt(k) << " s of the track\n";
        if (plan.size() > 1) {
            EXPECT_FALSE(std::isnan(m_hold.heldAt(1))) << "the second hold never came";
            EXPECT_GT(m_hold.heldAt(1), m_hold.heldAt(0)) << "the second hold held what the first one had";
        }
        processEventsFor(300);
        const auto recorded = stopRecording();
        const auto shift = alignmentOf(noise, recorded, kServerRate / 4, 4096, 2 * kServerRate, recordedAtPlay + kServerRate / 2);
        if (!shift) {
            ADD_FAILURE() << "the noise is not in the recording";
            return {};
        }
        HeardThroughServer heard =
            HeardThroughServer::follow(noise, recorded, kServerRate / 4, total - kServerRate / 10, *shift, m_losses);
        for (const auto& fault : heard.faults)
            ADD_FAILURE() << fault;
        return heard;
    }
};

class StarvedInsideTheOutputThroughServerTest : public HeldNoiseThroughServerTest {
protected:
    StarvedInsideTheOutputThroughServerTest() { m_holdInside = true; }
};

// A thread held inside the output, with samples it had already taken as on time (a whole process stopped
// while it writes to the server): what it held and what follows are heard late, nothing lost.
TEST_P(StarvedInsideTheOutputThroughServerTest, NothingIsSkipped)
{
    const ServerHold hold = GetParam();
    const HeardThroughServer heard = playHeldNoise(hold);
    // What the server holds (about 140 ms) outlasts a shorter hold: nothing is late then, and nothing heard twice.
    if (hold.ms >= 200) {
        EXPECT_GT(heard.stretches.size(), 1u) << "the hold delayed nothing";
    }
    // The server's stream takes what it is given in slices of 10 ms at most (the file's buffers are 46 ms long): a
    // process stopped while one is written loses no more than the slice.
    EXPECT_GT(m_longestInside.seconds(), 0.0);
    EXPECT_LE(m_longestInside.seconds(), 0.0100001) << "the server's stream took buffers of " << m_longestInside.seconds() * 1000 << " ms";
}

// When the thread is held (`at`: seconds into the track).
INSTANTIATE_TEST_SUITE_P(Moments, StarvedInsideTheOutputThroughServerTest,
                         ::testing::Values(ServerHold{"AFewHundredMs", 1.5, 300}, ServerHold{"HalfASecond", 2.0, 500},
                                           ServerHold{"LessThanTheServerHolds", 1.5, 60}),
                         [](const auto& info) { return std::string(info.param.name); });

class StarvedBeforeTheOutputThroughServerTest : public HeldNoiseThroughServerTest {};

// The thread that brings the stream to the output held a little longer than what the server holds (as a loaded
// machine held it), once or again soon after: the server runs dry, and what follows is heard late, nothing lost.
TEST_P(StarvedBeforeTheOutputThroughServerTest, NothingIsSkipped)
{
    const HeardThroughServer heard = playHeldNoise(GetParam());
    EXPECT_GT(heard.stretches.size(), 1u) << "the hold delayed nothing";
}

INSTANTIATE_TEST_SUITE_P(Moments, StarvedBeforeTheOutputThroughServerTest,
                         ::testing::Values(ServerHold{"JustOverWhatTheServerHolds", 1.5, 160},
                                           ServerHold{"HeldAgainWhileLate", 1.5, 160, 0.04, 60}),
                         [](const auto& info) { return std::string(info.param.name); });

class SoftPauseAgainThroughServerTest : public StarvedServerTest {};

// Paused softly, played on and paused again, twice: each pause fades out to silence soon after its click, and
// each resume is heard soon after it (played on after a flush, the server's stream kept a clock that stood
// still: the second pause waited for a fade's end it never saw come, or the resume after it was not heard).
TEST_F(SoftPauseAgainThroughServerTest, EachResumeIsHeardAtOnceAndEachPauseFadesAtOnce)
{
    const auto source = smoothNoise(10 * kServerRate, 13, 0.4);
    ASSERT_TRUE(writeWav(musicStorageFolder() + QStringLiteral("/noise.wav"), kServerRate, source));
    const Track track = addTrack(QStringLiteral("Ruido"), QStringLiteral("noise.wav"), 10.0);
    engine().playFromList(track, {track}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return isHeard() && engine().player()->currentTime() >= 1.0; }, 10000));
    std::vector<qint64> clicks, resumes;
    for (int cycle = 0; cycle < 3; ++cycle) {
        clicks.push_back(m_recorder.sampleCount());
        engine().togglePlayPause();
        ASSERT_TRUE(waitUntil([&] { return !engine().isPlaying(); }, 5000));
        ASSERT_TRUE(waitUntil(isPaused));
        processEventsFor(500);
        resumes.push_back(m_recorder.sampleCount());
        engine().resume();
        ASSERT_TRUE(waitUntil([&] { return m_recorder.sampleCount() > resumes.back() + 3 * kServerRate / 2; }, 5000));
    }
    const auto recorded = stopRecording();
    for (size_t cycle = 0; cycle < clicks.size(); ++cycle) {
        // Silent from the fade's end on: after its 0.4 s, and what the server held when it began.
        qint64 silentFrom = clicks[cycle];
        while (silentFrom < resumes[cycle] && loudestIn(recorded, silentFrom, silentFrom + kServerRate / 50) >= 1e-3f)
            silentFrom += kServerStep;
        const double silentAfter = double(silentFrom - clicks[cycle]) / kServerRate;
        qint64 heardFrom = resumes[cycle];
        while (heardFrom < qint64(recorded.size()) && std::abs(recorded[size_t(heardFrom)]) < 1e-3f)
            ++heardFrom;
        const double heardAfter = double(heardFrom - resumes[cycle]) / kServerRate;
        std::cout << "pause " << cycle + 1 << ": silent " << silentAfter << " s after the click, heard again " << heardAfter
                  << " s after the resume\n";
        if (m_losses.explain(clicks[cycle], silentFrom) || m_losses.explain(resumes[cycle], heardFrom + kServerStep)) {
            std::cout << "where the tone lost sound\n";
            continue;
        }
        EXPECT_GT(silentAfter, 0.38) << "pause " << cycle + 1;
        EXPECT_LT(silentAfter, 1.0) << "pause " << cycle + 1;
        EXPECT_LT(heardAfter, 0.5) << "pause " << cycle + 1;
    }
}

}  // namespace

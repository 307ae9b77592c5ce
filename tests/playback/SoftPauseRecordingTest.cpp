#include "PlayerTestSupport.h"

#include "support/ControlStream.h"
#include "support/EncodedAudio.h"
#include "support/MonitorCapture.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <iostream>

using namespace sondrel;
using namespace sondrel::test;

namespace {

// The soft pause as heard: on an output without a volume of its own (recorded as it is given), and
// through a private sound server's output (recorded from its monitor).
struct Output {
    const char* name;
    bool soundServer;
    friend void PrintTo(const Output& output, std::ostream* os) { *os << output.name; }
};

class SoftPauseRecordingTest : public PlayerTest, public ::testing::WithParamInterface<Output> {
protected:
    void TearDown() override
    {
        QueuePlayer::setSinkFactory({});
        PlayerTest::TearDown();
        m_capture.reset();
        m_control.reset();
        m_server.reset();
    }

    // Starts recording what the output plays; false when it cannot.
    bool record(RecordingSink& recorder)
    {
        if (!GetParam().soundServer) {
            QueuePlayer::setSinkFactory([&recorder] { return recorder.makeElement(); });
            return true;
        }
        QueuePlayer::setSinkFactory({});
        m_capture = std::make_unique<MonitorCapture>(recorder);
        if (!m_capture->isRunning() || !waitUntil([&] { return recorder.sampleCount() > recorder.sampleRate() / 10; }, 10000))
            return false;
        // A plain tone through the same server beside the player: where it lost sound, the server lost time.
        m_control = std::make_unique<ControlStream>(*m_server, recorder.sampleRate());
        m_mark = recorder.sampleCount();
        m_controlMark = m_control->sampleCount();
        return m_control->isRunning();
    }
    qint64 lostByRecorder() const { return m_capture ? m_capture->lostSamples() : 0; }
    qint64 lostByControl() const { return m_control ? m_control->lostSamples() : 0; }
    void stopRecording()
    {
        if (m_capture)
            m_capture->stop();
        if (m_control)
            m_control->stop();
    }
    // Where the sound server lost time (nowhere on an output without one).
    ServerLosses serverLosses(int rate) const
    {
        return m_control ? ServerLosses(*m_control, m_controlMark, m_mark, rate) : ServerLosses();
    }

    std::unique_ptr<PrivateSoundServer> m_server;
    std::unique_ptr<MonitorCapture> m_capture;
    std::unique_ptr<ControlStream> m_control;
    qint64 m_mark = 0, m_controlMark = 0;
};

TEST_P(SoftPauseRecordingTest, FadesSmoothlyToSilenceThenResumesWhereTheListenerStoppedHearing)
{
    if (GetParam().soundServer) {
        m_server = std::make_unique<PrivateSoundServer>();
        if (!m_server->available())
            GTEST_SKIP() << "pulseaudio is not installed";
        ASSERT_TRUE(m_server->isRunning());
    }
    // Noise in FLAC, whose decoded buffers are 4096 samples (93 ms) long.
    const int rate = 44100;
    const auto source = smoothNoise(rate * 6, 11, 0.4);
    const QString wav = tempPath("noise.wav");
    ASSERT_TRUE(writeWav(wav, rate, source));
    ASSERT_TRUE(encodeWavFile(wav, musicStorageFolder() + QStringLiteral("/noise.flac"), AudioFormat::Flac));
    const Track track = addTrack(QStringLiteral("Ruido"), QStringLiteral("noise.flac"), 6.0);

    RecordingSink recorder(rate);
    ASSERT_TRUE(record(recorder));
    engine().playFromList(track, {track}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil(isHeard, 10000));
    processEventsFor(1200);
    const double positionAtToggle = engine().player()->currentTime();
    const qint64 recordedAtToggle = recorder.sampleCount();
    engine().togglePlayPause();
    ASSERT_TRUE(waitUntil([&] { return !engine().isPlaying(); }, 5000));
    processEventsFor(400);
    const qint64 recordedAtResume = recorder.sampleCount();  // before the resume: its first samples may come at once
    engine().resume();
    ASSERT_TRUE(waitUntil([&] { return recorder.sampleCount() > recordedAtResume + rate; }, 5000));
    stopRecording();
    ASSERT_EQ(lostByRecorder(), 0) << "the recording itself lost samples";
    ASSERT_EQ(lostByControl(), 0) << "the tone's recording lost samples";
    const auto recorded = recorder.samples();
    const ServerLosses serverLost = serverLosses(rate);
    std::cout << serverLost.describe();

    // Where the source lies in the recording before the fade (recorded[i + shift] = source[i]).
    const qint64 toggledAt = qint64(positionAtToggle * rate);
    // Half a second before the toggle, or earlier where the server lost that stretch.
    std::optional<qint64> shift;
    qint64 followFrom = toggledAt - rate / 2;
    for (; !shift && followFrom >= rate / 10; followFrom -= rate / 10)
        shift = alignmentOf(source, recorded, followFrom, 4096, rate, recordedAtToggle - toggledAt);
    ASSERT_TRUE(shift);
    followFrom += rate / 10;
    // The last sample heard before the resume: the fade's end.
    qint64 lastHeard = -1;
    for (qint64 i = recordedAtResume - 1; i > followFrom + *shift && lastHeard < 0; --i)
        if (std::abs(recorded[size_t(i)]) > 1e-6f)
            lastHeard = i;
    ASSERT_GE(lastHeard, 0);
    // The source at one shift up to there, every 20 ms, but where the tone lost sound at the same moment (a
    // sound server's lost time: then each stretch at its own shift).
    constexpr qint64 kBlock = 441;
    ShiftTrack faded(*shift);
    faded.follow(source, recorded, followFrom, qint64(source.size()), 2 * kBlock, serverLost,
                 "the fading source", 2048, lastHeard + 1);
    for (const auto& jump : faded.unexplained())
        ADD_FAILURE() << jump;
    const qint64 heardUntil = lastHeard + 1 - faded.last();  // the source's sample after the last one heard
    // A block the server's lost time disturbed: met by a window that matched elsewhere or nowhere where the
    // tone lost sound at the same moment.
    const auto lostByServer = [](const ShiftTrack& shifts, qint64 at) { return shifts.disturbed(at, at + kBlock); };

    // The fade, per 10 ms counted back from the silence: from full volume to 0 in 0.4 s along a straight line,
    // without steps. Output taken as given holds of the silence only what reached it before it stopped, as little
    // as the rest of one decoded buffer (13 ms of 104 here): it need not hold a whole 10 ms laid from elsewhere.
    const auto gainAt = [&](qint64 at) { return faded.gain(source, recorded, at, kBlock); };
    const qint64 silentFrom = heardUntil;
    qint64 fadeStart = -1;
    for (qint64 at = silentFrom - (silentFrom - followFrom) / kBlock * kBlock; at < silentFrom; at += kBlock)
        if (!lostByServer(faded, at) && gainAt(at) < 0.97) {
            fadeStart = at;
            break;
        }
    ASSERT_GE(fadeStart, 0);
    // Down to 0 right where the silence begins: its last 10 ms at the line's 1/80 there, neither cut off on the
    // way down nor lingering near 0.
    const double lastGain = gainAt(silentFrom - kBlock);
    if (lostByServer(faded, silentFrom - kBlock)) {
        std::cout << "the fade's last 10 ms at " << lastGain << " where the tone lost sound\n";
    } else {
        ASSERT_LT(lastGain, 0.0225) << "the fade never reached 0";
        EXPECT_GT(lastGain, 0.0025) << "the fade lingered near 0 before the silence";
    }
    const double heardFade = double(silentFrom - fadeStart) / rate;
    if (lostByServer(faded, fadeStart - kBlock)) {
        // The server lost the fade's start: its line is judged back from its end.
        std::cout << "the fade's start lost where the tone lost sound; " << heardFade << " s of it heard\n";
        fadeStart = silentFrom - 40 * kBlock;
    } else {
        EXPECT_GT(heardFade, 0.35);
        EXPECT_LT(heardFade, 0.45);
    }
    // Each 10 ms near the line and no step between neighbours: a step of 1/15 held 27 ms is 0.067 off the
    // line and a jump of 0.067, fifteen times.
    // The line's start lies somewhere in the block where the fade is first seen: the best of the starts
    // within that block is taken. Blocks the server's lost time disturbed are left out.
    double worstOffLine = 1, worstJump = 0;
    int offLine = 0, jumps = 0;
    for (qint64 shiftStart = -kBlock; shiftStart <= 0; shiftStart += kBlock / 10) {
        double worst = 0;
        int off = 0;
        for (qint64 at = fadeStart; at < silentFrom; at += kBlock) {
            if (lostByServer(faded, at))
                continue;
            const double t = (double(at - fadeStart - shiftStart) + kBlock / 2.0) / rate;
            const double distance = std::abs(gainAt(at) - std::clamp(1.0 - t / 0.4, 0.0, 1.0));
            off += distance > 0.04 ? 1 : 0;
            worst = std::max(worst, distance);
        }
        if (worst < worstOffLine) {
            worstOffLine = worst;
            offLine = off;
        }
    }
    double previous = gainAt(fadeStart - kBlock);
    bool afterPrevious = !lostByServer(faded, fadeStart - kBlock);  // the block before was judged
    for (qint64 at = fadeStart; at <= silentFrom; at += kBlock) {
        if (lostByServer(faded, at)) {
            afterPrevious = false;
            continue;
        }
        const double gain = at < silentFrom ? gainAt(at) : 0.0;  // the last step: into the silence
        if (afterPrevious) {
            jumps += std::abs(gain - previous) > 0.045 ? 1 : 0;
            worstJump = std::max(worstJump, std::abs(gain - previous));
        }
        previous = gain;
        afterPrevious = true;
    }
    RecordProperty("fade_off_line", QString::number(worstOffLine).toStdString());
    RecordProperty("fade_worst_jump", QString::number(worstJump).toStdString());
    EXPECT_LE(offLine, 3) << "the worst " << worstOffLine << " off the line";
    EXPECT_LE(jumps, 3) << "the largest jump " << worstJump;
    EXPECT_LT(worstOffLine, 0.15);
    // No step of more than twice the even one (1/40 per 10 ms).
    EXPECT_LE(worstJump, 0.05);

    // The resume: from the sample after the last one heard before the silence (within 5 ms: nothing heard
    // twice, nothing skipped beyond that), at full volume from its first 10 ms, nothing silent or faded before it.
    qint64 firstHeard = -1;
    for (qint64 i = recordedAtResume; i < qint64(recorded.size()) && firstHeard < 0; ++i)
        if (std::abs(recorded[size_t(i)]) > 1e-3f)
            firstHeard = i;
    ASSERT_GE(firstHeard, 0) << "nothing heard after the resume";
    // Where the resumed source lies, from 0.2 s after the resume on (a stretch the server lost matches nowhere:
    // the next one is tried).
    std::optional<qint64> after;
    for (qint64 at = heardUntil + rate / 5; !after && at < heardUntil + rate; at += rate / 10)
        after = alignmentOf(source, recorded, at, 4096, rate, firstHeard - heardUntil);
    ASSERT_TRUE(after);
    // The resumed source at one shift from its first sample heard to half a second on, but where the tone lost
    // sound at the same moment.
    ShiftTrack resumed(*after);
    resumed.follow(source, recorded, firstHeard - *after, firstHeard - *after + rate / 2 + 2048, 2 * kBlock,
                   serverLost, "the resumed source", 2048);
    for (const auto& jump : resumed.unexplained())
        ADD_FAILURE() << jump;
    const qint64 resumeShift = resumed.at(firstHeard - *after);
    const qint64 resumedFrom = firstHeard - resumeShift;  // the source's sample heard first
    const double resumeOffsetMs = double(resumedFrom - heardUntil) * 1000 / rate;  // below 0: heard again
    RecordProperty("resume_offset_ms", QString::number(resumeOffsetMs).toStdString());
    std::printf("soft pause: resume offset %.2f ms, largest 10 ms step %.3f, %d steps over 0.045\n", resumeOffsetMs,
                worstJump, jumps);
    // No silence within the first half second after it, but where the tone lost sound at the same moment.
    qint64 run = 0, longest = 0;
    bool serverSilenceAtResume = false;  // in the first 100 ms, as the tone's
    for (qint64 i = firstHeard; i <= firstHeard + rate / 2 && i <= qint64(recorded.size()); ++i) {
        if (i < firstHeard + rate / 2 && i < qint64(recorded.size()) && std::abs(recorded[size_t(i)]) < 1e-6f) {
            ++run;
            continue;
        }
        if (run > 0 && serverLost.explain(i - run, i)) {
            std::cout << double(run) / rate * 1000 << " ms of silence after the resume, as the tone's\n";
            serverSilenceAtResume = serverSilenceAtResume || (run >= rate / 500 && i - run < firstHeard + rate / 10);
        } else {
            longest = std::max(longest, run);
        }
        run = 0;
    }
    EXPECT_LT(longest, rate / 500);
    // A silence of the server's within the resume's first window leaves its shift to the stretch after it; a
    // resume whose first stretch the server lost (the tone lost sound where it would have been heard) is heard
    // from later on.
    const bool lostAtResume = serverSilenceAtResume
        || (resumedFrom > heardUntil && serverLost.explain(firstHeard - (resumedFrom - heardUntil), firstHeard));
    if (std::abs(resumeOffsetMs) > 5.0 && lostAtResume) {
        std::cout << "the resume offset measured where the server lost sound\n";
    } else {
        EXPECT_NEAR(resumeOffsetMs, 0.0, 5.0)
            << "resumed " << resumedFrom - heardUntil << " samples from the one after the last heard";
    }
    const double resumeGain = gainAgainst(source, recorded, resumedFrom + 16, kBlock, resumeShift);
    if (std::abs(resumeGain - 1.0) > 0.05 && (lostAtResume || lostByServer(resumed, resumedFrom + 16))) {
        std::cout << "the resume's first 10 ms at " << resumeGain << " where the server lost sound\n";
    } else {
        EXPECT_NEAR(resumeGain, 1.0, 0.05);
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, SoftPauseRecordingTest,
                         ::testing::Values(Output{"RecordedAsGiven", false}, Output{"ThroughASoundServer", true}),
                         [](const ::testing::TestParamInfo<Output>& info) { return std::string(info.param.name); });

}  // namespace

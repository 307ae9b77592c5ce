#include "PlayerTestSupport.h"

#include "support/EncodedAudio.h"

#include <QElapsedTimer>

#include <cmath>

using namespace sondrel;
using namespace sondrel::test;

namespace {

class SoftPauseRecordingTest : public PlayerTest {
protected:
    void TearDown() override
    {
        QueuePlayer::setSinkFactory({});
        PlayerTest::TearDown();
    }
};

TEST_F(SoftPauseRecordingTest, FadesToSilenceBeforePausingAndResumesWhereItStopped)
{
    // Noise in FLAC, whose decoded buffers are 4096 samples long.
    const int rate = 44100;
    const auto source = smoothNoise(rate * 4, 11);
    const QString wav = tempPath("noise.wav");
    ASSERT_TRUE(writeWav(wav, rate, source));
    ASSERT_TRUE(encodeWavFile(wav, musicStorageFolder() + QStringLiteral("/noise.flac"), AudioFormat::Flac));
    const Track track = addTrack(QStringLiteral("Ruido"), QStringLiteral("noise.flac"), 4.0);

    RecordingSink recorder(rate);
    QueuePlayer::setSinkFactory([&] { return recorder.makeElement(); });
    engine().playFromList(track, {track}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return recorder.sampleCount() > rate; }, 10000));
    const qint64 heardAtToggle = recorder.sampleCount();
    engine().togglePlayPause();
    ASSERT_TRUE(waitUntil([&] { return !engine().isPlaying(); }, 5000));
    processEventsFor(300);
    const qint64 heardWhilePaused = recorder.sampleCount();
    processEventsFor(200);
    EXPECT_EQ(recorder.sampleCount(), heardWhilePaused);  // the output has stopped
    const qint64 heardAtResume = recorder.sampleCount();  // before the resume: its first samples may come at once
    engine().resume();
    ASSERT_TRUE(waitUntil([&] { return recorder.sampleCount() > heardAtResume + rate / 2; }, 5000));
    const auto recorded = recorder.samples();

    // The fade: from full volume down to 0 within one step (1/15) of a straight 0.4 s line.
    constexpr qint64 kBlock = 441;  // 10 ms
    qint64 fadeStart = -1, silentFrom = -1;
    for (qint64 at = heardAtToggle - rate / 2; at + kBlock < heardAtResume; at += kBlock) {
        const double gain = gainAgainst(source, recorded, at, kBlock);
        if (fadeStart < 0 && gain < 0.97)
            fadeStart = at;
        if (fadeStart >= 0 && gain < 0.001) {
            silentFrom = at;
            break;
        }
    }
    ASSERT_GE(fadeStart, 0);
    ASSERT_GE(silentFrom, 0) << "the fade never reached 0";
    const double heardFade = double(silentFrom - fadeStart) / rate;
    EXPECT_GT(heardFade, 0.35);
    EXPECT_LT(heardFade, 0.45);
    for (qint64 at = fadeStart; at + kBlock <= silentFrom; at += kBlock) {
        const double t = (double(at - fadeStart) + kBlock / 2.0) / rate;
        EXPECT_NEAR(gainAgainst(source, recorded, at, kBlock), std::max(0.0, 1.0 - t / 0.4), 1.0 / 15 + 0.03)
            << "at " << t << " s into the fade";
    }
    // Nothing above the fade's level after it: the 10 ms in which it reaches 0 stay below its level 10 ms
    // before its end (a blip at full volume there was a click), and silence follows until the resume.
    const auto loudestIn = [&](qint64 from, qint64 to) {
        float loudest = 0;
        for (qint64 i = from; i < to; ++i)
            loudest = std::max(loudest, std::abs(recorded[size_t(i)]));
        return loudest;
    };
    EXPECT_LT(loudestIn(silentFrom, silentFrom + kBlock), 0.5f * (double(kBlock) / rate / 0.4));
    EXPECT_LT(loudestIn(silentFrom + kBlock, heardAtResume), 1e-4f);

    // The same alignment to the source before the fade and after the resume: nothing skipped or repeated.
    const auto before = alignmentOf(source, recorded, fadeStart - rate / 4, 2048, 2000);
    const auto after = alignmentOf(source, recorded, heardAtResume + rate / 5, 2048, 2000);
    ASSERT_TRUE(before && after);
    EXPECT_EQ(*before, 0);
    EXPECT_EQ(*after, *before);
}

}  // namespace

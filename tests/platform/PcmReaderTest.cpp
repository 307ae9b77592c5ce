#include "platform/NativePcm.h"
#include "platform/PcmReader.h"

#include "support/CutAudio.h"
#include "support/EncodedAudio.h"
#include "support/TagFixtures.h"
#include "support/TestEnvironment.h"

#include <QFile>

#include <chrono>
#include <cmath>
#include <future>
#include <numbers>
#include <thread>

using namespace sondrel;
using namespace sondrel::test;

class PcmReaderTest : public IsolatedTest {};

TEST_F(PcmReaderTest, KeepsTheFilesOwnRateAndChannels)
{
    const QString path = tempPath("mono.wav");
    ASSERT_TRUE(writeMultichannelWav(path, 22050, 1, 22050, [](qint64 f, int) { return 0.5; }));
    const auto power = PcmReader::measure(path, 300);
    ASSERT_TRUE(power);
    EXPECT_EQ(power->sampleRate, 22050);
    EXPECT_EQ(power->channels, 1);
    EXPECT_EQ(power->frames, 22050);
    EXPECT_NEAR(power->sumOfSquares[0] / power->frames, 0.25, 1e-3);
}

TEST_F(PcmReaderTest, StopsAtTheFrameCap)
{
    // A loud first second, then silence: a one-second cap sees only the loud part.
    const QString path = tempPath("half.wav");
    ASSERT_TRUE(writeMultichannelWav(path, 8000, 2, 16000, [](qint64 f, int c) { return f < 8000 ? (c ? -0.5 : 0.5) : 0.0; }));
    const auto capped = PcmReader::measure(path, 1.0);
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->frames, 8000);
    EXPECT_NEAR(capped->sumOfSquares[0] / capped->frames, 0.25, 1e-3);
    EXPECT_NEAR(capped->sumOfSquares[1] / capped->frames, 0.25, 1e-3);
    const auto whole = PcmReader::measure(path, 300);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->frames, 16000);
    EXPECT_NEAR(whole->sumOfSquares[0] / whole->frames, 0.125, 1e-3);
}

TEST_F(PcmReaderTest, DecodesCompressedFiles)
{
    const QString path = tempPath("tono.flac");
    ASSERT_TRUE(encodeSine(path, AudioFormat::Flac, 1.0, 0.5, 48000, 2));
    const auto power = PcmReader::measure(path, 300);
    ASSERT_TRUE(power);
    EXPECT_EQ(power->sampleRate, 48000);
    EXPECT_EQ(power->channels, 2);
    EXPECT_NEAR(power->frames, 48000, 1024);
    EXPECT_NEAR(power->sumOfSquares[1] / power->frames, 0.125, 2e-3);  // a sine of peak 0.5
}

TEST_F(PcmReaderTest, NothingForWhatCannotBeDecoded)
{
    const QString garbage = tempPath("ruido.mp3");
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (int i = 0; i < 2000; ++i)
        file.write("no es audio ");
    file.close();
    EXPECT_FALSE(PcmReader::measure(garbage, 300));
    EXPECT_FALSE(PcmReader::measure(tempPath("no-existe.wav"), 300));
    EXPECT_FALSE(PcmReader::measure(dataHome(), 300));  // a folder
}

// MP3 and FLAC files are decoded without a pipeline: the same format and the same power as through one. An MP3
// pipeline may keep a decoder delay or padding the direct decoder drops, a few thousand frames at most.
TEST_F(PcmReaderTest, DirectDecodingMatchesThePipeline)
{
    struct Case {
        const char* name;
        AudioFormat format;
        int rate;
        int channels;
        double amplitude;
        int coverKb;  // a picture of this size in the tags, before the audio
    };
    // The 300 KB pictures reach past the decoders' first read of the file.
    const Case cases[] = {
        {"estereo.mp3", AudioFormat::Mp3, 44100, 2, 0.5, 0},
        {"mono.mp3", AudioFormat::Mp3, 22050, 1, 0.25, 0},
        {"tapa.mp3", AudioFormat::Mp3, 48000, 2, 0.5, 100},
        {"tapa-grande.mp3", AudioFormat::Mp3, 44100, 2, 0.5, 300},
        {"estereo.flac", AudioFormat::Flac, 44100, 2, 0.5, 0},
        {"mono.flac", AudioFormat::Flac, 96000, 1, 0.8, 100},
        {"tapa-grande.flac", AudioFormat::Flac, 96000, 2, 0.5, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tempPath(QString::fromLatin1(c.name));
        ASSERT_TRUE(encodeSine(path, c.format, 1.5, c.amplitude, c.rate, c.channels));
        if (c.coverKb > 0) {
            FixtureTags tags;
            tags.title = QStringLiteral("Tapa");
            tags.pictures = {fakeJpeg('x').repeated(c.coverKb * 1024 / fakeJpeg('x').size() + 1)};
            ASSERT_TRUE(writeTags(path, c.format, tags));
        }
        const auto direct = NativePcm::measure(path, 300);
        const auto piped = PcmReader::measureWithPipeline(path, 300);
        ASSERT_TRUE(direct);
        ASSERT_TRUE(piped);
        EXPECT_EQ(direct->sampleRate, piped->sampleRate);
        EXPECT_EQ(direct->sampleRate, c.rate);
        EXPECT_EQ(direct->channels, c.channels);
        EXPECT_NEAR(double(direct->frames), double(piped->frames), c.format == AudioFormat::Mp3 ? 3000 : 0);
        for (int ch = 0; ch < c.channels; ++ch) {
            const double meanSquare = direct->sumOfSquares[size_t(ch)] / double(direct->frames);
            EXPECT_NEAR(meanSquare, piped->sumOfSquares[size_t(ch)] / double(piped->frames), meanSquare * 0.01);
            // A sine's mean square, less the encoder's silent lead-in and padding in an MP3 this short.
            EXPECT_NEAR(meanSquare, c.amplitude * c.amplitude / 2, meanSquare * (c.format == AudioFormat::Mp3 ? 0.2 : 0.01));
        }
    }
}

TEST_F(PcmReaderTest, DirectDecodingStopsAtTheCapAndLeavesOtherFilesToThePipeline)
{
    const QString flac = tempPath("largo.flac");
    ASSERT_TRUE(encodeSine(flac, AudioFormat::Flac, 2.0, 0.5, 8000, 1));
    const auto capped = NativePcm::measure(flac, 0.5);
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->frames, 4000);

    // An AAC stream starts with a sync word too, and a WAV or garbage named .mp3 is no MP3: none is taken here,
    // and the pipeline still measures what it can decode.
    const QString adts = tempPath("crudo.aac");
    ASSERT_TRUE(encodeSine(adts, AudioFormat::Adts, 1.0, 0.5, 44100, 2));
    const QString wav = tempPath("en-realidad-wav.mp3");
    ASSERT_TRUE(writeMultichannelWav(wav, 8000, 1, 8000, [](qint64, int) { return 0.5; }));
    const QString garbage = tempPath("ruido.flac");
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("fLaC") + QByteArray(4000, '\x7f'));
    file.close();
    for (const QString& path : {adts, wav, garbage})
        EXPECT_FALSE(NativePcm::measure(path, 300)) << path.toStdString();
    EXPECT_TRUE(PcmReader::measure(adts, 300));
    const auto wavPower = PcmReader::measure(wav, 300);
    ASSERT_TRUE(wavPower);
    EXPECT_EQ(wavPower->frames, 8000);
    EXPECT_FALSE(PcmReader::measure(garbage, 300));
}

// An AIFF cut short of the size its sound chunk declares (a copy stopped midway) is measured up to its last whole
// sample frame, whether the cut falls between frames or inside one.
TEST_F(PcmReaderTest, MeasuresWhatACutAiffHolds)
{
    const QString wav = tempPath("fuente.wav");
    ASSERT_TRUE(writeMultichannelWav(wav, 8000, 2, 16000, [](qint64, int c) { return c ? -0.5 : 0.5; }));
    const QString whole = tempPath("entero.aiff");
    ASSERT_TRUE(encodeAs(wav, whole, LengthKind::Aiff));
    QFile file(whole);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const qsizetype sound = bytes.indexOf("SSND");
    ASSERT_GT(sound, 0);
    const qint64 firstSample = sound + 16;  // no offset: ffmpeg starts the samples right after the chunk's header
    for (const qint64 extraBytes : {0, 3}) {
        SCOPED_TRACE(extraBytes);
        const QString cut = tempPath(QStringLiteral("cortado-%1.aiff").arg(extraBytes));
        ASSERT_TRUE(writeCut(whole, cut, firstSample + 4 * 6000 + extraBytes));
        // Run aside, so that a measurement that never ends fails here rather than holding the whole run.
        std::packaged_task<std::optional<PcmPower>()> task([cut] { return PcmReader::measure(cut, 300); });
        std::future<std::optional<PcmPower>> measured = task.get_future();
        std::thread(std::move(task)).detach();
        ASSERT_EQ(measured.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the measurement never ended";
        const std::optional<PcmPower> power = measured.get();
        ASSERT_TRUE(power);
        EXPECT_EQ(power->frames, 6000);
        EXPECT_NEAR(power->sumOfSquares[0] / power->frames, 0.25, 1e-3);
        EXPECT_NEAR(power->sumOfSquares[1] / power->frames, 0.25, 1e-3);
    }
}

#include "platform/PcmReader.h"

#include "support/EncodedAudio.h"
#include "support/TestEnvironment.h"

#include <QFile>

#include <cmath>
#include <numbers>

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

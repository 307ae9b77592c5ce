// MP3 files made by lame and by ffmpeg from a 10 s sine: the length the library stores, the length the player
// reports and the samples it plays are the source's, whether GStreamer's parser drops the encoder's delay and
// padding (a header naming LAME) or the player does (one naming Lavc, or an "iTunSMPB" comment). A file that
// tells no delay plays and is stored whole.

#include "platform/EncoderDelay.h"
#include "platform/QueuePlayer.h"
#include "platform/TagReader.h"

#include "support/AudioFixtures.h"
#include "support/EncodedAudio.h"
#include "support/TestEnvironment.h"

#include <QFile>

#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/xingheader.h>

#include <cmath>

using namespace sondrel;
using namespace sondrel::test;

namespace {

constexpr int kRate = 44100;
constexpr qint64 kSamples = 10 * kRate;
constexpr qint64 kEncoderDelay = 576;           // lame's, and so ffmpeg's libmp3lame's
constexpr qint64 kPriming = kEncoderDelay + 529;  // before the sound in a decoder's output
constexpr double kOneSample = 1.0 / kRate;

// What the player gives of `path`, decoded as fast as it goes: the samples, and the length it reports.
PlayedFile play(const QString& path)
{
    const PlayedFile played = playThrough(path, kRate);
    EXPECT_TRUE(played.ended) << "heard " << played.samples;
    return played;
}

class Mp3EncoderDelayTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        m_wav = tempPath(QStringLiteral("sine.wav"));
        ASSERT_TRUE(writeMultichannelWav(m_wav, kRate, 2, kSamples, [](qint64 frame, int) {
            return 0.5 * std::sin(2 * M_PI * 440.0 * double(frame) / kRate);
        }));
    }
    void TearDown() override
    {
        QueuePlayer::setSinkFactory({});
        IsolatedTest::TearDown();
    }

    QString encoded(Mp3Maker maker, const QString& name) const
    {
        const QString out = tempPath(name);
        EXPECT_TRUE(encodeMp3(m_wav, out, maker));
        return out;
    }

    QString m_wav;
};

struct MakerCase {
    const char* name;
    Mp3Maker maker;
    bool droppedByParser;  // the header names LAME, which GStreamer's parser reads
};

class Mp3WithDelayTest : public Mp3EncoderDelayTest, public ::testing::WithParamInterface<MakerCase> {};

TEST_P(Mp3WithDelayTest, StoredLengthReportedLengthAndPlayedSamplesAreTheSources)
{
    const MakerCase c = GetParam();
    const QString path = encoded(c.maker, QStringLiteral("sine.mp3"));

    const MediaInfo info = TagReader::read(path);
    ASSERT_TRUE(info.duration.has_value());
    EXPECT_NEAR(*info.duration, 10.0, kOneSample / 2) << "stored length";

    const PlayedFile played = play(path);
    EXPECT_EQ(played.samples, kSamples) << "samples played";
    EXPECT_NEAR(played.duration, 10.0, kOneSample / 2) << "length the player reports";
    // The sine starts at the first sample played: it rises from zero (0.5 · sin(2π · 440 / 44100) ≈ 0.031 at the
    // second). A single sample of priming before it would leave zero at the second; one sample too many dropped,
    // 0.031 at the first.
    ASSERT_GE(played.recorded.size(), 3u);
    EXPECT_NEAR(played.recorded[0], 0.0, 0.012);
    EXPECT_NEAR(played.recorded[1], 0.031, 0.012);
    EXPECT_NEAR(played.recorded[2], 0.063, 0.012);

    const auto delay = EncoderDelay::read(path);
    ASSERT_TRUE(delay.has_value());
    EXPECT_EQ(delay->firstSample(kRate), kPriming);
    EXPECT_EQ(delay->endSample(kRate), kPriming + kSamples);
    EXPECT_EQ(delay->droppedByParser, c.droppedByParser);
}

INSTANTIATE_TEST_SUITE_P(EachMaker, Mp3WithDelayTest,
                         ::testing::Values(MakerCase{"lame_cbr", Mp3Maker::LameCbr, true},
                                           MakerCase{"lame_vbr", Mp3Maker::LameVbr, true},
                                           MakerCase{"ffmpeg", Mp3Maker::Ffmpeg, false}),
                         [](const ::testing::TestParamInfo<MakerCase>& info) { return std::string(info.param.name); });

// The encoder's name and CRC of a LAME-style header overwritten: a Xing or Info header without the extension.
bool dropExtension(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    const qsizetype at = bytes.indexOf("LAME");
    if (at < 0 || at > 4096)
        return false;
    bytes.replace(at, 36, QByteArray(36, '\0'));
    return file.seek(0) && file.write(bytes) == bytes.size();
}

TEST_F(Mp3EncoderDelayTest, AFileThatTellsNoDelayPlaysWholeAndIsStoredAsItPlays)
{
    const QString bare = encoded(Mp3Maker::LameWithoutHeader, QStringLiteral("bare.mp3"));
    const QString info = encoded(Mp3Maker::LameCbr, QStringLiteral("info.mp3"));
    ASSERT_TRUE(dropExtension(info));
    for (const QString& path : {bare, info}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(EncoderDelay::read(path).has_value());
        const PlayedFile played = play(path);
        // Whole frames of 1,152 samples, the priming and padding kept.
        EXPECT_EQ(played.samples % 1152, 0) << played.samples;
        EXPECT_GE(played.samples, kPriming + kSamples);
        const MediaInfo stored = TagReader::read(path);
        ASSERT_TRUE(stored.duration.has_value());
        EXPECT_NEAR(*stored.duration, double(played.samples) / kRate, 0.001) << "stored length";
    }
}

// Sets the padding of a LAME-style header to `padding`, its check (a CRC-16 of the frame up to it) made again.
bool setHeaderPadding(const QString& path, int padding)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    const qsizetype info = bytes.indexOf("Info");
    const qsizetype frame = info - 4 - 32;  // after an MPEG-1 stereo frame's header and side information
    const qsizetype extension = bytes.indexOf("LAME", info);
    if (frame < 0 || uchar(bytes[frame]) != 0xFF || extension < 0 || extension > info + 200)
        return false;
    bytes[extension + 22] = char((uchar(bytes[extension + 22]) & 0xF0) | (padding >> 8 & 0x0F));
    bytes[extension + 23] = char(padding & 0xFF);
    quint16 crc = 0;
    for (qsizetype i = frame; i < extension + 34; ++i) {
        crc ^= uchar(bytes[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    bytes[extension + 34] = char(crc >> 8);
    bytes[extension + 35] = char(crc & 0xFF);
    return file.seek(0) && file.write(bytes) == bytes.size();
}

TEST_F(Mp3EncoderDelayTest, TheStoredLengthIsTheOneTheHeaderCountsToTheSample)
{
    // 444,000 samples make 387 frames after the Info frame: 445,824 samples decoded, 10.109388 s, which TagLib
    // gives as 10,109 ms. With no padding, the sound runs to the end of the decoder's output: the real audio is
    // what is decoded after the priming, 444,719 samples, and TagLib's rounded length less the priming is
    // 17 samples short of it.
    const QString wav = tempPath(QStringLiteral("corto.wav"));
    ASSERT_TRUE(writeMultichannelWav(wav, kRate, 2, 444000, [](qint64 frame, int) {
        return 0.5 * std::sin(2 * M_PI * 440.0 * double(frame) / kRate);
    }));
    const QString path = tempPath(QStringLiteral("sin-relleno.mp3"));
    ASSERT_TRUE(encodeMp3(wav, path, Mp3Maker::LameCbr));
    ASSERT_TRUE(setHeaderPadding(path, 0));
    constexpr qint64 kReal = 387 * 1152 - kPriming;
    int taglibMilliseconds = 0;
    {
        TagLib::MPEG::File file(QFile::encodeName(path).constData());
        ASSERT_TRUE(file.isValid() && file.audioProperties() && file.audioProperties()->xingHeader());
        ASSERT_EQ(file.audioProperties()->xingHeader()->totalFrames(), 387u);
        taglibMilliseconds = file.audioProperties()->lengthInMilliseconds();
    }
    ASSERT_GT(double(kReal) / kRate - (taglibMilliseconds / 1000.0 - double(kPriming) / kRate), 10.0 / kRate)
        << "the file must tell the two lengths apart";

    const auto delay = EncoderDelay::read(path);
    ASSERT_TRUE(delay.has_value());
    EXPECT_EQ(delay->endSample(kRate) - delay->firstSample(kRate), kReal);
    const MediaInfo stored = TagReader::read(path);
    ASSERT_TRUE(stored.duration.has_value());
    EXPECT_NEAR(*stored.duration, double(kReal) / kRate, kOneSample / 2) << "stored length";
}

// An "iTunSMPB" comment in the ID3v2 tag (as `version` writes it, its text in `encoding`).
bool addGaplessComment(const QString& path, qint64 priming, qint64 length, TagLib::ID3v2::Version version,
                       TagLib::String::Type encoding)
{
    TagLib::MPEG::File file(QFile::encodeName(path).constData());
    if (!file.isValid())
        return false;
    auto* frame = new TagLib::ID3v2::CommentsFrame(encoding);
    frame->setDescription("iTunSMPB");
    const QString text = QStringLiteral(" 00000000 %1 %2 %3 00000000 00000000 00000000 00000000 00000000 00000000 "
                                        "00000000 00000000")
                             .arg(priming, 8, 16, QLatin1Char('0'))
                             .arg(0, 8, 16, QLatin1Char('0'))
                             .arg(length, 16, 16, QLatin1Char('0'))
                             .toUpper();
    frame->setText(TagLib::String(text.toStdString()));
    file.ID3v2Tag(true)->addFrame(frame);
    return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, version);
}

TEST_F(Mp3EncoderDelayTest, AGaplessCommentTrimsAFileWithoutHeaderInEveryTagVersionAndEncoding)
{
    const struct {
        TagLib::ID3v2::Version version;
        TagLib::String::Type encoding;
    } cases[] = {{TagLib::ID3v2::v4, TagLib::String::Latin1},
                 {TagLib::ID3v2::v4, TagLib::String::UTF8},
                 {TagLib::ID3v2::v3, TagLib::String::UTF16}};
    const QString bare = encoded(Mp3Maker::LameWithoutHeader, QStringLiteral("bare.mp3"));
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        const QString path = tempPath(QStringLiteral("smpb%1.mp3").arg(n++));
        ASSERT_TRUE(QFile::copy(bare, path));
        ASSERT_TRUE(addGaplessComment(path, kPriming, kSamples, c.version, c.encoding));
        const MediaInfo stored = TagReader::read(path);
        ASSERT_TRUE(stored.duration.has_value());
        EXPECT_NEAR(*stored.duration, 10.0, kOneSample / 2) << "stored length";
        const auto delay = EncoderDelay::read(path);
        EXPECT_TRUE(delay && delay->firstSample(kRate) == kPriming && delay->endSample(kRate) == kPriming + kSamples &&
                    !delay->droppedByParser);
    }
    const PlayedFile played = play(tempPath(QStringLiteral("smpb0.mp3")));
    EXPECT_EQ(played.samples, kSamples) << "samples played";
    ASSERT_GE(played.recorded.size(), 2u);
    EXPECT_NEAR(played.recorded[1], 0.031, 0.012);
}

TEST_F(Mp3EncoderDelayTest, AHeaderNamingLameIsLeftToTheParserAndOutweighsAGaplessComment)
{
    const QString path = encoded(Mp3Maker::LameCbr, QStringLiteral("both.mp3"));
    ASSERT_TRUE(addGaplessComment(path, 2000, kSamples - 5000, TagLib::ID3v2::v4, TagLib::String::Latin1));
    const PlayedFile played = play(path);
    EXPECT_EQ(played.samples, kSamples) << "dropped once, by the parser";
    const MediaInfo stored = TagReader::read(path);
    ASSERT_TRUE(stored.duration.has_value());
    EXPECT_NEAR(*stored.duration, 10.0, kOneSample / 2) << "stored length";
    const auto delay = EncoderDelay::read(path);
    ASSERT_TRUE(delay.has_value());
    EXPECT_EQ(delay->firstSample(kRate), kPriming);
    EXPECT_TRUE(delay->droppedByParser);
}

}  // namespace

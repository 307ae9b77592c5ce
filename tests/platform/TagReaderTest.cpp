#include "platform/TagReader.h"

#include "support/EncodedAudio.h"
#include "support/TagFixtures.h"
#include "support/TestEnvironment.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

using namespace sondrel;
using namespace sondrel::test;

class TagReaderTest : public IsolatedTest {};

TEST_F(TagReaderTest, Id3ItemsKeepFrameOrderCommonKeysAndUserTextDescriptions)
{
    const QString path = tempPath("frames.mp3");
    ASSERT_TRUE(encodeSine(path, AudioFormat::Mp3, 1.0));
    FixtureTags tags;
    tags.title = "Título";
    tags.artist = "Artista";
    tags.genre = "(17)";
    tags.pictures = {fakeJpeg('x')};
    tags.replayGain = {{"REPLAYGAIN_TRACK_GAIN", "-6.5 dB"}};
    ASSERT_TRUE(writeTags(path, AudioFormat::Mp3, tags));

    const MediaInfo info = TagReader::read(path);
    ASSERT_TRUE(info.metadataLoaded);
    ASSERT_TRUE(info.duration);
    EXPECT_NEAR(*info.duration, 1.0, 0.1);

    auto keys = std::vector<QString>();
    for (const MetadataItem& item : info.items)
        keys.push_back(item.key.value_or("?"));
    EXPECT_EQ(keys, (std::vector<QString>{"TIT2", "TPE1", "TCON", "APIC", "REPLAYGAIN_TRACK_GAIN"}));
    EXPECT_EQ(info.items[0].commonKey, MetadataCommonKey::Title);
    EXPECT_EQ(info.items[0].stringValue, QString("Título"));
    EXPECT_EQ(info.items[1].commonKey, MetadataCommonKey::Artist);
    EXPECT_EQ(info.items[2].stringValue, QString("(17)"));  // the genre text as the file has it
    EXPECT_EQ(info.items[3].commonKey, MetadataCommonKey::Artwork);
    EXPECT_EQ(info.items[3].dataValue, fakeJpeg('x'));
    EXPECT_EQ(info.items[4].commonKey, MetadataCommonKey::None);
    EXPECT_EQ(info.items[4].stringValue, QString("-6.5 dB"));

    // Recognised by content rather than by name, the same items come out.
    const QString unnamed = tempPath("sin-extension");
    ASSERT_TRUE(QFile::copy(path, unnamed));
    EXPECT_EQ(TagReader::read(unnamed).items, info.items);
}

TEST_F(TagReaderTest, XiphDateGenreAndTrackReadAsTheirId3Counterparts)
{
    const QString path = tempPath("campos.ogg");
    ASSERT_TRUE(encodeSine(path, AudioFormat::Ogg, 1.0));
    FixtureTags tags;
    tags.genre = "Tango";
    tags.year = "1999";
    tags.track = "4";
    tags.replayGain = {{"REPLAYGAIN_ALBUM_GAIN", "-1 dB"}};
    ASSERT_TRUE(writeTags(path, AudioFormat::Ogg, tags));
    const auto items = TagReader::readItems(path);
    ASSERT_TRUE(items);
    const auto value = [&](const QString& key) -> std::optional<QString> {
        const auto it = std::find_if(items->begin(), items->end(), [&](const MetadataItem& i) { return i.key == key; });
        return it == items->end() ? std::nullopt : it->stringValue;
    };
    EXPECT_EQ(value("TCON"), QString("Tango"));
    EXPECT_EQ(value("TDRC"), QString("1999"));
    EXPECT_EQ(value("TRCK"), QString("4"));
    EXPECT_EQ(value("REPLAYGAIN_ALBUM_GAIN"), QString("-1 dB"));
}

TEST_F(TagReaderTest, DiscovererGivesTheDurationOfAFileTagLibCannotOpen)
{
    const QString path = tempPath("crudo.aac");
    ASSERT_TRUE(encodeSine(path, AudioFormat::Adts, 2.0));
    const MediaInfo info = TagReader::read(path);
    EXPECT_FALSE(info.metadataLoaded);
    EXPECT_TRUE(info.items.empty());
    ASSERT_TRUE(info.duration);
    EXPECT_NEAR(*info.duration, 2.0, 0.15);
}

TEST_F(TagReaderTest, AnMp3CutShortHasTheLengthItHoldsNotItsHeadersWholeLength)
{
    // lame writes an Info header with the whole stream's frame and byte counts.
    const QString wav = tempPath("tono.wav");
    const QString whole = tempPath("entero.mp3");
    ASSERT_TRUE(encodeSine(wav, AudioFormat::Wav, 20.0));
    ASSERT_TRUE(encodeWavFile(wav, whole, AudioFormat::Mp3));
    QFile file(whole);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_GT(bytes.size(), 4 * 64 * 1024);
    const auto durationOf = [&](qsizetype size) {
        const QString path = tempPath(QStringLiteral("corte-%1.mp3").arg(size));
        QFile cut(path);
        EXPECT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(bytes.left(size));
        cut.close();
        return TagReader::read(path).duration.value_or(-1);
    };
    EXPECT_NEAR(TagReader::read(whole).duration.value_or(-1), 20.0, 0.1);
    // A quarter of the file holds about a quarter of the sound.
    EXPECT_NEAR(durationOf(bytes.size() / 4), 5.0, 0.5);
    EXPECT_NEAR(durationOf(bytes.size()), 20.0, 0.1);
}

TEST_F(TagReaderTest, NothingForAMissingFile)
{
    const MediaInfo info = TagReader::read(tempPath("no-existe.flac"));
    EXPECT_FALSE(info.metadataLoaded);
    EXPECT_FALSE(info.duration);
    EXPECT_FALSE(TagReader::readItems(tempPath("no-existe.flac")));
}

// Raw AAC: the duration counts the frames (1024 samples per raw data block), after a leading ID3v2 tag.
TEST_F(TagReaderTest, RawAacDurationCountsItsFrames)
{
    const auto frame = [](int length, int blocks) {
        QByteArray f(length, '\0');
        f[0] = char(0xFF);
        f[1] = char(0xF1);                         // MPEG-4, layer 0, no CRC
        f[2] = char(0x50);                         // AAC LC, 44.1 kHz (index 4), channel high bit 0
        f[3] = char(0x80 | ((length >> 11) & 3));  // two channels
        f[4] = char((length >> 3) & 0xFF);
        f[5] = char(((length & 7) << 5) | 0x1F);
        f[6] = char(0xFC | (blocks - 1));
        return f;
    };
    QByteArray bytes("ID3\x04\x00\x00\x00\x00\x00\x05", 10);
    bytes += QByteArray(5, '\0');
    for (int i = 0; i < 300; ++i)
        bytes += frame(200 + i % 7, i % 50 == 0 ? 2 : 1);  // six frames carry two blocks
    bytes += frame(400, 1).left(50);  // a cut last frame is not counted
    const QString path = tempPath(QStringLiteral("frames.aac"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const MediaInfo info = TagReader::read(path);
    ASSERT_TRUE(info.duration);
    EXPECT_DOUBLE_EQ(*info.duration, 306 * 1024 / 44100.0);
}

// Pictures smaller than, across and far beyond the reader's 64 KB blocks, before the audio and (Ogg, WAV, AIFF)
// after it: every byte, the tags after them and the duration come out as written.
TEST_F(TagReaderTest, PicturesOfEverySizeReadWholeInEveryFormat)
{
    const QByteArray small = fakeJpeg('s');
    // Two 40 KB pictures: the second lies across the first block's end.
    const QByteArray first = fakeJpeg('a') + QByteArray(40 * 1024, 'a');
    const QByteArray across = fakeJpeg('b') + QByteArray(40 * 1024, 'b');
    QByteArray large = fakeJpeg('l');
    for (int i = 0; large.size() < 300 * 1024; ++i)
        large.append(char(i * 131 % 251));
    for (const AudioFormat format :
         {AudioFormat::Mp3, AudioFormat::M4a, AudioFormat::Flac, AudioFormat::Ogg, AudioFormat::Wav, AudioFormat::Aiff}) {
        SCOPED_TRACE(extensionOf(format).toStdString());
        const QString path = tempPath("cuadros." + extensionOf(format));
        ASSERT_TRUE(encodeSine(path, format, 1.0));
        FixtureTags tags;
        tags.title = "Después de las fotos";
        tags.pictures = {small, first, across, large};
        ASSERT_TRUE(writeTags(path, format, tags));

        const MediaInfo info = TagReader::read(path);
        ASSERT_TRUE(info.metadataLoaded);
        ASSERT_TRUE(info.duration);
        EXPECT_NEAR(*info.duration, 1.0, 0.1);
        QList<QByteArray> pictures;
        bool titled = false;
        for (const MetadataItem& item : info.items) {
            if (item.commonKey == MetadataCommonKey::Artwork && item.dataValue)
                pictures.append(*item.dataValue);
            titled = titled || (item.commonKey == MetadataCommonKey::Title &&
                                item.stringValue == QStringLiteral("Después de las fotos"));
        }
        EXPECT_TRUE(titled);
        // MP4 and Xiph keep pictures as stored; the count and the bytes are what matter.
        ASSERT_EQ(pictures.size(), 4);
        EXPECT_TRUE(pictures.contains(small));
        EXPECT_TRUE(pictures.contains(first));
        EXPECT_TRUE(pictures.contains(across));
        EXPECT_TRUE(pictures.contains(large));
    }
}

// A reading keeps to the deadline it is given through all its stages: one held past it (as a busy machine may hold
// it) ends the reading there, marked out of time, and a reading given a deadline already past reads nothing.
TEST_F(TagReaderTest, AReadingHeldPastItsDeadlineEndsThereOutOfTime)
{
    // Zeros (sparse, nothing written) named as an Opus file: nothing measures them, so the decoder is asked too.
    const QString path = tempPath("ceros.opus");
    {
        QFile zeros(path);
        ASSERT_TRUE(zeros.open(QIODevice::WriteOnly) && zeros.resize(64LL << 20));
    }
    const TagReader::ReadingStage stages[] = {TagReader::ReadingStage::tags, TagReader::ReadingStage::decoder};
    for (const TagReader::ReadingStage held : stages) {
        SCOPED_TRACE(held == TagReader::ReadingStage::tags ? "tags held" : "decoder held");
        std::vector<TagReader::ReadingStage> begun;
        TagReader::stageStartingForTesting = [&](const QString&, TagReader::ReadingStage stage, TagReader::Deadline deadline) {
            begun.push_back(stage);
            if (stage == held)
                std::this_thread::sleep_until(deadline + std::chrono::milliseconds(1));
        };
        // Enough for the stage before the held one on a busy machine; the test waits it out once.
        const MediaInfo info = TagReader::read(path, std::chrono::steady_clock::now() + std::chrono::seconds(5));
        TagReader::stageStartingForTesting = {};
        EXPECT_TRUE(info.outOfTime);
        EXPECT_FALSE(info.duration);
        ASSERT_FALSE(begun.empty());
        EXPECT_EQ(begun.back(), held) << "a stage began past the deadline";
        EXPECT_EQ(begun.size(), held == TagReader::ReadingStage::tags ? 1u : 2u);
    }

    int begun = 0;
    TagReader::stageStartingForTesting = [&](const QString&, TagReader::ReadingStage, TagReader::Deadline) { ++begun; };
    const MediaInfo late = TagReader::read(path, std::chrono::steady_clock::now() - std::chrono::milliseconds(1));
    TagReader::stageStartingForTesting = {};
    EXPECT_TRUE(late.outOfTime);
    EXPECT_EQ(begun, 0);
}

/*
 * Plays encoded audio through the real player and checks to the sample that the encoders' padding
 * is gone. The join test cuts one signal in two, encodes each half, queues both and compares what
 * a recording sink heard with the source. The length test compares the duration given by the tag
 * reader and by the player with the real one. The sink factory is shared by all players, so each
 * test sets it before building its player and the teardown clears it.
 */
#include "platform/QueuePlayer.h"
#include "platform/TagReader.h"

#include "support/AudioFixtures.h"
#include "support/EncodedAudio.h"
#include "support/TestEnvironment.h"

#include <taglib/mp4file.h>

#include <QProcess>

#include <optional>

#include <gst/gst.h>

using namespace sondrel;
using namespace sondrel::test;

namespace {

struct JoinCase {
    // Also becomes part of the test's name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char* name;
    AudioFormat format;
    int rate;
    bool gaplessTextInsteadOfEditList = false;  // M4A: "iTunSMPB" as iTunes writes it, no edit list
    std::optional<Mp3Maker> mp3 = std::nullopt;  // MP3: made by that program instead
};

class GaplessJoinTest : public IsolatedTest, public ::testing::WithParamInterface<JoinCase> {
protected:
    void TearDown() override
    {
        // The factory set by the join test refers to a recorder local to that test, so it must not
        // remain for a later player to call.
        QueuePlayer::setSinkFactory({});
        IsolatedTest::TearDown();
    }
};

// M4A without an edit list, its priming and padding told by the "iTunSMPB" text instead.
bool encodeM4aWithGaplessText(const QString& wav, const QString& out, qint64 samples)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                            QStringLiteral("-i"), wav, QStringLiteral("-c:a"), QStringLiteral("aac"),
                                            QStringLiteral("-b:a"), QStringLiteral("128k"),
                                            QStringLiteral("-use_editlist"), QStringLiteral("0"), out});
    // A run that takes over a minute counts as a failure, as does a non-zero exit code.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return false;
    constexpr qint64 kPriming = 1024;  // ffmpeg's AAC encoder
    // Rounds up to whole frames of 1,024 samples, the priming included. For 26,371 samples: (1,024
    // + 26,371 + 1,023) / 1,024 gives 27 frames, or 27,648 samples, which leaves a padding of 253.
    const qint64 frames = (kPriming + samples + 1023) / 1024;
    const qint64 padding = frames * 1024 - kPriming - samples;
    // Hexadecimal fields of fixed width: after a zero field come priming, padding and length. The
    // example above gives 00000400, 000000FD and 0000000000006703.
    const QString text = QStringLiteral(" 00000000 %1 %2 %3 00000000 00000000 00000000 00000000 00000000 00000000 "
                                        "00000000 00000000")
                             .arg(kPriming, 8, 16, QLatin1Char('0'))
                             .arg(padding, 8, 16, QLatin1Char('0'))
                             .arg(samples, 16, 16, QLatin1Char('0'))
                             .toUpper();
    TagLib::MP4::File file(out.toUtf8().constData());
    if (!file.isValid())
        return false;
    file.tag()->setItem("----:com.apple.iTunes:iTunSMPB", TagLib::StringList(TagLib::String(text.toStdString())));
    return file.save();
}

TEST_P(GaplessJoinTest, TheJoinOfTwoHalvesNeitherInsertsNorDropsASample)
{
    const JoinCase c = GetParam();
    // Half a second and a bit, cut where no codec's frame ends.
    const qint64 cut = c.rate / 2 + 4321;
    // At 44,100 Hz the cut is at 26,371 and the total is 50,198 samples, a little over a second.
    const qint64 total = cut + c.rate / 2 + 1777;
    const auto source = smoothNoise(total);
    // Both halves come from one continuous signal, so the last sample of the first is followed
    // directly by the first of the second, and the whole source can serve as the reference.
    const std::vector<float> first(source.begin(), source.begin() + cut), second(source.begin() + cut, source.end());
    const QString ext = extensionOf(c.format);
    QList<PlayerItemPtr> items;
    for (int half = 0; half < 2; ++half) {
        const QString wav = tempPath(QStringLiteral("half%1.wav").arg(half));
        const QString out = tempPath(QStringLiteral("half%1-out.%2").arg(half).arg(ext));
        const auto& samples = half == 0 ? first : second;
        ASSERT_TRUE(writeWav(wav, c.rate, samples));
        if (c.gaplessTextInsteadOfEditList)
            ASSERT_TRUE(encodeM4aWithGaplessText(wav, out, qint64(samples.size())));
        else if (c.mp3)
            ASSERT_TRUE(encodeMp3(wav, out, *c.mp3)) << c.name;
        else
            ASSERT_TRUE(encodeWavFile(wav, out, c.format)) << c.name;
        items << makePlayerItem(QUrl::fromLocalFile(out), half);
    }

    // Declared before the player and so destroyed after it: the player's sink comes from this
    // recorder.
    RecordingSink recorder(c.rate);
    QueuePlayer::setSinkFactory([&] { return recorder.makeElement(); });
    QueuePlayer player(items);
    int changes = 0;
    bool finished = false;
    QObject::connect(&player, &QueuePlayer::currentItemChanged, [&](const PlayerItemPtr& now, const PlayerItemPtr&) {
        ++changes;
        // A null current item means that the queue has run out.
        finished = !now;
    });
    player.play();
    ASSERT_TRUE(waitUntil([&] { return finished; }, 8000)) << changes << " status " << int(player.timeControlStatus()) << " at " << player.currentTime() << " heard " << recorder.sampleCount();
    EXPECT_EQ(changes, 2);  // one gapless switch, then the end

    const auto recorded = recorder.samples();
    // Where the source lies in the recording, well inside each half.
    const auto before = alignmentOf(source, recorded, cut - 6000);
    // The two probes lie on either side of the cut, at 20,371 and 30,371 for 44,100 Hz. A shift at
    // the start moves both alike, so their difference shows only what happened at the join.
    const auto after = alignmentOf(source, recorded, cut + 4000);
    ASSERT_TRUE(before && after) << c.name;
    EXPECT_EQ(*before, 0) << "samples added or lost before the first half's end";
    EXPECT_EQ(*after - *before, 0) << "samples inserted (+) or missing (-) at the join";
    // Catches samples added or lost after the second probe, which neither alignment would show.
    EXPECT_EQ(qint64(recorded.size()), total) << "samples added or lost at the ends";
}

// The 22,050 Hz case matters because MP3 frames at that rate hold 576 samples instead of 1,152.
// Opus runs at 48,000 Hz, the rate its decoder works at.
INSTANTIATE_TEST_SUITE_P(
    EveryFormat, GaplessJoinTest,
    ::testing::Values(JoinCase{"wav", AudioFormat::Wav, 44100}, JoinCase{"aiff", AudioFormat::Aiff, 44100},
                      JoinCase{"flac", AudioFormat::Flac, 44100}, JoinCase{"mp3", AudioFormat::Mp3, 44100},
                      JoinCase{"mp3_lame_vbr", AudioFormat::Mp3, 44100, false, Mp3Maker::LameVbr},
                      JoinCase{"mp3_ffmpeg", AudioFormat::Mp3, 44100, false, Mp3Maker::Ffmpeg},
                      JoinCase{"mp3_ffmpeg_22khz", AudioFormat::Mp3, 22050, false, Mp3Maker::Ffmpeg},
                      JoinCase{"vorbis", AudioFormat::Ogg, 44100}, JoinCase{"opus", AudioFormat::Opus, 48000},
                      JoinCase{"m4a_edit_list", AudioFormat::M4a, 44100},
                      JoinCase{"m4a_itunsmpb", AudioFormat::M4a, 44100, true}),
    [](const ::testing::TestParamInfo<JoinCase>& info) { return std::string(info.param.name); });

// An M4A's length without the encoder's priming and padding, as the library reads it and as the player
// reports it (the container's own length is about a frame longer).
class TrimmedLengthTest : public IsolatedTest, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override
    {
        QueuePlayer::setSinkFactory({});
        IsolatedTest::TearDown();
    }
};

TEST_P(TrimmedLengthTest, AnM4aReportsTheLengthOfItsRealAudio)
{
    constexpr int kRate = 44100;
    const qint64 samples = kRate + 2345;  // ends inside a frame: the file has padding too
    const QString wav = tempPath(QStringLiteral("len.wav"));
    const QString out = tempPath(QStringLiteral("len.m4a"));
    ASSERT_TRUE(writeWav(wav, kRate, smoothNoise(samples)));
    if (GetParam())
        ASSERT_TRUE(encodeM4aWithGaplessText(wav, out, samples));
    else
        ASSERT_TRUE(encodeWavFile(wav, out, AudioFormat::M4a));
    // 46,445 samples, about 1.0532 s. The tolerance of 0.0005 s below is some 22 samples, so an
    // untrimmed priming of 1,024 samples, about 23 ms, would fail.
    const double expected = double(samples) / kRate;

    const MediaInfo info = TagReader::read(out);
    ASSERT_TRUE(info.duration);
    EXPECT_NEAR(*info.duration, expected, 0.0005);

    // With sync off the sink doesn't wait for the clock, and no audio device is needed. TRUE
    // exposes the sink's unlinked pad on the bin, so that the player can link to it.
    QueuePlayer::setSinkFactory([] { return gst_parse_bin_from_description("fakesink sync=false", TRUE, nullptr); });
    const auto item = makePlayerItem(QUrl::fromLocalFile(out));
    QueuePlayer player({item});  // prerolls without playing
    // The duration becomes known only while events are processed, so it can't be read straight
    // after construction.
    ASSERT_TRUE(waitUntil([&] { return item->hasKnownDuration(); }, 10000));
    EXPECT_NEAR(item->duration(), expected, 0.0005);
}

// Runs the test twice: false for a file with an edit list, true for one with the text instead.
INSTANTIATE_TEST_SUITE_P(EditListOrGaplessText, TrimmedLengthTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "itunsmpb" : "edit_list");
                         });

}  // namespace

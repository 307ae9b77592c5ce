/*
 * Checks how a track's volume correction is found: parsed from replay gain text, chosen among tag
 * items, computed from a mean square, and finally read or measured from real files. The first
 * tests call the pure functions directly with small tables of values. The later ones generate
 * audio in an isolated folder, write tags where needed and go through the shared normaliser, whose
 * tasks the helpers wait for. `sineGain` supplies the expected result for a sine of known
 * amplitude.
 */
#include "library/VolumeNormalizer.h"

#include "support/EncodedAudio.h"
#include "support/TagFixtures.h"
#include "support/TestEnvironment.h"

#include <QFile>

#include <qcoro/qcorotask.h>
#include <taglib/apetag.h>
#include <taglib/mpegfile.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace sondrel;
using namespace sondrel::test;

namespace {

std::optional<float> readGain(const QString& path)
{
    // Blocks until the task ends while events keep running, so a test can use the result like that
    // of a plain call.
    return QCoro::waitFor(VolumeNormalizer::shared().readReplayGain(path));
}

std::optional<float> measureGain(const QString& path)
{
    return QCoro::waitFor(VolumeNormalizer::shared().analyzeLoudness(path));
}

// Key and value are both optional because an item may lack either, and the choice among items must
// cope with that.
MetadataItem gainItem(std::optional<QString> key, std::optional<QString> value)
{
    return MetadataItem{MetadataCommonKey::None, std::move(key), std::move(value), std::nullopt};
}

double sineGain(double amplitude)
{
    // The RMS of a sine is its peak divided by √2, and the gain is what lifts that level to -18
    // dBFS. For 0.5 the level is -9.03, giving -8.97 dB; for 0.25 it is -15.05, giving -2.95 dB.
    return -20.0 * std::log10(amplitude / std::numbers::sqrt2) - 18.0;
}

}  // namespace

TEST(ReplayGainText, CleansAndReadsOneNumber)
{
    // The range is open at both ends: 39.9 passes, while 40 and -40 do not. Exponents and
    // hexadecimal floats are read, so `0x1p3` is 1 × 2³ = 8. A decimal comma, or anything left
    // over after the number and its unit, rejects the whole text.
    const std::pair<QString, std::optional<float>> cases[] = {
        {"-6.5 dB", -6.5f},
        {"+3.20 DB", 3.2f},
        {" -4.00 dB ", -4.0f},
        {"\t-4.00 dB\u00A0", -4.0f},
        {"-4,00 dB", std::nullopt},
        {"-45 dB", std::nullopt},
        {"40", std::nullopt},
        {"-40", std::nullopt},
        {"39.9", 39.9f},
        {"1e1 dB", 10.0f},
        {"0x1p3", 8.0f},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"", std::nullopt},
        {"dB", std::nullopt},
        {"\n-3", std::nullopt},   // line breaks are not trimmed
        {"-3 dB extra", std::nullopt},
        {"-3\u00B7", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const auto gain = VolumeNormalizer::parseGainText(text);
        // Stops here on a mismatch, since `*gain` below needs a value whenever one is expected.
        ASSERT_EQ(gain.has_value(), expected.has_value()) << text.toStdString();
        if (expected) {
            EXPECT_FLOAT_EQ(*gain, *expected) << text.toStdString();
        }
    }
}

TEST(ReplayGainItems, TrackGainBeforeAlbumGainAndLaterItemsWin)
{
    using Items = std::vector<MetadataItem>;
    // An album gain serves when there is no track gain.
    EXPECT_EQ(VolumeNormalizer::replayGainFromItems(Items{gainItem("REPLAYGAIN_ALBUM_GAIN", "-4 dB")}), -4.0f);
    // The lower-case key shows that case doesn't matter.
    EXPECT_EQ(VolumeNormalizer::replayGainFromItems(
                  Items{gainItem("REPLAYGAIN_ALBUM_GAIN", "-4 dB"), gainItem("replaygain_track_gain", "-6 dB")}),
              -6.0f);
    // The key also counts with the iTunes prefix in front. Of two track gains the later one wins,
    // whichever form its key has.
    EXPECT_EQ(VolumeNormalizer::replayGainFromItems(
                  Items{gainItem("REPLAYGAIN_TRACK_GAIN", "-6 dB"), gainItem("----:com.apple.iTunes:replaygain_track_gain", "-2 dB")}),
              -2.0f);
    // An unreadable later value does not clear an earlier one.
    EXPECT_EQ(VolumeNormalizer::replayGainFromItems(
                  Items{gainItem("REPLAYGAIN_TRACK_GAIN", "-6 dB"), gainItem("REPLAYGAIN_TRACK_GAIN", "-45 dB")}),
              -6.0f);
    // None of these is a gain: two keys name something else, one item has no value and one has no
    // key. The "-3" under the mode key would parse well, so it is the key that must rule it out.
    EXPECT_EQ(VolumeNormalizer::replayGainFromItems(
                  Items{gainItem("REPLAYGAIN_REFERENCE_LOUDNESS", "89 dB"), gainItem("REPLAYGAIN_TRACK_PEAK_X", std::nullopt),
                        gainItem(std::nullopt, "-3 dB"), gainItem("REPLAYGAIN_MODE", "-3")}),
              std::nullopt);
}

// Taggers write a peak (a sample ratio, not decibels) beside each gain, under a key with "TRACK" or
// "ALBUM" in it; it must not pass for the gain.
TEST(ReplayGainItems, PeaksAreNotGains)
{
    using Items = std::vector<MetadataItem>;
    // "0.988553" is a valid number within the gain range and comes after the gain, so under the
    // rule that later items win it would replace -6.5 if its key were accepted.
    EXPECT_EQ(VolumeNormalizer::replayGainFromItems(
                  Items{gainItem("REPLAYGAIN_TRACK_GAIN", "-6.50 dB"), gainItem("REPLAYGAIN_TRACK_PEAK", "0.988553"),
                        gainItem("REPLAYGAIN_ALBUM_GAIN", "-4.00 dB"), gainItem("REPLAYGAIN_ALBUM_PEAK", "0.999969")}),
              -6.5f);
    EXPECT_EQ(VolumeNormalizer::replayGainFromItems(
                  Items{gainItem("----:com.apple.iTunes:replaygain_album_gain", "-4.00 dB"),
                        gainItem("----:com.apple.iTunes:replaygain_album_peak", "0.95")}),
              -4.0f);
    // A peak on its own gives nothing, not a gain of 0.5.
    EXPECT_EQ(VolumeNormalizer::replayGainFromItems(Items{gainItem("REPLAYGAIN_TRACK_PEAK", "0.5")}), std::nullopt);
}

TEST(LoudnessGain, BringsTheLevelToMinus18dBFSWithinLimits)
{
    // The level is 10·log10 of the mean square: 0.01 is -20 dBFS, so +2 dB brings it to -18.
    EXPECT_NEAR(VolumeNormalizer::gainForMeanSquare(0.01), 2.0, 1e-4);
    EXPECT_NEAR(VolumeNormalizer::gainForMeanSquare(0.25), -11.9794, 1e-3);
    // Full level would need -18 dB and is held at -15. Below, 0.0001 is -40 dBFS, would need +22
    // and is held at +15.
    EXPECT_EQ(VolumeNormalizer::gainForMeanSquare(1.0), -15.0f);
    EXPECT_EQ(VolumeNormalizer::gainForMeanSquare(0.0001), 15.0f);
    // Zero has no logarithm, so silence is a case of its own: it gets no change, not the +15 limit
    // that its level of minus infinity would lead to.
    EXPECT_EQ(VolumeNormalizer::gainForMeanSquare(0.0), 0.0f);
}

// ---- Replay gain found in every container -------------------------------------------------------

class NormalizerFileTest : public IsolatedTest {};

// Joins the isolated environment with a format parameter, so the test below runs once per
// container.
class ReplayGainFileTest : public IsolatedTest, public ::testing::WithParamInterface<AudioFormat> {};

TEST_P(ReplayGainFileTest, ReadsTheTrackGainOfTheTags)
{
    const AudioFormat format = GetParam();
    const QString path = tempPath(QStringLiteral("rg.") + extensionOf(format));
    ASSERT_TRUE(encodeSine(path, format, 1.0));
    // A freshly encoded file has no gain, so the values found later must come from `writeTags`.
    EXPECT_EQ(readGain(path), std::nullopt);

    FixtureTags fixture;
    fixture.title = "Con ganancia";
    // The album gain is put first, so a reader that stopped at the first gain it met would return
    // -4.
    fixture.replayGain = {{"REPLAYGAIN_ALBUM_GAIN", "-4.00 dB"}, {"REPLAYGAIN_TRACK_GAIN", "-6.50 dB"}};
    ASSERT_TRUE(writeTags(path, format, fixture));
    EXPECT_EQ(readGain(path), -6.5f);

    // As taggers write them: each gain with its peak.
    fixture.replayGain = {{"REPLAYGAIN_TRACK_GAIN", "-6.50 dB"}, {"REPLAYGAIN_TRACK_PEAK", "0.988553"},
                          {"REPLAYGAIN_ALBUM_GAIN", "-4.00 dB"}, {"REPLAYGAIN_ALBUM_PEAK", "0.999969"}};
    ASSERT_TRUE(encodeSine(path, format, 1.0));
    ASSERT_TRUE(writeTags(path, format, fixture));
    EXPECT_EQ(readGain(path), -6.5f);

    fixture.replayGain = {{"REPLAYGAIN_ALBUM_GAIN", "+2.25 dB"}};
    // Encoding again drops the tags of the previous round. A track gain left over from it would
    // win over the album gain tested here.
    ASSERT_TRUE(encodeSine(path, format, 1.0));
    ASSERT_TRUE(writeTags(path, format, fixture));
    EXPECT_EQ(readGain(path), 2.25f);
}

// The extension names each instance. GoogleTest wants such names unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Formats, ReplayGainFileTest,
                         ::testing::Values(AudioFormat::Mp3, AudioFormat::M4a, AudioFormat::Flac, AudioFormat::Ogg,
                                           AudioFormat::Opus, AudioFormat::Wav, AudioFormat::Aiff),
                         [](const ::testing::TestParamInfo<AudioFormat>& info) { return extensionOf(info.param).toStdString(); });

TEST_F(NormalizerFileTest, ReplayGainFromAnApeTagBesideTheId3Tag)
{
    const QString path = tempPath("ape.mp3");
    ASSERT_TRUE(encodeSine(path, AudioFormat::Mp3, 1.0));
    FixtureTags fixture;
    fixture.title = "Con APE";
    ASSERT_TRUE(writeTags(path, AudioFormat::Mp3, fixture));
    {
        // The inner scope closes the file before the normaliser opens it.
        TagLib::MPEG::File file(QFile::encodeName(path).constData());
        ASSERT_TRUE(file.isValid());
        // `true` creates the APE tag, as the file may have none yet.
        file.APETag(true)->addValue("REPLAYGAIN_TRACK_GAIN", "-3.10 dB");
        // Writes just the APE tag and strips nothing, so the ID3 tag with the title stays beside
        // it. The reader must look past an ID3 tag that holds no gain.
        ASSERT_TRUE(file.save(TagLib::MPEG::File::APE, TagLib::File::StripNone));
    }
    EXPECT_EQ(readGain(path), -3.1f);
}

// ---- Measured loudness --------------------------------------------------------------------------

TEST_F(NormalizerFileTest, SineOfKnownLevelInLosslessFiles)
{
    const QString wav = tempPath("seno.wav");
    ASSERT_TRUE(writeMultichannelWav(wav, 44100, 2, 2 * 44100, [](qint64 f, int) {
        return 0.5 * std::sin(2 * std::numbers::pi * 440.0 * f / 44100.0);
    }));
    const auto wavGain = measureGain(wav);
    ASSERT_TRUE(wavGain);
    EXPECT_NEAR(*wavGain, sineGain(0.5), 0.1);  // about -8.97 dB

    const QString flac = tempPath("seno.flac");
    // A different amplitude from the WAV above, so a fixed answer could not pass for both.
    ASSERT_TRUE(encodeSine(flac, AudioFormat::Flac, 2.0, 0.25));
    const auto flacGain = measureGain(flac);
    ASSERT_TRUE(flacGain);
    EXPECT_NEAR(*flacGain, sineGain(0.25), 0.1);  // about -2.95 dB
}

TEST_F(NormalizerFileTest, ASilentChannelHalvesTheMeanSquare)
{
    const auto sine = [](qint64 f) { return 0.5 * std::sin(2 * std::numbers::pi * 440.0 * f / 44100.0); };
    const QString both = tempPath("ambos.wav"), one = tempPath("uno.wav");
    ASSERT_TRUE(writeMultichannelWav(both, 44100, 2, 44100, [&](qint64 f, int) { return sine(f); }));
    // The same sine, but in the first channel alone. The mean is taken over both channels, so it
    // falls from 0.125 to 0.0625.
    ASSERT_TRUE(writeMultichannelWav(one, 44100, 2, 44100, [&](qint64 f, int c) { return c == 0 ? sine(f) : 0.0; }));
    const auto a = measureGain(both), b = measureGain(one);
    ASSERT_TRUE(a && b);
    // Half the mean square is 3.01 dB less level, hence that much more gain: about -8.97 against
    // -5.96 dB. Both lie within the ±15 dB limits, which would otherwise hide the difference.
    EXPECT_NEAR(*b - *a, 10 * std::log10(2.0), 0.02);
}

TEST_F(NormalizerFileTest, SilenceGivesZeroAndAnUndecodableFileNothing)
{
    const QString silent = tempPath("silencio.wav");
    ASSERT_TRUE(writeMultichannelWav(silent, 44100, 2, 44100, [](qint64, int) { return 0.0; }));
    // Silence that decodes gives a gain of 0, whereas a file that can't be decoded gives no value.
    // The caller can tell the two apart.
    EXPECT_EQ(measureGain(silent), 0.0f);

    const QString garbage = tempPath("texto.flac");
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The name says FLAC but the content is plain letters, so the failure has to come from
    // decoding and not from the extension.
    file.write(QByteArray(20000, 'z'));
    file.close();
    EXPECT_EQ(measureGain(garbage), std::nullopt);
    EXPECT_EQ(readGain(garbage), std::nullopt);
}

TEST_F(NormalizerFileTest, RequestsQueueOnTheOneExecutor)
{
    const QString path = tempPath("cola.flac");
    ASSERT_TRUE(encodeSine(path, AudioFormat::Flac, 1.0, 0.5));
    // All three tasks are created before the first wait, so requests of both kinds are outstanding
    // together.
    auto first = VolumeNormalizer::shared().analyzeLoudness(path);
    auto second = VolumeNormalizer::shared().readReplayGain(path);
    auto third = VolumeNormalizer::shared().analyzeLoudness(path);
    const auto g1 = QCoro::waitFor(first);
    const auto g2 = QCoro::waitFor(second);
    const auto g3 = QCoro::waitFor(third);
    ASSERT_TRUE(g1 && g3);
    // Exact equality is meant: the same file must measure the same, with another request handled
    // in between.
    EXPECT_EQ(*g1, *g3);
    // The file was encoded without tags, so an empty answer is right and does not mean that the
    // request was dropped.
    EXPECT_EQ(g2, std::nullopt);
}

// The length a file is read with is the length GStreamer decodes from it, within 0.1 s, for every format a
// library takes, whole and cut short: MP3 with and without an encoder's header, constant and variable bit
// rate; FLAC, also written to a pipe (no sample count); WAV, AIFF, MP4 with its index first and last and in
// fragments (AAC, ALAC); Opus, also with granule positions that start late. The decoding those lengths are judged
// against waits for a decoding a busy machine starves.

#include "platform/GStreamer.h"
#include "platform/TagReader.h"

#include "support/CutAudio.h"
#include "support/TestEnvironment.h"

#include <QFileInfo>

using namespace sondrel;
using namespace sondrel::test;

namespace {

constexpr double kSeconds = 9.0;

// Where a file is cut: a share of its bytes, or (`head`) 20 bytes into its first MPEG audio frame (after an
// encoder's information frame, whose length a reader may take for the file's).
struct Cut {
    const char* name;
    double share;
    bool head = false;
};

class PlayableLengthTest : public IsolatedTest, public ::testing::WithParamInterface<LengthKind> {};

TEST_P(PlayableLengthTest, TheLengthReadIsTheLengthDecodedWholeAndCut)
{
    const LengthKind kind = GetParam();
    const QString wav = tempPath("fuente.wav");
    ASSERT_TRUE(writeVaryingWav(wav, kSeconds));
    const QString whole = tempPath(QStringLiteral("entero.") + extensionOf(kind));
    ASSERT_TRUE(encodeAs(wav, whole, kind));
    const qint64 size = QFileInfo(whole).size();
    const bool mpeg = extensionOf(kind) == QLatin1String("mp3");

    std::vector<Cut> cuts = {{"entero", 1.0}, {"mitad", 0.5}, {"sexto", 1.0 / 6}};
    if (mpeg)
        cuts.push_back({"primer-cuadro", 0, true});
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(std::string(nameOf(kind)) + " " + cut.name);
        const QString path = tempPath(QString::fromLatin1(cut.name) + QLatin1Char('.') + extensionOf(kind));
        const qint64 bytes = cut.head ? firstMpegFrame(whole) + 20 : qint64(std::llround(size * cut.share));
        // An index at the end goes with the first bytes of a cut file: its cut copies keep it after their media data.
        if (kind == LengthKind::M4aIndexLast && cut.share < 1)
            ASSERT_TRUE(writeCutKeepingIndex(whole, path, bytes));
        else
            ASSERT_TRUE(writeCut(whole, path, bytes));

        const std::optional<double> decoded = decodedSeconds(path);
        const MediaInfo info = TagReader::read(path);
        if (!decoded || *decoded < 0.01) {
            // Nothing plays: nothing is measured. Only a cut inside the first frame leaves nothing to play.
            EXPECT_TRUE(cut.head) << "nothing decodes from the cut copy";
            EXPECT_FALSE(info.duration) << *info.duration;
            continue;
        }
        ASSERT_TRUE(info.duration);
        EXPECT_NEAR(*info.duration, *decoded, 0.1);
        // A cut file whose header declares the whole length holds less than it says.
        const bool cutShort = cut.share < 0.9 && declaresLength(kind);
        EXPECT_EQ(info.declaredDuration.has_value(), cutShort);
        if (cutShort && info.declaredDuration) {
            EXPECT_NEAR(*info.declaredDuration, kSeconds, 0.1);
        }
    }
}

class ReferenceDecodingTest : public IsolatedTest {};

TEST_F(ReferenceDecodingTest, AStarvedDecodingIsWaitedForToItsEnd)
{
    // A cut AIFF with the player's ranks, where libav's demuxer comes first: what it holds decodes to its end,
    // held six seconds before its first buffer or not.
    ensureGStreamer();
    const QString wav = tempPath("fuente.wav");
    ASSERT_TRUE(writeVaryingWav(wav, 2.0));
    const QString whole = tempPath("entero.aiff");
    ASSERT_TRUE(encodeAs(wav, whole, LengthKind::Aiff));
    const QString cut = tempPath("mitad.aiff");
    ASSERT_TRUE(writeCut(whole, cut, QFileInfo(whole).size() / 2));

    const std::optional<double> decoded = decodedSeconds(cut);
    ASSERT_TRUE(decoded);
    EXPECT_NEAR(*decoded, 1.0, 0.05);
    holdReferenceDecodings(6000);
    const std::optional<double> held = decodedSeconds(cut);
    holdReferenceDecodings(0);
    ASSERT_TRUE(held) << "nothing decoded";
    EXPECT_EQ(*held, *decoded);
}

INSTANTIATE_TEST_SUITE_P(Formats, PlayableLengthTest,
                         ::testing::Values(LengthKind::Mp3VbrWithoutHeader, LengthKind::Mp3VbrWithHeader,
                                           LengthKind::Mp3CbrWithoutHeader, LengthKind::Flac, LengthKind::Wav,
                                           LengthKind::Aiff, LengthKind::M4aIndexFirst, LengthKind::M4aIndexLast,
                                           LengthKind::M4aFragmented, LengthKind::M4aFragmentedAlac,
                                           LengthKind::FlacWithoutCount, LengthKind::Opus,
                                           LengthKind::OpusShiftedGranules),
                         [](const ::testing::TestParamInfo<LengthKind>& info) {
                             std::string name = nameOf(info.param);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace

// A track whose file ends well before its stored length (cut after its import) is told in the window as a
// file that does not play is, and its stored length becomes what played; the queue goes on as before.

#include "PlayerTestSupport.h"

#include "support/CutAudio.h"

#include <QFileInfo>

using namespace sondrel;
using namespace sondrel::test;

namespace {

struct EarlyEndCase {
    const char* name;
    LengthKind kind;
    double share;  // of the file's bytes left
    bool gapless;
};

class EarlyEndFixture : public PlayerTest {
protected:
    // A file of `seconds` of varying audio in `kind`, cut to `share` of its bytes in the music folder; its
    // name there. The output takes samples in the machine's byte order, as a sound card does: an AIFF's
    // big-endian samples are converted on their way to it, up to the file's last byte.
    QString makeCutFile(LengthKind kind, double seconds, double share, bool gapless)
    {
        UserDefaults::standard().set(QStringLiteral("transitionMode"), gapless ? QStringLiteral("gapless") : QStringLiteral("normal"));
        QueuePlayer::setSinkFactory([]() {
            return gst_parse_bin_from_description("audioconvert ! audio/x-raw,format=S16LE ! fakesink sync=true", TRUE, nullptr);
        });
        const QString wav = tempPath("fuente.wav");
        const QString whole = tempPath(QStringLiteral("entero.") + extensionOf(kind));
        const QString name = QStringLiteral("cortada.") + extensionOf(kind);
        if (!writeVaryingWav(wav, seconds) || !encodeAs(wav, whole, kind) ||
            !writeCut(whole, musicStorageFolder() + QLatin1Char('/') + name, qint64(QFileInfo(whole).size() * share)))
            return {};
        return name;
    }
};

class EarlyEndTest : public EarlyEndFixture, public ::testing::WithParamInterface<EarlyEndCase> {};

TEST_P(EarlyEndTest, ATrackCutAfterItsImportIsToldAndKeepsTheLengthThatPlayed)
{
    const EarlyEndCase& c = GetParam();
    const QString name = makeCutFile(c.kind, 6.0, c.share, c.gapless);
    ASSERT_FALSE(name.isEmpty());
    const QString path = musicStorageFolder() + QLatin1Char('/') + name;
    const std::optional<double> decoded = decodedSeconds(path);
    ASSERT_TRUE(decoded);

    const Track cut = addTrack(QStringLiteral("Cortada"), name, 6.0);  // as imported, whole
    const Track next = addSineTrack(QStringLiteral("Siguiente"), 1.0);
    engine().playFromList(cut, {cut, next}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return engine().unavailableTrackError().has_value(); }, 20000));
    EXPECT_EQ(*engine().unavailableTrackError(),
              QStringLiteral("«Cortada» terminó a los %1 de sus 0:06: el archivo está incompleto.")
                  .arg(LibraryManager::lengthText(*decoded)));
    // The queue moves on as at any end.
    ASSERT_TRUE(waitUntil([&] { return engine().currentIndex() == 1; }, 10000));
    // The stored length, and the player's copy of the track, become what played.
    ASSERT_TRUE(waitUntil([&] { return stored(cut).duration < 5.5; }, 10000));
    EXPECT_NEAR(stored(cut).duration, *decoded, 0.1);
    EXPECT_NEAR(engine().queue()[0].duration, *decoded, 0.1);
    EXPECT_EQ(stored(next).duration, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Cuts, EarlyEndTest,
                         ::testing::Values(EarlyEndCase{"mp3_un_sexto", LengthKind::Mp3VbrWithHeader, 1.0 / 6, false},
                                           EarlyEndCase{"m4a_mitad", LengthKind::M4aIndexFirst, 0.5, false},
                                           EarlyEndCase{"flac_mitad_sin_pausa", LengthKind::Flac, 0.5, true},
                                           EarlyEndCase{"wav_mitad_sin_pausa", LengthKind::Wav, 0.5, true},
                                           EarlyEndCase{"aiff_mitad", LengthKind::Aiff, 0.5, false},
                                           EarlyEndCase{"aiff_mitad_sin_pausa", LengthKind::Aiff, 0.5, true}),
                         [](const ::testing::TestParamInfo<EarlyEndCase>& info) { return std::string(info.param.name); });

// A seek past the cut ends the item where the seek put it, not where the file's audio ran out: the length
// stored, and the one told, are what the file plays.
class EarlyEndAfterSeekTest : public EarlyEndFixture, public ::testing::WithParamInterface<EarlyEndCase> {};

TEST_P(EarlyEndAfterSeekTest, ASeekPastTheCutStoresTheLengthTheFilePlays)
{
    const EarlyEndCase& c = GetParam();
    const QString name = makeCutFile(c.kind, 12.0, c.share, c.gapless);
    ASSERT_FALSE(name.isEmpty());
    const std::optional<double> decoded = decodedSeconds(musicStorageFolder() + QLatin1Char('/') + name);
    ASSERT_TRUE(decoded);
    ASSERT_LT(*decoded, 8.0);

    const Track cut = addTrack(QStringLiteral("Cortada"), name, 12.0);  // as imported, whole
    const Track next = addSineTrack(QStringLiteral("Siguiente"), 1.0);
    engine().playFromList(cut, {cut, next}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil(isHeard, 10000));
    engine().seek(0.75);  // 9 s: past the cut
    ASSERT_TRUE(waitUntil([&] { return engine().currentIndex() == 1; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return stored(cut).duration < 11.0; }, 10000));
    EXPECT_NEAR(stored(cut).duration, *decoded, 0.01);
    EXPECT_NEAR(engine().queue()[0].duration, *decoded, 0.01);
    ASSERT_TRUE(waitUntil([&] { return engine().unavailableTrackError().has_value(); }, 10000));
    EXPECT_EQ(*engine().unavailableTrackError(),
              QStringLiteral("«Cortada» terminó a los %1 de sus 0:12: el archivo está incompleto.")
                  .arg(LibraryManager::lengthText(*decoded)));
    EXPECT_EQ(stored(next).duration, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Cuts, EarlyEndAfterSeekTest,
                         ::testing::Values(EarlyEndCase{"flac_mitad", LengthKind::Flac, 0.5, false},
                                           EarlyEndCase{"flac_mitad_sin_pausa", LengthKind::Flac, 0.5, true},
                                           EarlyEndCase{"aiff_mitad", LengthKind::Aiff, 0.5, false},
                                           EarlyEndCase{"aiff_mitad_sin_pausa", LengthKind::Aiff, 0.5, true}),
                         [](const ::testing::TestParamInfo<EarlyEndCase>& info) { return std::string(info.param.name); });

}  // namespace

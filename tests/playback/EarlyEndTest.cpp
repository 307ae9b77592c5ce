// A track whose file ends well before its stored length (cut after its import) is told in the window as a
// file that does not play is, and its stored length becomes what played; the queue goes on as before. So in
// every transition mode after a seek past the cut, however near the stored end. A track that plays on well
// past its stored length keeps what played too.

#include "PlayerTestSupport.h"

#include "support/CutAudio.h"

#include <QFileInfo>

using namespace sondrel;
using namespace sondrel::test;

namespace {

enum class Transition { normal, gapless, crossfade };

struct EarlyEndCase {
    const char* name;
    LengthKind kind;
    double share;  // of the file's bytes left
    Transition transition;
    double seconds = 12.0;  // the file's length whole, and its stored length
    double seekTo = 0.75;   // the share of it a seek goes to, past the cut
    // How near the stored length comes to the decoded one (a cut MP3's reading is within a frame).
    double tolerance = 0.01;
};

class EarlyEndFixture : public PlayerTest {
protected:
    // A file of `seconds` of varying audio in `kind`, cut to `share` of its bytes in the music folder; its
    // name there. The output takes samples in the machine's byte order, as a sound card does: an AIFF's
    // big-endian samples are converted on their way to it, up to the file's last byte.
    QString makeCutFile(LengthKind kind, double seconds, double share, Transition transition)
    {
        const char* mode = transition == Transition::gapless ? "gapless" : transition == Transition::crossfade ? "crossfade" : "normal";
        UserDefaults::standard().set(QStringLiteral("transitionMode"), QString::fromLatin1(mode));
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
    const QString name = makeCutFile(c.kind, 6.0, c.share, c.transition);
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
                         ::testing::Values(EarlyEndCase{"mp3_un_sexto", LengthKind::Mp3VbrWithHeader, 1.0 / 6, Transition::normal},
                                           EarlyEndCase{"m4a_mitad", LengthKind::M4aIndexFirst, 0.5, Transition::normal},
                                           EarlyEndCase{"flac_mitad_sin_pausa", LengthKind::Flac, 0.5, Transition::gapless},
                                           EarlyEndCase{"wav_mitad_sin_pausa", LengthKind::Wav, 0.5, Transition::gapless},
                                           EarlyEndCase{"aiff_mitad", LengthKind::Aiff, 0.5, Transition::normal},
                                           EarlyEndCase{"aiff_mitad_sin_pausa", LengthKind::Aiff, 0.5, Transition::gapless}),
                         [](const ::testing::TestParamInfo<EarlyEndCase>& info) { return std::string(info.param.name); });

// A seek past the cut ends the item where the seek put it, not where the file's audio ran out: the length
// stored, and the one told, are what the file plays.
class EarlyEndAfterSeekTest : public EarlyEndFixture, public ::testing::WithParamInterface<EarlyEndCase> {};

TEST_P(EarlyEndAfterSeekTest, ASeekPastTheCutStoresTheLengthTheFilePlays)
{
    const EarlyEndCase& c = GetParam();
    const QString name = makeCutFile(c.kind, c.seconds, c.share, c.transition);
    ASSERT_FALSE(name.isEmpty());
    const std::optional<double> decoded = decodedSeconds(musicStorageFolder() + QLatin1Char('/') + name);
    ASSERT_TRUE(decoded);
    ASSERT_LT(*decoded, c.seconds * c.seekTo - 1.0);

    const Track cut = addTrack(QStringLiteral("Cortada"), name, c.seconds);  // as imported, whole
    const Track next = addSineTrack(QStringLiteral("Siguiente"), 1.0);
    engine().playFromList(cut, {cut, next}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil(isHeard, 10000));
    engine().seek(c.seekTo);
    ASSERT_TRUE(waitUntil([&] { return engine().currentIndex() == 1; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return stored(cut).duration < c.seconds - 1.0; }, 10000))
        << "the stored length stayed " << stored(cut).duration;
    EXPECT_NEAR(stored(cut).duration, *decoded, c.tolerance);
    EXPECT_NEAR(engine().queue()[0].duration, *decoded, c.tolerance);
    ASSERT_TRUE(waitUntil([&] { return engine().unavailableTrackError().has_value(); }, 10000));
    EXPECT_EQ(*engine().unavailableTrackError(),
              QStringLiteral("«Cortada» terminó a los %1 de sus %2: el archivo está incompleto.")
                  .arg(LibraryManager::lengthText(*decoded), LibraryManager::lengthText(c.seconds)));
    EXPECT_EQ(stored(next).duration, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Cuts, EarlyEndAfterSeekTest,
                         ::testing::Values(EarlyEndCase{"flac_mitad", LengthKind::Flac, 0.5, Transition::normal},
                                           EarlyEndCase{"flac_mitad_sin_pausa", LengthKind::Flac, 0.5, Transition::gapless},
                                           EarlyEndCase{"aiff_mitad", LengthKind::Aiff, 0.5, Transition::normal},
                                           EarlyEndCase{"aiff_mitad_sin_pausa", LengthKind::Aiff, 0.5, Transition::gapless},
                                           // A seek less than the early-end margin before the stored end.
                                           EarlyEndCase{"flac_seis_al_80", LengthKind::Flac, 0.5, Transition::normal, 6.0, 0.8},
                                           EarlyEndCase{"flac_seis_al_80_fundido", LengthKind::Flac, 0.5, Transition::crossfade, 6.0, 0.8},
                                           EarlyEndCase{"flac_seis_al_80_sin_pausa", LengthKind::Flac, 0.5, Transition::gapless, 6.0, 0.8},
                                           EarlyEndCase{"mp3_seis_al_80", LengthKind::Mp3VbrWithHeader, 0.5, Transition::normal, 6.0, 0.8, 0.03},
                                           EarlyEndCase{"mp3_seis_al_80_fundido", LengthKind::Mp3VbrWithHeader, 0.5, Transition::crossfade, 6.0, 0.8, 0.03},
                                           EarlyEndCase{"aiff_seis_al_80", LengthKind::Aiff, 0.5, Transition::normal, 6.0, 0.8},
                                           EarlyEndCase{"aiff_seis_al_80_fundido", LengthKind::Aiff, 0.5, Transition::crossfade, 6.0, 0.8}),
                         [](const ::testing::TestParamInfo<EarlyEndCase>& info) { return std::string(info.param.name); });

// A track that plays on well past its stored length (a length guessed from a header that counts no samples)
// keeps the length that played, without a message; the queue goes on as at any end.
class LateEndTest : public EarlyEndFixture, public ::testing::WithParamInterface<Transition> {};

TEST_P(LateEndTest, ATrackThatPlaysPastItsStoredLengthKeepsTheLengthThatPlayed)
{
    const QString name = makeCutFile(LengthKind::FlacWithoutCount, 5.0, 1.0, GetParam());
    ASSERT_FALSE(name.isEmpty());
    const std::optional<double> decoded = decodedSeconds(musicStorageFolder() + QLatin1Char('/') + name);
    ASSERT_TRUE(decoded);

    const Track track = addTrack(QStringLiteral("Larga"), name, 2.5);  // stored shorter than it plays
    const Track next = addSineTrack(QStringLiteral("Siguiente"), 1.0);
    engine().playFromList(track, {track, next}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return engine().currentIndex() == 1; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return stored(track).duration > 4.0; }, 10000))
        << "the stored length stayed " << stored(track).duration;
    EXPECT_NEAR(stored(track).duration, *decoded, 0.01);
    EXPECT_NEAR(engine().queue()[0].duration, *decoded, 0.01);
    EXPECT_FALSE(engine().unavailableTrackError()) << engine().unavailableTrackError()->toStdString();
    EXPECT_EQ(stored(next).duration, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Transitions, LateEndTest,
                         ::testing::Values(Transition::normal, Transition::gapless, Transition::crossfade),
                         [](const ::testing::TestParamInfo<Transition>& info) {
                             return std::string(info.param == Transition::normal    ? "sin_transicion"
                                                : info.param == Transition::gapless ? "sin_pausa"
                                                                                    : "fundido");
                         });

}  // namespace

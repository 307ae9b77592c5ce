// The import stores the length that plays: a file cut short is imported with what it holds and named as
// incomplete; where the import decodes a file for its loudness, the decoded length is the one stored.

#include "ImportFixture.h"

#include "support/AudioFixtures.h"
#include "support/CutAudio.h"
#include "support/EncodedAudio.h"

#include "platform/TagReader.h"

#include <cmath>

using namespace sondrel;
using namespace sondrel::test;

class ImportLengths : public ImportFixture {};

TEST_F(ImportLengths, AFileHoldingLessThanItsHeaderSaysIsImportedAsItPlaysAndNamedIncomplete)
{
    const QString wav = tempPath(QStringLiteral("fuente.wav"));
    ASSERT_TRUE(writeVaryingWav(wav, 9.0));
    const QString flac = tempPath(QStringLiteral("entero.flac"));
    ASSERT_TRUE(encodeAs(wav, flac, LengthKind::Flac));
    const QString cut = folder(QString()) + QStringLiteral("/mitad.flac");
    ASSERT_TRUE(writeCut(flac, cut, QFileInfo(flac).size() / 2));
    ASSERT_TRUE(QFile::copy(wav, folder(QString()) + QStringLiteral("/entero.wav")));
    const std::optional<double> decoded = decodedSeconds(cut);
    ASSERT_TRUE(decoded);

    const auto ids = import({folder(QString())});
    ASSERT_EQ(ids.size(), 2);
    const Track* half = track(ids[0])->title == QLatin1String("mitad") ? track(ids[0]) : track(ids[1]);
    const Track* whole = half == track(ids[0]) ? track(ids[1]) : track(ids[0]);
    EXPECT_NEAR(half->duration, *decoded, 0.1);
    EXPECT_NEAR(whole->duration, 9.0, 0.01);
    const QString warning = QStringLiteral("mitad.flac: el archivo está incompleto; se importó lo que se puede reproducir (%1 de 0:09)")
                                .arg(LibraryManager::lengthText(*decoded));
    EXPECT_EQ(library().importWarnings(), QStringList{warning});
    ASSERT_TRUE(library().importError());
    EXPECT_TRUE(library().importError()->contains(warning)) << library().importError()->toStdString();
}

TEST_F(ImportLengths, WhereTheImportDecodesAFileTheDecodedLengthIsStored)
{
    // An MP3 without an encoder's header whose frames at a quarter, half, three quarters and the end have its first
    // frame's bit rate, with a second of a higher rate near its start: its size over that rate tells a length
    // 1.5 s too long, and only decoding it tells the right one.
    QByteArray joined;
    const std::pair<double, const char*> parts[] = {{0.2, "128k"}, {1.0, "320k"}, {10.0, "128k"}};
    int n = 0;
    for (const auto& [seconds, rate] : parts) {
        const QString wav = tempPath(QStringLiteral("parte%1.wav").arg(n));
        const QString mp3 = tempPath(QStringLiteral("parte%1.mp3").arg(n++));
        ASSERT_TRUE(writeVaryingWav(wav, seconds));
        ASSERT_TRUE(runProgram(QStringLiteral("ffmpeg"),
                               {"-v", "error", "-y", "-i", wav, "-c:a", "libmp3lame", "-b:a", rate, "-write_xing", "0",
                                "-id3v2_version", "0", mp3}));
        QFile file(mp3);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        joined += file.readAll();
    }
    const QString path = folder(QString()) + QStringLiteral("/unida.mp3");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(joined) == joined.size());
    }
    const std::optional<double> decoded = decodedSeconds(path);
    ASSERT_TRUE(decoded);
    const std::optional<double> read = TagReader::read(path).duration;
    ASSERT_TRUE(read);
    ASSERT_GT(*read - *decoded, 1.0);  // the fixture misleads the reading as meant

    const auto ids = import({path});
    ASSERT_EQ(ids.size(), 1);
    EXPECT_NEAR(track(ids[0])->duration, *decoded, 0.1);
    EXPECT_TRUE(library().importWarnings().isEmpty());
}

TEST_F(ImportLengths, AnMp3IsStoredWithTheLengthItPlaysWhicheverProgramMadeIt)
{
    // 10 s at 44.1 kHz: with the encoder's delay and padding the frames hold 10.031 s, which only a file without
    // a header telling them plays.
    constexpr int kRate = 44100;
    const QString wav = tempPath(QStringLiteral("seno.wav"));
    ASSERT_TRUE(writeMultichannelWav(wav, kRate, 2, 10 * kRate, [](qint64 frame, int) {
        return 0.5 * std::sin(2 * M_PI * 440.0 * double(frame) / kRate);
    }));
    const std::pair<const char*, Mp3Maker> makers[] = {{"lame-cbr", Mp3Maker::LameCbr},
                                                       {"lame-vbr", Mp3Maker::LameVbr},
                                                       {"ffmpeg", Mp3Maker::Ffmpeg},
                                                       {"sin-encabezado", Mp3Maker::LameWithoutHeader}};
    for (const auto& [name, maker] : makers)
        ASSERT_TRUE(encodeMp3(wav, folder(QString()) + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".mp3"), maker));

    const auto ids = import({folder(QString())});
    ASSERT_EQ(ids.size(), 4);
    for (const auto& id : ids) {
        const Track* stored = track(id);
        SCOPED_TRACE(stored->title.toStdString());
        if (stored->title == QLatin1String("sin-encabezado"))
            EXPECT_NEAR(stored->duration, 384 * 1152.0 / kRate, 0.001);  // every frame, priming and padding too
        else
            EXPECT_NEAR(stored->duration, 10.0, 0.5 / kRate);
    }
}

TEST_F(ImportLengths, AnMp3WithBytesBetweenItsTagAndFirstFrameIsKeptOnlyWhereItPlaysAndStoredAsItPlays)
{
    // 10 s from lame behind an ID3v2 tag, then zeros or random bytes before the first frame, as a tagger leaves them
    // when a tag shrinks. The player's type finding looks for frames at the start of what follows the tag and again
    // from its middle: in this file it finds them behind 100 KiB, not behind 600 KiB or 2 MiB. A file kept is one
    // that plays, stored with the length it plays (the encoder's header read wherever the first frame is); one that
    // does not play is refused as an unreadable file.
    constexpr int kRate = 44100;
    const QString wav = tempPath(QStringLiteral("seno.wav"));
    ASSERT_TRUE(writeMultichannelWav(wav, kRate, 2, 10 * kRate, [](qint64 frame, int) {
        return 0.5 * std::sin(2 * M_PI * 440.0 * double(frame) / kRate);
    }));
    const auto bytesOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QString lame = tempPath(QStringLiteral("seno.mp3"));
    ASSERT_TRUE(encodeMp3(wav, lame, Mp3Maker::LameCbr));
    const QByteArray frames = bytesOf(lame);
    ASSERT_TRUE(frames.startsWith("\xFF")) << "lame wrote a tag of its own";
    {
        TagLib::MPEG::File file(QFile::encodeName(lame).constData());
        file.ID3v2Tag(true)->setTitle("Seno");
        ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2));
    }
    const QByteArray tagged = bytesOf(lame);
    const QByteArray tag = tagged.left(tagged.size() - frames.size());
    ASSERT_TRUE(tag.startsWith("ID3"));
    QByteArray junk(2 * 1024 * 1024, Qt::Uninitialized);
    quint32 seed = 12345;
    for (char& byte : junk) {
        seed = seed * 1664525u + 1013904223u;
        byte = char(seed >> 24);
    }

    struct Case {
        const char* name;
        qsizetype gap;
        bool zeros;
        bool plays;
    };
    constexpr qsizetype kKiB = 1024;
    const Case cases[] = {
        {"ceros-100k", 100 * kKiB, true, true},     {"azar-100k", 100 * kKiB, false, true},
        {"ceros-600k", 600 * kKiB, true, false},    {"azar-600k", 600 * kKiB, false, false},
        {"ceros-2m", 2048 * kKiB, true, false},     {"azar-2m", 2048 * kKiB, false, false},
    };
    for (const Case& c : cases) {
        const QString name = QLatin1String(c.name) + QStringLiteral(".mp3");
        SCOPED_TRACE(c.name);
        const QString path = folder(QString()) + QLatin1Char('/') + name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(tag + (c.zeros ? QByteArray(c.gap, '\0') : junk.left(c.gap)) + frames);
        file.close();
        library().setTracks({});
        const auto ids = import({path});
        const PlayedFile played = playThrough(path, kRate);
        EXPECT_EQ(played.ended, c.plays);
        EXPECT_EQ(played.failed, !c.plays);
        if (c.plays) {
            ASSERT_EQ(ids.size(), 1);
            EXPECT_TRUE(library().importWarnings().isEmpty());
            EXPECT_EQ(played.samples, 10 * kRate);
            EXPECT_NEAR(track(ids[0])->duration, 10.0, 0.5 / kRate);
        } else {
            EXPECT_TRUE(ids.isEmpty());
            EXPECT_EQ(library().importWarnings(), QStringList{name + QStringLiteral(": no se pudo leer")});
        }
    }
}

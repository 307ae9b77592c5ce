// Import of files made outside the project: files nothing can decode, copy-mode re-imports, raw AAC,
// WAV INFO tags, oversized tag values, names that are not UTF-8 and folders that cannot be read.

#include "ImportFixture.h"

#include "support/EncodedAudio.h"
#include "support/PermissionsEnforced.h"

#include <QRegularExpression>

#include <taglib/infotag.h>
#include <taglib/wavfile.h>

#include <fcntl.h>
#include <unistd.h>

using namespace sondrel;
using namespace sondrel::test;

namespace {

bool writeMendBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

class ImportMends : public ImportFixture {};

TEST_F(ImportMends, FilesNothingCanDecodeAreNotImportedAndAreNamed)
{
    setCopyMode(true);
    const QString empty = tempPath(QStringLiteral("in/vacío.mp3"));
    const QString text = tempPath(QStringLiteral("in/notas.flac"));
    const QString truncated = tempPath(QStringLiteral("in/cortado.flac"));
    ASSERT_TRUE(writeMendBytes(empty, {}));
    ASSERT_TRUE(writeMendBytes(text, "Esto no es audio.\nSolo texto.\n"));
    QFile flac(templatePath("flac"));
    ASSERT_TRUE(flac.open(QIODevice::ReadOnly));
    ASSERT_TRUE(writeMendBytes(truncated, flac.read(30)));
    const QString good = audio(QStringLiteral("buena.wav"));

    const auto ids = import({empty, text, truncated, good});
    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(track(ids[0])->title, QStringLiteral("buena"));
    EXPECT_EQ(library().importWarnings(),
              (QStringList{QStringLiteral("vacío.mp3: no se pudo leer"), QStringLiteral("notas.flac: no se pudo leer"),
                           QStringLiteral("cortado.flac: no se pudo leer")}));
    EXPECT_TRUE(library().importError()->startsWith(QStringLiteral("3 archivos con problemas:\n")));
    EXPECT_TRUE(consoleHas(QStringLiteral("⚠️ Unreadable, not imported: notas.flac")));
    // Their stored copies do not stay behind.
    EXPECT_EQ(QDir(storageFolder()).entryList(QDir::Files), QStringList{QStringLiteral("buena.wav")});
}

TEST_F(ImportMends, RawAacImportsWithItsExactDuration)
{
    const QString path = tempPath(QStringLiteral("in/crudo.aac"));
    QDir().mkpath(tempPath(QStringLiteral("in")));
    ASSERT_TRUE(encodeSine(path, AudioFormat::Adts, 2.0));
    const auto ids = import({path});
    ASSERT_EQ(ids.size(), 1) << library().importError().value_or(QString()).toStdString();
    const double duration = track(ids[0])->duration;
    // A whole number of 1024-sample frames at 44.1 kHz, near the two seconds encoded.
    const double frames = duration * 44100.0 / 1024.0;
    EXPECT_NEAR(frames, std::round(frames), 1e-6) << duration;
    EXPECT_NEAR(duration, 2.0, 0.1);
}

TEST_F(ImportMends, CopyModeReimportFindsTheStoredCopy)
{
    setCopyMode(true);
    const QString song = audio(QStringLiteral("uno/tema.wav"));
    ASSERT_EQ(import({song}).size(), 1);
    EXPECT_TRUE(import({song}).isEmpty());
    EXPECT_EQ(library().importError(), QStringLiteral("Todos los archivos ya estaban en la biblioteca."));
    EXPECT_TRUE(consoleHas(QStringLiteral("⏭️ Already imported: tema.wav")));

    // A stored copy under an identifier prefix counts by its original name.
    const QString twin = audio(QStringLiteral("dos/tema.wav"));
    library().modifyTracks([](QList<Track>& tracks) {
        const QString prefixed = QStringLiteral("0F0F0F0F-1111-2222-3333-444444444444-tema.wav");
        QFile::rename(musicStorageFolder() + QStringLiteral("/tema.wav"), musicStorageFolder() + QLatin1Char('/') + prefixed);
        tracks[0].localPath = prefixed;
    });
    EXPECT_TRUE(import({twin}).isEmpty());

    // Same name, other size: another file.
    const QString other = tempPath(QStringLiteral("in/tres/tema.wav"));
    QDir().mkpath(QFileInfo(other).absolutePath());
    ASSERT_TRUE(writeSineWav(other, 8000, 0, 12000, 440.0));
    EXPECT_EQ(import({other}).size(), 1);
    EXPECT_EQ(library().tracks().size(), 2);
}

TEST_F(ImportMends, WavInfoGenreYearAndTrackNumberAreRead)
{
    const QString path = audio(QStringLiteral("info.wav"));
    {
        TagLib::RIFF::WAV::File file(QFile::encodeName(path).constData());
        TagLib::RIFF::Info::Tag* info = file.InfoTag();
        info->setFieldText("INAM", "Titulo INFO");
        info->setFieldText("IART", "Artista INFO");
        info->setFieldText("IGNR", "Jazz");
        info->setFieldText("ICRD", "1999-05-01");
        info->setFieldText("ITRK", " 7/12");
        ASSERT_TRUE(file.save(TagLib::RIFF::WAV::File::Info));
    }
    const auto ids = import({path});
    ASSERT_EQ(ids.size(), 1);
    const Track* t = track(ids[0]);
    EXPECT_EQ(t->title, QStringLiteral("Titulo INFO"));
    EXPECT_EQ(t->artist, QStringLiteral("Artista INFO"));
    EXPECT_EQ(t->genre, QStringLiteral("Jazz"));
    EXPECT_EQ(t->year, 1999);
    EXPECT_EQ(t->trackNumber, 7);
}

TEST_F(ImportMends, TagValuesAreCutTo64KB)
{
    // One megabyte of two-byte characters after a one-byte one: the cut must not split a character.
    const QString title = QStringLiteral("a") + QString(512 * 1024, QChar(u'ñ'));
    const QString path = tagged(QStringLiteral("largo.mp3"), title, QStringLiteral("Artista"));
    const auto ids = import({path});
    ASSERT_EQ(ids.size(), 1);
    const QByteArray stored = track(ids[0])->title.toUtf8();
    EXPECT_EQ(stored.size(), 64 * 1024 - 1);
    EXPECT_TRUE(title.startsWith(track(ids[0])->title));
    for (const QString& line : std::as_const(console))
        EXPECT_LT(line.toUtf8().size(), 70 * 1024);
}

TEST_F(ImportMends, NamesThatAreNotUtf8AndUnreadableFoldersAreWarnings)
{
    const QString root = folder(QStringLiteral("raíz"));
    audio(QStringLiteral("raíz/buena.wav"));
    const QByteArray rawName = QFile::encodeName(root) + "/mal\xff\xfe.wav";
    const int fd = ::open(rawName.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const QString locked = folder(QStringLiteral("raíz/cerrada"));
    audio(QStringLiteral("raíz/cerrada/oculta.wav"));
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));

    QList<QUuid> ids;
    {
        PermissionsEnforced enforced;
        ids = import({root});
    }
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(track(ids[0])->title, QStringLiteral("buena"));
    const QStringList warnings = library().importWarnings();
    ASSERT_EQ(warnings.size(), 2) << warnings.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(warnings.contains(QStringLiteral("cerrada: no se pudo leer la carpeta")));
    const QString badName = QStringLiteral("mal\uFFFD\uFFFD.wav: el nombre no es UTF-8 válido y no se pudo importar");
    EXPECT_TRUE(warnings.contains(badName)) << warnings.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(consoleHas(QStringLiteral("⚠️ Folder cannot be read: cerrada")));
}

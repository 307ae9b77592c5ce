// Import of hostile and damaged files: tag structures nested absurdly deep, special files and link loops
// with audio names, files named several times in one import, same-size different files in copy mode,
// files cut after their headers, files with no audio where their format puts it, a file whose reading runs out
// of time (all its attempts within one budget) and unreadable files in copy mode.

#include "ImportFixture.h"

#include "support/CraftedFiles.h"
#include "support/EncodedAudio.h"
#include "support/PermissionsEnforced.h"
#include "support/QtPrinters.h"

#include "library/ImportTags.h"
#include "platform/RegularFile.h"
#include "platform/TagReader.h"

#include <QElapsedTimer>

#include <taglib/attachedpictureframe.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

using namespace sondrel;
using namespace sondrel::test;

namespace {

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Where the n-th Ogg page (from 0) begins.
qsizetype oggPage(const QByteArray& bytes, int n)
{
    qsizetype at = -1;
    for (int i = 0; i <= n; ++i) {
        at = bytes.indexOf("OggS", at + 1);
        if (at < 0)
            return -1;
    }
    return at;
}

// Where the first audio frame of a FLAC stream begins (after the last metadata block).
qsizetype flacFirstFrame(const QByteArray& bytes)
{
    qsizetype pos = 4;
    while (pos + 4 <= bytes.size()) {
        const auto* h = reinterpret_cast<const unsigned char*>(bytes.constData() + pos);
        const qsizetype length = qsizetype(h[1]) << 16 | qsizetype(h[2]) << 8 | h[3];
        pos += 4 + length;
        if (h[0] & 0x80)
            return pos;
    }
    return -1;
}

}  // namespace

class ImportHostileFiles : public ImportFixture {};

TEST_F(ImportHostileFiles, TagsNestedAbsurdlyDeepAreRefusedAsUnreadable)
{
    // The template's frames without its own (empty) tag.
    const QByteArray encoded = readAll(templatePath("mp3"));
    ASSERT_TRUE(encoded.startsWith("ID3"));
    const auto* h = reinterpret_cast<const unsigned char*>(encoded.constData());
    const QByteArray mp3 = encoded.mid(10 + (h[6] << 21 | h[7] << 14 | h[8] << 7 | h[9]));
    ASSERT_TRUE(writeBytes(tempPath(QStringLiteral("in/capítulos.mp3")), nestedChapterTag(20000) + mp3));
    ASSERT_TRUE(writeBytes(tempPath(QStringLiteral("in/índice.mp3")), nestedChapterTag(20000, true) + mp3));
    ASSERT_TRUE(writeBytes(tempPath(QStringLiteral("in/átomos.m4a")), nestedAtoms(100000)));
    // Chapters a few levels deep are what real files carry: read as usual.
    ASSERT_TRUE(writeBytes(tempPath(QStringLiteral("in/normal.mp3")), nestedChapterTag(3) + mp3));

    const auto ids = import({tempPath(QStringLiteral("in"))});
    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(track(ids[0])->title, QStringLiteral("normal"));
    EXPECT_GT(track(ids[0])->duration, 0);
    QStringList warnings = library().importWarnings();
    warnings.sort();
    EXPECT_EQ(warnings, (QStringList{QStringLiteral("capítulos.mp3: no se pudo leer"), QStringLiteral("átomos.m4a: no se pudo leer"),
                                     QStringLiteral("índice.mp3: no se pudo leer")}));
}

TEST_F(ImportHostileFiles, OnlyRegularFilesAreImportedAndTheRestAreWarnings)
{
    const QString root = folder(QStringLiteral("especiales"));
    audio(QStringLiteral("especiales/buena.wav"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + QStringLiteral("/tubo.mp3")).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), root + QStringLiteral("/cero.mp3")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/b.mp3"), root + QStringLiteral("/a.mp3")));  // a → b → a
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/a.mp3"), root + QStringLiteral("/b.mp3")));
    const QByteArray socketPath = QFile::encodeName(root + QStringLiteral("/enchufe.mp3"));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    // Named directly as well.
    const QString looseFifo = tempPath(QStringLiteral("in/suelta.mp3"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(looseFifo).constData(), 0644), 0);
    const QString looseZero = tempPath(QStringLiteral("in/nulo.flac"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), looseZero));

    QElapsedTimer timer;
    timer.start();
    const auto ids = import({root, looseFifo, looseZero});
    ::close(sock);
    EXPECT_LT(timer.elapsed(), 60000);
    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(track(ids[0])->title, QStringLiteral("buena"));
    QStringList warnings = library().importWarnings();
    warnings.sort();
    EXPECT_EQ(warnings, (QStringList{QStringLiteral("a.mp3: no se pudo leer"), QStringLiteral("b.mp3: no se pudo leer"),
                                     QStringLiteral("cero.mp3: no se pudo leer"), QStringLiteral("enchufe.mp3: no se pudo leer"),
                                     QStringLiteral("nulo.flac: no se pudo leer"), QStringLiteral("suelta.mp3: no se pudo leer"),
                                     QStringLiteral("tubo.mp3: no se pudo leer")}));
    EXPECT_TRUE(consoleHas(QStringLiteral("⚠️ Not a regular file, not imported: tubo.mp3")));
}

TEST_F(ImportHostileFiles, AFileNamedSeveralTimesInOneImportIsAddedOnce)
{
    for (const bool copy : {false, true}) {
        LibraryManager::resetForTesting();
        setCopyMode(copy);
        const QString sub = copy ? QStringLiteral("copia") : QStringLiteral("referencia");
        const QString dup = folder(sub + QStringLiteral("/dup"));
        const QString song = audio(sub + QStringLiteral("/dup/a.wav"));
        const QString link = tempPath(QStringLiteral("in/") + sub + QStringLiteral("/enlace.wav"));
        ASSERT_TRUE(QFile::link(song, link));
        const qsizetype before = library().tracks().size();
        const auto ids = import({dup, song, dup + QStringLiteral("/../dup/a.wav"), link, song});
        ASSERT_EQ(ids.size(), 1) << sub.toStdString();
        EXPECT_EQ(library().tracks().size(), before + 1);
        EXPECT_EQ(library().importTotal(), 1);
        EXPECT_TRUE(library().importWarnings().isEmpty());
        if (copy) {
            EXPECT_EQ(QDir(storageFolder()).entryList(QDir::Files), QStringList{QStringLiteral("a.wav")});
        }
    }
}

TEST_F(ImportHostileFiles, CopyModeTellsSameSizeFilesApartByTheirContent)
{
    setCopyMode(true);
    // Two albums' first tracks: same name, same length, other sound.
    const QString first = tempPath(QStringLiteral("in/uno/01.wav"));
    const QString second = tempPath(QStringLiteral("in/dos/01.wav"));
    QDir().mkpath(QFileInfo(first).absolutePath());
    QDir().mkpath(QFileInfo(second).absolutePath());
    ASSERT_TRUE(writeSineWav(first, 8000, 0, 8000, 440.0));
    ASSERT_TRUE(writeSineWav(second, 8000, 0, 8000, 660.0));
    // Long ones that differ only near their end.
    const QString longFirst = tempPath(QStringLiteral("in/uno/02.wav"));
    const QString longSecond = tempPath(QStringLiteral("in/dos/02.wav"));
    ASSERT_TRUE(writeSineWav(longFirst, 8000, 0, 160000, 440.0));
    QByteArray bytes = readAll(longFirst);
    bytes[bytes.size() - 100] = char(bytes[bytes.size() - 100] ^ 0x55);
    ASSERT_TRUE(writeBytes(longSecond, bytes));
    ASSERT_EQ(QFileInfo(first).size(), QFileInfo(second).size());
    // Long ones with the same first and last 64 KB (silence at both ends) and another middle.
    const QString quietFirst = tempPath(QStringLiteral("in/uno/03.wav"));
    const QString quietSecond = tempPath(QStringLiteral("in/dos/03.wav"));
    const qint64 rate = 44100;
    const auto quietEnds = [&](double frequency) {
        return [=](qint64 frame, int) {
            return frame < rate || frame >= 2 * rate ? 0.0 : 0.5 * std::sin(2 * M_PI * frequency * double(frame) / rate);
        };
    };
    ASSERT_TRUE(writeMultichannelWav(quietFirst, int(rate), 1, 3 * rate, quietEnds(440.0)));
    ASSERT_TRUE(writeMultichannelWav(quietSecond, int(rate), 1, 3 * rate, quietEnds(550.0)));
    const QByteArray quietBytes = readAll(quietFirst), otherQuietBytes = readAll(quietSecond);
    ASSERT_EQ(quietBytes.size(), otherQuietBytes.size());
    ASSERT_EQ(quietBytes.left(64 * 1024), otherQuietBytes.left(64 * 1024));
    ASSERT_EQ(quietBytes.right(64 * 1024), otherQuietBytes.right(64 * 1024));
    ASSERT_NE(quietBytes, otherQuietBytes);

    ASSERT_EQ(import({first, longFirst, quietFirst}).size(), 3);
    const auto ids = import({second, longSecond, quietSecond});
    EXPECT_EQ(ids.size(), 3) << library().importError().value_or(QString()).toStdString();
    EXPECT_EQ(library().tracks().size(), 6);
    // The same files again are known, by content as before.
    EXPECT_TRUE(import({first, second, longFirst, longSecond, quietFirst, quietSecond}).isEmpty());
    EXPECT_EQ(library().importError(), QStringLiteral("Todos los archivos ya estaban en la biblioteca."));
}

TEST_F(ImportHostileFiles, CopyModeRefusesAByteIdenticalCopyInTheSameImportAsInALaterOne)
{
    setCopyMode(true);
    // The same file in two folders: small (its digest covers it all) and large (compared in full).
    for (const qint64 frames : {qint64(8000), qint64(160000)}) {
        SCOPED_TRACE(frames);
        library().setTracks({});
        QDir(storageFolder()).removeRecursively();
        const QString tag = QString::number(frames);
        const QString original = tempPath(QStringLiteral("in/") + tag + QStringLiteral("/uno/tema.wav"));
        const QString copy = tempPath(QStringLiteral("in/") + tag + QStringLiteral("/dos/tema.wav"));
        QDir().mkpath(QFileInfo(original).absolutePath());
        ASSERT_TRUE(writeSineWav(original, 8000, 0, frames, 440.0));
        ASSERT_TRUE(writeBytes(copy, readAll(original)));

        // One after the other: the second is known.
        ASSERT_EQ(import({original}).size(), 1);
        EXPECT_TRUE(import({copy}).isEmpty());
        EXPECT_EQ(library().importError(), QStringLiteral("Todos los archivos ya estaban en la biblioteca."));
        EXPECT_EQ(library().tracks().size(), 1);

        // In one import: the same, the first is kept.
        library().setTracks({});
        QDir(storageFolder()).removeRecursively();
        const auto ids = import({original, copy});
        ASSERT_EQ(ids.size(), 1);
        EXPECT_EQ(library().tracks().size(), 1);
        EXPECT_EQ(QDir(storageFolder()).entryList(QDir::Files), QStringList{QStringLiteral("tema.wav")});
        EXPECT_TRUE(library().importWarnings().isEmpty());
        EXPECT_TRUE(consoleHas(QStringLiteral("⏭️ Already imported: tema.wav")));
    }
}

TEST_F(ImportHostileFiles, FilesCutAfterTheirHeadersAreRefusedAsUnreadable)
{
    const QString whole = tempPath(QStringLiteral("enteros"));
    QDir().mkpath(whole);
    const QString flac = whole + QStringLiteral("/a.flac");
    const QString opus = whole + QStringLiteral("/a.opus");
    ASSERT_TRUE(encodeSine(flac, AudioFormat::Flac, 3.0));
    ASSERT_TRUE(encodeSine(opus, AudioFormat::Opus, 3.0));
    const QByteArray flacBytes = readAll(flac);
    const QByteArray opusBytes = readAll(opus);
    const qsizetype frame = flacFirstFrame(flacBytes);
    ASSERT_GT(frame, 0);
    const qsizetype audioPage = oggPage(opusBytes, 2);  // after the identification and comment headers
    ASSERT_GT(audioPage, 0);

    // Headers whole, no audio: STREAMINFO and a few bytes of the first frame; the Opus headers and part of
    // the first audio page.
    ASSERT_TRUE(writeBytes(tempPath(QStringLiteral("in/cortado.flac")), flacBytes.left(frame + 6)));
    ASSERT_TRUE(writeBytes(tempPath(QStringLiteral("in/cortado.opus")), opusBytes.left(audioPage + 40)));
    // Cut inside the audio: what is there plays.
    ASSERT_TRUE(writeBytes(tempPath(QStringLiteral("in/mitad.flac")), flacBytes.left(flacBytes.size() / 2)));
    ASSERT_TRUE(writeBytes(tempPath(QStringLiteral("in/mitad.opus")), opusBytes.left(opusBytes.size() / 2)));

    const auto ids = import({tempPath(QStringLiteral("in"))});
    QStringList titles;
    for (const QUuid& id : ids)
        titles.append(track(id)->title);
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("mitad"), QStringLiteral("mitad")}));
    // The FLAC cut mid-stream holds less than its header declares.
    QStringList warnings = library().importWarnings();
    warnings.sort();
    ASSERT_EQ(warnings.size(), 3);
    EXPECT_EQ(warnings.mid(0, 2),
              (QStringList{QStringLiteral("cortado.flac: no se pudo leer"), QStringLiteral("cortado.opus: no se pudo leer")}));
    EXPECT_TRUE(warnings[2].startsWith(QStringLiteral("mitad.flac: el archivo está incompleto"))) << warnings[2].toStdString();
}

TEST_F(ImportHostileFiles, EveryFormatIsRefusedWithoutItsFirstAudioAndKeptWhenCutMidStream)
{
    const QString whole = tempPath(QStringLiteral("enteros"));
    QDir().mkpath(whole);
    const auto encoded = [&](const QString& name, const QString& encoder) {
        const QString path = whole + QLatin1Char('/') + name;
        EXPECT_TRUE(runLaunchLine(QStringLiteral("audiotestsrc num-buffers=130 samplesperbuffer=1024 ! "
                                                 "audio/x-raw,rate=44100,channels=2 ! audioconvert ! ") +
                                  encoder + QStringLiteral(" ! filesink location=\"") + path + QLatin1Char('"')))
            << name.toStdString();
        return readAll(path);
    };
    // An MP3 with a 40 KB cover in its tag, whose bytes look like audio frames as a picture's may; an M4A
    // whose index comes first.
    QByteArray mp3 = encoded(QStringLiteral("a.mp3"), QStringLiteral("lamemp3enc target=bitrate bitrate=128 cbr=true"));
    {
        const QString path = whole + QStringLiteral("/a.mp3");
        QByteArray cover;
        while (cover.size() < 40000)
            cover += mp3.right(mp3.size() / 2);
        TagLib::MPEG::File file(QFile::encodeName(path).constData());
        auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
        picture->setMimeType("image/jpeg");
        picture->setPicture(TagLib::ByteVector(cover.constData(), 40000));
        file.ID3v2Tag(true)->addFrame(picture);
        ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2));
        mp3 = readAll(path);
    }
    const QByteArray m4a = encoded(QStringLiteral("a.m4a"), QStringLiteral("avenc_aac ! mp4mux faststart=true"));
    const QByteArray aac = encoded(QStringLiteral("a.aac"), QStringLiteral("avenc_aac ! aacparse ! audio/mpeg,stream-format=adts"));
    const QByteArray wav = encoded(QStringLiteral("a.wav"), QStringLiteral("wavenc"));
    const QByteArray aiff = encoded(QStringLiteral("a.aiff"), QStringLiteral("aiffmux"));
    const QByteArray opus = encoded(QStringLiteral("a.opus"), QStringLiteral("audioresample ! opusenc ! oggmux"));
    ASSERT_TRUE(mp3.startsWith("ID3"));
    const auto* h = reinterpret_cast<const unsigned char*>(mp3.constData());
    const qsizetype mp3Tag = 10 + (h[6] << 21 | h[7] << 14 | h[8] << 7 | h[9]);
    ASSERT_GT(mp3Tag, 40000);
    const qsizetype m4aData = m4a.indexOf("mdat");  // after the index
    ASSERT_GT(m4aData, m4a.indexOf("moov"));
    ASSERT_GT(m4a.indexOf("moov"), 0);
    const qsizetype wavData = wav.indexOf("data");
    const qsizetype aiffData = aiff.indexOf("SSND");
    ASSERT_GT(wavData, 0);
    ASSERT_GT(aiffData, 0);

    // A COMM chunk declaring 65,535 channels of 65,535 bits: a frame larger than the file.
    QByteArray aiffHuge = aiff;
    const qsizetype comm = aiff.indexOf("COMM");
    ASSERT_GT(comm, 0);
    for (const qsizetype at : {comm + 8, comm + 9, comm + 14, comm + 15})
        aiffHuge[at] = char(0xFF);

    // Header fields at their largest or smallest, each of which overflowed or ran away somewhere in the reading:
    // an M4A whose movie time scale and media duration are 2^32 - 1 (their product passes 64 bits); an M4A
    // followed by a box whose 64-bit size is 2^63 - 1; an AIFF whose sample rate is a denormal number (about
    // 1e-310 Hz); an Opus file whose first audio page's granule position is 2^63 - 1, its last page's 1 and its
    // pre-skip 65,535; a Core Audio file whose second chunk's size is 2^63 - 1.
    const auto setBytes = [](QByteArray& bytes, qsizetype at, const QByteArray& value) {
        ASSERT_GE(at, 0);
        bytes.replace(at, value.size(), value);
    };
    QByteArray m4aScales = m4a;
    ASSERT_EQ(m4a.at(m4a.indexOf("mvhd") + 4), 0);  // version 0: 32-bit times
    ASSERT_EQ(m4a.at(m4a.indexOf("mdhd") + 4), 0);
    setBytes(m4aScales, m4a.indexOf("mvhd") + 4 + 12, QByteArray(4, char(0xFF)));
    setBytes(m4aScales, m4a.indexOf("mdhd") + 4 + 16, QByteArray(4, char(0xFF)));
    QByteArray m4aNoMediaHeader = m4a;  // a sound track without its media header (no time scale)
    setBytes(m4aNoMediaHeader, m4a.indexOf("mdhd"), QByteArray("mdhx"));
    const QByteArray m4aHugeBox = m4a + QByteArray("\0\0\0\x01" "free" "\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 16) + QByteArray(16, '\0');
    QByteArray aiffRate = aiff;
    setBytes(aiffRate, comm + 16, QByteArray("\x3B\xF9", 2));  // the exponent: 2^-1030
    QByteArray opusGranules = opus;
    const qsizetype lastPage = opus.lastIndexOf("OggS");
    ASSERT_GT(lastPage, oggPage(opus, 2));
    setBytes(opusGranules, oggPage(opus, 2) + 6, QByteArray("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 8));
    setBytes(opusGranules, lastPage + 6, QByteArray("\x01\0\0\0\0\0\0\0", 8));
    setBytes(opusGranules, opus.indexOf("OpusHead") + 10, QByteArray("\xFF\xFF", 2));
    // An M4A whose freeform item's name box declares 2^32 - 8 bytes.
    QByteArray m4aFreeform;
    {
        const QString path = whole + QStringLiteral("/libre.m4a");
        ASSERT_TRUE(writeBytes(path, m4a));
        TagLib::MP4::File file(QFile::encodeName(path).constData());
        file.tag()->setItem("----:com.apple.iTunes:Nota", TagLib::StringList(TagLib::String("texto")));
        ASSERT_TRUE(file.save());
        m4aFreeform = readAll(path);
        setBytes(m4aFreeform, m4aFreeform.indexOf("name", m4aFreeform.indexOf("----")) - 4, QByteArray("\xFF\xFF\xFF\xF8", 4));
    }
    // Bytes with no audio where an MP3's audio begins: zeros; random bytes (among which frame headers turn up, but
    // no run of frames); audio past a short way after the tag. Junk before the first frame is allowed for.
    const QByteArray frames = mp3.mid(mp3Tag);
    QByteArray random(2 * 1024 * 1024, Qt::Uninitialized);
    quint32 seed = 12345;
    for (char& byte : random) {
        seed = seed * 1664525u + 1013904223u;
        byte = char(seed >> 24);
    }
    const QByteArray farAudio = mp3.left(mp3Tag) + QByteArray(1536 * 1024, '\0') + frames;

    const QByteArray cafHugeChunk = QByteArray("caff\0\x01\0\0" "desc\0\0\0\0\0\0\0\x20", 20) + QByteArray(32, '\0') +
                                    QByteArray("free\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 12) + QByteArray(64, '\0');

    struct Case {
        QString name;
        QByteArray bytes;
        bool imported;
        bool incomplete = false;  // imported, and named as holding less than its header declares
    };
    const Case cases[] = {
        {QStringLiteral("tag-cortado.mp3"), mp3.left(20000), false},          // inside the cover
        {QStringLiteral("tras-tag.mp3"), mp3.left(mp3Tag + 100), false},      // the first frame cut
        {QStringLiteral("mitad.mp3"), mp3.left(mp3.size() / 2), true},        // no header declares its length
        {QStringLiteral("tras-indice.m4a"), m4a.left(m4aData + 4), false},   // the index, no samples
        {QStringLiteral("mitad.m4a"), m4a.left(m4a.size() / 2), true, true},
        {QStringLiteral("cabecera.aac"), aac.left(8), false},
        {QStringLiteral("mitad.aac"), aac.left(aac.size() / 2), true},
        {QStringLiteral("cabecera.wav"), wav.left(wavData + 8), false},
        {QStringLiteral("mitad.wav"), wav.left(wav.size() / 2), true, true},
        {QStringLiteral("cabecera.aiff"), aiff.left(aiffData + 16), false},
        {QStringLiteral("mitad.aiff"), aiff.left(aiff.size() / 2), true, true},
        {QStringLiteral("canales.aiff"), aiffHuge, false},
        {QStringLiteral("escalas.m4a"), m4aScales, false},
        {QStringLiteral("sin-mdhd.m4a"), m4aNoMediaHeader, false},
        {QStringLiteral("libre.m4a"), m4aFreeform, true},
        {QStringLiteral("caja-enorme.m4a"), m4aHugeBox, true},
        {QStringLiteral("trozos-al-principio.m4a"), mp4ChunksAllAtTheStart(65536), true},
        {QStringLiteral("frecuencia-minima.aiff"), aiffRate, false},
        {QStringLiteral("granulos.opus"), opusGranules, false},
        {QStringLiteral("trozo-enorme.caf"), cafHugeChunk, false},
        {QStringLiteral("ceros.mp3"), QByteArray(3 * 1024 * 1024, '\0'), false},
        {QStringLiteral("ceros.flac"), QByteArray(3 * 1024 * 1024, '\0'), false},
        {QStringLiteral("azar.mp3"), random, false},
        {QStringLiteral("azar.aac"), random, false},
        {QStringLiteral("audio-lejos.mp3"), farAudio, false},
        {QStringLiteral("basura-delante.mp3"), random.left(3000) + frames, true},
        {QStringLiteral("dos-tags.mp3"), mp3.left(mp3Tag) + mp3, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name.toStdString());
        const QString path = tempPath(QStringLiteral("in/") + k.name);
        ASSERT_TRUE(writeBytes(path, k.bytes));
        library().setTracks({});
        const auto ids = import({path});
        if (k.imported) {
            ASSERT_EQ(ids.size(), 1);
            EXPECT_GT(track(ids[0])->duration, 0);
            EXPECT_TRUE(std::isfinite(track(ids[0])->duration));
            if (k.incomplete) {
                ASSERT_EQ(library().importWarnings().size(), 1);
                EXPECT_TRUE(library().importWarnings()[0].startsWith(k.name + QStringLiteral(": el archivo está incompleto")))
                    << library().importWarnings()[0].toStdString();
            } else {
                EXPECT_TRUE(library().importWarnings().isEmpty());
            }
        } else {
            EXPECT_TRUE(ids.isEmpty());
            EXPECT_EQ(library().importWarnings(), QStringList{k.name + QStringLiteral(": no se pudo leer")});
        }
    }
}

TEST_F(ImportHostileFiles, AnUnreadableFileInCopyModeGetsOnlyTheUnreadableWarning)
{
    // Refused to this thread (the copy) and holding nothing to decode (the reading, on other threads).
    setCopyMode(true);
    const QString locked = tempPath(QStringLiteral("in/cerrado.wav"));
    ASSERT_TRUE(writeBytes(locked, "Esto no es audio."));
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
    QList<QUuid> ids;
    {
        PermissionsEnforced enforced;
        ids = import({locked});
    }
    EXPECT_TRUE(ids.isEmpty());
    EXPECT_EQ(library().importWarnings(), QStringList{QStringLiteral("cerrado.wav: no se pudo leer")});
    EXPECT_TRUE(QDir(storageFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(ImportHostileFiles, GigabytesWithoutAudioAreRefusedInSecondsAndTheFileBesideThemImported)
{
    // 8 GiB of zeros named as an MP3 (sparse: nothing written), beside a good one.
    const QString root = folder(QStringLiteral("grande"));
    audio(QStringLiteral("grande/buena.mp3"), "mp3");
    QFile zeros(root + QStringLiteral("/ceros.mp3"));
    ASSERT_TRUE(zeros.open(QIODevice::WriteOnly) && zeros.resize(8LL << 30));
    zeros.close();

    QElapsedTimer timer;
    timer.start();
    const qint64 readBefore = RegularFile::bytesReadInProcess();
    const auto ids = import({root});
    const qint64 read = RegularFile::bytesReadInProcess() - readBefore;
    EXPECT_LT(timer.elapsed(), 30000);
    // Each reading of the zeros (the import reads again a file that gave no length) looks no further than a
    // mebibyte past where the audio must begin, about 2 MiB each time, and the good file is small. TagLib, handed
    // the zeros, would walk on through them looking for a frame for as long as the reading's budget allowed:
    // hundreds of megabytes on a busy machine.
    EXPECT_LT(read, 32 << 20) << "bytes read";
    // The zeros are refused only once the window where a first frame may begin (1 MiB) was searched: fewer bytes
    // counted would mean the count missed the reading.
    EXPECT_GE(read, 1 << 20) << "bytes read";
    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(track(ids[0])->title, QStringLiteral("buena"));
    EXPECT_EQ(library().importWarnings(), QStringList{QStringLiteral("ceros.mp3: no se pudo leer")});
}

TEST_F(ImportHostileFiles, AFileWhoseReadingRunsOutOfTimeIsNamedAndTheRestImported)
{
    // Audio at the start, then a gigabyte of zeros (sparse): with no header giving its length, TagLib looks for
    // the last frame from the end backwards, byte by byte, for minutes.
    const QByteArray encoded = readAll(templatePath("mp3"));
    ASSERT_TRUE(encoded.startsWith("ID3"));
    const auto* h = reinterpret_cast<const unsigned char*>(encoded.constData());
    const QByteArray frames = encoded.mid(10 + (h[6] << 21 | h[7] << 14 | h[8] << 7 | h[9]));
    ASSERT_FALSE(frames.left(48).contains("Xing") || frames.left(48).contains("Info"));
    const QString root = folder(QStringLiteral("lenta"));
    audio(QStringLiteral("lenta/buena.mp3"), "mp3");
    const QString slow = root + QStringLiteral("/cola.mp3");
    ASSERT_TRUE(writeBytes(slow, frames));
    ASSERT_EQ(::truncate(QFile::encodeName(slow).constData(), 1LL << 30), 0);

    TagReader::setReadingBudget(std::chrono::seconds(3));
    QElapsedTimer timer;
    timer.start();
    const auto ids = import({root});
    const qint64 elapsed = timer.elapsed();
    TagReader::setReadingBudget(TagReader::kReadingBudget);
    EXPECT_LT(elapsed, 60000);
    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(track(ids[0])->title, QStringLiteral("buena"));
    EXPECT_EQ(library().importWarnings(), QStringList{QStringLiteral("cola.mp3: leerlo tardó demasiado; no se importó")});
    EXPECT_TRUE(consoleHas(QStringLiteral("⚠️ Reading took too long, not imported: cola.mp3")));
}

namespace {

// The stages of the readings the tag reader began, as it tells them, on the reading threads.
class ReadingStages {
public:
    struct Stage {
        QString file;  // the file's name
        TagReader::ReadingStage stage;
        TagReader::Deadline deadline;
    };
    // `hold` runs at each stage, after it is noted, on the reading's thread.
    explicit ReadingStages(std::function<void(const Stage&, int ofThisFile)> hold = {})
    {
        TagReader::stageStartingForTesting = [this, hold](const QString& path, TagReader::ReadingStage stage,
                                                          TagReader::Deadline deadline) {
            const Stage begun{QFileInfo(path).fileName(), stage, deadline};
            int ofThisFile = 0;
            {
                std::lock_guard lock(m_mutex);
                m_stages.push_back(begun);
                for (const Stage& s : m_stages)
                    ofThisFile += s.file == begun.file ? 1 : 0;
            }
            if (hold)
                hold(begun, ofThisFile);
        };
    }
    ~ReadingStages() { TagReader::stageStartingForTesting = {}; }

    std::vector<Stage> of(const QString& file) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<Stage> stages;
        for (const Stage& s : m_stages)
            if (s.file == file)
                stages.push_back(s);
        return stages;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Stage> m_stages;
};

// A file of zeros, sparse (nothing written), named as an Opus file.
void sparseZeros(const QString& path, qint64 size)
{
    QFile zeros(path);
    ASSERT_TRUE(zeros.open(QIODevice::WriteOnly));
    zeros.close();
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), size), 0);
}

}  // namespace

// Each attempt at a file nothing can measure reads it again; all of them, and every stage of each, keep to the one
// deadline its reading began with, not a budget of their own.
TEST_F(ImportHostileFiles, EveryAttemptAtAFileKeepsTheDeadlineItsReadingBeganWith)
{
    const QString root = folder(QStringLiteral("ceros"));
    audio(QStringLiteral("ceros/buena.mp3"), "mp3");
    sparseZeros(root + QStringLiteral("/ceros.opus"), 64LL << 20);
    // Room for every attempt, however busy the machine.
    TagReader::setReadingBudget(std::chrono::minutes(5));
    ReadingStages stages;
    const auto ids = import({root});
    TagReader::setReadingBudget(TagReader::kReadingBudget);

    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(track(ids[0])->title, QStringLiteral("buena"));
    EXPECT_EQ(library().importWarnings(), QStringList{QStringLiteral("ceros.opus: no se pudo leer")});
    const auto read = stages.of(QStringLiteral("ceros.opus"));
    ASSERT_EQ(read.size(), size_t(2 * kImportDurationAttempts)) << "each attempt: the tags, then the decoder";
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i].stage, i % 2 == 0 ? TagReader::ReadingStage::tags : TagReader::ReadingStage::decoder);
        EXPECT_TRUE(read[i].deadline == read[0].deadline) << "a stage with a deadline of its own";
    }
    EXPECT_EQ(stages.of(QStringLiteral("buena.mp3")).size(), 1u);
}

// A stage held past the file's deadline, as a busy machine may hold it, ends the file's reading: no later stage or
// attempt starts, and the file is named as one whose reading took too long, the file beside it imported.
TEST_F(ImportHostileFiles, AStageHeldPastTheDeadlineEndsTheFilesReading)
{
    struct Held {
        const char* what;
        int stage;  // of the file's stages, from 1: tags and decoder of the first attempt, then of the second
    };
    const Held cases[] = {{"the first attempt's decoder", 2}, {"the second attempt's tags", 3}};
    for (const Held& held : cases) {
        SCOPED_TRACE(held.what);
        LibraryManager::resetForTesting();
        const QString name = QStringLiteral("sostenida%1").arg(held.stage);
        const QString root = folder(name);
        audio(name + QStringLiteral("/buena.mp3"), "mp3");
        sparseZeros(root + QStringLiteral("/ceros.opus"), 64LL << 20);
        std::atomic<bool> holding{false};
        ReadingStages stages([&](const ReadingStages::Stage& stage, int ofThisFile) {
            if (stage.file != QStringLiteral("ceros.opus") || ofThisFile != held.stage)
                return;
            holding = true;
            std::this_thread::sleep_until(stage.deadline + std::chrono::milliseconds(1));
        });
        // Enough for the stages before the held one on a busy machine; the test waits it out once.
        TagReader::setReadingBudget(std::chrono::seconds(10));
        const auto ids = import({root});
        TagReader::setReadingBudget(TagReader::kReadingBudget);

        ASSERT_TRUE(holding) << "the reading ran out before the stage to hold";
        ASSERT_EQ(ids.size(), 1);
        EXPECT_EQ(track(ids[0])->title, QStringLiteral("buena"));
        EXPECT_EQ(library().importWarnings(), QStringList{QStringLiteral("ceros.opus: leerlo tardó demasiado; no se importó")});
        EXPECT_EQ(stages.of(QStringLiteral("ceros.opus")).size(), size_t(held.stage)) << "a stage began past the deadline";
    }
}

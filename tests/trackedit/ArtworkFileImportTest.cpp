/*
 * Feeds image bytes to downscaledArtwork() and artworkFromFile() and checks whether they come back
 * untouched, as a re-encoded and perhaps smaller picture, or not at all. The inputs are made in
 * memory: noise() draws pixels, encoded() turns them into a file's bytes, and formatOf() tells
 * what came out. The last two tests check which tracks lend their artwork to another of the same
 * artist, and how the picker's size follows a count.
 */
#include "trackedit/ArtistArtworkCandidates.h"
#include "trackedit/ArtworkFileImport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sondrel;
using namespace sondrel::trackedit;

namespace {

// The fixed seed gives the same picture on every run. Random pixels hardly compress, so a PNG of
// them stays near three bytes a pixel; the top byte is kept at FF, as Format_RGB32 expects.
QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xFF000000u | (random.generate() & 0xFFFFFFu);
    }
    return image;
}

// A failed save is reported with EXPECT because ASSERT can't be used in a function that returns a
// value; the caller then gets whatever was written.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

// The buffer has no file name and no format is given, so the answer comes from the bytes
// themselves.
QByteArray formatOf(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).format();
}

}  // namespace

TEST(ArtworkFileImport, CommonSmallImagesAreKeptByteForByte)
{
    const QImage image = noise(64, 48);
    for (const char* format : {"jpeg", "png", "bmp", "tiff", "webp"}) {
        const QByteArray bytes = encoded(image, format);
        ASSERT_FALSE(bytes.isEmpty()) << format;
        EXPECT_EQ(downscaledArtwork(bytes), bytes) << format;
    }
    // A 1 × 1 GIF (Qt writes none).
    const QByteArray gif = QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b");
    EXPECT_EQ(downscaledArtwork(gif), gif);
}

TEST(ArtworkFileImport, OtherFormatsAreReencodedAsJpegAndNonImagesRefused)
{
    for (const char* format : {"ppm", "xpm", "pgm"}) {
        // At 40 × 30 the size is no reason to touch the picture: the format alone leads to the
        // JPEG.
        const auto stored = downscaledArtwork(encoded(noise(40, 30), format));
        ASSERT_TRUE(stored) << format;
        EXPECT_EQ(formatOf(*stored), "jpeg") << format;
        EXPECT_EQ(QImage::fromData(*stored).size(), QSize(40, 30)) << format;
    }
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='3000' height='1500'><rect width='3000' height='1500' fill='red'/></svg>";
    const auto fromSvg = downscaledArtwork(svg);
    ASSERT_TRUE(fromSvg);
    EXPECT_EQ(formatOf(*fromSvg), "jpeg");
    // The longer side is brought to 1200 and the other follows: 3000 × 1500 times 0.4 is 1200 ×
    // 600.
    EXPECT_EQ(QImage::fromData(*fromSvg).size(), QSize(1200, 600));

    EXPECT_FALSE(downscaledArtwork(QByteArray("no soy una imagen")));
    EXPECT_FALSE(downscaledArtwork(QByteArray()));
    QByteArray truncated = encoded(noise(64, 64), "png");
    // Sixty bytes still hold the PNG signature and header chunk (8 + 25 bytes) with the
    // dimensions, but not the pixels: a readable header isn't enough.
    truncated.truncate(60);
    EXPECT_FALSE(downscaledArtwork(truncated));
}

TEST(ArtworkFileImport, LargeFilesAreReducedToTheLimit)
{
    // Random pixels keep the PNG well above 1,000,000 bytes.
    const QByteArray big = encoded(noise(1600, 900), "png");
    ASSERT_GT(big.size(), kArtworkKeepBytes);
    const auto stored = downscaledArtwork(big);
    ASSERT_TRUE(stored);
    EXPECT_EQ(formatOf(*stored), "jpeg");
    EXPECT_EQ(QImage::fromData(*stored).size(), QSize(1200, 675));

    // Just above the limit but already small in pixels: re-encoded at its own size.
    QByteArray padded = encoded(noise(500, 500), "bmp");
    // A BMP's size follows from its pixels, here three bytes each: 750,000 plus headers for 500 ×
    // 500, and 1,008,000 for 600 × 560, one on either side of the limit.
    ASSERT_LT(padded.size(), kArtworkKeepBytes);
    const QByteArray large = encoded(noise(600, 560), "bmp");
    ASSERT_GT(large.size(), kArtworkKeepBytes);
    const auto reencoded = downscaledArtwork(large);
    ASSERT_TRUE(reencoded);
    EXPECT_EQ(QImage::fromData(*reencoded).size(), QSize(600, 560));
    EXPECT_EQ(downscaledArtwork(padded), padded);
}

TEST(ArtworkFileImport, FromFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("tapa.png"));
    const QByteArray bytes = encoded(noise(30, 30), "png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    EXPECT_EQ(artworkFromFile(path), bytes);
    EXPECT_FALSE(artworkFromFile(folder.filePath(QStringLiteral("no-existe.png"))));
    EXPECT_FALSE(artworkFromFile(folder.path()));
}

TEST(ArtistArtworkCandidates, DistinctArtworkOfTheSameArtistIgnoringCase)
{
    const auto make = [](const QString& artist, std::optional<QByteArray> art, const QString& album = {}) {
        Track t;
        t.id = QUuid::createUuid();
        t.artist = artist;
        t.album = album;
        t.artworkData = std::move(art);
        return t;
    };
    const Track self = make(QStringLiteral("Soda"), QByteArray("propia"));
    QList<Track> library{self};
    for (int i = 0; i < 10; ++i)
        library.append(make(QStringLiteral("Soda"), QByteArray("misma tapa"), QStringLiteral("Disco")));
    library.append(make(QStringLiteral("SODA"), QByteArray("misma tapa recodificada")));
    library.append(make(QStringLiteral("soda"), std::nullopt));
    library.append(make(QStringLiteral("Otra"), QByteArray("ajena")));
    // Case is ignored but the trailing space is not, so this counts as another artist.
    library.append(make(QStringLiteral("Soda "), QByteArray("espacio")));

    const QList<Track> found = findArtworkCandidates(self, library);
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].id, library[1].id);  // the first track with given bytes stands for them
    EXPECT_EQ(found[1].artworkData, QByteArray("misma tapa recodificada"));

    // Composed and decomposed accents are the same artist, in either case.
    const Track accented = make(QStringLiteral("Cafe\u0301 Tacvba"), QByteArray("propia"));
    const QList<Track> others{accented, make(QStringLiteral("CAF\u00c9 TACVBA"), QByteArray("tapa")),
                              make(QStringLiteral("Cafe Tacvba"), QByteArray("sin acento"))};
    const QList<Track> same = findArtworkCandidates(accented, others);
    // The spelling without the accent stays out: only the way an accent is encoded is ignored, not
    // the accent.
    ASSERT_EQ(same.size(), 1);
    EXPECT_EQ(same[0].artworkData, QByteArray("tapa"));
}

TEST(ArtistArtworkCandidates, PickerHeight)
{
    const struct {
        qsizetype count;
        int height;
    } cases[] = {{0, 190}, {1, 190}, {4, 190}, {5, 272}, {8, 272}, {9, 376}, {12, 376}, {13, 440}, {400, 440}};
    // The counts sit on both sides of each step (4 and 5, 8 and 9, 12 and 13). None gets the
    // height of one, and 400 shows that growth ends at 440.
    for (const auto& c : cases) {
        EXPECT_EQ(artworkPickerSize(c.count), QSize(436, c.height)) << c.count;
    }
}

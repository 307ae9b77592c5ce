#include "library/ImportTags.h"

#include "support/EncodedAudio.h"
#include "support/TagFixtures.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QFile>

#include <limits>

#include <qcoro/qcorotask.h>
#include <taglib/aifffile.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

using namespace sondrel;
using namespace sondrel::test;

namespace {

MetadataItem item(MetadataCommonKey common, std::optional<QString> key, std::optional<QString> text,
                  std::optional<QByteArray> data = std::nullopt)
{
    return MetadataItem{common, std::move(key), std::move(text), std::move(data)};
}

MetadataItem keyed(const QString& key, const QString& text)
{
    return item(MetadataCommonKey::None, key, text);
}

ImportTags readTags(const QString& path)
{
    return QCoro::waitFor(readImportTags(path, QUrl::fromLocalFile(path)));
}

}  // namespace

TEST(ImportTagsRules, YearTakesTheFirstFourCharactersAsAWholeNumber)
{
    const std::pair<QString, std::optional<qint64>> cases[] = {
        {"2003-05-12", 2003}, {"1999", 1999}, {"c. 1999", std::nullopt}, {"99", 99},
        {"+199", 199},        {"-12", -12},   {" 1999", std::nullopt},   {"", std::nullopt},
        {"+", std::nullopt},  {"19x9", std::nullopt},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(parseTagYear(value), expected) << value.toStdString();
}

TEST(ImportTagsRules, TrackNumberIsThePartBeforeTheSlashTrimmedOfSpacesAndTabs)
{
    const std::pair<QString, std::optional<qint64>> cases[] = {
        {"3/12", 3},
        {" 7 /12", 7},
        {"07", 7},
        {"A1", std::nullopt},
        {"\t4\u00A0", 4},          // tab and no-break space are trimmed
        {"5\n", std::nullopt},     // line breaks are not
        {"", std::nullopt},
        {"/12", std::nullopt},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::nullopt},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(parseTagTrackNumber(value), expected) << value.toStdString();
}

TEST(ImportTagsRules, DefaultTitleDropsOnlyTheLastExtension)
{
    EXPECT_EQ(defaultImportTitle(QUrl::fromLocalFile("/m/Song.name.mp3")), "Song.name");
    EXPECT_EQ(defaultImportTitle(QUrl::fromLocalFile("/m/Sin extension")), "Sin extension");
    EXPECT_EQ(defaultImportTitle(QUrl::fromLocalFile("/m/.hidden")), ".hidden");
}

TEST(ImportTagsRules, NoItemsGiveTheDefaults)
{
    const ImportTags tags = importTagsFromItems({}, "Tema");
    EXPECT_EQ(tags.title, "Tema");
    EXPECT_TRUE(tags.artist.isEmpty());
    EXPECT_TRUE(tags.album.isEmpty());
    EXPECT_FALSE(tags.artworkData || tags.genre || tags.year || tags.trackNumber);
}

TEST(ImportTagsRules, PrecedenceFollowsItemOrder)
{
    const QByteArray first = fakeJpeg('1'), second = fakeJpeg('2');
    const ImportTags tags = importTagsFromItems(
        {
            item(MetadataCommonKey::Title, "TIT2", "A"),
            item(MetadataCommonKey::Title, "TIT2", "B"),           // last common title wins
            item(MetadataCommonKey::Artist, "TPE1", "Uno"),
            item(MetadataCommonKey::Artist, "TPE1", "Dos"),        // first artist wins
            item(MetadataCommonKey::AlbumName, std::nullopt, ""),  // empty: nothing
            keyed("TALB", "Disco"),
            item(MetadataCommonKey::Artwork, "APIC", std::nullopt, first),
            item(MetadataCommonKey::Artwork, "APIC", std::nullopt, second),
            keyed("TCON", "(17)"),                                 // kept as text
            keyed("TCON", "Rock"),
            keyed("TDRC", "c. 1999"),                              // no year: a later item may set it
            keyed("TYER", "2003-05-12"),
            keyed("TRCK", "A1"),
            keyed("trkn", "4/10"),
        },
        "Tema");
    EXPECT_EQ(tags.title, "B");
    EXPECT_EQ(tags.artist, "Uno");
    EXPECT_EQ(tags.album, "Disco");
    EXPECT_EQ(tags.artworkData, first);
    EXPECT_EQ(tags.genre, QString("(17)"));
    EXPECT_EQ(tags.year, 2003);
    EXPECT_EQ(tags.trackNumber, 4);
}

TEST(ImportTagsRules, FrameTitleOnlyWhileTheTitleIsTheDefault)
{
    // A keyed title without a common key is taken only when nothing set the title before.
    EXPECT_EQ(importTagsFromItems({keyed("©nam", "Atom"), keyed("TIT2", "Frame")}, "Tema").title, "Atom");
    EXPECT_EQ(importTagsFromItems({item(MetadataCommonKey::Title, std::nullopt, "Común"), keyed("©nam", "Atom")},
                                  "Tema")
                  .title,
              "Común");
    // A common title after a keyed one still replaces it.
    EXPECT_EQ(importTagsFromItems({keyed("©nam", "Atom"), item(MetadataCommonKey::Title, std::nullopt, "Común")},
                                  "Tema")
                  .title,
              "Común");
}

TEST(ImportTagsRules, AlbumArtistStandsInForAnEmptyArtistAndTextIsKeptAsIs)
{
    const ImportTags tags = importTagsFromItems(
        {item(MetadataCommonKey::Artist, "TPE1", ""), keyed("TPE2", "  Banda "), keyed("aART", "Otra"),
         keyed("©alb", " ")},
        "Tema");
    EXPECT_EQ(tags.artist, "  Banda ");
    EXPECT_EQ(tags.album, " ");
}

TEST(ImportTagsRules, AnArtworkItemWithoutDataLeavesRoomForTheNext)
{
    const QByteArray picture = fakeJpeg('p');
    const ImportTags tags = importTagsFromItems(
        {item(MetadataCommonKey::Artwork, "covr", std::nullopt), item(MetadataCommonKey::Artwork, "covr", std::nullopt, picture)},
        "Tema");
    EXPECT_EQ(tags.artworkData, picture);
}

// ---- Real files ---------------------------------------------------------------------------------

struct FormatCase {
    AudioFormat format;
    int id3Version;
    const char* name;
};

class ImportTagsFileTest : public IsolatedTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ImportTagsFileTest, ReadsEveryFieldAndTheDuration)
{
    const FormatCase c = GetParam();
    const QString path = tempPath(QStringLiteral("Pista.uno.") + extensionOf(c.format));
    ASSERT_TRUE(encodeSine(path, c.format, 1.5));

    const ImportTags untagged = readTags(path);
    EXPECT_EQ(untagged.title, "Pista.uno");
    EXPECT_TRUE(untagged.artist.isEmpty());
    EXPECT_TRUE(untagged.album.isEmpty());
    EXPECT_FALSE(untagged.genre || untagged.year || untagged.trackNumber || untagged.artworkData);
    EXPECT_NEAR(untagged.duration, 1.5, 0.1);

    FixtureTags fixture;
    fixture.title = "Canción ñ";
    fixture.artist = "Los Árboles";
    fixture.album = "Primero";
    fixture.genre = "Rock nacional";
    fixture.year = "2003-05-12";
    fixture.track = "3/12";
    fixture.pictures = {fakeJpeg('a'), fakeJpeg('b')};
    fixture.id3Version = c.id3Version;
    ASSERT_TRUE(writeTags(path, c.format, fixture));

    const ImportTags tags = readTags(path);
    EXPECT_EQ(tags.title, fixture.title);
    EXPECT_EQ(tags.artist, fixture.artist);
    EXPECT_EQ(tags.album, fixture.album);
    EXPECT_EQ(tags.genre, fixture.genre);
    EXPECT_EQ(tags.year, 2003);
    EXPECT_EQ(tags.trackNumber, 3);
    EXPECT_EQ(tags.artworkData, fakeJpeg('a'));
    EXPECT_NEAR(tags.duration, 1.5, 0.1);
}

// An album artist stands in for a missing artist where it is one of the artist's sources (ID3's TPE2,
// MP4's aART); a Xiph comment's ALBUMARTIST is not, and leaves the artist empty.
TEST_P(ImportTagsFileTest, AlbumArtistStandsInForAMissingArtistWhereItIsAnArtistSource)
{
    const FormatCase c = GetParam();
    const bool xiph = c.format == AudioFormat::Flac || c.format == AudioFormat::Ogg || c.format == AudioFormat::Opus;
    const QString path = tempPath(QStringLiteral("a.") + extensionOf(c.format));
    ASSERT_TRUE(encodeSine(path, c.format, 1.0));
    FixtureTags fixture;
    fixture.albumArtist = "Banda";
    fixture.id3Version = c.id3Version;
    ASSERT_TRUE(writeTags(path, c.format, fixture));
    if (xiph) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ASSERT_TRUE(file.readAll().contains("ALBUMARTIST=Banda"));  // the comment is there, and not taken
    }
    EXPECT_EQ(readTags(path).artist, xiph ? QString() : QStringLiteral("Banda"));
}

INSTANTIATE_TEST_SUITE_P(Formats, ImportTagsFileTest,
                         ::testing::Values(FormatCase{AudioFormat::Mp3, 3, "Mp3v23"}, FormatCase{AudioFormat::Mp3, 4, "Mp3v24"},
                                           FormatCase{AudioFormat::M4a, 4, "M4a"}, FormatCase{AudioFormat::Flac, 4, "Flac"},
                                           FormatCase{AudioFormat::Ogg, 4, "Ogg"}, FormatCase{AudioFormat::Opus, 4, "Opus"},
                                           FormatCase{AudioFormat::Wav, 4, "Wav"}, FormatCase{AudioFormat::Aiff, 3, "Aiff"}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

class ImportTagsFileEdges : public IsolatedTest {};

// TagLib keeps MP4 items sorted by name ("aART" before "©ART"); the file's own atom order decides.
TEST_F(ImportTagsFileEdges, Mp4ArtistIsTheFirstArtistAtomInTheFile)
{
    const QString path = tempPath("orden.m4a");
    ASSERT_TRUE(encodeSine(path, AudioFormat::M4a, 1.0));
    FixtureTags fixture;
    fixture.artist = "Segundo";
    fixture.albumArtist = "Primero";
    ASSERT_TRUE(writeTags(path, AudioFormat::M4a, fixture));
    EXPECT_EQ(readTags(path).artist, "Primero");  // aART comes first as written

    // Swap the two atom names in place: now ©ART ("Primero") comes first and aART holds "Segundo"…
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype aArt = bytes.indexOf("aART");
    const qsizetype cArt = bytes.indexOf("\xA9" "ART");
    ASSERT_GT(aArt, 0);
    ASSERT_GT(cArt, aArt);
    bytes.replace(aArt, 4, "\xA9" "ART", 4);
    bytes.replace(cArt, 4, "aART", 4);
    file.seek(0);
    file.write(bytes);
    file.close();
    // …so the file order, not the name order, gives "Primero" again.
    EXPECT_EQ(readTags(path).artist, "Primero");
    fixture = {};
    // With the values swapped the other way round, the first atom in the file wins as well.
    ASSERT_TRUE(encodeSine(path, AudioFormat::M4a, 1.0));
    fixture.artist = "Primero";
    fixture.albumArtist = "Segundo";
    ASSERT_TRUE(writeTags(path, AudioFormat::M4a, fixture));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    bytes = file.readAll();
    const qsizetype a2 = bytes.indexOf("aART"), c2 = bytes.indexOf("\xA9" "ART");
    bytes.replace(a2, 4, "\xA9" "ART", 4);
    bytes.replace(c2, 4, "aART", 4);
    file.seek(0);
    file.write(bytes);
    file.close();
    EXPECT_EQ(readTags(path).artist, "Segundo");
}

TEST_F(ImportTagsFileEdges, NumericGenreStaysText)
{
    const QString path = tempPath("genero.mp3");
    ASSERT_TRUE(encodeSine(path, AudioFormat::Mp3, 1.0));
    FixtureTags fixture;
    fixture.genre = "(17)";
    ASSERT_TRUE(writeTags(path, AudioFormat::Mp3, fixture));
    EXPECT_EQ(readTags(path).genre, QString("(17)"));
}

TEST_F(ImportTagsFileEdges, UndecodableFileGivesZeroDurationAndTheFileName)
{
    const QString path = tempPath("Roto.mp3");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    QElapsedTimer timer;
    timer.start();
    const ImportTags tags = readTags(path);
    EXPECT_GE(timer.elapsed(), 1400);  // three half-second pauses between four attempts
    ImportTags expected = importTagsFromItems({}, "Roto");
    expected.decodable = false;
    EXPECT_EQ(tags, expected);
    EXPECT_EQ(tags.duration, 0);
}

// A field with several values reads as its first value, whatever the format.
TEST_F(ImportTagsFileEdges, TitleWithTwoValuesGivesTheFirstInEveryFormat)
{
    const TagLib::StringList titles = TagLib::StringList(TagLib::String("Living Caves")).append(TagLib::String("Crossroads"));
    TagLib::PropertyMap properties;
    properties.insert("TITLE", titles);
    properties.insert("ARTIST", TagLib::StringList(TagLib::String("Uno")).append(TagLib::String("Dos")));
    const AudioFormat formats[] = {AudioFormat::Mp3, AudioFormat::M4a, AudioFormat::Flac, AudioFormat::Ogg,
                                   AudioFormat::Opus, AudioFormat::Wav, AudioFormat::Aiff};
    for (const AudioFormat format : formats) {
        const QString path = tempPath(QStringLiteral("varios.") + extensionOf(format));
        ASSERT_TRUE(encodeSine(path, format, 1.0));
        const QByteArray name = QFile::encodeName(path);
        bool saved = false;
        if (format == AudioFormat::Mp3) {
            TagLib::MPEG::File file(name.constData());
            file.ID3v2Tag(true)->setProperties(properties);
            saved = file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v4);
        } else if (format == AudioFormat::Wav) {
            TagLib::RIFF::WAV::File file(name.constData());
            file.ID3v2Tag()->setProperties(properties);
            saved = file.save(TagLib::RIFF::WAV::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v4);
        } else if (format == AudioFormat::Aiff) {
            TagLib::RIFF::AIFF::File file(name.constData());
            file.tag()->setProperties(properties);
            saved = file.save(TagLib::ID3v2::v4);
        } else {
            TagLib::FileRef file(name.constData());
            file.file()->setProperties(properties);
            saved = file.save();
        }
        ASSERT_TRUE(saved) << extensionOf(format).toStdString();
        const ImportTags tags = readTags(path);
        EXPECT_EQ(tags.title, QStringLiteral("Living Caves")) << extensionOf(format).toStdString();
        EXPECT_EQ(tags.artist, QStringLiteral("Uno")) << extensionOf(format).toStdString();
    }
}

/*
 * Checks the numbers that the admin page shows. The first tests compute the statistics directly
 * from track lists and format sizes without a store. The fixture tests at the end go through the
 * controller, where track figures are ready after settle() but the space used is measured in the
 * background and must be waited for.
 */
#include "admin/LibraryAdminStats.h"
#include "admin/StoredCopies.h"
#include "admin/AdminFixture.h"

using namespace sondrel;
using sondrel::test::waitUntil;
using sondrel::test::AdminTest;

namespace {

// Returns a track that no "missing" figure counts, so a test can take away one thing and see
// exactly one number change.
Track track(const QString& title, const QString& artist)
{
    Track t;
    t.id = QUuid::createUuid();
    t.title = title;
    t.artist = artist;
    t.album = QStringLiteral("Álbum");
    t.genre = QStringLiteral("Rock");
    t.year = 1990;
    t.replayGain = -3.5f;
    t.artworkData = QByteArray("img");
    return t;
}

}  // namespace

TEST(LibraryAdminStats, EmptyLibraryHasNoFigures)
{
    EXPECT_EQ(LibraryAdminStats::compute({}), LibraryAdminStats{});
    EXPECT_EQ(songCountText(0), QStringLiteral("0 canciones"));
    EXPECT_EQ(songCountText(1), QStringLiteral("1 canciones"));
}

TEST(LibraryAdminStats, EachFigureCountsWhatItNames)
{
    Track complete = track(QStringLiteral("Uno"), QStringLiteral("A"));
    Track noGain = track(QStringLiteral("Dos"), QStringLiteral("A"));
    noGain.replayGain.reset();
    Track emptyArtwork = track(QStringLiteral("Tres"), QStringLiteral("A"));
    emptyArtwork.artworkData = QByteArray();  // present though empty
    Track noArtwork = track(QStringLiteral("Cuatro"), QStringLiteral("A"));
    noArtwork.artworkData.reset();
    // An empty genre still counts as present, whereas the empty album further down counts as
    // missing data.
    Track emptyGenre = track(QStringLiteral("Cinco"), QStringLiteral("A"));
    emptyGenre.genre = QString();  // present: complete
    Track noYear = track(QStringLiteral("Seis"), QStringLiteral("A"));
    noYear.year.reset();
    Track emptyAlbum = track(QStringLiteral("Siete"), QStringLiteral("A"));
    emptyAlbum.album.clear();
    // This album name is text like any other, so the track counts as unknown album but not as
    // missing data.
    Track unknown = track(QStringLiteral("Ocho"), QStringLiteral("A"));
    unknown.album = QStringLiteral("Unknown Album");
    Track otherCase = track(QStringLiteral("Nueve"), QStringLiteral("A"));
    otherCase.album = QStringLiteral("unknown album");

    const LibraryAdminStats s = LibraryAdminStats::compute(
        {complete, noGain, emptyArtwork, noArtwork, emptyGenre, noYear, emptyAlbum, unknown, otherCase});
    EXPECT_EQ(s.count, 9);
    EXPECT_EQ(s.withoutGain, 1);
    EXPECT_EQ(s.withoutArtwork, 1);
    EXPECT_EQ(s.missingMeta, 2);  // no year, empty album
    EXPECT_EQ(s.unknownAlbum, 1);
    // The nine tracks share an artist but differ in title, which is not enough for a group.
    EXPECT_EQ(s.duplicateGroups, 0);
}

TEST(LibraryAdminStats, CopiesDifferingInCaseAndBlanksFormOneGroup)
{
    const LibraryAdminStats s = LibraryAdminStats::compute({
        track(QStringLiteral("Canción "), QStringLiteral("SODA")),
        track(QStringLiteral("canción"), QStringLiteral(" soda\n")),
        track(QStringLiteral("  CANCIÓN"), QStringLiteral("Soda")),
        track(QStringLiteral("Canción"), QStringLiteral("Otra")),  // another artist: no group
        track(QStringLiteral("X"), QStringLiteral("Y")),
        track(QStringLiteral("x"), QStringLiteral("y")),
    });
    // Three spellings of the first song and two of the "X" pair give two groups and 3 + 2 tracks.
    // The song by another artist is in neither figure.
    EXPECT_EQ(s.duplicateGroups, 2);
    EXPECT_EQ(s.duplicateTracks, 5);
}

TEST(StoredCopies, SizesAreShownInKilobytesMegabytesOrGigabytes)
{
    // The units change at exactly 1048576 and 1073741824 bytes. Kilobytes are cut off, so one byte
    // under a megabyte gives 1023 KB, while megabytes are rounded, so one byte under a gigabyte
    // gives 1024.0 MB.
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {{0, "0 KB"}, {1023, "0 KB"}, {524288, "512 KB"}, {1048575, "1023 KB"},
                 {1048576, "1.0 MB"}, {1073741823, "1024.0 MB"}, {1073741824, "1.00 GB"}};
    for (const auto& c : cases)
        EXPECT_EQ(StoredCopies::formatSize(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

class SpaceUsedTest : public AdminTest {};

TEST_F(SpaceUsedTest, CountsEachStoredFileOnceAndNothingElse)
{
    // The expected total is 300 + 212 = 512 KB. Counting a.mp3 for both of its tracks would give
    // 812 KB, and counting either of the large files would turn the text into megabytes.
    storeFile(QStringLiteral("a.mp3"), 300 * 1024);
    storeFile(QStringLiteral("b.mp3"), 212 * 1024);
    storeFile(QStringLiteral("unnamed.mp3"), 5 * 1024 * 1024);  // no track names it
    {
        QFile outside(appSupportPath(QStringLiteral("outside.mp3")));  // reached only through ".."
        ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
        outside.write(QByteArray(3 * 1024 * 1024, 'x'));
    }
    // A track with just a bookmark has no copy in the app and adds nothing.
    Track referenced = makeTrack(QStringLiteral("Referenciada"));
    referenced.bookmarkData = QByteArray("bookmark");
    store().setTracks({storedTrack(QStringLiteral("A"), QStringLiteral("a.mp3")),
                       storedTrack(QStringLiteral("A bis"), QStringLiteral("a.mp3")),  // the same file
                       storedTrack(QStringLiteral("B"), QStringLiteral("b.mp3")),
                       storedTrack(QStringLiteral("Gone"), QStringLiteral("missing.mp3")),
                       storedTrack(QStringLiteral("Outside"), QStringLiteral("../outside.mp3")), referenced});

    // The ellipsis stands in until the first measurement is back.
    EXPECT_EQ(admin().spaceText(), QStringLiteral("…"));
    ASSERT_TRUE(waitUntil([&] { return admin().spaceText() != QStringLiteral("…"); }));
    EXPECT_EQ(admin().spaceText(), QStringLiteral("512 KB"));
}

TEST_F(SpaceUsedTest, FiguresFollowTheLibraryAndSpaceFollowsTheTrackCount)
{
    admin();
    ASSERT_TRUE(waitUntil([&] { return admin().spaceText() == QStringLiteral("0 KB"); }));
    EXPECT_EQ(admin().stats().count, 0);
    // With no tracks the jobs and the review have nothing to work on and are off, while deleting
    // the music stays available.
    const LibraryAdminButtons idle = admin().buttons();
    EXPECT_FALSE(idle.analyze);
    EXPECT_FALSE(idle.completeMetadata);
    EXPECT_FALSE(idle.fetchArtwork);
    EXPECT_FALSE(idle.reviewDuplicates);
    EXPECT_TRUE(idle.deleteMusic);

    // The file is put on disk before the tracks change, because the change in track count is what
    // leads to a new measurement.
    storeFile(QStringLiteral("a.mp3"), 2 * 1048576);
    store().setTracks({storedTrack(QStringLiteral("A"), QStringLiteral("a.mp3")), makeTrack(QStringLiteral("a"))});
    store().setPlaylists({makePlaylist(QStringLiteral("Lista"))});
    // The playlist count is current at once, while the track figures below need settle().
    EXPECT_EQ(admin().playlistCount(), 1);
    settle();
    EXPECT_EQ(admin().stats().duplicateGroups, 1);
    EXPECT_TRUE(admin().buttons().reviewDuplicates);
    EXPECT_TRUE(admin().buttons().analyze);
    EXPECT_TRUE(waitUntil([&] { return admin().spaceText() == QStringLiteral("2.0 MB"); }));
    EXPECT_EQ(admin().cleanUnknownTitle(), QStringLiteral("Limpiar \"Unknown Album\" (0)"));
}

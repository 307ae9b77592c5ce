/*
 * Checks how a flat list of songs becomes titled, counted and sorted groups, and how wide the
 * cover tiles come out. Tracks are built in memory and passed straight to the grouping functions,
 * so no view, library or event loop is involved. Most expectations concern order and wording:
 * which group comes first, which artist names an album, how counts and durations read in Spanish.
 * The input order of the tracks matters, because it stands for library order in the artwork and
 * track order checks.
 */
#include "views/browser/CoverMetrics.h"
#include "views/browser/LibraryGroup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sondrel;
using namespace sondrel::libraryGroups;

namespace {

// Each call draws a new id, so two tracks with equal texts remain distinct songs. Genre and number
// are absent unless given, which is not the same input as an empty genre.
Track track(const QString& title, const QString& artist, const QString& album, double duration = 60,
            std::optional<QString> genre = std::nullopt, std::optional<qint64> number = std::nullopt)
{
    Track t;
    t.id = QUuid::createUuid();
    t.title = title;
    t.artist = artist;
    t.album = album;
    t.duration = duration;
    t.genre = genre;
    t.trackNumber = number;
    return t;
}

// Keeps the order of the groups, so one list comparison checks both content and sorting.
QStringList titles(const QList<LibraryGroup>& groups)
{
    QStringList out;
    for (const LibraryGroup& g : groups)
        out << g.title;
    return out;
}

QStringList trackTitles(const QList<Track>& tracks)
{
    QStringList out;
    for (const Track& t : tracks)
        out << t.title;
    return out;
}

}  // namespace

TEST(LibraryGroups, EmptyLibraryGivesNoGroups)
{
    for (GroupKind kind : {GroupKind::covers, GroupKind::albums, GroupKind::artists, GroupKind::genres})
        EXPECT_TRUE(buildLibraryGroups(kind, {}).isEmpty());
}

TEST(LibraryGroups, AlbumOrderPutsSinAlbumFirstAndComparesNumbersByValue)
{
    const QList<Track> tracks{track("a", "X", "Disco 10"), track("b", "X", "Disco 2"), track("c", "X", ""),
                              track("d", "X", "disco 2"), track("e", "X", "Alba")};
    const QList<LibraryGroup> groups = buildLibraryGroups(GroupKind::albums, tracks);
    ASSERT_EQ(groups.size(), 5);
    EXPECT_EQ(groups[0].title, "Sin álbum");
    // The title is a display text while the key keeps the raw album string; the source key is
    // therefore the prefix "album-" with nothing after it.
    EXPECT_EQ(groups[0].key, "");
    EXPECT_EQ(groups[0].source.key(), "album-");
    EXPECT_EQ(groups[1].title, "Alba");
    // "Disco 2" and "disco 2" are two groups that compare equal, both before "Disco 10".
    EXPECT_EQ(QSet<QString>({groups[2].title, groups[3].title}), QSet<QString>({"Disco 2", "disco 2"}));
    // Compared as plain text, "Disco 10" would come before "Disco 2" because '1' sorts before '2'.
    // Its last place shows that the digits are read as a number.
    EXPECT_EQ(groups[4].title, "Disco 10");
    EXPECT_EQ(titles(buildLibraryGroups(GroupKind::covers, tracks)), titles(groups));
}

TEST(LibraryGroups, ArtistAndGenreOrders)
{
    const QList<Track> tracks{track("a", "Zoe", "A", 60, "Rock"), track("b", "", "A", 60, ""),
                              track("c", "Babasónicos", "B", 60), track("d", "Soda", "C", 60, "Pop")};
    // "Sin artista" takes its place by its title.
    EXPECT_EQ(titles(buildLibraryGroups(GroupKind::artists, tracks)),
              QStringList({"Babasónicos", "Sin artista", "Soda", "Zoe"}));
    // No genre and an empty genre are one group, last.
    const QList<LibraryGroup> genres = buildLibraryGroups(GroupKind::genres, tracks);
    EXPECT_EQ(titles(genres), QStringList({"Pop", "Rock", "Sin género"}));
    // These are "b", whose genre is an empty string, and "c", which has no genre value at all.
    EXPECT_EQ(genres.last().trackCount, 2);
    // The group does contain tracks, and pickArtworkTrack falls back to the first track when none
    // has artwork. An absent value therefore means that this group is given no artwork track, not
    // that the search failed.
    EXPECT_FALSE(genres.last().artworkTrack.has_value());
    EXPECT_EQ(genres.last().source, LibrarySource::genre(QString()));
}

TEST(LibraryGroups, SameAlbumByTwoArtistsIsOneGroupNamedAfterTheLargerShare)
{
    const QList<Track> more{track("1", "Ana", "Vivo"), track("2", "Beto", "Vivo"), track("3", "Beto", "Vivo")};
    const QList<LibraryGroup> groups = buildLibraryGroups(GroupKind::albums, more);
    ASSERT_EQ(groups.size(), 1);
    // Beto has two of the three songs and Ana one, so the album carries his name although hers
    // comes first in the input.
    EXPECT_EQ(groups[0].subtitle, "Beto");
    EXPECT_EQ(groups[0].trackCount, 3);

    // Equal counts: code point order, capitals before small letters.
    const QList<Track> tie{track("1", "alfa", "Vivo"), track("2", "Zeta", "Vivo")};
    // One song each, so the names decide: 'Z' is U+005A and 'a' is U+0061, which puts "Zeta" ahead
    // of "alfa" although a dictionary would not.
    EXPECT_EQ(buildLibraryGroups(GroupKind::albums, tie)[0].subtitle, "Zeta");

    // The empty artist with the most tracks gives the song count, even with other artists present.
    const QList<Track> anonymous{track("1", "", "Vivo"), track("2", "", "Vivo"), track("3", "Ana", "Vivo")};
    // The empty artist wins by two to one. The text counts the whole group, Ana's song included,
    // hence 3 and not 2.
    EXPECT_EQ(buildLibraryGroups(GroupKind::albums, anonymous)[0].subtitle, "3 canciones");
}

TEST(LibraryGroups, AlbumTracksByNumberThenTitleAndArtworkFromLibraryOrder)
{
    Track two = track("Zamba", "X", "Vivo", 60, std::nullopt, 2);
    Track none = track("Aire", "X", "Vivo");
    none.artworkData = QByteArray("art-of-aire");
    Track one = track("Milonga", "X", "Vivo", 60, std::nullopt, 1);
    one.artworkData = QByteArray("art-of-milonga");
    const LibraryGroup group = buildLibraryGroups(GroupKind::albums, {two, none, one})[0];
    // Numbers 1 and 2 come first. "Aire" has no number and goes last, although its title would put
    // it at the front.
    EXPECT_EQ(trackTitles(group.tracks), QStringList({"Milonga", "Zamba", "Aire"}));
    // The first song with artwork in library order, though it sorts last in the album.
    ASSERT_TRUE(group.artworkTrack);
    // The library order is Zamba, Aire, Milonga. Zamba has no artwork, so the search stops at Aire
    // and never reaches Milonga's.
    EXPECT_EQ(group.artworkTrack->id, none.id);

    // Without artwork anywhere, the first track.
    EXPECT_EQ(pickArtworkTrack({two, track("b", "X", "Vivo")})->id, two.id);
    // With no tracks there is nothing to fall back on, so callers have to be ready for an empty
    // optional.
    EXPECT_FALSE(pickArtworkTrack({}).has_value());
}

TEST(LibraryGroups, ArtistSubtitleCountsTheEmptyAlbumAsOne)
{
    const QList<Track> tracks{track("1", "Ana", "Uno"), track("2", "Ana", ""), track("3", "Ana", "Uno"),
                              track("4", "Beto", "Dos")};
    const QList<LibraryGroup> groups = buildLibraryGroups(GroupKind::artists, tracks);
    ASSERT_EQ(groups.size(), 2);
    // Ana's albums are "Uno", used twice, and the empty one: two distinct albums for three songs.
    EXPECT_EQ(groups[0].subtitle, "2 álbumes · 3 canciones");
    EXPECT_EQ(groups[1].subtitle, "1 álbum · 1 canción");
    // Artist and genre groups keep library order.
    EXPECT_EQ(trackTitles(groups[0].tracks), QStringList({"1", "2", "3"}));
    EXPECT_EQ(groups[0].source, LibrarySource::artist("Ana"));
}

TEST(LibraryGroups, GenreSubtitleWithTotalDuration)
{
    struct Case {
        QList<double> durations;
        QString subtitle;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Durations are added up first and cut down to whole minutes afterwards. 2000 + 1900 + 0 is
    // 3900 s, or 65 min, shown as 1 h 5 min; the zero-length song still counts as a song.
    const Case cases[] = {
        {{59.9}, "1 canción · 0 min"},
        {{1800, 1800}, "2 canciones · 1 h 0 min"},
        {{2000, 1900, 0}, "3 canciones · 1 h 5 min"},
        {{120, nan}, "2 canciones · 2 min"},  // a song without a valid duration adds nothing
    };
    for (const Case& c : cases) {
        QList<Track> tracks;
        for (double d : c.durations)
            tracks << track("t", "X", "A", d, "Tango");
        EXPECT_EQ(buildLibraryGroups(GroupKind::genres, tracks)[0].subtitle, c.subtitle);
    }
}

TEST(LibraryGroups, CountDurationAndSummaryTexts)
{
    EXPECT_EQ(songCountText(0), "0 canciones");
    EXPECT_EQ(songCountText(1), "1 canción");
    EXPECT_EQ(songCountText(27), "27 canciones");
    // Minutes are cut off, not rounded, so 59.9 s gives 0. From 3600 s on the hours appear and the
    // minutes stay even when they are 0. Negative and infinite totals read as "0 min".
    const std::pair<double, const char*> durations[] = {
        {0, "0 min"}, {59.9, "0 min"}, {2880, "48 min"}, {3600, "1 h 0 min"}, {3900, "1 h 5 min"},
        {7200, "2 h 0 min"}, {-5, "0 min"}, {std::numeric_limits<double>::infinity(), "0 min"}};
    for (const auto& [seconds, text] : durations)
        EXPECT_EQ(totalDurationText(seconds), QString::fromUtf8(text)) << seconds;
    const std::tuple<GroupKind, qint64, const char*> summaries[] = {
        {GroupKind::albums, 1, "1 álbum"},    {GroupKind::covers, 12, "12 álbumes"},
        {GroupKind::artists, 1, "1 artista"}, {GroupKind::artists, 0, "0 artistas"},
        {GroupKind::genres, 1, "1 género"},   {GroupKind::genres, 3, "3 géneros"}};
    // The expected texts are UTF-8 bytes with accents, so they are decoded explicitly. Covers are
    // counted as albums, and 0 takes the plural.
    for (const auto& [kind, count, text] : summaries)
        EXPECT_EQ(groupSummaryText(kind, count), QString::fromUtf8(text));
}

TEST(LibraryGroups, NameCountPairsSortStably)
{
    QList<std::pair<QString, qint64>> pairs{{"b", 2}, {"Á", 2}, {"A", 2}, {"z", 5}, {"a", 2}};
    sortNameCountPairs(pairs);
    QStringList names;
    for (const auto& p : pairs)
        names << p.first;
    // The higher count goes first, so "z" with 5 leads. The four names with 2 follow by code
    // point: A (U+0041), a (U+0061), b (U+0062), and Á (U+00C1) last, not beside A.
    EXPECT_EQ(names, QStringList({"z", "A", "a", "b", "Á"}));
}

TEST(CoverMetrics, SizesAtTheGivenWidths)
{
    struct Case {
        double width;
        bool large;
        int columns;
        QSize size;
    };
    // In these cases the height is the width plus 52, as in 204 + 52 = 256. Large covers turn four
    // columns into three at 900 but change nothing at 250. Widths 250 and 300 give the same size,
    // so tiles stop shrinking at two columns of 124.
    const Case cases[] = {
        {900, false, 4, {204, 256}}, {900, true, 3, {277, 329}}, {250, false, 2, {124, 176}},
        {300, false, 2, {124, 176}}, {250, true, 2, {124, 176}}, {1400, false, 7, {181, 233}},
    };
    for (const Case& c : cases) {
        const CoverMetrics m = CoverMetrics::forWidth(c.width, c.large);
        EXPECT_EQ(m.columns, c.columns) << c.width << " " << c.large;
        EXPECT_EQ(m.itemSize, c.size) << c.width << " " << c.large;
    }
}

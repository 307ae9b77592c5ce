/*
 * Checks how a target length in minutes, a minimum rating and a set of genres turn into a song
 * estimate, a summary and a smart playlist. Tests set the builder's public fields and pass the
 * tracks as an argument, so one builder can be asked again after a field changes. The estimate
 * drives the rest: it becomes the count text, decides the shortage warning and ends up as the
 * playlist limit. The last test hands the built playlist to the store, which applies the rules and
 * the limit itself.
 */
#include "playlists/DurationPlaylistBuilder.h"

#include "library/LibraryManager.h"
#include "library/LibraryFixture.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>

using namespace sondrel;

namespace {

// The test clock returns this one instant, so the dates of a built playlist can be compared for
// equality.
const Date kNow{790000000.0};

// A fresh id per call keeps tracks with equal fields distinct. Leaving out genre or rating gives
// an untagged or unrated track, which is a different input from an empty genre or a rating of 0.
Track song(double seconds, std::optional<QString> genre = std::nullopt, std::optional<qint64> rating = std::nullopt)
{
    Track t;
    t.id = QUuid::createUuid();
    t.title = QStringLiteral("Tema");
    t.artist = QStringLiteral("Artista");
    t.duration = seconds;
    t.genre = std::move(genre);
    t.rating = rating;
    return t;
}

QList<Track> songs(int count, double seconds, std::optional<QString> genre = std::nullopt,
                   std::optional<qint64> rating = std::nullopt)
{
    QList<Track> out;
    // song() takes the genre by value and moves from its own copy, so the same genre can be passed
    // on every turn.
    for (int i = 0; i < count; ++i)
        out.append(song(seconds, genre, rating));
    return out;
}

// U+FE0E asks for the text form of the sign instead of the colour emoji. It is part of the string,
// so a text without it would not compare equal.
const QString kWarn = QStringLiteral("\u26A0\uFE0E ");

class DurationBuilder : public test::LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        Clock::setForTesting([] { return kNow; });
    }
    void TearDown() override
    {
        // The fixed time is dropped before the base fixture goes down, so it does not carry over
        // into other tests.
        Clock::setForTesting({});
        LibraryTest::TearDown();
    }
};

}  // namespace

TEST_F(DurationBuilder, EstimateAndSummaryTexts)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Rating 4 leaves the two Rock songs, average 200 s: 900 / 200 = 4.5, cut to 4, plus one gives
    // 5. Jazz alone averages 300 s: 900 / 300 is exactly 3 and still gets one more, so 4.
    QList<Track> mixed = songs(2, 200, QStringLiteral("Rock"), 5);
    mixed += songs(3, 300, QStringLiteral("Jazz"), 2);
    mixed += songs(1, 100);
    QList<Track> lowRated = songs(3, 300, QStringLiteral("Jazz"), 3);
    lowRated += songs(2, 300);

    struct Row {
        const char* what;
        QList<Track> library;
        int minutes;
        QSet<QString> genres;
        int minRating;
        // 0 stands for no possible estimate, which the summary shows as a dash.
        qint64 estimate;
        QString count;
        QString warning;
    };
    // The shortage warning needs fewer matching songs than the estimate: 4 against 8 warns, 20
    // against 11 does not. When nothing matches, the rating row has its own text and the genre
    // rows have none. With one damaged song, the NaN counts as 0 s, so the average is 600 / 2 =
    // 300 and 1800 / 300 + 1 = 7.
    const std::vector<Row> rows{
        {"four songs of 4 minutes", songs(4, 240), 30, {}, 0, 8, "~8", kWarn + "Solo hay 4 canciones con esos criterios"},
        {"ten songs of 3 minutes", songs(10, 180), 30, {}, 0, 11, "~11", kWarn + "Solo hay 10 canciones con esos criterios"},
        {"enough songs", songs(20, 180), 30, {}, 0, 11, "~11", ""},
        {"no song rated high enough", lowRated, 30, {}, 4, 0, "—", kWarn + "No hay canciones con esa valoración aún"},
        {"rating 4", mixed, 15, {}, 4, 5, "~5", kWarn + "Solo hay 2 canciones con esos criterios"},
        {"genres nobody has", mixed, 30, {"Salsa"}, 0, 0, "—", ""},
        {"a chosen genre", mixed, 15, {"Jazz"}, 0, 4, "~4", kWarn + "Solo hay 3 canciones con esos criterios"},
        {"genre compared exactly", mixed, 15, {"jazz"}, 0, 0, "—", ""},
        {"empty library", {}, 30, {}, 0, 0, "—", ""},
        {"songs of duration 0", songs(3, 0), 30, {}, 0, 0, "—", ""},
        // Durations from damaged files never make the estimate divide by (almost) nothing or overflow.
        {"near-zero average", songs(3, 1e-300), 120, {}, 0, 0, "—", ""},
        {"non-finite and negative durations count as 0", {song(nan), song(-inf), song(-50), song(inf)}, 30, {}, 0, 0, "—", ""},
        {"one real song among damaged ones", {song(nan), song(600)}, 30, {}, 0, 7, "~7", kWarn + "Solo hay 2 canciones con esos criterios"},
        {"durations whose sum overflows", songs(2, 1e308), 30, {}, 0, 1, "~1", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DurationPlaylistBuilder builder;
        builder.selectedMinutes = row.minutes;
        builder.selectedGenres = row.genres;
        builder.minRating = row.minRating;
        EXPECT_EQ(builder.estimatedCount(row.library), row.estimate);
        const auto summary = builder.summary(row.library);
        EXPECT_EQ(summary.target, QStringLiteral("%1 min").arg(row.minutes));
        EXPECT_EQ(summary.count, row.count);
        EXPECT_EQ(summary.warning, row.warning);
    }
}

TEST_F(DurationBuilder, MatchingTracksAndGenres)
{
    QList<Track> library{song(1, QStringLiteral("Rock"), 4), song(1, QStringLiteral("Jazz"), 3), song(1, std::nullopt, 5),
                         song(1, QStringLiteral(""), 5), song(1, QStringLiteral("rock")), song(1, QStringLiteral("Rock"), 0),
                         song(1, QStringLiteral("Cafe\u0301"))};
    // Missing and empty genres are left out and repeats collapse, but Rock and rock stay apart
    // because case counts. The e followed by U+0301 comes out in its composed form.
    EXPECT_EQ(DurationPlaylistBuilder::allGenres(library),
              (QStringList{QStringLiteral("Café"), "Jazz", "Rock", "rock"}));

    DurationPlaylistBuilder builder;
    builder.minRating = 4;
    EXPECT_EQ(builder.matchingTracks(library).size(), 3);  // unrated and rating 0 never pass
    builder.selectedGenres = {QStringLiteral("Rock")};
    EXPECT_EQ(builder.matchingTracks(library), QList<Track>{library[0]});
    builder.minRating = 0;
    EXPECT_EQ(builder.matchingTracks(library), (QList<Track>{library[0], library[5]}));
    builder.selectedGenres = {QStringLiteral("Café")};
    EXPECT_EQ(builder.matchingTracks(library), QList<Track>{library[6]});
}

TEST_F(DurationBuilder, CanCreateNeedsANameAndALibrary)
{
    DurationPlaylistBuilder builder;
    const QList<Track> library = songs(1, 100);
    builder.name = QStringLiteral("  \n ");
    EXPECT_FALSE(builder.canCreate(library));
    EXPECT_FALSE(builder.summary(library).canCreate);
    builder.name = QStringLiteral("a");
    EXPECT_TRUE(builder.canCreate(library));
    EXPECT_FALSE(builder.canCreate({}));
    // Filters that match nothing do not stop it.
    builder.selectedGenres = {QStringLiteral("Nada")};
    EXPECT_TRUE(builder.summary(library).canCreate);
}

TEST_F(DurationBuilder, OptionTitles)
{
    const auto durations = DurationPlaylistBuilder::durationOptions();
    ASSERT_EQ(durations.size(), 6);
    EXPECT_EQ(durations[3], (QPair<QString, int>{QStringLiteral("1 hora"), 60}));
    EXPECT_EQ(durations[4], (QPair<QString, int>{QStringLiteral("1 hora 30"), 90}));
    const auto ratings = DurationPlaylistBuilder::ratingOptions();
    ASSERT_EQ(ratings.size(), 6);
    EXPECT_EQ(ratings[0], (QPair<QString, int>{QStringLiteral("Sin filtro"), 0}));
    EXPECT_EQ(ratings[1].first, QStringLiteral("★☆☆☆☆"));
    EXPECT_EQ(ratings[5], (QPair<QString, int>{QStringLiteral("★★★★★"), 5}));
}

TEST_F(DurationBuilder, BuildsTheSmartPlaylistAndTheStoreEvaluatesItUpToTheLimit)
{
    QList<Track> library = songs(6, 240, QStringLiteral("Rock"), 4);
    library += songs(6, 240, QStringLiteral("Jazz"), 3);
    library += songs(6, 240, QStringLiteral("Jazz"), 2);
    library += songs(3, 240, QStringLiteral("Salsa"), 5);
    store().setTracks(library);

    DurationPlaylistBuilder builder;
    builder.name = QStringLiteral("  Para correr ");
    builder.selectedMinutes = 15;
    builder.minRating = 3;
    builder.selectedGenres = {QStringLiteral("Rock"), QStringLiteral("Jazz")};
    const SmartPlaylist list = builder.buildSmartPlaylist(store().tracks(), QStringLiteral("figure.run"), QStringLiteral("#E74C3C"));

    EXPECT_FALSE(list.id.isNull());
    EXPECT_EQ(list.name, QStringLiteral("Para correr"));
    ASSERT_EQ(list.rules.size(), 2);
    EXPECT_EQ(list.rules[0].type, RuleType::ratingAtLeast);
    EXPECT_EQ(list.rules[0].value, QStringLiteral("3"));
    EXPECT_EQ(list.rules[1].type, RuleType::genre);
    // The chosen genres sit in an unordered set, so the value is stable only because the names are
    // sorted before joining.
    EXPECT_EQ(list.rules[1].value, QStringLiteral("Jazz,Rock"));
    for (const SmartRule& rule : list.rules) {
        EXPECT_FALSE(rule.isNegated);
        EXPECT_TRUE(rule.subMode.isEmpty());
        EXPECT_FALSE(rule.id.isNull());
    }
    EXPECT_NE(list.rules[0].id, list.rules[1].id);
    EXPECT_TRUE(list.matchAll);
    EXPECT_EQ(list.limit, 4);  // 900 / 240 = 3.75 → 3, one more
    EXPECT_EQ(list.sortOrder, SmartSortOrder::smart);
    EXPECT_EQ(list.symbolName, QStringLiteral("figure.run"));
    EXPECT_EQ(list.colorHex, QStringLiteral("#E74C3C"));
    EXPECT_EQ(list.dateCreated, kNow);
    EXPECT_EQ(list.dateModified, kNow);

    const qsizetype before = store().smartPlaylists().size();
    store().addSmartPlaylist(list);
    ASSERT_EQ(store().smartPlaylists().size(), before + 1);
    // Twelve songs pass both rules, six Rock rated 4 and six Jazz rated 3, so it is the limit that
    // cuts the result to four.
    const QList<Track> evaluated = store().tracksForSmartPlaylist(store().smartPlaylists().last());
    ASSERT_EQ(evaluated.size(), 4);
    for (const Track& t : evaluated) {
        EXPECT_GE(t.rating.value_or(0), 3);
        EXPECT_TRUE(t.genre == QStringLiteral("Rock") || t.genre == QStringLiteral("Jazz"));
    }
    // Saved to the smart-playlist file and loaded again.
    EXPECT_EQ(reloaded().smartPlaylists().last().rules.size(), 2);

    // Without filters: no rules, every track up to the limit; filters matching nothing: no limit.
    DurationPlaylistBuilder plain;
    plain.name = QStringLiteral("Todo");
    // A target of 30 minutes explains the limit of 8: 1800 / 240 = 7.5, cut to 7, plus one.
    const SmartPlaylist all = plain.buildSmartPlaylist(library, {}, {});
    EXPECT_TRUE(all.rules.isEmpty());
    EXPECT_EQ(all.limit, 8);
    plain.selectedGenres = {QStringLiteral("Tango")};
    EXPECT_FALSE(plain.buildSmartPlaylist(library, {}, {}).limit.has_value());
}

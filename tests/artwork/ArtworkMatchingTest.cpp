/*
 * Checks the plain functions behind the artwork and metadata lookups by calling them with literal
 * inputs and comparing what comes back. They follow a lookup from end to end: texts are encoded
 * into request addresses, answers are parsed into results, results are scored against the asked
 * artist and title, and the best one is picked. Scores are optional numbers, where no value means
 * the result is rejected rather than ranked low. No state is shared between the tests, so they can
 * run in either order and without a network.
 */
#include "artwork/ArtworkMatching.h"

#include <gtest/gtest.h>

using namespace sondrel;
using namespace sondrel::lookup;

namespace {

SearchResult result(const QString& artist, const QString& collection, const QString& track = {})
{
    // An empty argument still assigns its field, so it stands for a text that is present but
    // empty. That differs from a parsed answer, where a field can be absent altogether.
    SearchResult r;
    r.artistName = artist;
    r.collectionName = collection;
    r.trackName = track;
    return r;
}

}  // namespace

TEST(ArtworkMatching, QueryValuesKeepDelimitersInside)
{
    // Inside a query value, & and = would split it into further parameters and + can be read as a
    // space, so they must be escaped. Slash, colon and question mark have no such meaning there
    // and stay as they are.
    EXPECT_EQ(encodeQueryValue(QStringLiteral("Simon & Garfunkel a=b+c")),
              QStringLiteral("Simon%20%26%20Garfunkel%20a%3Db%2Bc"));
    EXPECT_EQ(encodeQueryValue(QStringLiteral("AC/DC: Back?")), QStringLiteral("AC/DC:%20Back?"));
    // An unescaped # would begin the fragment and cut the rest off the request. The é becomes two
    // escapes because the encoding works on UTF-8 bytes.
    EXPECT_EQ(encodeQueryValue(QStringLiteral("Café #1")), QStringLiteral("Caf%C3%A9%20%231"));
}

TEST(ArtworkMatching, PathSegmentsEncodeSlashesAndDots)
{
    // Here the slash must be escaped, unlike in a query value, or one id would spread over several
    // path segments. The dots themselves stay.
    EXPECT_EQ(encodePathSegment(QStringLiteral("../../admin?x=1")), QStringLiteral("..%2F..%2Fadmin%3Fx%3D1"));
    EXPECT_EQ(encodePathSegment(QStringLiteral("0a1b-22")), QStringLiteral("0a1b-22"));
}

TEST(ArtworkMatching, AddressesFromAnswersMustBeWeb)
{
    EXPECT_TRUE(answerAddress(QStringLiteral("https://is1.example.com/a/100x100bb.jpg")));
    EXPECT_TRUE(answerAddress(QStringLiteral("http://127.0.0.1:8080/x.jpg")));
    for (const char* text : {"file:///etc/passwd", "ftp://example.com/a.jpg", "javascript:alert(1)", "/relative.jpg",
                             "data:image/png;base64,AAAA", ""})
        EXPECT_FALSE(answerAddress(QString::fromLatin1(text))) << text;
    EXPECT_FALSE(serviceAddress(QStringLiteral("not a url"), QStringLiteral("/search")));
    // The path arrives with its query already encoded: %26 has to stay inside the term and not
    // become a separator.
    EXPECT_TRUE(serviceAddress(QStringLiteral("https://itunes.apple.com"), QStringLiteral("/search?term=a%26b")));
}

TEST(ArtworkMatching, LargeArtworkAddress)
{
    EXPECT_EQ(largeArtworkAddress(QStringLiteral("https://x/img/100x100bb.jpg")), QStringLiteral("https://x/img/600x600bb.jpg"));
    // The size is replaced wherever it occurs, in the folder as well as in the file name.
    EXPECT_EQ(largeArtworkAddress(QStringLiteral("https://x/100x100/a-100x100.jpg")),
              QStringLiteral("https://x/600x600/a-600x600.jpg"));
}

TEST(ArtworkMatching, AlbumScores)
{
    // The asked texts are given in lower case, the form the scoring functions compare with; only
    // the result's own texts arrive in their original spelling.
    const QString artist = QStringLiteral("the beatles");
    const QString album = QStringLiteral("abbey road");
    // The rows fit a sum of two parts: an artist that matches only partly costs 2 and a longer
    // album name costs 5. So "Beatles" with "Abbey Road Live" gets 10 - 2 - 5 = 3. An album name
    // may be up to 5 characters longer, and an empty artist or album in the result rejects it.
    struct Case {
        const char* artistName;
        const char* collectionName;
        std::optional<int> score;
    } cases[] = {
        {"The Beatles", "Abbey Road", 10},
        {"The Beatles & Friends", "Abbey Road", 8},
        {"Beatles", "Abbey Road", 8},
        {"The Beatles", "Abbey Road (Remix)", std::nullopt},   // 8 characters longer
        {"The Beatles", "Abbey Road Live", 5},                 // 5 longer
        {"The Beatles", "Abbey Road xLive", std::nullopt},     // 6 longer
        {"Beatles", "Abbey Road Live", 3},
        {"Rolling Stones", "Abbey Road", std::nullopt},
        {"", "Abbey Road", std::nullopt},
        {"The Beatles", "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scoreAlbumResult(result(QString::fromUtf8(c.artistName), QString::fromUtf8(c.collectionName)), artist, album),
                  c.score)
            << c.artistName << " / " << c.collectionName;
    }
}

TEST(ArtworkMatching, EmptyAskedTextsMatchOnlyByEquality)
{
    EXPECT_EQ(scoreAlbumResult(result({}, {}), QString(), QString()), 10);
    // An empty text is contained in every other text, so a plain containment check would accept
    // artist "A" here. Only an equally empty artist may match an empty asked one.
    EXPECT_EQ(scoreAlbumResult(result(QStringLiteral("A"), QStringLiteral("x")), QString(), QStringLiteral("x")), std::nullopt);
}

TEST(ArtworkMatching, SongScoresAllowFourMoreCharacters)
{
    const QString artist = QStringLiteral("queen");
    const QString title = QStringLiteral("bohemian rhapsody");
    EXPECT_EQ(scoreSongResult(result(QStringLiteral("Queen"), {}, QStringLiteral("Bohemian Rhapsody")), artist, title), 10);
    // " abc" adds 4 characters and is still accepted at the lower score; " abcd" adds 5 and is
    // rejected. The limit is one tighter than for album names.
    EXPECT_EQ(scoreSongResult(result(QStringLiteral("Queen"), {}, QStringLiteral("Bohemian Rhapsody abc")), artist, title), 5);
    EXPECT_EQ(scoreSongResult(result(QStringLiteral("Queen"), {}, QStringLiteral("Bohemian Rhapsody abcd")), artist, title),
              std::nullopt);
}

TEST(ArtworkMatching, TextsAreComparedComposedAndWithoutCase)
{
    // An accented letter can be one code point or a base letter plus a combining mark. Both
    // spellings must compare equal, while a missing accent remains a difference.
    const struct {
        QString a, b;
        bool same;
    } cases[] = {
        {QStringLiteral("Cafe\u0301"), QStringLiteral("caf\u00e9"), true},
        {QStringLiteral("CAF\u00c9"), QStringLiteral("cafe\u0301"), true},
        {QStringLiteral("Cafe"), QStringLiteral("caf\u00e9"), false},
        {QStringLiteral("\u00c5ngstr\u00f6m"), QStringLiteral("A\u030angstro\u0308m"), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(comparable(c.a) == comparable(c.b), c.same) << c.a.toStdString() << " / " << c.b.toStdString();
    // A decomposed result scores as its composed form.
    EXPECT_EQ(scoreAlbumResult(result(QStringLiteral("Cafe\u0301 Tacvba"), QStringLiteral("Re\u0301")),
                               comparable(QStringLiteral("Caf\u00e9 Tacvba")), comparable(QStringLiteral("R\u00e9"))),
              10);
}

TEST(ArtworkMatching, CharacterCountsAreUserPerceived)
{
    // The combining accent makes this 5 UTF-16 units but 4 characters. In the next line the thumb
    // and its skin tone take 4 units and count as one character, so with the "a" the result is 2.
    EXPECT_EQ(characterCount(QStringLiteral("cafe\u0301")), 4);
    EXPECT_EQ(characterCount(QStringLiteral("👍🏽a")), 2);
}

TEST(ArtworkMatching, MetadataScores)
{
    const QString artist = QStringLiteral("adele");
    // With an equal artist, an equal title gets 10, one that begins with the asked title 8, and
    // one that has it further inside 6. The reverse also counts: "Hell" has 4 characters and lies
    // in the asked title, while "Hel" with 3 is too short to mean anything.
    struct Case {
        const char* asked;
        const char* found;
        std::optional<int> score;
    } cases[] = {
        {"hello", "Hello", 10},
        {"hello", "Hello (Live at the BBC)", 8},
        {"hello", "Say Hello Again", 6},
        {"hello world tour", "Hello Wor", 6},  // found is part of asked, more than 3 characters
        {"hello world tour", "Hell", 6},
        {"hello world tour", "Hel", std::nullopt},
        {"hello", "Goodbye", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scoreMetadataResult(result(QStringLiteral("Adele"), {}, QString::fromUtf8(c.found)), artist,
                                      QString::fromUtf8(c.asked)),
                  c.score)
            << c.asked << " / " << c.found;
    }
}

TEST(ArtworkMatching, BestResultPrefersEarlierOnTies)
{
    std::vector<SearchResult> results{result(QStringLiteral("A"), QStringLiteral("x")),
                                      result(QStringLiteral("A"), QStringLiteral("first")),
                                      result(QStringLiteral("A"), QStringLiteral("second"))};
    // The first result is rejected and the other two tie at 7. The returned index refers to the
    // full list, so the rejected entry still counts and the winner is 1, not 0.
    const auto best = bestResult(results, [](const SearchResult& r) -> std::optional<int> {
        return r.collectionName == QStringLiteral("x") ? std::optional<int>() : 7;
    });
    ASSERT_TRUE(best);
    EXPECT_EQ(best->first, 1u);
    EXPECT_EQ(best->second, 7);
}

TEST(ArtworkMatching, YearOfDate)
{
    // The outcomes fit reading the first four characters as a number: "2005-03-01T08:00:00Z" gives
    // 2005 and "+200" gives 200, but "20x5" is no number. A leading blank is refused instead of
    // giving 200.
    struct Case {
        const char* date;
        std::optional<int> year;
    } cases[] = {{"2005-03-01T08:00:00Z", 2005}, {"1999", 1999}, {"99", 99}, {"", std::nullopt},
                 {"c. 1999", std::nullopt},       {"+200", 200},  {"20x5-01-01", std::nullopt}, {" 2005", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(yearOfDate(QString::fromUtf8(c.date)), c.year) << c.date;
}

TEST(ArtworkMatching, SearchAnswerShapes)
{
    EXPECT_FALSE(parseSearchResults("not json"));
    EXPECT_FALSE(parseSearchResults("[]"));
    EXPECT_FALSE(parseSearchResults("42"));
    EXPECT_FALSE(parseSearchResults(R"({"resultCount":0})"));
    EXPECT_FALSE(parseSearchResults(R"({"results":{}})"));
    // One element that is not an object makes the whole answer invalid; the good entry before it
    // is not kept.
    EXPECT_FALSE(parseSearchResults(R"({"results":[{"artistName":"A"}, 3]})"));
    // An empty list is a valid answer without hits, which callers can tell apart from an answer
    // that could not be read.
    const auto empty = parseSearchResults(R"({"resultCount":0,"results":[]})");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    const auto results = parseSearchResults(
        R"({"results":[{"artistName":"A","collectionName":7,"trackName":"T","artworkUrl100":"http://x/100x100bb.jpg","primaryGenreName":"Rock","releaseDate":"2001-01-01T00:00:00Z"}]})");
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 1u);
    EXPECT_EQ(results->at(0).artistName, QStringLiteral("A"));
    // A field of the wrong type, here the number 7, counts as absent, and the rest of the result
    // is still used.
    EXPECT_FALSE(results->at(0).collectionName);
    EXPECT_EQ(results->at(0).primaryGenreName, QStringLiteral("Rock"));
    EXPECT_EQ(results->at(0).releaseDate, QStringLiteral("2001-01-01T00:00:00Z"));
}

TEST(ArtworkMatching, ReleaseAnswerShapes)
{
    EXPECT_FALSE(parseReleases(R"({"results":[]})"));
    const auto releases = parseReleases(
        R"({"releases":[{"id":"r1"},{"id":5,"artist-credit":[{"artist":{"name":"Björk"}}]},{"id":"r3","artist-credit":[{"name":"x"}]}]})");
    ASSERT_TRUE(releases);
    ASSERT_EQ(releases->size(), 3u);
    // The artist comes from the name nested under "artist" in the credit. The first release has no
    // credit and the third has only the credit's own name, so both give an empty text.
    EXPECT_EQ(releases->at(0).creditedArtist, QString());
    EXPECT_EQ(releases->at(0).id, QStringLiteral("r1"));
    EXPECT_EQ(releases->at(1).creditedArtist, QStringLiteral("Björk"));
    EXPECT_FALSE(releases->at(1).id);
    EXPECT_EQ(releases->at(2).creditedArtist, QString());
}

TEST(ArtworkMatching, CacheKeys)
{
    EXPECT_EQ(artworkKey(true, QStringLiteral("A"), QStringLiteral("B")), QStringLiteral("strict|||||A|||||B"));
    // Texts enter the key untrimmed, and an empty one leaves its separator in place. The strict or
    // loose prefix keeps the two kinds of match from sharing an entry.
    EXPECT_EQ(artworkKey(false, QStringLiteral(" A"), QStringLiteral("")), QStringLiteral("loose||||| A|||||"));
    EXPECT_EQ(yearKey(QStringLiteral("A"), QStringLiteral("B")), QStringLiteral("year_A_B"));
}

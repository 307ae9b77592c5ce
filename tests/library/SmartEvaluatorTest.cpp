/*
 * Runs SmartEvaluator over small libraries with known answers and compares the titles it keeps, in
 * order. Many tests build a SmartPlaylist with listOf() and rule() and hand it to evaluate(),
 * which returns the kept titles of the five library() tracks as one string. A table of RuleCase
 * rows takes the rule kinds one at a time; later tests combine rules, sorting, limits and lists
 * that refer to other lists, including cycles, long chains and dense graphs. The fixtures share
 * the fixed time kNow and number-based track ids, so changing a date, a playlist entry or the
 * track order alters many expected strings.
 */
#include "library/SmartEvaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace sondrel;

namespace {

// Dates count in seconds, so a span of days is a multiple of this.
constexpr double kDay = 86400.0;
// A fixed clock handed to the evaluator keeps the day-based rules from depending on when the tests
// run.
const Date kNow{800000000.0};

const QUuid kRockList = QUuid::fromString(QLatin1String("0A000000-0000-0000-0000-000000000001"));
const QUuid kPopList = QUuid::fromString(QLatin1String("0A000000-0000-0000-0000-000000000002"));
// The two texts differ in letter case on purpose: the upper-case one names the Rock list, the
// lower-case one must still find kPopList.
const QString kRockText = QStringLiteral("0A000000-0000-0000-0000-000000000001");
const QString kPopTextLower = QStringLiteral("0a000000-0000-0000-0000-000000000002");

// The id comes from n alone, padded to twelve decimal digits (1 ends in 000000000001). Two calls
// of library() therefore give tracks with equal ids, which playlists() and evaluate() rely on.
// Fields not set here keep the defaults of Track.
Track makeTrack(int n, const char* title, const char* artist, const char* album)
{
    Track t;
    t.id = QUuid::fromString(QStringLiteral("7E000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')));
    t.title = QString::fromUtf8(title);
    t.artist = QString::fromUtf8(artist);
    t.album = QString::fromUtf8(album);
    return t;
}

// Five tracks in library order, chosen so that each rule's edges show.
QList<Track> library()
{
    Track alpha = makeTrack(1, "Alpha", "Los Piojos", "B");
    alpha.genre = QStringLiteral("Rock");
    alpha.year = 1990;
    // Album B also holds Bravo with track number 1, so sorting by album must put Bravo ahead of
    // Alpha although Alpha comes first in the library.
    alpha.trackNumber = 2;
    alpha.rating = 5;
    alpha.duration = 200;
    alpha.playCount = 5;
    // Two days back is inside a span of five days, so notPlayedInDays with "5" drops Alpha but
    // keeps Bravo, played ten days back.
    alpha.lastPlayed = kNow - 2 * kDay;
    alpha.dateAdded = kNow - 1 * kDay;

    Track delta = makeTrack(2, "Delta", "Soda Stereo", "A");
    delta.genre = QStringLiteral("Pop Rock");
    delta.year = 2000;
    delta.trackNumber = 1;
    delta.rating = 3;
    // Half a second under one minute, while Beta has 61 seconds: the pair brackets the duration
    // rules whose value is "1".
    delta.duration = 59.5;
    // One more than Charlie's 3. mostSkipped with "3" keeps Delta and drops Charlie, which shows
    // that the count must be exceeded and not just reached.
    delta.skipCount = 4;
    delta.dateAdded = kNow - 30 * kDay;  // exactly at the default cut-off

    // Charlie has no genre, year, track number or duration. A negated genre or year rule therefore
    // keeps it, and sorting by album puts it behind Delta.
    Track charlie = makeTrack(3, "Charlie", "Charly García", "A");
    // A stored 0 next to Bravo, which has no rating at all; the unrated rules must treat the two
    // alike.
    charlie.rating = 0;
    charlie.playCount = 1;
    charlie.lastPlayed = kNow - 40 * kDay;
    charlie.skipCount = 3;
    // One day beyond Delta's 30, so recentlyAdded with an empty value drops Charlie and keeps
    // Delta.
    charlie.dateAdded = kNow - 31 * kDay;

    Track bravo = makeTrack(4, "Bravo", "Fito Páez", "B");
    bravo.genre = QStringLiteral("Rock Nacional");
    // One year past 2000, with Beta at 1999 and Delta at 2000 itself, so the before, after and
    // exact year rules each give a different answer.
    bravo.year = 2001;
    bravo.trackNumber = 1;
    bravo.duration = 600;
    bravo.playCount = 2;
    bravo.lastPlayed = kNow - 10 * kDay;
    bravo.skipCount = 1;
    bravo.dateAdded = kNow - 100 * kDay;

    Track beta = makeTrack(5, "Beta", "Soda Stereo", "C");
    beta.genre = QStringLiteral("Jazz");
    beta.year = 1999;
    beta.trackNumber = 3;
    beta.rating = 1;
    beta.duration = 61;
    beta.playCount = 10;
    // Just over the 30 days that notPlayedInDays uses for an empty value, so Beta counts as not
    // played lately.
    beta.lastPlayed = kNow - 31 * kDay;
    // Added at kNow itself, which makes Beta the one track inside a span of half a day.
    beta.dateAdded = kNow;

    return {alpha, delta, charlie, bravo, beta};
}

QList<Playlist> playlists()
{
    const QList<Track> tracks = library();
    Playlist rock;
    rock.id = kRockList;
    rock.name = QStringLiteral("Rock");
    // The random third id matches no track and must simply add nothing. Charlie and Beta are in
    // neither playlist, which is what the notInAnyPlaylist rows expect.
    rock.trackIDs = {tracks[0].id, tracks[3].id, QUuid::createUuid()};
    Playlist pop;
    pop.id = kPopList;
    pop.name = QStringLiteral("Pop");
    pop.trackIDs = {tracks[1].id};
    return {rock, pop};
}

// The five library titles are single words, so the joined string shows both which tracks were kept
// and their order. No tracks give an empty string.
QString titles(const QList<Track>& tracks)
{
    QStringList names;
    for (const Track& t : tracks)
        names << t.title;
    return names.join(QLatin1Char(' '));
}

// A random id keeps lists from clashing with each other or with the fixed playlists. Sort order
// and limit stay at their defaults; a test that needs them sets them afterwards.
SmartPlaylist listOf(QList<SmartRule> rules, bool matchAll = true)
{
    SmartPlaylist list;
    list.id = QUuid::createUuid();
    list.name = QStringLiteral("prueba");
    list.rules = std::move(rules);
    list.matchAll = matchAll;
    return list;
}

// Takes subMode before negated, the reverse of the order in which SmartRule is filled below. Keep
// that in mind when changing either one.
SmartRule rule(RuleType type, QString value = {}, QString subMode = {}, bool negated = false)
{
    return SmartRule{QUuid::createUuid(), type, std::move(value), negated, std::move(subMode)};
}

// Evaluates over the library's own list and over an equal copy of it (referenced results are then looked
// up by position and by id); both must agree.
QString evaluate(const SmartPlaylist& list, const QList<SmartPlaylist>& smart = {})
{
    const QList<Track> tracks = library();
    SmartEvaluator sameList(tracks, playlists(), smart, kNow);
    const QString result = titles(sameList.evaluate(list, tracks));
    SmartEvaluator otherList(library(), playlists(), smart, kNow);
    EXPECT_EQ(titles(otherList.evaluate(list, tracks)), result);
    // A mismatch above is reported without stopping the test, and the caller still compares the
    // first result with its own expected string.
    return result;
}

// One row is one rule and the titles it should keep. Value and subMode are raw texts, so odd input
// can be tested as well: for artist an empty value keeps all five tracks, while ",," holds no name
// to look for and keeps none.
struct RuleCase {
    RuleType type;
    QString value;
    QString subMode;
    bool negated;
    QString expected;  // titles in library order
};

// GoogleTest uses this operator to describe the parameter of a failing row. It finds it by
// argument-dependent lookup, so it has to stay in the same namespace as RuleCase.
std::ostream& operator<<(std::ostream& out, const RuleCase& c)
{
    return out << RuleTypes::rawValue(c.type).toStdString() << " value '" << c.value.toStdString() << "' subMode '"
               << c.subMode.toStdString() << "'" << (c.negated ? " negated" : "");
}

class EveryRuleKind : public ::testing::TestWithParam<RuleCase> {};

}  // namespace

// With a single rule, matchAll has no influence, so a failure points to the rule itself or to its
// negation.
TEST_P(EveryRuleKind, KeepsTheTracksItsTestSelects)
{
    const RuleCase& c = GetParam();
    EXPECT_EQ(evaluate(listOf({rule(c.type, c.value, c.subMode, c.negated)})), c.expected);
}

// Value goes through fromUtf8, while subMode and expected go into QStringLiteral and so must be
// string literals. The macro is dropped again right after the table.
#define CASE(type, value, subMode, negated, expected) \
    RuleCase { RuleType::type, QString::fromUtf8(value), QStringLiteral(subMode), negated, QStringLiteral(expected) }

namespace {
// A static inside a function is built on the first call, so the table is ready when test
// registration asks for it, whatever the order of static initialisation.
const std::vector<RuleCase>& ruleCases()
{
    // Rows with "abc" pin what replaces an unreadable number. mostPlayed then acts as with 1:
    // Charlie with one play stays, Delta without plays goes. mostSkipped acts as with 3: Delta's 4
    // stays, Charlie's 3 goes. For ratings it depends on the form: ratingAtMost still keeps
    // Alpha's 5, but ratingAtLeast with "atMost" keeps just Beta's 1. Years have no replacement,
    // so nothing is kept. A blank in front makes a number unreadable too, which is why " 5" plays
    // acts like "abc", while "+5" is read as 5.
    static const std::vector<RuleCase> cases{
        // names: substring, case-insensitive, accents significant
        CASE(artist, "", "", false, "Alpha Delta Charlie Bravo Beta"),
        CASE(artist, "soda", "", false, "Delta Beta"),
        CASE(artist, "piojos,  fito\t", "", false, "Alpha Bravo"),
        CASE(artist, ",,", "", false, ""),
        CASE(artist, " ", "", false, ""),
        CASE(artist, "Paez", "", false, ""),
        CASE(artist, "soda", "", true, "Alpha Charlie Bravo"),
        CASE(genre, "rock", "", false, "Alpha Delta Bravo"),
        CASE(genre, "", "", false, "Alpha Delta Charlie Bravo Beta"),
        CASE(genre, "rock", "", true, "Charlie Beta"),
        // durations in minutes
        CASE(durationLessThan, "1", "", false, "Delta Charlie"),
        CASE(durationLessThan, "1e0", "", false, "Delta Charlie"),
        CASE(durationLessThan, "1", "gt", false, "Alpha Bravo Beta"),
        CASE(durationLessThan, "abc", "", false, ""),
        CASE(durationLessThan, " 1", "", false, ""),
        CASE(durationLessThan, "abc", "gt", false, "Alpha Delta Bravo Beta"),
        CASE(durationGreaterThan, "1", "", false, "Alpha Bravo Beta"),
        CASE(durationGreaterThan, "1", "lt", false, "Alpha Bravo Beta"),
        // play counts
        CASE(mostPlayed, "2", "", false, "Alpha Bravo Beta"),
        CASE(mostPlayed, "2", "lt", false, "Delta Charlie"),
        CASE(mostPlayed, "abc", "", false, "Alpha Charlie Bravo Beta"),
        CASE(mostPlayed, " 5", "", false, "Alpha Charlie Bravo Beta"),
        CASE(mostPlayed, "+5", "", false, "Alpha Beta"),
        CASE(mostPlayed, "99999999999999999999", "", false, "Alpha Charlie Bravo Beta"),
        // dates, in spans of 86,400 s
        CASE(recentlyAdded, "", "", false, "Alpha Delta Beta"),
        CASE(recentlyAdded, "0.5", "", false, "Beta"),
        CASE(recentlyAdded, "100", "", false, "Alpha Delta Charlie Bravo Beta"),
        CASE(notPlayedInDays, "", "", false, "Delta Charlie Beta"),
        CASE(notPlayedInDays, "5", "days", false, "Delta Charlie Bravo Beta"),
        CASE(notPlayedInDays, "5", "never", false, "Delta"),
        CASE(neverPlayed, "7", "", false, "Delta"),
        // years
        CASE(yearIs, "2000", "", false, "Delta"),
        CASE(yearIs, "2000", "after", false, "Bravo"),
        CASE(yearIs, "2000", "before", false, "Alpha Beta"),
        CASE(yearIs, "2000", "is", false, "Delta"),
        CASE(yearIs, "abc", "after", false, ""),
        CASE(yearIs, "2000", "", true, "Alpha Charlie Bravo Beta"),
        CASE(yearBefore, "2000", "", false, "Alpha Beta"),
        CASE(yearBefore, "", "", false, ""),
        CASE(yearAfter, "2000", "", false, "Bravo"),
        // ratings: 0 and absent are unrated
        CASE(ratingAtLeast, "0", "", false, "Alpha Delta Charlie Bravo Beta"),
        CASE(ratingAtLeast, "4", "", false, "Alpha"),
        CASE(ratingAtLeast, "3", "atLeast", false, "Alpha Delta"),
        CASE(ratingAtLeast, "abc", "", false, "Alpha Delta Beta"),
        CASE(ratingAtLeast, "3", "atMost", false, "Delta Beta"),
        CASE(ratingAtLeast, "abc", "atMost", false, "Beta"),
        CASE(ratingAtLeast, "5", "unrated", false, "Charlie Bravo"),
        CASE(ratingAtMost, "3", "", false, "Delta Beta"),
        CASE(ratingAtMost, "abc", "", false, "Alpha Delta Beta"),
        CASE(unrated, "", "", false, "Charlie Bravo"),
        CASE(unrated, "", "", true, "Alpha Delta Beta"),
        // skips
        CASE(mostSkipped, "3", "", false, "Delta"),
        CASE(mostSkipped, "abc", "", false, "Delta"),
        CASE(mostSkipped, "1", "moreThan", false, "Delta Charlie"),
        CASE(mostSkipped, "1", "never", false, "Alpha Beta"),
        CASE(neverSkipped, "", "", false, "Alpha Beta"),
        // lists (the Rock list holds Alpha, Bravo and a missing track; Pop holds Delta)
        CASE(inPlaylist, "0A000000-0000-0000-0000-000000000001", "", false, "Alpha Bravo"),
        CASE(inPlaylist, " 0A000000-0000-0000-0000-000000000001 , 0a000000-0000-0000-0000-000000000002", "", false,
             "Alpha Delta Bravo"),
        CASE(inPlaylist, "0A000000-0000-0000-0000-000000000001", "isNot", false, "Delta Charlie Beta"),
        CASE(inPlaylist, "0A000000-0000-0000-0000-000000000001", "", true, "Delta Charlie Beta"),
        CASE(inPlaylist, "", "", false, ""),
        CASE(inPlaylist, "", "isNot", false, ""),
        CASE(inPlaylist, "FFFFFFFF-0000-0000-0000-000000000009", "isNot", false, "Alpha Delta Charlie Bravo Beta"),
        CASE(inPlaylist, "no es un id", "isNot", false, "Alpha Delta Charlie Bravo Beta"),
        CASE(inPlaylist, "0A000000-0000-0000-0000-000000000001", "none", false, "Charlie Beta"),
        CASE(notInPlaylist, "0A000000-0000-0000-0000-000000000001", "is", false, "Alpha Bravo"),
        CASE(notInPlaylist, "0A000000-0000-0000-0000-000000000001", "", false, "Alpha Bravo"),
        CASE(notInPlaylist, "0A000000-0000-0000-0000-000000000001", "isNot", false, "Delta Charlie Beta"),
        CASE(notInPlaylist, "", "none", false, "Charlie Beta"),
        CASE(notInAnyPlaylist, "0A000000-0000-0000-0000-000000000001", "", false, "Charlie Beta"),
        CASE(notInAnyPlaylist, "", "isNot", true, "Alpha Delta Bravo"),
    };
    return cases;
}
}  // namespace

#undef CASE

// Turns each row into a test of its own, so one wrong row does not hide the others.
INSTANTIATE_TEST_SUITE_P(SmartRules, EveryRuleKind, ::testing::ValuesIn(ruleCases()));

// The set counts a kind once however many rows it has. A rule kind added without a row makes the
// sizes differ and fails here.
TEST(SmartEvaluation, TheTableCoversEveryKind)
{
    QSet<RuleType> covered;
    for (const RuleCase& c : ruleCases())
        covered.insert(c.type);
    EXPECT_EQ(covered.size(), RuleTypes::count);
}

TEST(SmartEvaluation, RulesWithoutAnyRulesKeepEveryTrackEitherWay)
{
    SmartPlaylist all = listOf({}, true);
    // Taken literally, "any rule passes" is false when there are no rules, so this case would keep
    // nothing unless the evaluator treats an empty rule list separately.
    SmartPlaylist any = listOf({}, false);
    EXPECT_EQ(evaluate(all), "Alpha Delta Charlie Bravo Beta");
    EXPECT_EQ(evaluate(any), "Alpha Delta Charlie Bravo Beta");
    // Sorting and limiting still apply without rules: by title the order starts Alpha, Beta,
    // Bravo, and the limit leaves the first two.
    any.sortOrder = SmartSortOrder::title;
    any.limit = 2;
    EXPECT_EQ(evaluate(any), "Alpha Beta");
}

TEST(SmartEvaluation, MatchAllNeedsEveryRuleAndMatchAnyOne)
{
    // The genre rule alone keeps Alpha, Delta and Bravo; the year rule alone keeps Alpha (1990)
    // and Beta (1999). Requiring both leaves Alpha, and accepting either gives the four in library
    // order.
    const QList<SmartRule> rules{rule(RuleType::genre, QStringLiteral("rock")),
                                rule(RuleType::yearIs, QStringLiteral("2000"), QStringLiteral("before"))};
    EXPECT_EQ(evaluate(listOf(rules, true)), "Alpha");
    EXPECT_EQ(evaluate(listOf(rules, false)), "Alpha Delta Bravo Beta");

    const QList<SmartRule> neverPass{rule(RuleType::yearIs, QStringLiteral("1800")),
                                     rule(RuleType::artist, QStringLiteral("nadie"))};
    EXPECT_EQ(evaluate(listOf(neverPass, false)), "");
    // A negated rule whose test fails passes.
    EXPECT_EQ(evaluate(listOf({neverPass[0], rule(RuleType::artist, QStringLiteral("nadie"), {}, true)}, false)),
              "Alpha Delta Charlie Bravo Beta");
}

TEST(SmartEvaluation, EachSortOrder)
{
    // The expected strings follow from the fixtures. By artist, the two Soda Stereo tracks tie and
    // Beta goes before Delta. By album, A holds Delta (track 1) and Charlie (none), and B holds
    // Bravo (1) and Alpha (2).
    const std::pair<SmartSortOrder, const char*> rows[] = {
        {SmartSortOrder::smart, "Alpha Delta Charlie Bravo Beta"},
        {SmartSortOrder::title, "Alpha Beta Bravo Charlie Delta"},
        // equal artists by title
        {SmartSortOrder::artist, "Charlie Bravo Alpha Beta Delta"},
        // equal albums by track number, none counting as 999
        {SmartSortOrder::album, "Delta Charlie Bravo Alpha Beta"},
        // unrated (0 or none) last, in library order
        {SmartSortOrder::rating, "Alpha Delta Beta Charlie Bravo"},
    };
    for (const auto& [order, expected] : rows) {
        SCOPED_TRACE(SmartSortOrders::rawValue(order).toStdString());
        SmartPlaylist list = listOf({});
        list.sortOrder = order;
        EXPECT_EQ(evaluate(list), QLatin1String(expected));
        // Sorting is checked on its own as well, so a failure here as well as above points to
        // sortTracks and not to the selection.
        EXPECT_EQ(titles(SmartEvaluator::sortTracks(library(), order)), QLatin1String(expected));
    }
}

TEST(SmartEvaluation, LimitCutsTheSortedResult)
{
    // The rule below means "not fewer than one play", which drops Delta and leaves four tracks.
    // Limits of 4 and more must change nothing, and the two extremes of qint64 must neither wrap
    // nor be cut down to a smaller type.
    const std::pair<std::optional<qint64>, const char*> rows[] = {
        {std::nullopt, "Alpha Charlie Bravo Beta"},
        {0, ""},
        {-3, ""},  // a negative limit counts as 0
        {2, "Alpha Charlie"},
        {4, "Alpha Charlie Bravo Beta"},
        {99, "Alpha Charlie Bravo Beta"},
        {std::numeric_limits<qint64>::max(), "Alpha Charlie Bravo Beta"},
        {std::numeric_limits<qint64>::min(), ""},
    };
    for (const auto& [limit, expected] : rows) {
        SmartPlaylist list = listOf({rule(RuleType::mostPlayed, QStringLiteral("1"), QStringLiteral("lt"), true)});
        list.limit = limit;
        // The -999 only labels the row without a limit in the failure message; it equals none of
        // the limits tested.
        EXPECT_EQ(evaluate(list), QLatin1String(expected)) << (limit ? *limit : -999);
    }
    // Shows that the cut comes after the sort. Cutting the library order to three first would
    // leave Alpha, Delta and Charlie, without Beta.
    SmartPlaylist byRating = listOf({});
    byRating.sortOrder = SmartSortOrder::rating;
    byRating.limit = 3;
    EXPECT_EQ(evaluate(byRating), "Alpha Delta Beta");
}

TEST(SmartEvaluation, NumberReaders)
{
    EXPECT_EQ(SmartEvaluator::parseWholeNumber(QStringLiteral("-12")), -12);
    EXPECT_EQ(SmartEvaluator::parseWholeNumber(QStringLiteral("+7")), 7);
    // Accepted is one optional sign followed by ASCII digits, with nothing around them. The long
    // number is one more than the largest qint64 and is refused, while the same digits with a
    // minus sign, tested below, are exactly the smallest value and are accepted.
    for (const char* bad : {"", "+", "-", "1.0", " 1", "1 ", "+-1", "1e3", "9223372036854775808", "٣"})
        EXPECT_EQ(SmartEvaluator::parseWholeNumber(QString::fromUtf8(bad)), std::nullopt) << bad;
    EXPECT_EQ(SmartEvaluator::parseWholeNumber(QStringLiteral("-9223372036854775808")), std::numeric_limits<qint64>::min());

    EXPECT_EQ(SmartEvaluator::parseDecimalNumber(QStringLiteral("2.5")), 2.5);
    EXPECT_EQ(SmartEvaluator::parseDecimalNumber(QStringLiteral("-1e2")), -100.0);
    // The decimal reader takes "inf", so code that uses its result has to cope with an infinite
    // number.
    EXPECT_TRUE(std::isinf(*SmartEvaluator::parseDecimalNumber(QStringLiteral("inf"))));
    // Blanks at either end, a decimal comma and trailing letters make the whole text unreadable;
    // no leading part is used.
    for (const char* bad : {"", " 2", "2 ", "2,5", "abc", "2.5x"})
        EXPECT_EQ(SmartEvaluator::parseDecimalNumber(QString::fromUtf8(bad)), std::nullopt) << bad;
}

// ---- referenced smart playlists ----

namespace {

// Takes the id as text because lists in a cycle must name each other before both exist. The list
// passes when any rule does, unless the caller changes matchAll, and the extra rules follow the
// reference.
SmartPlaylist referencing(const char* id, QList<QUuid> targets, bool negated = false, QList<SmartRule> more = {})
{
    QStringList texts;
    for (const QUuid& t : targets)
        texts << json::uuidString(t);
    SmartPlaylist list = listOf({rule(RuleType::inPlaylist, texts.join(QLatin1Char(',')), {}, negated)}, false);
    list.id = QUuid::fromString(QLatin1String(id));
    list.rules += more;
    return list;
}

}  // namespace

TEST(SmartEvaluation, ReferencedSmartPlaylistsAndPlaylistsCombine)
{
    // On its own this rule keeps Charlie and Bravo. Had the limit been ignored, Bravo would show
    // up in the result below.
    SmartPlaylist unrated = listOf({rule(RuleType::unrated)});
    unrated.limit = 1;  // its own limit applies: Charlie only
    SmartPlaylist list = listOf({rule(RuleType::inPlaylist, json::uuidString(unrated.id) + QStringLiteral(",") + kPopTextLower)});
    // Delta comes from the ordinary Pop playlist and Charlie from the smart one. Both ids sit in
    // one rule, and the result follows the library and not the order of the ids.
    EXPECT_EQ(evaluate(list, {unrated}), "Delta Charlie");
}

TEST(SmartEvaluation, ListsInsideListsKeepLibraryOrderAndEveryRule)
{
    // The first three by title: Alpha, Beta, Bravo, in that order (not the library's); the result keeps the
    // library's order.
    SmartPlaylist firstThree = listOf({});
    firstThree.sortOrder = SmartSortOrder::title;
    firstThree.limit = 3;
    const QString inFirstThree = json::uuidString(firstThree.id);
    // All three inner tracks last longer than a minute, so the second rule removes none and what
    // is tested here is the order.
    EXPECT_EQ(evaluate(listOf({rule(RuleType::inPlaylist, inFirstThree),
                               rule(RuleType::durationGreaterThan, QStringLiteral("1"))}),
                       {firstThree}),
              "Alpha Bravo Beta");
    // A negated rule and the subMode "isNot" are two ways of asking for the tracks outside a list,
    // and both must give the same complement.
    EXPECT_EQ(evaluate(listOf({rule(RuleType::inPlaylist, inFirstThree, {}, true)}), {firstThree}), "Delta Charlie");
    EXPECT_EQ(evaluate(listOf({rule(RuleType::inPlaylist, inFirstThree, QStringLiteral("isNot"))}), {firstThree}),
              "Delta Charlie");

    // Three levels: rated 3 or more (Alpha, Delta); of those, skipped more than 3 times (Delta); that or the
    // Rock playlist (Alpha, Bravo).
    const SmartPlaylist rated = listOf({rule(RuleType::ratingAtLeast, QStringLiteral("3"))});
    const SmartPlaylist skipped =
        listOf({rule(RuleType::inPlaylist, json::uuidString(rated.id)), rule(RuleType::mostSkipped, QStringLiteral("3"))});
    const SmartPlaylist top = listOf({rule(RuleType::inPlaylist, json::uuidString(skipped.id)),
                                      rule(RuleType::inPlaylist, kRockText)},
                                     false);
    // The list being evaluated is not itself among the smart lists passed in; the two that it
    // reaches through its rules are.
    EXPECT_EQ(evaluate(top, {rated, skipped}), "Alpha Delta Bravo");
}

TEST(SmartEvaluation, SelfReferenceAndCyclesEnd)
{
    const SmartPlaylist self = referencing("5E000000-0000-0000-0000-000000000001",
                                           {QUuid::fromString(QLatin1String("5E000000-0000-0000-0000-000000000001"))});
    // A list that meets itself again gets nothing from that reference, and with no other rule the
    // result is empty.
    EXPECT_EQ(evaluate(self, {self}), "");

    // x: tracks not in y.  y: tracks in x, or by Soda Stereo.
    const QUuid xID = QUuid::fromString(QLatin1String("5E000000-0000-0000-0000-00000000000A"));
    const QUuid yID = QUuid::fromString(QLatin1String("5E000000-0000-0000-0000-00000000000B"));
    SmartPlaylist x = referencing("5E000000-0000-0000-0000-00000000000A", {yID}, true);
    x.matchAll = true;
    // The list passes on either rule, so y still has the Soda Stereo tracks, Delta and Beta, when
    // its reference to x is skipped.
    const SmartPlaylist y = referencing("5E000000-0000-0000-0000-00000000000B", {xID}, false,
                                        {rule(RuleType::artist, QStringLiteral("Soda"))});
    const QList<SmartPlaylist> both{x, y};
    // From x: y skips x, so y is the Soda Stereo tracks and x the others.
    EXPECT_EQ(evaluate(x, both), "Alpha Charlie Bravo");
    // From y: x skips y, so x keeps every track and so does y.
    EXPECT_EQ(evaluate(y, both), "Alpha Delta Charlie Bravo Beta");

    // One evaluation reaching y twice, once through x and once directly, must not reuse the first answer:
    // in x (y seen from x: Soda Stereo) and in y (seen from the top: everything).
    SmartPlaylist top = listOf({rule(RuleType::inPlaylist, json::uuidString(xID)), rule(RuleType::inPlaylist, json::uuidString(yID))});
    // Here x gives Alpha, Charlie and Bravo, and y gives everything, so x decides. Reusing the y
    // seen from inside x (Delta and Beta) for the second rule would leave no track at all.
    EXPECT_EQ(evaluate(top, both), "Alpha Charlie Bravo");
    // The other order of the rules gives the same.
    std::swap(top.rules[0], top.rules[1]);
    // Now y is worked out first. Carrying its full answer over into x, which negates it, would
    // empty x and with it the result.
    EXPECT_EQ(evaluate(top, both), "Alpha Charlie Bravo");
}

// matches() gives the bare outcome of the test: the first rule is negated and still returns true
// for a Soda Stereo track. Callers have to apply isNegated themselves.
TEST(SmartEvaluation, SingleRuleMatchesBeforeNegation)
{
    SmartEvaluator evaluator(library(), playlists(), {}, kNow);
    const Track delta = library()[1];
    EXPECT_TRUE(evaluator.matches(rule(RuleType::artist, QStringLiteral("soda"), {}, true), delta, {}));
    EXPECT_FALSE(evaluator.matches(rule(RuleType::artist, QStringLiteral("piojos")), delta, {}));
}

TEST(SmartEvaluation, OnlyTheFirstListWithAnIdCountsThenTheSmartListWithIt)
{
    const QList<Track> tracks = library();
    QList<Playlist> lists = playlists();
    Playlist later = lists[1];  // the Pop list's id again, holding Beta
    later.trackIDs = {tracks[4].id};
    lists.append(later);
    // Each candidate for the id holds a different track, so the titles tell which ones were used:
    // Delta for the first Pop playlist, Beta for the later one, Alpha for the smart list. The
    // expected result has no Beta.
    SmartPlaylist sameID = listOf({rule(RuleType::ratingAtLeast, QStringLiteral("5"))});  // Alpha
    sameID.id = kPopList;

    // Built by hand because evaluate() passes the standard playlists and leaves no room for the
    // extra one.
    SmartEvaluator evaluator(tracks, lists, {sameID}, kNow);
    const SmartPlaylist pop = listOf({rule(RuleType::inPlaylist, kPopTextLower)});
    EXPECT_EQ(titles(evaluator.evaluate(pop, tracks)), "Alpha Delta");
}

// ---- reference graphs that are deep or densely connected ----

namespace {

// Tracks with the years 1900 to 2099, one each.
QList<Track> tracksByYear()
{
    QList<Track> tracks;
    for (int i = 0; i < 200; ++i) {
        Track t;
        t.id = QUuid::createUuid();
        t.title = QString::number(1900 + i);
        t.year = 1900 + i;
        tracks.append(t);
    }
    return tracks;
}

// A list of the tracks of year `year` or in any of `targets`.
SmartPlaylist yearOrIn(qint64 year, const QList<QUuid>& targets)
{
    QStringList texts;
    for (const QUuid& t : targets)
        texts << json::uuidString(t);
    // Keep the inPlaylist rule second, because a later test negates rules[1]. Without targets its
    // value is empty, which matches no track, so the list then holds just its own year.
    SmartPlaylist list = listOf({rule(RuleType::yearIs, QString::number(year)), rule(RuleType::inPlaylist, texts.join(','))}, false);
    return list;
}

QList<qint64> years(const QList<Track>& tracks)
{
    QList<qint64> out;
    // Needs a year on each track passed in, as tracksByYear() sets it; the optional is read
    // without a check.
    for (const Track& t : tracks)
        out << *t.year;
    return out;
}

// Both ends are included, so 2090 to 2099 gives ten years.
QList<qint64> yearRange(qint64 first, qint64 last)
{
    QList<qint64> out;
    for (qint64 y = first; y <= last; ++y)
        out << y;
    return out;
}

}  // namespace

TEST(SmartEvaluation, AReferenceChainIsFollowedToTheDepthLimitOnly)
{
    // Lists 0 … 19,999: list k holds year 1900 + k % 200 and list k + 1.
    constexpr int kLists = 20000;
    // The ids are made before the lists so that list k can name list k + 1, which is built later.
    QList<QUuid> ids;
    for (int k = 0; k < kLists; ++k)
        ids << QUuid::createUuid();
    QList<SmartPlaylist> lists;
    for (int k = 0; k < kLists; ++k) {
        // The last list has no successor and gets no targets, which ends the chain.
        SmartPlaylist list = yearOrIn(1900 + k % 200, k + 1 < kLists ? QList<QUuid>{ids[k + 1]} : QList<QUuid>{});
        list.id = ids[k];
        lists << list;
    }
    const QList<Track> tracks = tracksByYear();
    // Years repeat after 200 lists, so the expected ranges are unambiguous only while the depth
    // limit stays below 200. The second start is list 19,990, whose year is 1900 + 190 = 2090.
    SmartEvaluator evaluator(tracks, {}, lists, kNow);
    // From the first list: itself and the 64 lists below it.
    EXPECT_EQ(years(evaluator.evaluate(lists[0], tracks)), yearRange(1900, 1900 + SmartEvaluator::kMaxReferenceDepth));
    // Near the end the chain is shorter than the limit and is followed whole.
    EXPECT_EQ(years(evaluator.evaluate(lists[kLists - 10], tracks)), yearRange(2090, 2099));
}

TEST(SmartEvaluation, ThirtyListsThatAllReferenceEachOtherEnd)
{
    QList<QUuid> ids;
    for (int k = 0; k < 30; ++k)
        ids << QUuid::createUuid();
    QList<SmartPlaylist> lists;
    for (int k = 0; k < 30; ++k) {
        // Every list names all thirty ids, its own included, so each one is part of many cycles.
        SmartPlaylist list = yearOrIn(1900 + k, ids);
        list.id = ids[k];
        lists << list;
    }
    const QList<Track> tracks = tracksByYear();
    SmartEvaluator evaluator(tracks, {}, lists, kNow);
    // The other 29 lists can follow list 7 in 29! orders, about 8.8 × 10^30, and the depth limit
    // of 64 does not shorten chains of at most 30 lists. The evaluator must get by without walking
    // them all.
    EXPECT_EQ(years(evaluator.evaluate(lists[7], tracks)), yearRange(1900, 1929));

    // Each list: the tracks of its year that are in none of the others. Every list reaches every other one, so
    // the answer depends on the order of the chain; it must end, and the same question gives the same answer.
    for (SmartPlaylist& list : lists) {
        list.matchAll = true;
        // The second rule is the reference, so each list now wants its own year and none of the
        // tracks in the listed ones.
        list.rules[1].isNegated = true;
    }
    SmartEvaluator negated(tracks, {}, lists, kNow);
    const QList<Track> once = negated.evaluate(lists[0], tracks);
    // A fresh evaluator, so that the second answer is worked out again and cannot come from
    // anything the first one kept.
    SmartEvaluator again(tracks, {}, lists, kNow);
    EXPECT_EQ(titles(again.evaluate(lists[0], tracks)), titles(once));
}

TEST(SmartEvaluation, PassesOverALargeLibraryAgreeWithSingleTrackTests)
{
    // More tracks than one word of positions and than the tracks fetched ahead, with every kind of reference:
    // narrowed by one list, several lists in one rule, a plain playlist, negation and "isNot".
    std::mt19937 random(7);
    // Gives 0 to n - 1 and needs n above zero. The generator's sequence is fixed by the standard,
    // so seed 7 makes the same library on each run; adding or moving a call changes all tracks
    // after it.
    const auto below = [&](int n) { return int(random() % unsigned(n)); };
    const QStringList genres{QStringLiteral("Rock"), QStringLiteral("Pop"), QStringLiteral("Jazz")};
    QList<Track> tracks;
    for (int n = 0; n < 300; ++n) {
        Track t = makeTrack(100 + n, "Pista", "Artista", "Álbum");
        t.title = QStringLiteral("Pista %1").arg(n);
        // One track in four gets no rating, and some of the rest get 0, so both forms of unrated
        // occur.
        if (below(4) > 0)
            t.rating = below(6);
        if (below(4) > 0)
            t.year = 1980 + below(30);
        if (below(3) > 0)
            t.genre = genres[below(3)];
        t.playCount = below(5);
        t.skipCount = below(6);
        t.duration = 30 + below(300);
        tracks << t;
    }
    // Has to happen before the playlist is filled, so that the null identifier also ends up among
    // its entries.
    tracks[5].id = QUuid();  // the null identifier is an identifier like any other
    Playlist some;
    some.id = QUuid::createUuid();
    // Drawn with repetition, so the playlist may name a track twice.
    for (int k = 0; k < 40; ++k)
        some.trackIDs << tracks[below(300)].id;
    some.trackIDs << tracks[5].id << tracks[299].id;

    const SmartPlaylist inner = listOf({rule(RuleType::ratingAtLeast, QStringLiteral("3"))});
    const SmartPlaylist middle =
        listOf({rule(RuleType::inPlaylist, json::uuidString(inner.id)), rule(RuleType::mostPlayed, QStringLiteral("2"))});
    const SmartPlaylist yearly =
        listOf({rule(RuleType::yearIs, QStringLiteral("1990"), QStringLiteral("after")), rule(RuleType::genre, QStringLiteral("rock"))},
               false);
    const QString both = json::uuidString(middle.id) + QLatin1Char(',') + json::uuidString(yearly.id);
    // All smart lists named by a rule are included here so that the evaluator can find them. None
    // leads back to itself, and sort order and limit stay at their defaults, which lets the
    // expected result below be a plain filter.
    const QList<SmartPlaylist> lists{
        inner,
        middle,
        yearly,
        listOf({rule(RuleType::inPlaylist, both), rule(RuleType::inPlaylist, json::uuidString(some.id))}, false),
        listOf({rule(RuleType::inPlaylist, json::uuidString(middle.id)), rule(RuleType::mostSkipped, QStringLiteral("3"), {}, true),
                rule(RuleType::inPlaylist, json::uuidString(yearly.id), QStringLiteral("isNot"))}),
        listOf({rule(RuleType::notInAnyPlaylist), rule(RuleType::neverPlayed, {}, {}, true),
                rule(RuleType::durationLessThan, QStringLiteral("1"))},
               false),
        listOf({rule(RuleType::inPlaylist, both, {}, true), rule(RuleType::unrated, {}, {}, true)}),
    };
    const SmartPlaylist inSome = listOf({rule(RuleType::inPlaylist, json::uuidString(some.id))});
    QStringList inSomeTitles;
    for (const Track& t : SmartEvaluator(tracks, {some}, {}, kNow).evaluate(inSome, tracks))
        inSomeTitles << t.title;
    // Checked directly because the comparison further down uses the evaluator on both sides and
    // would not notice a fault common to both. Track 299 is the last position in the library.
    EXPECT_TRUE(inSomeTitles.contains(QLatin1String("Pista 5")) && inSomeTitles.contains(QLatin1String("Pista 299")));
    // Positions 0, 3, 6 and so on, 100 tracks in all. Their place in this list differs from their
    // place in the library, so the two must not be mixed up.
    QList<Track> everyThird;
    for (qsizetype i = 0; i < tracks.size(); i += 3)
        everyThird << tracks[i];

    for (qsizetype k = 0; k < lists.size(); ++k) {
        SCOPED_TRACE(k);
        const SmartPlaylist& list = lists[k];
        // Kept apart from the evaluator under test, so that neither can use what the other has
        // worked out.
        SmartEvaluator single(tracks, {some}, lists, kNow);
        const auto expected = [&](const QList<Track>& tested) {
            QList<Track> kept;
            for (const Track& t : tested) {
                // Comparing with != applies the negation: a test that succeeds on a negated rule
                // gives true != true, so the rule fails.
                const auto passes = [&](const SmartRule& r) { return single.matches(r, t, {list.id}) != r.isNegated; };
                if (list.matchAll ? std::all_of(list.rules.begin(), list.rules.end(), passes)
                                  : std::any_of(list.rules.begin(), list.rules.end(), passes))
                    kept << t;
            }
            return titles(kept);
        };
        SmartEvaluator evaluator(tracks, {some}, lists, kNow);
        const QString all = titles(evaluator.evaluate(list, tracks));
        EXPECT_EQ(all, expected(tracks));
        // Two empty strings would agree without proving anything, so each list must keep at least
        // one track.
        EXPECT_FALSE(all.isEmpty());
        // Uses the same evaluator a second time, so whatever it kept from the full library must
        // not spoil the answer for the shorter list.
        EXPECT_EQ(titles(evaluator.evaluate(list, everyThird)), expected(everyThird));
    }
}

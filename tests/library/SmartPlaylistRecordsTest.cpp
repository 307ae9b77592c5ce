/*
 * Checks how smart playlists and their rules are turned into JSON and back, and which texts stand
 * for rule kinds and sort orders. The round-trip tests encode sampleList(), or a changed copy,
 * look for fragments in the bytes, then decode and compare whole records. The tests for unreadable
 * input start from a valid file text made by fileWithRule() and ruleObject() and alter one piece
 * of it. Encoding and decoding both return an optional, so the tests assert that it holds
 * something before they read it.
 */
#include "library/SmartPlaylist.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sondrel;

namespace {

// QUuid::fromString gives a null id for text it can't parse, so a typing mistake here would not
// stop a test by itself.
QUuid recordUuid(const char* text) { return QUuid::fromString(QLatin1String(text)); }

SmartPlaylist sampleList()
{
    SmartPlaylist list;
    list.id = recordUuid("11111111-2222-3333-4444-555555555555");
    list.name = QStringLiteral("Rock / nacional");
    list.matchAll = false;
    list.sortOrder = SmartSortOrder::album;
    list.symbolName = QStringLiteral("star.fill");
    list.colorHex = QStringLiteral("#F59E0B");
    // The fraction is there on purpose: comparing whole records after a round trip also requires
    // the date to come back with the same double value.
    list.dateCreated = Date{786297600.123456};
    // The two rules differ in negation and subMode, so losing or swapping either field shows up in
    // the comparison. Limit and modification date are left unset for the test that expects their
    // keys to be missing.
    list.rules = {
        {recordUuid("aaaaaaaa-0000-0000-0000-000000000001"), RuleType::genre, QStringLiteral("rock, pop"), false, QString()},
        {recordUuid("aaaaaaaa-0000-0000-0000-000000000002"), RuleType::mostSkipped, QStringLiteral("3"), true,
         QStringLiteral("moreThan")},
    };
    return list;
}

// The last argument is pasted in as raw JSON and must bring its own leading comma. An empty text
// leaves the subMode key out altogether.
QByteArray ruleObject(const char* type, const char* subModeMember)
{
    return QByteArray(R"({"id":"AAAAAAAA-0000-0000-0000-000000000001","type":")") + type
        + R"(","value":"","isNegated":false)" + subModeMember + "}";
}

// Other tests replace exact fragments of this text, such as "dateCreated":1.5 and
// "sortOrder":"smart". QByteArray::replace changes nothing when it finds no match, so after an
// edit here such a test would go on with the unaltered file.
QByteArray fileWithRule(const QByteArray& rule)
{
    return R"([{"id":"11111111-2222-3333-4444-555555555555","name":"x","rules":[)" + rule
        + R"(],"matchAll":true,"sortOrder":"smart","symbolName":"s","colorHex":"#000000","dateCreated":1.5}])";
}

}  // namespace

TEST(SmartRecords, RuleKindsHaveTheirStoredTextsAndCategories)
{
    struct Row {
        RuleType type;
        const char* stored;
        const char* category;
    };
    // The rows must stand in the order of RuleTypes::allCases(), because the loop compares the two
    // by index.
    const Row rows[] = {
        {RuleType::artist, "Artista", "Artista"},
        {RuleType::genre, "Género", "Género"},
        {RuleType::durationLessThan, "Duración menor a", "Duración"},
        {RuleType::mostPlayed, "Reproducida al menos", "Reproducciones"},
        {RuleType::recentlyAdded, "Agregada en los últimos", "Agregado a la biblioteca"},
        {RuleType::notPlayedInDays, "No escuchada en los últimos", "No escuchada"},
        {RuleType::yearIs, "Año es", "Año"},
        {RuleType::ratingAtLeast, "Valoración mínima", "Calificación"},
        {RuleType::mostSkipped, "Salteada más de", "Salteadas"},
        {RuleType::inPlaylist, "Está en la lista", "Lista"},
        {RuleType::notInAnyPlaylist, "No pertenece a ninguna lista", "No pertenece a ninguna lista"},
        {RuleType::durationGreaterThan, "Duración mayor a", "Duración"},
        {RuleType::neverPlayed, "Nunca escuchada", "No escuchada"},
        {RuleType::yearBefore, "Año anterior a", "Año"},
        {RuleType::yearAfter, "Año posterior a", "Año"},
        {RuleType::ratingAtMost, "Valoración máxima", "Calificación"},
        {RuleType::unrated, "Sin valorar", "Calificación"},
        {RuleType::neverSkipped, "Nunca salteada", "Salteadas"},
        {RuleType::notInPlaylist, "No está en la lista", "Lista"},
    };
    // Stops the test when the sizes differ; otherwise the loop could read past the end of the list
    // of kinds.
    ASSERT_EQ(std::size(rows), RuleTypes::allCases().size());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.stored);
        EXPECT_EQ(RuleTypes::allCases()[i], row.type);
        EXPECT_EQ(RuleTypes::rawValue(row.type), QString::fromUtf8(row.stored));
        EXPECT_EQ(RuleTypes::categoryLabel(row.type), QString::fromUtf8(row.category));
        // Reading the text back must give the same kind, which also rules out two kinds sharing
        // one stored text. Categories may repeat, as "Año" does for three kinds.
        EXPECT_EQ(RuleTypes::fromRawValue(QString::fromUtf8(row.stored)), row.type);
    }
    // The enumerator's own name is not a stored text, and as the next check shows, letter case
    // counts.
    EXPECT_EQ(RuleTypes::fromRawValue(QStringLiteral("artist")), std::nullopt);
    EXPECT_EQ(RuleTypes::fromRawValue(QStringLiteral("artista")), std::nullopt);
    // A decomposed "é" is the same text.
    EXPECT_EQ(RuleTypes::fromRawValue(QString::fromUtf8("Ge\u0301nero")), RuleType::genre);
}

TEST(SmartRecords, SortOrdersHaveTheirStoredTextsAndLabels)
{
    const std::pair<const char*, const char*> rows[] = {
        {"smart", "Orden de los criterios"}, {"title", "Por título"}, {"artist", "Por artista"},
        {"album", "Por álbum"}, {"rating", "Por calificación"}};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // Rows and allCases() are matched by index here too, so both must keep the same order.
        const SmartSortOrder order = SmartSortOrders::allCases()[i];
        EXPECT_EQ(SmartSortOrders::rawValue(order), QLatin1String(rows[i].first));
        EXPECT_EQ(SmartSortOrders::label(order), QString::fromUtf8(rows[i].second));
        EXPECT_EQ(SmartSortOrders::fromRawValue(QLatin1String(rows[i].first)), order);
    }
    EXPECT_EQ(SmartSortOrders::fromRawValue(QStringLiteral("Title")), std::nullopt);
}

TEST(SmartRecords, ListWithoutLimitOrModificationDateRoundTripsWithoutThoseKeys)
{
    const SmartPlaylist list = sampleList();
    const auto bytes = encodeSmartPlaylists({list});
    ASSERT_TRUE(bytes);
    // An unset optional leaves its key out of the object; it is not written as null.
    EXPECT_FALSE(bytes->contains("\"limit\""));
    EXPECT_FALSE(bytes->contains("\"dateModified\""));
    EXPECT_TRUE(bytes->contains(R"("type":"Género")"));
    EXPECT_TRUE(bytes->contains(R"("sortOrder":"album")"));
    EXPECT_FALSE(bytes->contains('\n'));  // compact

    const auto back = decodeSmartPlaylists(*bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 1);
    EXPECT_EQ(back->first(), list);
}

TEST(SmartRecords, LimitAndModificationDateRoundTrip)
{
    SmartPlaylist list = sampleList();
    list.limit = 50;
    list.dateModified = Date{786300000.5};
    // Lets one list without any rules take part in the round trip.
    list.rules.clear();
    // Both lists carry the same id, and both must come back in this order: records are neither
    // merged nor dropped for having equal ids.
    const auto bytes = encodeSmartPlaylists({list, sampleList()});
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->contains(R"("limit":50)"));
    const auto back = decodeSmartPlaylists(*bytes);
    ASSERT_TRUE(back);
    // The extra parentheses keep the comma inside the braces from being taken as a macro argument
    // separator.
    EXPECT_EQ(*back, (QList<SmartPlaylist>{list, sampleList()}));
}

TEST(SmartRecords, DatesFollowTheFilesDateForm)
{
    SmartPlaylist list = sampleList();
    // A whole second, because the expected text has no fraction and the record must still compare
    // equal after reading.
    list.dateCreated = Date::fromUnix(1740853800);  // 2025-03-01T18:30:00Z
    // The form applies while this object lives, so encoding and decoding both have to happen
    // before the end of the test.
    json::DateFormScope iso(json::DateForm::iso8601);
    const auto bytes = encodeSmartPlaylists({list});
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->contains(R"("dateCreated":"2025-03-01T18:30:00Z")"));
    const auto back = decodeSmartPlaylists(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->first(), list);
}

TEST(SmartRecords, NullLimitAndModificationDateReadAsAbsent)
{
    QByteArray text = fileWithRule(ruleObject("Artista", R"(,"subMode":"")"));
    // Adds three members behind the creation date: two nulls, which must read like missing keys,
    // and an unknown key, which must not make the file unreadable.
    text.replace(R"("dateCreated":1.5)", R"("dateCreated":1.5,"limit":null,"dateModified":null,"extra":[1])");
    const auto back = decodeSmartPlaylists(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->first().limit, std::nullopt);
    EXPECT_EQ(back->first().dateModified, std::nullopt);
    EXPECT_EQ(back->first().rules.first().type, RuleType::artist);
}

TEST(SmartRecords, OneBadElementMakesTheWholeListUnreadable)
{
    struct Case {
        const char* what;
        QByteArray text;
        bool decodes;
    };
    // The first row is the control: the unaltered text decodes, so a refusal in the rows built
    // from it comes from the one thing changed there. The limit given as "5" shows that a number
    // in quotes is not converted.
    const Case cases[] = {
        {"plain rule", fileWithRule(ruleObject("Artista", R"(,"subMode":"")")), true},
        {"kind text of the other language", fileWithRule(ruleObject("artist", R"(,"subMode":"")")), false},
        {"rule without subMode", fileWithRule(ruleObject("Artista", "")), false},
        {"subMode of another type", fileWithRule(ruleObject("Artista", R"(,"subMode":1)")), false},
        {"unknown sort order",
         fileWithRule(ruleObject("Artista", R"(,"subMode":"")")).replace(R"("sortOrder":"smart")", R"("sortOrder":"year")"),
         false},
        {"limit as text",
         fileWithRule(ruleObject("Artista", R"(,"subMode":"")")).replace(R"("dateCreated":1.5)", R"("dateCreated":1.5,"limit":"5")"),
         false},
        {"missing rules",
         QByteArray(R"([{"id":"11111111-2222-3333-4444-555555555555","name":"x","matchAll":true,"sortOrder":"smart","symbolName":"s","colorHex":"#000000","dateCreated":1}])"),
         false},
        {"not an array", QByteArray("{}"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decodeSmartPlaylists(c.text).has_value(), c.decodes);
    }
}

TEST(SmartRecords, NonFiniteDateFailsTheEncoding)
{
    SmartPlaylist list = sampleList();
    // JSON has no way to write NaN as a number, so encoding gives no bytes at all and does not
    // leave the date out.
    list.dateModified = Date{std::numeric_limits<double>::quiet_NaN()};
    EXPECT_FALSE(encodeSmartPlaylists({list}).has_value());
}

TEST(SmartRecords, RuleListsRoundTripOnTheirOwn)
{
    const QList<SmartRule> rules = sampleList().rules;
    const auto bytes = encodeSmartRules(rules);
    ASSERT_TRUE(bytes);
    // Fixes the order of the first keys and the upper-case form of the id, which sampleList()
    // gives in lower case.
    EXPECT_TRUE(bytes->startsWith(R"([{"id":"AAAAAAAA-0000-0000-0000-000000000001","type":"Género","value":"rock, pop")"));
    EXPECT_EQ(decodeSmartRules(*bytes), rules);
    // An empty array is a valid list of no rules and must differ from the empty optional that
    // stands for unreadable text, as in the next check, where the rule lacks the keys after its
    // type.
    EXPECT_EQ(decodeSmartRules("[]"), QList<SmartRule>{});
    EXPECT_EQ(decodeSmartRules(R"([{"id":"AAAAAAAA-0000-0000-0000-000000000001","type":"Artista"}])"), std::nullopt);
}

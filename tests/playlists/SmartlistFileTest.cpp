/*
 * Pins down the text format used to exchange smart-playlist criteria and how forgiving its reader
 * is. The helpers build lists with known content, encodeSmartlist turns them into bytes, decode
 * reads bytes back, and criteria() reduces a list to the parts a file carries, so that both ends
 * can be compared. Some tests go through both directions, while the tables of hand-written JSON
 * exercise the reader alone. Each test runs with the clock fixed, because an imported list takes
 * its dates from the clock and not from the file.
 */
#include "playlists/SmartlistFile.h"

#include "platform/Date.h"
#include "support/QtPrinters.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace sondrel;

namespace {

// The instant imported lists must carry as both dates. It differs from the 1000 and 2000 that
// list() sets, so a date copied from the source list would show up.
const Date kFileNow{790000000.0};

// Replaces the clock for each test and hands back an empty function afterwards, so the fixed time
// does not outlive the test.
class SmartlistFile : public ::testing::Test {
protected:
    void SetUp() override { Clock::setForTesting([] { return kFileNow; }); }
    void TearDown() override { Clock::setForTesting({}); }
};

// Every call makes a fresh random id, so two rules with the same content still differ as whole
// values. Comparisons of content therefore go through criteria(), which leaves the id out.
SmartRule fileRule(RuleType type, QString value, bool negated = false, QString subMode = {})
{
    return SmartRule{QUuid::createUuid(), type, std::move(value), negated, std::move(subMode)};
}

// Fills in an id, a look and dates that must not reach the file, with a colour distinctive enough
// to search for in the encoded text. Match mode, limit and sort order keep their defaults, which
// the first test sees written as true, 0 and "smart".
SmartPlaylist list(QString name, QList<SmartRule> rules)
{
    SmartPlaylist l;
    l.id = QUuid::createUuid();
    l.name = std::move(name);
    l.rules = std::move(rules);
    l.symbolName = QStringLiteral("music.note");
    l.colorHex = QStringLiteral("#123456");
    l.dateCreated = Date{1000};
    l.dateModified = Date{2000};
    return l;
}

// The symbol and colour of an imported list come from the caller, not from the bytes. Fixing them
// here lets the round-trip test recognise them in the result.
std::optional<SmartPlaylist> decode(const QByteArray& bytes)
{
    return decodeSmartlist(bytes, QStringLiteral("star.fill"), QStringLiteral("#E74C3C"));
}

// The criteria that travel: name, rules without identities, match mode, limit, sort order.
struct Criteria {
    QString name;
    // The order is type, value, negated, subMode. criteria() fills the tuple by position, so a
    // change here has to be made there as well.
    QList<std::tuple<RuleType, QString, bool, QString>> rules;
    bool matchAll;
    std::optional<qint64> limit;
    SmartSortOrder sortOrder;
    // Compares member by member, and the rules in sequence, so the same rules in another order
    // count as different criteria.
    bool operator==(const Criteria&) const = default;
};
// Drops the ids, symbol, colour and dates, which are expected to change on import. What is left
// can be compared with a single equality.
Criteria criteria(const SmartPlaylist& l)
{
    Criteria c{l.name, {}, l.matchAll, l.limit, l.sortOrder};
    for (const SmartRule& r : l.rules)
        c.rules.append({r.type, r.value, r.isNegated, r.subMode});
    return c;
}

}  // namespace

TEST_F(SmartlistFile, WritesSortedKeysTwoSpaceIndentSpacedColonsAndEscapedSlashes)
{
    SmartPlaylist l = list(QStringLiteral("Rock/Pop"), {fileRule(RuleType::artist, QStringLiteral("Soda Stereo, Virus"))});
    // The whole text is compared, so spacing, key order and the absence of a final newline are
    // part of the format. "matchAll" is a JSON boolean, but "negated" is written as a string. The
    // rule type is written as its Spanish text, so changing that text would change the files.
    EXPECT_EQ(QString::fromUtf8(*encodeSmartlist(l)),
              QStringLiteral("{\n"
                             "  \"limit\" : 0,\n"
                             "  \"matchAll\" : true,\n"
                             "  \"name\" : \"Rock\\/Pop\",\n"
                             "  \"rules\" : [\n"
                             "    {\n"
                             "      \"negated\" : \"false\",\n"
                             "      \"subMode\" : \"\",\n"
                             "      \"type\" : \"Artista\",\n"
                             "      \"value\" : \"Soda Stereo, Virus\"\n"
                             "    }\n"
                             "  ],\n"
                             "  \"sortOrder\" : \"smart\"\n"
                             "}"));

    // Reuses the list with values other than the defaults. The middle fragment checked below runs
    // past the first rule's closing brace into the next one, which fixes the separator between
    // rules as well.
    l.limit = 25;
    l.matchAll = false;
    l.sortOrder = SmartSortOrder::rating;
    l.rules = {fileRule(RuleType::genre, QStringLiteral("Jazz"), true, QStringLiteral("is")),
               fileRule(RuleType::durationLessThan, QStringLiteral("3"), false, QStringLiteral("lt"))};
    const QString text = QString::fromUtf8(*encodeSmartlist(l));
    EXPECT_TRUE(text.startsWith(QStringLiteral("{\n  \"limit\" : 25,\n  \"matchAll\" : false,\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("      \"negated\" : \"true\",\n      \"subMode\" : \"is\",\n"
                                             "      \"type\" : \"Género\",\n      \"value\" : \"Jazz\"\n    },\n    {\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("  ],\n  \"sortOrder\" : \"rating\"\n}")));
    // Identity, look and dates never travel.
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    // QJsonObject returns its keys sorted whatever their order in the text, so this line proves
    // which members exist. Their order is proved by the literal text compared above.
    EXPECT_EQ(object.keys(), (QStringList{"limit", "matchAll", "name", "rules", "sortOrder"}));
    EXPECT_FALSE(text.contains(json::uuidString(l.id)));
    EXPECT_FALSE(text.contains(QStringLiteral("#123456")));
}

TEST_F(SmartlistFile, ExportThenImportGivesTheSameCriteriaWithANewIdentityLookAndDates)
{
    // One rule for each type, so a type whose stored text did not read back would fail here. The
    // value mixes a quote, slash, backslash, newline, tab, control character and an emoji that
    // takes two UTF-16 units. The size before each append drives the rest: the first rule is
    // negated with "sub/0", the second is not and has "sub/1".
    QList<SmartRule> rules;
    for (const RuleType type : RuleTypes::allCases())
        rules.append(fileRule(type, RuleTypes::rawValue(type) + QStringLiteral(" \"/\\\n\t\x01 ✓ 🎸"), rules.size() % 2 == 0,
                          QStringLiteral("sub/%1").arg(rules.size())));
    SmartPlaylist original = list(QStringLiteral("  Años 80 / \"clásicos\"  "), rules);
    original.limit = 50;
    original.matchAll = false;
    original.sortOrder = SmartSortOrder::album;

    const std::optional<QByteArray> bytes = encodeSmartlist(original);
    ASSERT_TRUE(bytes);
    const std::optional<SmartPlaylist> imported = decode(*bytes);
    ASSERT_TRUE(imported);

    // Only the outer spaces of the name are lost on import. The quotes and slash inside it stay,
    // as does every other criterion.
    Criteria expected = criteria(original);
    expected.name = QStringLiteral("Años 80 / \"clásicos\"");  // trimmed
    EXPECT_EQ(criteria(*imported), expected);
    EXPECT_NE(imported->id, original.id);
    EXPECT_FALSE(imported->id.isNull());
    // criteria() ignores ids, so the new identity of each rule needs its own check.
    for (qsizetype i = 0; i < rules.size(); ++i)
        EXPECT_NE(imported->rules[i].id, rules[i].id);
    EXPECT_EQ(imported->symbolName, QStringLiteral("star.fill"));
    EXPECT_EQ(imported->colorHex, QStringLiteral("#E74C3C"));
    EXPECT_EQ(imported->dateCreated, kFileNow);
    EXPECT_EQ(imported->dateModified, kFileNow);

    // No limit is written as 0 and read back as none; an empty rule list survives.
    SmartPlaylist bare = list(QStringLiteral("Vacía"), {});
    const std::optional<SmartPlaylist> back = decode(*encodeSmartlist(bare));
    ASSERT_TRUE(back);
    EXPECT_EQ(criteria(*back), criteria(bare));
}

// Half of a surrogate pair has no valid UTF-8 form, so the encoder returns nothing instead of
// writing a substitute character. A high half in the name and a low half in a rule value show that
// both places are covered.
TEST_F(SmartlistFile, ALoneSurrogateCannotBeEncoded)
{
    EXPECT_FALSE(encodeSmartlist(list(QString(QChar(0xD800)) + QStringLiteral("x"), {})));
    EXPECT_FALSE(encodeSmartlist(list(QStringLiteral("x"), {fileRule(RuleType::artist, QString(QChar(0xDC00)))})));
}

// A member with an odd value falls back to its default and the file is still accepted. For
// "matchAll", 0 and 1 count as booleans, but the string "false" leaves it true. For "negated", the
// exact string "true", the boolean true and the number 1 mean true, while "TRUE", "yes" and 2 do
// not. A numeric rule value becomes text, so 30 gives "30".
TEST_F(SmartlistFile, OddMemberValuesAreReadLeniently)
{
    struct Row {
        const char* members;  // top-level members besides a one-rule "rules"
        const char* rule;     // the rule object
        QString name;
        bool matchAll;
        std::optional<qint64> limit;
        SmartSortOrder sortOrder;
        QString value;
        bool negated;
        QString subMode;
    };
    const auto smart = SmartSortOrder::smart;
    // A limit survives only as a whole number above zero: 10 and 10.0 give 10, while 0, -3, 2.5
    // and "10" give none. The largest signed 64-bit value, 9223372036854775807, must come back
    // exactly. Reading it through a double would round it up to 9223372036854775808, which is out
    // of range and gives none.
    const std::vector<Row> rows{
        {R"("name":"Mix","limit":10)", R"({"type":"Artista","value":"X"})", "Mix", true, 10, smart, "X", false, ""},
        {R"("limit":-3)", R"({"type":"Artista"})", "Importada", true, {}, smart, "", false, ""},
        {R"("limit":0)", R"({"type":"Artista"})", "Importada", true, {}, smart, "", false, ""},
        {R"("limit":2.5)", R"({"type":"Artista"})", "Importada", true, {}, smart, "", false, ""},
        {R"("limit":"10")", R"({"type":"Artista"})", "Importada", true, {}, smart, "", false, ""},
        {R"("limit":10.0)", R"({"type":"Artista"})", "Importada", true, 10, smart, "", false, ""},
        {R"("limit":true)", R"({"type":"Artista"})", "Importada", true, {}, smart, "", false, ""},
        // Beyond the 64-bit range: no limit, never an integer overflow.
        {R"("limit":1e300)", R"({"type":"Artista"})", "Importada", true, {}, smart, "", false, ""},
        {R"("limit":-1e300)", R"({"type":"Artista"})", "Importada", true, {}, smart, "", false, ""},
        {R"("limit":18446744073709551615)", R"({"type":"Artista"})", "Importada", true, {}, smart, "", false, ""},
        {R"("limit":9223372036854775807)", R"({"type":"Artista"})", "Importada", true, 9223372036854775807, smart, "", false, ""},
        {R"("limit":9223372036854775808.0)", R"({"type":"Artista"})", "Importada", true, {}, smart, "", false, ""},
        {R"("name":null)", R"({"type":"Artista"})", "Importada", true, {}, smart, "", false, ""},
        {R"("name":42)", R"({"type":"Artista"})", "Importada", true, {}, smart, "", false, ""},
        {R"("name":" \n\t ")", R"({"type":"Artista"})", "Importada", true, {}, smart, "", false, ""},
        {R"("name":"  Rock  ")", R"({"type":"Artista"})", "Rock", true, {}, smart, "", false, ""},
        {R"("matchAll":false)", R"({"type":"Artista"})", "Importada", false, {}, smart, "", false, ""},
        {R"("matchAll":0)", R"({"type":"Artista"})", "Importada", false, {}, smart, "", false, ""},
        {R"("matchAll":1)", R"({"type":"Artista"})", "Importada", true, {}, smart, "", false, ""},
        {R"("matchAll":"false")", R"({"type":"Artista"})", "Importada", true, {}, smart, "", false, ""},
        {R"("sortOrder":"rating")", R"({"type":"Artista"})", "Importada", true, {}, SmartSortOrder::rating, "", false, ""},
        {R"("sortOrder":"Rating")", R"({"type":"Artista"})", "Importada", true, {}, smart, "", false, ""},
        {R"("sortOrder":3)", R"({"type":"Artista"})", "Importada", true, {}, smart, "", false, ""},
        {R"("other":[1,2])", R"({"type":"Artista","value":30})", "Importada", true, {}, smart, "30", false, ""},
        {R"("x":1)", R"({"type":"Artista","value":2.5})", "Importada", true, {}, smart, "2.5", false, ""},
        {R"("x":1)", R"({"type":"Artista","value":true})", "Importada", true, {}, smart, "", false, ""},
        {R"("x":1)", R"({"type":"Artista","negated":"true"})", "Importada", true, {}, smart, "", true, ""},
        {R"("x":1)", R"({"type":"Artista","negated":"TRUE"})", "Importada", true, {}, smart, "", false, ""},
        {R"("x":1)", R"({"type":"Artista","negated":"yes"})", "Importada", true, {}, smart, "", false, ""},
        {R"("x":1)", R"({"type":"Artista","negated":true})", "Importada", true, {}, smart, "", true, ""},
        {R"("x":1)", R"({"type":"Artista","negated":1})", "Importada", true, {}, smart, "", true, ""},
        {R"("x":1)", R"({"type":"Artista","negated":2})", "Importada", true, {}, smart, "", false, ""},
        {R"("x":1)", R"({"type":"Artista","subMode":"lt"})", "Importada", true, {}, smart, "", false, "lt"},
        {R"("x":1)", R"({"type":"Artista","subMode":5})", "Importada", true, {}, smart, "", false, ""},
    };
    for (const Row& row : rows) {
        // The comma before "rules" is always added, so members must never be empty or the text
        // would stop being JSON. Rows that only test the rule therefore carry a filler such as
        // "x":1. The first row becomes
        // {"name":"Mix","limit":10,"rules":[{"type":"Artista","value":"X"}]}.
        const QByteArray text = QByteArray("{") + row.members + R"(,"rules":[)" + row.rule + "]}";
        SCOPED_TRACE(text.toStdString());
        const std::optional<SmartPlaylist> l = decode(text);
        ASSERT_TRUE(l);
        EXPECT_EQ(l->name, row.name);
        EXPECT_EQ(l->matchAll, row.matchAll);
        EXPECT_EQ(l->limit, row.limit);
        EXPECT_EQ(l->sortOrder, row.sortOrder);
        // Guards the indexing below. A failure here ends the whole test, so the remaining rows are
        // not run.
        ASSERT_EQ(l->rules.size(), 1);
        EXPECT_EQ(l->rules[0].type, RuleType::artist);
        EXPECT_EQ(l->rules[0].value, row.value);
        EXPECT_EQ(l->rules[0].isNegated, row.negated);
        EXPECT_EQ(l->rules[0].subMode, row.subMode);
    }
}

TEST_F(SmartlistFile, RulesOfUnknownTypesAreDroppedAndTheRestKept)
{
    // Type texts match by case, so "artista" is dropped while "Artista" is kept. A missing or
    // numeric type also costs only its own rule. The last type leaves the raw string for an
    // ordinary literal, because escapes are not processed inside a raw one; its bytes are an e
    // followed by a combining acute accent.
    const QByteArray text = R"({"rules":[
        {"type":"artista","value":"a"},
        {"type":"Artista","value":"kept 1"},
        {"type":"Tempo mayor a","value":"b"},
        {"value":"no type"},
        {"type":7},
        {"type":"G)" "\x65\xCC\x81" R"(nero","value":"kept 2"}
    ]})";  // the last type decomposed: canonically the stored text
    const std::optional<SmartPlaylist> l = decode(text);
    ASSERT_TRUE(l);
    ASSERT_EQ(l->rules.size(), 2);
    EXPECT_EQ(l->rules[0].value, QStringLiteral("kept 1"));
    EXPECT_EQ(l->rules[1].type, RuleType::genre);
    EXPECT_EQ(l->rules[1].value, QStringLiteral("kept 2"));

    // An empty "rules" array is a valid list without rules, unlike a missing "rules", which makes
    // the reader refuse the file.
    const std::optional<SmartPlaylist> empty = decode(R"({"name":"Sin reglas","rules":[]})");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->rules.isEmpty());
    EXPECT_EQ(empty->name, QStringLiteral("Sin reglas"));
}

// The top level must be an object, and its "rules" must be an array holding only objects. One
// element of another kind refuses the whole file, even next to a good rule, whereas an object of
// unknown type is merely dropped.
TEST_F(SmartlistFile, ANonCriteriaFileIsRefused)
{
    // The brackets balance, so depth is the only thing wrong with this input. It sits under a key
    // the reader has no use for, beside valid rules, and must still be refused without exhausting
    // the stack.
    QByteArray deep(100000, '[');
    deep.append(QByteArray(100000, ']'));
    const std::vector<QByteArray> refused{
        "",
        "no es json",
        R"([{"rules":[]}])",
        R"("rules")",
        "42",
        R"({"name":"x"})",
        R"({"rules":{}})",
        R"({"rules":null})",
        R"({"rules":[{"type":"Artista"},"Artista"]})",
        R"({"rules":[[]]})",
        R"({"rules":[]} trailing)",
        R"({"rules":[],"limit":NaN})",
        R"({"rules":[],"limit":1e400})",  // beyond the double range: not a number a JSON reader can hold
        "{\"name\":\"\xC3\x28\",\"rules\":[]}",  // invalid UTF-8
        QByteArray(R"({"rules":[],"x":)") + deep + "}",
    };
    for (const QByteArray& bytes : refused) {
        // Shortens the trace, since the nested row is over 200,000 bytes long.
        SCOPED_TRACE(bytes.left(60).toStdString());
        EXPECT_FALSE(decode(bytes));
    }
    // A UTF-8 byte-order mark is not a fault.
    EXPECT_TRUE(decode("\xEF\xBB\xBF{\"rules\":[]}"));
}

TEST_F(SmartlistFile, ProposedFileNamesAndAlertTexts)
{
    // The slash and the colon each become a hyphen and the inner space stays. Outer whitespace is
    // trimmed first, and a name with nothing left falls back to "Lista".
    EXPECT_EQ(Smartlist::proposedFileName(QStringLiteral("Rock/Pop: 2024")), QStringLiteral("Rock-Pop- 2024.smartlist"));
    EXPECT_EQ(Smartlist::proposedFileName(QStringLiteral("   ")), QStringLiteral("Lista.smartlist"));
    EXPECT_EQ(Smartlist::proposedFileName(QStringLiteral(" Mix \n")), QStringLiteral("Mix.smartlist"));

    EXPECT_EQ(Smartlist::failureMessage(), QStringLiteral("No se pudo completar la operación"));
    EXPECT_EQ(Smartlist::encodeFailureText(), QStringLiteral("No se pudieron exportar los criterios."));
    // One failed file gets a singular sentence without a number; with two, the count leads a
    // plural one.
    EXPECT_EQ(Smartlist::importFailureText(1),
              QStringLiteral("El archivo no tiene el formato de criterios de una lista inteligente."));
    EXPECT_EQ(Smartlist::importFailureText(2),
              QStringLiteral("2 archivos no tienen el formato de criterios de una lista inteligente."));
}

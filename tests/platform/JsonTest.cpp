/*
 * Pins down how values are written to JSON bytes and read back: exact dates and floats, strings
 * holding NUL, UUIDs, base64, number kinds, and limits on nesting. Writing goes through
 * json::Writer, whose ok() tells whether the encoding succeeded; reading goes through a parsed
 * Document and then typed decoders. The record tests share one sample decoder, used both where one
 * bad record fails the whole list and where bad records are dropped and counted.
 */
#include "platform/Json.h"
#include "platform/JsonInPlace.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sondrel;

namespace {

struct Sample {
    QString title;
    double duration = 0;
    qint64 playCount = 0;
    std::optional<qint64> year;
};

// The reader gathers the outcome of the chained field calls, so one check of ok() at the end
// decides the record. A tolerated field falls back to its given default, here 0, while required
// and optional fields can fail the record.
bool decodeSample(const json::Value& v, Sample& s)
{
    json::ObjectReader r(v);
    r.required("title", s.title).required("duration", s.duration).tolerated("playCount", s.playCount, 0).optional("year", s.year);
    return r.ok();
}

// False means either malformed text or a record that did not decode; the result does not tell
// which.
bool decodeSamples(const QByteArray& text, std::vector<Sample>& out)
{
    json::Document doc;
    return json::parse(text, doc) && json::decodeArray(doc, out, decodeSample);
}

}  // namespace

TEST(Json, DateRoundTripsExactly)
{
    const Date date{786297600.123456789};
    QByteArray bytes;
    {
        json::Writer w(&bytes);
        w.startArray().value(date).endArray();
        ASSERT_TRUE(w.ok());
    }
    json::Document doc;
    ASSERT_TRUE(json::parse(bytes, doc));
    Date back;
    ASSERT_TRUE(json::decode(doc[0], back));
    // Exact equality is intended: the written digits must be enough to restore the same double,
    // not merely a close one.
    EXPECT_EQ(back.seconds, date.seconds);
}

TEST(Json, KeysAndTextsHoldingNulAreWrittenWholeAndReadBackWhole)
{
    const QString key = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b");
    const QString text = QChar(u'\0') + QStringLiteral("ñ");
    QByteArray bytes;
    {
        json::Writer w(&bytes);
        // The two keys differ only after the NUL. Cut short there, "a\0b" would become a second
        // "a".
        w.startObject().field("a", true).key(key).value(text).endObject();
        ASSERT_TRUE(w.ok());
    }
    EXPECT_EQ(bytes, QByteArray(R"({"a":true,"a\u0000b":"\u0000ñ"})"));
    // Read both ways: into a document, and where the text lies.
    json::Document doc;
    ASSERT_TRUE(json::parse(bytes, doc));
    // The in-place reader works in the buffer itself. Calling data() on this copy detaches it from
    // `bytes`, and the buffer must outlive `inPlaceDoc`, whose strings may lie in it.
    QByteArray inPlace = bytes;
    json::Document inPlaceDoc;
    ASSERT_TRUE(json::parseValueInPlaceAt(inPlace.data(), inPlaceDoc).has_value());
    for (const json::Document* read : {&doc, &inPlaceDoc}) {
        ASSERT_TRUE(read->IsObject());
        ASSERT_EQ(read->MemberCount(), 2u);
        const auto& member = *(read->MemberBegin() + 1);
        EXPECT_EQ(QString::fromUtf8(member.name.GetString(), member.name.GetStringLength()), key);
        QString back;
        ASSERT_TRUE(json::decode(member.value, back));
        EXPECT_EQ(back, text);
    }
}

TEST(Json, UuidWrittenUpperCaseAndReadInEitherCase)
{
    const QUuid id = QUuid::fromString(QStringLiteral("8a6f0e52-3d1b-4c1e-9f7a-0b1c2d3e4f50"));
    QByteArray bytes;
    {
        json::Writer w(&bytes);
        w.startArray().value(id).endArray();
    }
    EXPECT_EQ(bytes, QByteArray("[\"8A6F0E52-3D1B-4C1E-9F7A-0B1C2D3E4F50\"]"));

    json::Document doc;
    ASSERT_TRUE(json::parse("[\"8a6f0e52-3d1b-4c1e-9f7a-0b1c2d3e4f50\", \"{8a6f0e52-3d1b-4c1e-9f7a-0b1c2d3e4f50}\"]", doc));
    QUuid lower, braced;
    EXPECT_TRUE(json::decode(doc[0], lower));
    EXPECT_EQ(lower, id);
    // QUuid::fromString accepts braces, but the JSON decoder must refuse them.
    EXPECT_FALSE(json::decode(doc[1], braced));

    for (const QUuid& u : {QUuid(), QUuid::createUuid(), QUuid::createUuid(),
                           QUuid::fromString(QStringLiteral("ffffffff-ffff-ffff-ffff-ffffffffffff"))})
        EXPECT_EQ(json::uuidString(u), u.toString(QUuid::WithoutBraces).toUpper());
}

TEST(Json, Base64IsStrict)
{
    // The refused texts lack their padding, hold a character outside the alphabet, or contain a
    // space.
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"AAEC", true}, {"AAE=", true}, {"", true}, {"AAE", false}, {"AA*C", false}, {"AA EC", false}};
    for (const auto& c : cases)
        EXPECT_EQ(json::decodeBase64(QByteArrayView(c.text)).has_value(), c.ok) << c.text;
    // The length is given because the first byte is NUL, where a plain C string would end.
    EXPECT_EQ(*json::decodeBase64("AAEC"), QByteArray("\x00\x01\x02", 3));
}

TEST(Json, RequiredToleratedOptionalFields)
{
    std::vector<Sample> out;
    // Tolerated field of the wrong type takes its default; optional null is absent.
    ASSERT_TRUE(decodeSamples(R"([{"title":"a","duration":1.5,"playCount":"x","year":null}])", out));
    EXPECT_EQ(out[0].playCount, 0);
    EXPECT_FALSE(out[0].year.has_value());
    // Whole numbers accept an integral double; keys in any order; unknown keys ignored.
    ASSERT_TRUE(decodeSamples(R"([{"year":1999.0,"duration":2,"title":"b","extra":[1]}])", out));
    EXPECT_EQ(*out[0].year, 1999);
    // A wrong-typed required field, a missing required field or a wrong-typed optional field fails the whole list.
    EXPECT_FALSE(decodeSamples(R"([{"title":"a","duration":1},{"title":5,"duration":1}])", out));
    EXPECT_FALSE(decodeSamples(R"([{"duration":1}])", out));
    EXPECT_FALSE(decodeSamples(R"([{"title":"a","duration":1,"year":"1999"}])", out));
    EXPECT_FALSE(decodeSamples(R"([{"title":"a","duration":1,"year":1999.5}])", out));
    EXPECT_FALSE(decodeSamples(R"([{"title":"a","duration":NaN}])", out));
}

// JSON has no form for NaN or infinity. Finishing the array afterwards must not clear the failure,
// and the float overload is checked apart from the double one.
TEST(Json, NonFiniteNumberFailsTheEncoding)
{
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        QByteArray bytes;
        json::Writer w(&bytes);
        w.startArray().value(1.0).value(bad).endArray();
        EXPECT_FALSE(w.ok());
    }
    QByteArray bytes;
    json::Writer w(&bytes);
    w.startArray().value(std::numeric_limits<float>::quiet_NaN()).endArray();
    EXPECT_FALSE(w.ok());
}

TEST(Json, FloatWrittenShortestAndReadBack)
{
    QByteArray bytes;
    {
        json::Writer w(&bytes);
        w.startObject().field("gain", -6.3f).field("opt", std::optional<qint64>{}).endObject();
    }
    // Widened to double, -6.3f would print extra digits such as -6.3000001907; the writer must use
    // the shortest float form. The empty optional writes neither key nor null.
    EXPECT_EQ(bytes, QByteArray(R"({"gain":-6.3})"));
    json::Document doc;
    ASSERT_TRUE(json::parse(bytes, doc));
    float gain = 0;
    ASSERT_TRUE(json::decode(doc["gain"], gain));
    EXPECT_EQ(gain, -6.3f);
}

TEST(Json, NestingPastTheLimitIsAnErrorNotACrash)
{
    const auto nested = [](int depth, char open, char close) {
        return QByteArray(depth, open) + QByteArray(depth, close);
    };
    json::Document doc;
    // The limit is inclusive: exactly kMaxDepth levels parse, and one more fails.
    EXPECT_TRUE(json::parse(nested(json::kMaxDepth, '[', ']'), doc));
    EXPECT_FALSE(json::parse(nested(json::kMaxDepth + 1, '[', ']'), doc));
    // A million levels could exhaust the stack of a recursive reader, so refusal has to come at
    // the limit.
    EXPECT_FALSE(json::parse(nested(1'000'000, '[', ']'), doc));
    QByteArray objects;
    for (int i = 0; i < 1'000'000; ++i)
        objects += "{\"a\":";
    objects += "1" + QByteArray(1'000'000, '}');
    EXPECT_FALSE(json::parse(objects, doc));
    // Unclosed: the reader must not need the closing half to fail.
    EXPECT_FALSE(json::parse(QByteArray(1'000'000, '['), doc));

    const QByteArray deepThenMore = nested(1'000'000, '[', ']') + ",1";
    // Text after the first value is allowed here, so the trailing ",1" is not what fails; the
    // depth is.
    EXPECT_FALSE(json::parseValueAt(deepThenMore.constData(), doc));
    // The result is the offset just past the value: "[[1]]" takes 5 characters, and ", 2" is left
    // unread.
    EXPECT_EQ(json::parseValueAt("[[1]], 2", doc), std::optional<size_t>(5));
}

TEST(Json, ListsKeepTheRecordsThatDecode)
{
    const auto read = json::decodeListKeepingValid<Sample>(
        R"([{"title":"a","duration":1}, {"title":2,"duration":1}, 7, [], {"title":"b","duration":2}])", decodeSample);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->items.size(), 2);
    EXPECT_EQ(read->items[1].title, QStringLiteral("b"));
    // Of five entries, the numeric title, the 7 and the empty array are dropped; "a" and "b" stay
    // in order.
    EXPECT_EQ(read->dropped, 3);
    // Only bad records are forgiven. A top level that is not an array, or an unclosed one, gives
    // no list at all.
    EXPECT_FALSE(json::decodeListKeepingValid<Sample>(R"({"title":"a"})", decodeSample));
    EXPECT_FALSE(json::decodeListKeepingValid<Sample>("[{\"title\":\"a\",\"duration\":1}", decodeSample));
}

TEST(Json, NumbersReadExactlyWithTheirKinds)
{
    json::Document doc;
    ASSERT_TRUE(json::parse("[0E52, -0e-3, 0.0000e300, 1e-400, 0.1, 211.5, 5e-324, 3, -7, 4294967296, -2147483649, "
                            "18446744073709551616, 9007199254740993]",
                            doc));
    const auto& a = doc.GetArray();
    EXPECT_EQ(a[0].GetDouble(), 0.0);
    EXPECT_EQ(a[1].GetDouble(), 0.0);
    // -0.0 equals 0.0, so only the sign bit shows that the minus survived.
    EXPECT_TRUE(std::signbit(a[1].GetDouble()));
    EXPECT_EQ(a[2].GetDouble(), 0.0);
    // A value too small for a double reads as zero, whereas one too large, 1e400 below, is an
    // error.
    EXPECT_EQ(a[3].GetDouble(), 0.0);
    EXPECT_EQ(a[4].GetDouble(), 0.1);
    EXPECT_EQ(a[5].GetDouble(), 211.5);
    EXPECT_EQ(a[6].GetDouble(), std::numeric_limits<double>::denorm_min());
    EXPECT_TRUE(a[7].IsInt());
    EXPECT_TRUE(a[8].IsInt() && a[8].GetInt() == -7);
    EXPECT_TRUE(a[9].IsInt64() && !a[9].IsInt() && a[9].GetInt64() == 4294967296LL);
    EXPECT_TRUE(a[10].IsInt64() && a[10].GetInt64() == -2147483649LL);
    // This is 2^64, one past the largest unsigned 64-bit value, so it becomes a double.
    EXPECT_TRUE(a[11].IsDouble() && a[11].GetDouble() == 18446744073709551616.0);
    // 2^53 + 1 has no exact double, so reading it right proves that it stayed an integer.
    EXPECT_TRUE(a[12].IsUint64() && a[12].GetUint64() == 9007199254740993ULL);
    EXPECT_FALSE(json::parse("[1e400]", doc));
    EXPECT_FALSE(json::parse("[-1e400]", doc));
}

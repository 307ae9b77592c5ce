/*
 * Tests the two JSON forms of a date: ISO 8601 text and a number of seconds since 2001. The first
 * tests call the ISO parser and formatter directly; the last goes through the writer and the
 * decoder while a DateFormScope selects the form. The form is ambient state, so the helpers take
 * no form argument and follow whichever scope is alive when they run.
 */
#include "platform/Json.h"

#include <gtest/gtest.h>

using namespace sondrel;

namespace {

QByteArray writeDate(Date date, bool* ok = nullptr)
{
    QByteArray bytes;
    json::Writer w(&bytes);
    w.startArray().value(date).endArray();
    if (ok)
        *ok = w.ok();
    return bytes;
}

// Text that does not parse and a value that does not decode as a date both give nullopt.
std::optional<Date> readDate(const QByteArray& arrayText)
{
    json::Document doc;
    if (!json::parse(arrayText, doc))
        return std::nullopt;
    Date date;
    if (!json::decode(doc[0], date))
        return std::nullopt;
    return date;
}

}  // namespace

TEST(JsonDateForm, IsoTextReadsExactInstants)
{
    // 2001-01-01T00:00:00Z is the reference instant: zero seconds.
    EXPECT_EQ(json::parseIsoDate("2001-01-01T00:00:00Z")->seconds, 0.0);
    EXPECT_EQ(json::parseIsoDate("2025-03-01T18:30:00Z")->toUnix(), 1740853800.0);
    EXPECT_EQ(json::parseIsoDate("1969-12-31T23:59:59Z")->toUnix(), -1.0);
    EXPECT_EQ(json::parseIsoDate("2024-02-29T12:00:00Z")->toUnix(), 1709208000.0);
    // An offset names the same instant in another zone.
    EXPECT_EQ(json::parseIsoDate("2025-03-01T19:30:00+01:00")->toUnix(), 1740853800.0);
    // 15:00 at three and a half hours behind UTC is 18:30 UTC, so the offset is subtracted.
    EXPECT_EQ(json::parseIsoDate("2025-03-01T15:00:00-03:30")->toUnix(), 1740853800.0);
}

TEST(JsonDateForm, IsoTextRefusesOtherForms)
{
    for (const char* text : {"2025-03-01T18:30:00.250Z", "2025-03-01T18:30:00", "2025-03-01 18:30:00Z",
                             "2025-03-01t18:30:00Z", "2025-03-01T18:30:00z", "2025-03-01", "20250301T183000Z",
                             "2025-3-01T18:30:00Z", "2025-02-29T18:30:00Z", "2025-13-01T00:00:00Z",
                             "2025-00-10T00:00:00Z", "2025-03-01T24:00:00Z", "2025-03-01T18:60:00Z",
                             "2025-03-01T18:30:60Z", "2025-03-01T18:30:00+0100", "2025-03-01T18:30:00+24:00",
                             "+2025-03-01T18:30:00Z", "2025-03-01T18:30:00Z ", "", "２０２５-03-01T18:30:00Z"})
        EXPECT_FALSE(json::parseIsoDate(text).has_value()) << text;
}

TEST(JsonDateForm, IsoTextWritesUtcWithWholeSecondsRoundedDown)
{
    const Date date = Date::fromUnix(1740853800.0 + 0.73);
    EXPECT_EQ(json::isoDateString(date), QByteArray("2025-03-01T18:30:00Z"));
    // Rounding goes down, not towards zero: -0.5 becomes -1, the last second of 1969.
    EXPECT_EQ(json::isoDateString(Date::fromUnix(-0.5)), QByteArray("1969-12-31T23:59:59Z"));
    // 1e15 seconds is some 31 million years ahead, beyond a four-digit year.
    EXPECT_FALSE(json::isoDateString(Date::fromUnix(1e15)).has_value());
    EXPECT_FALSE(json::isoDateString(Date{std::numeric_limits<double>::quiet_NaN()}).has_value());
}

TEST(JsonDateForm, ScopeSwitchesReadersAndWritersAndRestores)
{
    const Date date = Date::fromUnix(1740853800.0);
    {
        json::DateFormScope iso(json::DateForm::iso8601);
        EXPECT_EQ(writeDate(date), QByteArray("[\"2025-03-01T18:30:00Z\"]"));
        EXPECT_EQ(readDate("[\"2025-03-01T18:30:00Z\"]"), date);
        // A number is not a date in this form.
        EXPECT_FALSE(readDate("[762546600]").has_value());
        bool ok = true;
        writeDate(Date::fromUnix(1e15), &ok);
        EXPECT_FALSE(ok);
    }
    // The scope has ended, so the numeric form is back: 1740853800 less 978307200, the Unix time
    // of 2001-01-01, is 762546600.
    EXPECT_EQ(json::currentDateForm(), json::DateForm::secondsSince2001);
    EXPECT_EQ(readDate("[762546600]"), date);
    EXPECT_FALSE(readDate("[\"2025-03-01T18:30:00Z\"]").has_value());
}

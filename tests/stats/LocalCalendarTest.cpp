/*
 * Checks the conversion of Unix seconds into a local day, counted from 1 January 1970, and a
 * second within that day, for one time zone per LocalCalendar. Qt's own, independent conversion
 * serves as the yardstick for random instants and for the hours around clock changes. Each
 * calendar object answers many lookups in a row, so an answer must not depend on the lookup before
 * it.
 */
#include "stats/LocalCalendar.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRandomGenerator>

using namespace sondrel;

namespace {

// The reference: Qt's own conversion of the instant, one QDateTime per value.
LocalCalendar::LocalTime reference(const QTimeZone& zone, qint64 unixSeconds)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(unixSeconds, QTimeZone::utc()).toTimeZone(zone);
    // daysTo() is negative for dates before 1970, which matches the signed day the calendar
    // returns.
    const qint64 day = QDate(1970, 1, 1).daysTo(local.date());
    return {day, local.time().msecsSinceStartOfDay() / 1000};
}

// Goes the other way, from wall-clock time in a zone to Unix seconds. Pass times that occur
// exactly once: during a clock change a local time can be missing or occur twice.
qint64 unixAt(const QTimeZone& zone, int y, int m, int d, int h, int min)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), zone).toSecsSinceEpoch();
}

}  // namespace

TEST(LocalCalendar, AgreesWithQtAcrossYearsAndZones)
{
    // The zones cover whole-hour and half-hour offsets; Lord Howe even shifts its clocks by only
    // half an hour.
    for (const char* id : {"Europe/Madrid", "America/New_York", "America/Argentina/Buenos_Aires",
                           "Australia/Lord_Howe", "Asia/Kolkata", "UTC"}) {
        const QTimeZone zone(id);
        ASSERT_TRUE(zone.isValid()) << id;
        LocalCalendar calendar(zone);
        // The fixed seed gives the same instants on every run and for each zone, so a failure can
        // be repeated.
        QRandomGenerator random(42);
        // Random instants between 1950 and 2060, visited out of order as play histories of many tracks are.
        for (int i = 0; i < 4000; ++i) {
            // 110 years are about 3.47 billion seconds, more than a 32-bit int holds, hence the
            // double overload and qint64.
            const qint64 t = qint64(random.bounded(110.0 * 365.25 * 86400)) - qint64(20.0 * 365.25 * 86400);
            const auto expected = reference(zone, t);
            // The extra quarter second must be dropped by rounding down, not towards zero: -10 +
            // 0.25 is -9.75, which still belongs to second -10.
            const auto got = calendar.local(double(t) + 0.25);
            ASSERT_EQ(got.day, expected.day) << id << " " << t;
            ASSERT_EQ(got.secondOfDay, expected.secondOfDay) << id << " " << t;
        }
    }
}

TEST(LocalCalendar, EverySecondAroundDaylightSavingChanges)
{
    const QTimeZone madrid("Europe/Madrid");
    LocalCalendar calendar(madrid);
    // 2026-03-29 02:00 → 03:00 and 2026-10-25 03:00 → 02:00, both at 01:00 UTC.
    for (const qint64 change : {qint64(1774746000), qint64(1792890000)}) {
        // Covers a little over two hours on both sides in steps of 7. The steps miss the change
        // itself, landing 6 seconds before and 1 after it, so the utcOffset() checks below pin the
        // exact second.
        for (qint64 t = change - 7300; t < change + 7300; t += 7) {
            const auto expected = reference(madrid, t);
            const auto got = calendar.local(double(t));
            ASSERT_EQ(got.day, expected.day) << t;
            ASSERT_EQ(got.secondOfDay, expected.secondOfDay) << t;
        }
    }
    EXPECT_EQ(calendar.utcOffset(1774746000 - 1), 3600);
    EXPECT_EQ(calendar.utcOffset(1774746000), 7200);
    EXPECT_EQ(calendar.utcOffset(1792890000 - 1), 7200);
    EXPECT_EQ(calendar.utcOffset(1792890000), 3600);
}

TEST(LocalCalendar, MidnightAndHoursFollowTheZone)
{
    const QTimeZone zone("America/Argentina/Buenos_Aires");
    LocalCalendar calendar(zone);
    // At three hours behind UTC, 23:30 and 00:10 are 02:30 and 03:10 of the same UTC day. Only a
    // day counted in local time differs between them.
    const auto before = calendar.local(double(unixAt(zone, 2026, 3, 1, 23, 30)));
    const auto after = calendar.local(double(unixAt(zone, 2026, 3, 2, 0, 10)));
    EXPECT_EQ(after.day, before.day + 1);
    EXPECT_EQ(before.hour(), 23);
    EXPECT_EQ(after.hour(), 0);
    // Before 1970: days below zero still start at local midnight.
    const auto old = calendar.local(double(unixAt(zone, 1965, 6, 1, 0, 30)));
    // This is day -1675. Half an hour into it, rounding towards zero would give -1674.
    EXPECT_EQ(old.day, QDate(1970, 1, 1).daysTo(QDate(1965, 6, 1)));
    EXPECT_EQ(old.hour(), 0);
}

TEST(LocalCalendar, FarOffAndInvalidInputsStayDefined)
{
    LocalCalendar calendar(QTimeZone("Europe/Madrid"));
    // 1e300 does not fit any integer type, and converting such a double is undefined in C++, so
    // the value must be limited first. NaN is taken as day 0.
    const auto far = calendar.local(1e300);
    const auto farBack = calendar.local(-1e300);
    const auto nan = calendar.local(std::numeric_limits<double>::quiet_NaN());
    EXPECT_GT(far.day, 10'000'000);
    EXPECT_LT(farBack.day, -10'000'000);
    EXPECT_EQ(nan.day, 0);
    for (const auto& t : {far, farBack, nan}) {
        EXPECT_GE(t.secondOfDay, 0);
        EXPECT_LT(t.secondOfDay, 86400);
    }
    LocalCalendar invalid{QTimeZone("No/Such_Zone")};
    // An unknown zone behaves like UTC, with offset 0.
    EXPECT_EQ(invalid.utcOffset(1e9), 0);
}

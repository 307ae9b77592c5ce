/*
 * Checks the decisions and texts of the statistics page apart from its widgets: which sections
 * appear and in what order, the summary figures, trend symbols, and times relative to now. Inputs
 * are snapshots, computed from a few tracks or filled in by hand, and every result is a plain
 * value. Now is always passed in, so no test depends on the real clock.
 */
#include "stats/StatsPageModel.h"

#include "stats/AchievementFixtures.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>

using namespace sondrel;
using namespace sondrel::statspage;
using sondrel::test::achTrack;

namespace {
// Computes with now fixed at 15 January 2027, 08:00 UTC, and a fixed zone, so that "this week" and
// "this month" mean the same on every machine.
StatsSnapshot snapshotOf(const QList<Track>& tracks)
{
    return StatsSnapshot::compute(tracks, Date::fromUnix(1.8e9), QTimeZone("Europe/Madrid"));
}
}  // namespace

TEST(StatsPageModel, SectionsShownUnderTheirConditions)
{
    const StatsSnapshot empty = snapshotOf({});
    // These six remain even for an empty library. The device section needs both sync on and at
    // least two devices, which the next lines test one condition at a time.
    const QList<Section> always{Section::summary,    Section::streak,  Section::weekComparison,
                                Section::last30Days, Section::heatmap, Section::neverPlayed};
    EXPECT_EQ(sections(empty, false, 0), always);
    EXPECT_EQ(sections(empty, true, 1), always);   // sync on, one device
    EXPECT_EQ(sections(empty, false, 3), always);  // devices known, sync off
    EXPECT_EQ(sections(empty, true, 2).at(1), Section::devices);

    Track rated = achTrack(QStringLiteral("Ana"), QStringLiteral("Alfa"), 3);
    // With a rating, a genre, an artist, an album and a play one minute before now, this one track
    // meets the conditions of all the optional sections at once, so the full order can be
    // compared.
    rated.rating = 4;
    rated.genre = QStringLiteral("Rock");
    rated.lastPlayed = Date::fromUnix(1.8e9 - 60);
    rated.playHistory = {Date::fromUnix(1.8e9 - 60)};
    EXPECT_EQ(sections(snapshotOf({rated}), true, 2),
              (QList<Section>{Section::summary, Section::devices, Section::streak, Section::weekComparison,
                              Section::ratings, Section::last30Days, Section::heatmap, Section::weekdays,
                              Section::topThisMonth, Section::topTracks, Section::topArtists, Section::topGenres,
                              Section::topAlbums, Section::leastPlayed, Section::neverPlayed}));
}

TEST(StatsPageModel, SummaryCaptions)
{
    EXPECT_EQ(summaryFirstLine(snapshotOf({})),
              (QList<Tile>{{"0", "reproducciones"}, {"0", "horas"}, {"0", "salteadas"}}));
    EXPECT_EQ(summarySecondLine(snapshotOf({})), (QList<Tile>{{"0.0", "días escuchados"}, {"—", "artista más escuchado"}}));

    Track a = achTrack(QStringLiteral("Ana"), QStringLiteral("Alfa"), 10, 3599);  // 9.9975 hours
    a.skipCount = 3;
    const StatsSnapshot s = snapshotOf({a});
    // Ten plays of 3599 seconds make 35,990 seconds, ten short of ten hours. Hours are cut off,
    // not rounded, so 9 is shown.
    EXPECT_EQ(summaryFirstLine(s), (QList<Tile>{{"10", "reproducciones"}, {"9", "horas"}, {"3", "salteadas"}}));
    // 35,990 / 86,400 is about 0.417 days, shown with one decimal.
    EXPECT_EQ(summarySecondLine(s), (QList<Tile>{{"0.4", "días escuchados"}, {"Ana", "artista más escuchado"}}));

    EXPECT_EQ(wholeHours(std::numeric_limits<double>::quiet_NaN()), 0);
    // Infinity counts as unusable and gives 0, while a finite value that is too large stops at the
    // largest qint64. Converting either directly would be undefined.
    EXPECT_EQ(wholeHours(std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(wholeHours(-7200), 0);
    EXPECT_EQ(wholeHours(1e300), std::numeric_limits<qint64>::max());
}

TEST(StatsPageModel, TrendAndTexts)
{
    // Only the two weekly counters matter to trend(), so the snapshot is filled by hand and reused
    // for more, fewer and equal plays.
    StatsSnapshot s;
    s.playsThisWeek = 3;
    s.playsLastWeek = 2;
    EXPECT_EQ(trendSymbol(trend(s)), "arrow.up.circle.fill");
    s.playsLastWeek = 4;
    EXPECT_EQ(trendSymbol(trend(s)), "arrow.down.circle.fill");
    s.playsLastWeek = 3;
    EXPECT_EQ(trendSymbol(trend(s)), "equal.circle.fill");

    // Percentages are rounded to the nearest whole number, unlike the hours above.
    EXPECT_EQ(unratedNote(66.666), "67% de tu biblioteca no tiene calificación.");
    EXPECT_EQ(neverPlayedText(0), "0 canciones");
    EXPECT_EQ(timesText(12), "12×");
    // A week without any plays has a maximum of 0; the fraction is then 0 instead of a division by
    // zero.
    EXPECT_EQ(weekdayFraction(3, 0), 0);
    EXPECT_EQ(weekdayFraction(3, 6), 0.5);
    // No singular form.
    EXPECT_EQ(deleteAllMessage(1), "Eliminar 1 canciones");
    EXPECT_EQ(deleteAllInformative(1),
              "Se eliminarán 1 canciones de tu biblioteca. Esta acción no se puede deshacer.");
    EXPECT_EQ(removeDeviceMessage("Notebook"), "Quitar Notebook");
}

TEST(StatsPageModel, RelativeTimes)
{
    const Date now = Date::fromUnix(1.8e9);
    // The largest unit that fits at least once is used, and the rest is cut off: 5400 seconds are
    // 1.5 hours and read as 1 hour, 800 days as 2 years. Less than a full second reads as now, and
    // future times get their own wording.
    const struct {
        double offset;
        const char* text;
    } cases[] = {{0, "ahora"},
                 {-0.5, "ahora"},
                 {-1, "hace 1 segundo"},
                 {-59, "hace 59 segundos"},
                 {-3600, "hace 1 hora"},
                 {-5400, "hace 1 hora"},
                 {-7200, "hace 2 horas"},
                 {-86400 * 3, "hace 3 días"},
                 {-86400 * 14, "hace 2 semanas"},
                 {-86400 * 40, "hace 1 mes"},
                 {-86400 * 800, "hace 2 años"},
                 {120, "dentro de 2 minutos"}};
    for (const auto& c : cases)
        EXPECT_EQ(relativeTimeText(now + c.offset, now), c.text) << c.offset;
    EXPECT_EQ(deviceDetailText(false, now - 3600, now), "Última actividad: hace 1 hora");

    // The named form replaces the number for one day, week, month or year and for two days ago;
    // hours and larger counts keep the plain form. It goes by elapsed time, not by the calendar:
    // 1.5 days before now is 13 January, two dates back, yet it reads as yesterday.
    const struct {
        double offset;
        const char* full;
        const char* named;
    } named[] = {{0, "ahora", "ahora"},
                 {-3600, "hace 1 hora", "hace 1 hora"},
                 {-86400 * 1.5, "hace 1 día", "ayer"},
                 {-86400 * 2, "hace 2 días", "anteayer"},
                 {-86400 * 3, "hace 3 días", "hace 3 días"},
                 {-86400 * 8, "hace 1 semana", "la semana pasada"},
                 {-86400 * 14, "hace 2 semanas", "hace 2 semanas"},
                 {-86400 * 40, "hace 1 mes", "el mes pasado"},
                 {-86400 * 400, "hace 1 año", "el año pasado"},
                 {86400, "dentro de 1 día", "mañana"},
                 {86400 * 7, "dentro de 1 semana", "la próxima semana"}};
    for (const auto& c : named) {
        EXPECT_EQ(relativeTimeText(now + c.offset, now), QString::fromUtf8(c.full)) << c.offset;
        EXPECT_EQ(namedRelativeTimeText(now + c.offset, now), QString::fromUtf8(c.named)) << c.offset;
    }
    // For this device the time is ignored, although one is passed.
    EXPECT_EQ(deviceDetailText(true, now - 3600, now), "Este dispositivo");
}

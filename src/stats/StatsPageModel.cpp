/*
 * Turns the figures of a StatsSnapshot into what the statistics page shows: the order of its
 * sections and its Spanish texts. The functions share no mutable state and take the current time
 * as an argument, so the same input and translations give the same output. Texts pass through the
 * "Stats" translation context, and numbers are put in by text replacement or joining. Both
 * relative time functions go through relativeText(), which asks namedWord() for a word such as
 * "ayer" only when named words are wanted.
 */
#include "stats/StatsPageModel.h"

#include "shell/ViewHelpers.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace sondrel::statspage {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("Stats", text); }

// A localized format with one "%lld" filled with `count`.
QString fillCount(QString format, qsizetype count)
{
    // "%lld" is only searched for as text, never handed to a printf function, so a translation
    // that lacks it merely shows no number.
    return format.replace(QLatin1String("%lld"), QString::number(qlonglong(count)));
}
}  // namespace

QList<Section> sections(const StatsSnapshot& s, bool syncEnabled, qsizetype deviceCount)
{
    // An empty library without a device list still gets summary, streak, weekComparison,
    // last30Days, heatmap and neverPlayed; the other sections depend on their data.
    QList<Section> out{Section::summary};
    if (syncEnabled && deviceCount >= 2)
        out << Section::devices;
    out << Section::streak << Section::weekComparison;
    if (s.hasRatings)
        out << Section::ratings;
    out << Section::last30Days << Section::heatmap;
    if (s.hasWeekdayData)
        out << Section::weekdays;
    if (!s.topThisMonth.isEmpty())
        out << Section::topThisMonth;
    if (!s.topTracks.isEmpty())
        out << Section::topTracks;
    if (!s.topArtists.isEmpty())
        out << Section::topArtists;
    if (!s.topGenres.isEmpty())
        out << Section::topGenres;
    if (!s.topAlbums.isEmpty())
        out << Section::topAlbums;
    if (!s.leastPlayed.isEmpty())
        out << Section::leastPlayed;
    out << Section::neverPlayed;
    return out;
}

// wholeSeconds() is used here for its conversion to an integer; the value passed is already in
// hours.
qint64 wholeHours(double seconds) { return wholeSeconds(seconds / 3600.0); }

QList<Tile> summaryFirstLine(const StatsSnapshot& s)
{
    return {{QString::number(s.totalPlays), tr("reproducciones")},
            {QString::number(wholeHours(s.totalListenTime)), tr("horas")},
            {QString::number(s.totalSkips), tr("salteadas")}};
}

QList<Tile> summarySecondLine(const StatsSnapshot& s)
{
    // Days are rounded to one decimal while the hours tile truncates: 172000 seconds give "47"
    // hours and "2.0" days. A total that is not finite shows as "0.0".
    const double days = std::isfinite(s.totalListenTime) ? s.totalListenTime / 86400.0 : 0.0;
    return {{QString::asprintf("%.1f", days), tr("días escuchados")},
            {s.topArtists.isEmpty() ? QStringLiteral("—") : s.topArtists.first().name, tr("artista más escuchado")}};
}

Trend trend(const StatsSnapshot& s)
{
    // Both figures cover a rolling week counted back from now, not a calendar week, so an
    // unfinished week does not pull the trend down. Two weeks without plays are equal.
    if (s.playsThisWeek > s.playsLastWeek)
        return Trend::up;
    if (s.playsThisWeek < s.playsLastWeek)
        return Trend::down;
    return Trend::equal;
}

QString trendSymbol(Trend trend)
{
    switch (trend) {
    case Trend::up:
        return QStringLiteral("arrow.up.circle.fill");
    case Trend::down:
        return QStringLiteral("arrow.down.circle.fill");
    case Trend::equal:
        break;
    }
    return QStringLiteral("equal.circle.fill");
}

QString unratedNote(double percentage)
{
    // The number goes in first and "%%" is reduced afterwards, since no printf call does it: 37.4
    // gives "37%% de tu biblioteca…", then "37% de tu biblioteca…".
    return tr("%.0f%% de tu biblioteca no tiene calificación.")
        .replace(QLatin1String("%.0f"), QString::asprintf("%.0f", percentage))
        .replace(QLatin1String("%%"), QLatin1String("%"));
}

QString neverPlayedText(qint64 count) { return QString::number(count) + QLatin1Char(' ') + tr("canciones"); }

QString timesText(qint64 count) { return QString::number(count) + QStringLiteral("×"); }

double weekdayFraction(qint64 count, qint64 maxCount)
{
    // A snapshot without dated plays has a largest count of 0, which must not become a divisor.
    // Otherwise 3 plays against a maximum of 12 give 0.25.
    if (maxCount < 1)
        return 0;
    return std::clamp(double(count) / double(maxCount), 0.0, 1.0);
}

namespace {
// The word for a signed amount of a unit (the unit's length in seconds), when the language names it.
const char* namedWord(double unitSeconds, qint64 amount)
{
    struct Named {
        double unitSeconds;
        qint64 amount;
        const char* word;
    };
    // Amounts are negative for the past. The unit lengths are matched by exact comparison, so they
    // must be written with the same values as in the units table of relativeText(). Hours, minutes
    // and seconds have no entry and always read as numbers.
    static const Named words[] = {
        {86400, -2, "anteayer"},           {86400, -1, "ayer"},
        {86400, 1, "mañana"},              {86400, 2, "pasado mañana"},
        {7.0 * 86400, -1, "la semana pasada"}, {7.0 * 86400, 1, "la próxima semana"},
        {30.0 * 86400, -1, "el mes pasado"},   {30.0 * 86400, 1, "el próximo mes"},
        {365.0 * 86400, -1, "el año pasado"},  {365.0 * 86400, 1, "el próximo año"},
    };
    for (const Named& named : words)
        if (named.unitSeconds == unitSeconds && named.amount == amount)
            return named.word;
    return nullptr;
}

// Counts elapsed time, not calendar days: 90000 seconds ago is one whole day, so "ayer" or "hace 1
// día", while 20 hours ago stays "hace 20 horas" even if midnight lies between.
QString relativeText(Date date, Date now, bool named)
{
    const double delta = date - now;
    const double seconds = std::fabs(delta);
    if (!std::isfinite(seconds))
        return QString();
    struct Unit {
        double seconds;
        const char* one;
        const char* many;
    };
    // Must run from the longest unit to the shortest, because the loop stops at the first that
    // fits at least once. Months count as 30 days and years as 365, so 360 days give "12 meses".
    static const Unit units[] = {
        {365.0 * 86400, "año", "años"},   {30.0 * 86400, "mes", "meses"},        {7.0 * 86400, "semana", "semanas"},
        {86400, "día", "días"},           {3600, "hora", "horas"},               {60, "minuto", "minutos"},
        {1, "segundo", "segundos"},
    };
    for (const Unit& unit : units) {
        const double amount = std::floor(seconds / unit.seconds);
        if (amount < 1)
            continue;
        if (named) {
            const char* word = namedWord(unit.seconds, delta < 0 ? -qint64(amount) : qint64(amount));
            if (word)
                return tr(word);
        }
        const QString text = QStringLiteral("%1 %2").arg(qint64(amount)).arg(tr(amount == 1 ? unit.one : unit.many));
        return delta < 0 ? tr("hace %1").arg(text) : tr("dentro de %1").arg(text);
    }
    // Reached when the two instants are less than a second apart, in either direction.
    return tr("ahora");
}
}  // namespace

QString relativeTimeText(Date date, Date now) { return relativeText(date, now, false); }
QString namedRelativeTimeText(Date date, Date now) { return relativeText(date, now, true); }

QString deviceDetailText(bool isThisDevice, Date updated, Date now)
{
    if (isThisDevice)
        return tr("Este dispositivo");
    return tr("Última actividad") + QStringLiteral(": ") + relativeTimeText(updated, now);
}

// The name is appended rather than passed through a placeholder, so a "%1" inside it stays as
// typed.
QString removeDeviceMessage(const QString& name) { return tr("Quitar") + QLatin1Char(' ') + name; }

QString deleteAllMessage(qsizetype count)
{
    return fillCount(tr("Eliminar %lld canciones"), count);
}

QString deleteAllInformative(qsizetype count)
{
    return fillCount(tr("Se eliminarán %lld canciones de tu biblioteca. Esta acción no se puede deshacer."), count);
}

}  // namespace sondrel::statspage

#pragma once

// What the statistics page shows for a snapshot, apart from any widget: which sections, in which order,
// and the texts that are worked out from the figures.

#include "platform/Date.h"
#include "stats/StatsSnapshot.h"

#include <QList>
#include <QString>

namespace sondrel::statspage {

enum class Section {
    summary,
    devices,       // play totals per device
    streak,
    weekComparison,
    ratings,
    last30Days,
    heatmap,
    weekdays,
    topThisMonth,
    topTracks,
    topArtists,
    topGenres,
    topAlbums,
    leastPlayed,
    neverPlayed,
};

// The sections of the page, top to bottom. The device list needs sync on and at least two devices.
QList<Section> sections(const StatsSnapshot& snapshot, bool syncEnabled, qsizetype deviceCount);

struct Tile {
    QString value;
    QString caption;
    bool operator==(const Tile&) const = default;
};
// The summary card's first line (plays, whole hours, skips) and second line (days, top artist).
QList<Tile> summaryFirstLine(const StatsSnapshot& snapshot);
QList<Tile> summarySecondLine(const StatsSnapshot& snapshot);
// Whole hours of a listening time in seconds, truncated; 0 for a time that is not a number, infinite or
// negative, the largest 64-bit value beyond its range.
qint64 wholeHours(double seconds);

// The week comparison's symbol: up, down or equal.
enum class Trend { up, down, equal };
Trend trend(const StatsSnapshot& snapshot);
QString trendSymbol(Trend trend);

// "37% de tu biblioteca no tiene calificación."
QString unratedNote(double percentage);
// "12 canciones"
QString neverPlayedText(qint64 count);
// "12×"
QString timesText(qint64 count);
// The weekday row's bar: share of the largest count, and whether it is drawn in full colour.
double weekdayFraction(qint64 count, qint64 maxCount);

// How long ago (or ahead) `date` is from `now`, in the largest whole unit: "hace 1 hora",
// "hace 3 días", "dentro de 2 minutos", "ahora".
QString relativeTimeText(Date date, Date now);
// The same with the named words where the language has them: "ayer", "anteayer", "la semana pasada",
// "el mes pasado", "el año pasado", "mañana", "la próxima semana"…; "hace 3 días" otherwise.
QString namedRelativeTimeText(Date date, Date now);
// The detail line of a device row: "Este dispositivo", or "Última actividad: " and the relative time.
QString deviceDetailText(bool isThisDevice, Date updated, Date now);

// The texts of the page's confirmations.
QString removeDeviceMessage(const QString& name);    // "Quitar <name>"
QString deleteAllMessage(qsizetype count);           // "Eliminar %lld canciones"
QString deleteAllInformative(qsizetype count);

}  // namespace sondrel::statspage

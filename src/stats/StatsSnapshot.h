#pragma once

#include "library/Track.h"

#include <QList>
#include <QString>
#include <QTimeZone>

namespace sondrel {

class AchHistoryTally;

// Every figure, list and series of the statistics page, computed in one call from the library's tracks.
// A plain value: it keeps no state, reads no settings and writes nothing.
//
// The counters stored on each track (plays, skips, last played) feed the totals and the track lists; the
// dated play history alone feeds the day-, week- and weekday-based figures. Days are local calendar days
// of the given time zone.
struct StatsSnapshot {
    struct NamedCount {
        QString name;
        qint64 plays = 0;
        bool operator==(const NamedCount&) const = default;
    };
    struct WeekdayCount {
        QString name;  // short weekday name
        qint64 count = 0;
        bool operator==(const WeekdayCount&) const = default;
    };
    struct RatingCount {
        int stars = 0;
        qint64 count = 0;
        bool operator==(const RatingCount&) const = default;
    };
    struct DayCount {
        Date date;  // start of the local day
        qint64 count = 0;
        bool operator==(const DayCount&) const = default;
    };
    // One cell of the heat map.
    struct HeatDay {
        Date date;        // start of the local day
        int week = 0;     // column 0 … 13: the day's position from the oldest day of the map, divided by 7
        int weekday = 0;  // row 0 … 6: 0 = Sunday … 6 = Saturday
        qint64 count = 0;
        bool operator==(const HeatDay&) const = default;
    };

    static constexpr int kLast30Days = 30;
    static constexpr int kHeatmapDays = 98;

    qint64 totalPlays = 0;
    qint64 totalSkips = 0;
    double totalListenTime = 0;  // seconds: duration × play count summed
    qint64 neverPlayedCount = 0;
    QList<Track> topTracks;     // up to 10 most played (played at least once)
    QList<Track> leastPlayed;   // up to 5 least played among those played at least once
    QList<Track> topThisMonth;  // up to 5 most played among those last played this month
    QList<NamedCount> topArtists;
    QList<NamedCount> topGenres;
    QList<NamedCount> topAlbums;
    QList<WeekdayCount> weekdayCounts;  // always 7, Monday first
    qint64 maxWeekdayCount = 0;
    bool hasWeekdayData = false;
    qint64 currentStreak = 0;
    qint64 longestStreak = 0;
    bool hasRatings = false;
    QList<RatingCount> ratingDistribution;  // always 5, stars 1 … 5
    double unratedPercentage = 0;           // 0 … 100
    qint64 maxRatingCount = 1;
    qint64 playsThisWeek = 0;
    qint64 playsLastWeek = 0;
    QList<DayCount> playsLast30Days;  // always 30, oldest first, ending with today
    QList<HeatDay> heatmap;           // always 98, oldest first, ending with today
    qint64 maxHeatmapCount = 1;

    // The snapshot of `tracks` at `now`, with calendar days in `zone`. Pure; safe on any thread as long as
    // `zone` is not shared with another thread.
    static StatsSnapshot compute(const QList<Track>& tracks, Date now, const QTimeZone& zone);
    // The same with the histories' calendar days kept in `histories` from one computation to the next (in
    // its time zone); only histories the library changed since are read in full.
    static StatsSnapshot compute(const QList<Track>& tracks, Date now, AchHistoryTally& histories);
    // The same at the clock's now in the user's time zone.
    static StatsSnapshot compute(const QList<Track>& tracks);

    // Up to five entries, plays descending, equal plays by name (code point order of the composed form).
    // With `filter`, entries with no plays, an empty name or the name "Unknown Album" are left out.
    static QList<NamedCount> topFive(QList<NamedCount> tally, bool filter);
};

}  // namespace sondrel

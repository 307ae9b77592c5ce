#pragma once

// The large library with full play histories that the statistics benchmarks share.

#include "library/Track.h"

#include <QList>
#include <QRandomGenerator>
#include <QTimeZone>

#include <algorithm>
#include <vector>

namespace sondrel::bench {

inline const QTimeZone& benchZone()
{
    static const QTimeZone z("Europe/Madrid");
    return z;
}

// 20,000 tracks with full histories (500 plays each, 2019 to 2026, oldest first), 2,000 albums, 800 artists.
inline QList<Track>& playHistoryLibrary()
{
    static QList<Track> tracks = [] {
        QRandomGenerator random(7);
        QList<Track> out;
        out.reserve(20000);
        const double start = 1.55e9, span = 7 * 365.25 * 86400;
        for (int i = 0; i < 20000; ++i) {
            Track t;
            t.id = QUuid::createUuid();
            t.title = QStringLiteral("Tema %1").arg(i);
            t.artist = QStringLiteral("Artista %1").arg(i % 800);
            t.album = QStringLiteral("Disco %1").arg(i % 2000);
            t.genre = QStringLiteral("Género %1").arg(i % 40);
            t.duration = 120 + random.bounded(300);
            t.rating = random.bounded(6);
            t.skipCount = random.bounded(30);
            t.backCount = random.bounded(10);
            t.playCount = 500;
            std::vector<double> dates(500);
            for (double& d : dates)
                d = start + random.bounded(span);
            std::sort(dates.begin(), dates.end());
            t.playHistory.reserve(500);
            for (double d : dates)
                t.playHistory.append(Date::fromUnix(d));
            out.append(std::move(t));
        }
        return out;
    }();
    return tracks;
}

// What the library does when a play is counted: one track's history (detached alone) loses its oldest date
// and gets `date`. The tracks are visited in a scattered order from `next`, which moves on.
inline void recordScatteredPlay(QList<Track>& tracks, qsizetype& next, Date date)
{
    Track& played = tracks[next];
    next = (next + 7919) % tracks.size();
    played.playCount += 1;
    played.playHistory.removeFirst();
    played.playHistory.append(date);
}

// The baseline of the statistics goals: one plain pass over every play date.
inline double sumOfPlayDates(const QList<Track>& tracks)
{
    double sum = 0;
    for (const Track& t : tracks)
        for (const Date& d : t.playHistory)
            sum += d.seconds;
    return sum;
}

}  // namespace sondrel::bench

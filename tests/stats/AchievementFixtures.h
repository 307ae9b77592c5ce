/*
 * Builds inputs for the achievement tests: a track with a fresh random id and the given play
 * count, and an instant from a wall-clock time in a chosen zone.
 */
#pragma once

#include "library/Track.h"

#include <QDateTime>
#include <QTimeZone>

namespace sondrel::test {

inline Track achTrack(const QString& artist, const QString& album, qint64 plays, double duration = 200)
{
    Track t;
    t.id = QUuid::createUuid();
    t.title = QStringLiteral("Tema");
    t.artist = artist;
    t.album = album;
    t.duration = duration;
    t.playCount = plays;
    return t;
}

inline Date localDate(const QTimeZone& zone, int y, int m, int d, int h, int min)
{
    return Date::fromQDateTime(QDateTime(QDate(y, m, d), QTime(h, min), zone));
}

}  // namespace sondrel::test

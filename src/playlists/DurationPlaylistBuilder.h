#pragma once

// The choices of the duration-based list builder and what they give: the matching tracks, the estimated
// number of songs for the target time, the summary texts and the smart playlist it creates.

#include "library/SmartPlaylist.h"
#include "library/Track.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

namespace sondrel {

class DurationPlaylistBuilder {
public:
    // (title, minutes), localised titles.
    static QList<QPair<QString, int>> durationOptions();
    // (title, minimum rating): "Sin filtro" then 1 to 5 stars.
    static QList<QPair<QString, int>> ratingOptions();

    int selectedMinutes = 30;
    QSet<QString> selectedGenres;  // exact genre texts
    int minRating = 0;             // 0: no rating filter
    QString name;

    // Distinct non-empty genres of the tracks, ascending.
    static QStringList allGenres(const QList<Track>& tracks);
    QList<Track> matchingTracks(const QList<Track>& tracks) const;
    // Songs needed to fill the target, one more than fit completely; 0 when nothing matches or the matching
    // songs last (almost) nothing. A non-finite or negative duration counts as 0.
    qint64 estimatedCount(const QList<Track>& tracks) const;
    // A trimmed name that is not empty and a library that is not empty.
    bool canCreate(const QList<Track>& tracks) const;

    struct Summary {
        QString target;   // "30 min"
        QString count;    // "~8" or "—"
        QString warning;  // empty when the line is hidden
        bool canCreate = false;
    };
    Summary summary(const QList<Track>& tracks) const;

    // The smart playlist for the current choices, with the given look, made now.
    SmartPlaylist buildSmartPlaylist(const QList<Track>& tracks, const QString& symbolName,
                                     const QString& colorHex) const;

private:
    static constexpr double kShortestAverage = 0.001;  // seconds; below it the songs are taken to last nothing
};

}  // namespace sondrel

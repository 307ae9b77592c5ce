/*
 * Turns the chosen minutes, genres, minimum rating and name into a preview and a smart playlist.
 * matchingTracks applies the filters, estimatedCount divides the target time by the average length
 * of what matched, and both summary and buildSmartPlaylist take their count from that estimate.
 * The tracks are passed in on each call and nothing is cached, so results follow the current
 * fields.
 */
#include "playlists/DurationPlaylistBuilder.h"

#include "platform/Date.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace sondrel {

namespace {

QString builderText(const char* key) { return QCoreApplication::translate("DurationPlaylist", key); }

// Brings a genre to one Unicode form, so "é" as one code point equals "e" plus a combining accent.
QString composed(const QString& text) { return text.normalized(QString::NormalizationForm_C); }

// U+FE0E asks for the text form of the warning sign instead of the emoji.
const QString kWarningPrefix = QStringLiteral("\u26A0\uFE0E ");

}  // namespace

QList<QPair<QString, int>> DurationPlaylistBuilder::durationOptions()
{
    return {{builderText("15 minutos"), 15}, {builderText("30 minutos"), 30}, {builderText("45 minutos"), 45},
            {builderText("1 hora"), 60},     {builderText("1 hora 30"), 90},  {builderText("2 horas"), 120}};
}

QList<QPair<QString, int>> DurationPlaylistBuilder::ratingOptions()
{
    QList<QPair<QString, int>> options{{builderText("Sin filtro"), 0}};
    // n = 2 gives "★★☆☆☆" paired with 2.
    for (int n = 1; n <= 5; ++n)
        options.append({QString(n, QChar(u'★')) + QString(5 - n, QChar(u'☆')), n});
    return options;
}

QStringList DurationPlaylistBuilder::allGenres(const QList<Track>& tracks)
{
    QSet<QString> seen;
    QStringList genres;
    for (const Track& track : tracks) {
        if (!track.genre || track.genre->isEmpty())
            continue;
        QString genre = composed(*track.genre);
        if (!seen.contains(genre)) {
            seen.insert(genre);
            genres.append(std::move(genre));
        }
    }
    std::sort(genres.begin(), genres.end());
    return genres;
}

QList<Track> DurationPlaylistBuilder::matchingTracks(const QList<Track>& tracks) const
{
    QSet<QString> genres;
    for (const QString& genre : selectedGenres)
        genres.insert(composed(genre));
    QList<Track> matching;
    for (const Track& track : tracks) {
        // With no genre selected all tracks pass; a track without a genre is compared as empty
        // text.
        if (!genres.isEmpty() && !genres.contains(composed(track.genre.value_or(QString()))))
            continue;
        // An unrated track fails any rating filter.
        if (minRating != 0 && (!track.rating || *track.rating < minRating))
            continue;
        matching.append(track);
    }
    return matching;
}

qint64 DurationPlaylistBuilder::estimatedCount(const QList<Track>& tracks) const
{
    const QList<Track> matching = matchingTracks(tracks);
    if (matching.isEmpty())
        return 0;
    double sum = 0;
    for (const Track& track : matching) {
        if (std::isfinite(track.duration) && track.duration > 0)
            sum += track.duration;
    }
    // Tracks without a usable duration add nothing to the sum but still count here, which lowers
    // the average and raises the estimate: 200, 200 and 0 s average 133.3 s, so 30 minutes give 13
    // + 1 = 14.
    const double average = sum / double(matching.size());
    if (!(average >= kShortestAverage))
        return 0;
    // At most 120 minutes over at least a millisecond: the quotient stays far inside the 64-bit range.
    const double fitting = std::trunc(double(selectedMinutes) * 60.0 / average);
    // Converting a double outside the qint64 range is undefined, hence the checks before the cast.
    const qint64 n = std::isfinite(fitting) && fitting >= 0 && fitting < 0x1p62 ? qint64(fitting) : 0;
    return std::max<qint64>(n + 1, 1);
}

bool DurationPlaylistBuilder::canCreate(const QList<Track>& tracks) const
{
    // Looks at the whole library, so a list whose filters match nothing yet can still be created.
    return !name.trimmed().isEmpty() && !tracks.isEmpty();
}

DurationPlaylistBuilder::Summary DurationPlaylistBuilder::summary(const QList<Track>& tracks) const
{
    Summary summary;
    summary.target = builderText("%1 min").arg(selectedMinutes);
    const qint64 estimate = estimatedCount(tracks);
    summary.count = estimate >= 1 ? QStringLiteral("~%1").arg(estimate) : QStringLiteral("—");
    const qint64 matching = matchingTracks(tracks).size();
    // The rating text takes precedence; with only genres chosen and no match there is no warning,
    // just the "—" count.
    if (minRating >= 1 && matching == 0)
        summary.warning = kWarningPrefix + builderText("No hay canciones con esa valoración aún");
    else if (matching != 0 && matching < estimate)
        summary.warning = kWarningPrefix + builderText("Solo hay %1 canciones con esos criterios").arg(matching);
    summary.canCreate = canCreate(tracks);
    return summary;
}

SmartPlaylist DurationPlaylistBuilder::buildSmartPlaylist(const QList<Track>& tracks, const QString& symbolName,
                                                          const QString& colorHex) const
{
    SmartPlaylist list;
    list.id = QUuid::createUuid();
    list.name = name.trimmed();
    if (minRating >= 1)
        list.rules.append({QUuid::createUuid(), RuleType::ratingAtLeast, QString::number(minRating), false, {}});
    if (!selectedGenres.isEmpty()) {
        QStringList genres(selectedGenres.cbegin(), selectedGenres.cend());
        // A QSet has no fixed order; sorting makes the same choice give the same rule text.
        std::sort(genres.begin(), genres.end());
        list.rules.append({QUuid::createUuid(), RuleType::genre, genres.join(QLatin1Char(',')), false, {}});
    }
    list.matchAll = true;
    // Without an estimate the limit keeps its default.
    if (const qint64 estimate = estimatedCount(tracks); estimate >= 1)
        list.limit = estimate;
    list.sortOrder = SmartSortOrder::smart;
    list.symbolName = symbolName;
    list.colorHex = colorHex;
    list.dateCreated = Clock::now();
    list.dateModified = list.dateCreated;
    return list;
}

}  // namespace sondrel

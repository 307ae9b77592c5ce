/*
 * Tallies a track list in one pass, then derives the duplicate figures from a hash of key counts,
 * which is complete only after the last track.
 */
#include "admin/LibraryAdminStats.h"

#include "library/Track.h"

#include <QCoreApplication>
#include <QHash>

namespace sondrel {

QString duplicateKey(const Track& track)
{
    const auto fold = [](const QString& text) {
        // Normalizing makes an accented letter match whether it is stored as one code point or as
        // a letter plus a combining accent.
        return text.trimmed().toLower().normalized(QString::NormalizationForm_C);
    };
    return fold(track.title) + QLatin1Char('|') + fold(track.artist);
}

// The figures keep the plural for every count, 1 included.
QString songCountText(qint64 count)
{
    return QString::number(count) + QLatin1Char(' ') + QCoreApplication::translate("LibraryAdminStats", "canciones");
}

LibraryAdminStats LibraryAdminStats::compute(const QList<Track>& tracks)
{
    LibraryAdminStats stats;
    QHash<QString, qint64> perKey;
    perKey.reserve(tracks.size());
    for (const Track& track : tracks) {
        ++stats.count;
        if (!track.replayGain)
            ++stats.withoutGain;
        if (!track.artworkData)
            ++stats.withoutArtwork;
        // A track missing several of these adds one, not several.
        if (track.album.isEmpty() || !track.genre || !track.year)
            ++stats.missingMeta;
        if (track.album == kUnknownAlbum)
            ++stats.unknownAlbum;
        ++perKey[duplicateKey(track)];
    }
    for (const qint64 n : std::as_const(perKey)) {
        // Keys seen 3, 2 and 1 times give two groups and five tracks.
        if (n > 1) {
            ++stats.duplicateGroups;
            stats.duplicateTracks += n;
        }
    }
    return stats;
}

}  // namespace sondrel

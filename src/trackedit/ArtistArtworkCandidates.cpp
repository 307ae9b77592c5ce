/*
 * Picks covers from the library for one track in a single pass over the tracks, and derives the
 * picker's size from how many were found.
 */
#include "trackedit/ArtistArtworkCandidates.h"

#include "platform/TextFold.h"

#include <QSet>

#include <algorithm>

namespace sondrel::trackedit {

QList<Track> findArtworkCandidates(const Track& track, const QList<Track>& library)
{
    QList<Track> candidates;
    QSet<QByteArray> seen;
    const QString artist = foldedText(track.artist);
    for (const Track& other : library) {
        if (other.id == track.id || !other.artworkData)
            continue;
        if (foldedText(other.artist) != artist)
            continue;
        if (seen.contains(*other.artworkData))
            continue;
        seen.insert(*other.artworkData);
        candidates.append(other);
    }
    return candidates;
}

QSize artworkPickerSize(qsizetype candidateCount)
{
    if (candidateCount <= 0)
        return QSize(436, 190);
    const qsizetype rows = (candidateCount + 3) / 4;
    const qsizetype height = rows * 92 + (rows - 1) * 12 + 32 + 44;
    // Five candidates need two rows: 2 * 92 + 12 + 76 = 272. One row gives 168 and is raised to
    // 190; four rows give 480 and are cut to 440.
    return QSize(436, int(std::clamp<qsizetype>(height, 190, 440)));
}

}  // namespace sondrel::trackedit

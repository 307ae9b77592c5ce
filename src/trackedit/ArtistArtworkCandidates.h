#pragma once

// The covers offered by the same-artist artwork picker.

#include "library/Track.h"

#include <QList>
#include <QSize>

namespace sondrel::trackedit {

// Tracks of `library` (in its order) other than `track`, by the same artist ignoring case, that carry
// artwork, one per distinct artwork (the first track with given bytes stands for them).
QList<Track> findArtworkCandidates(const Track& track, const QList<Track>& library);

// The picker's size for a number of candidates: 436 wide; rows of four covers of 92 with 12 between,
// plus 76 of title and margins, at least 190 and at most 440 high.
QSize artworkPickerSize(qsizetype candidateCount);

}  // namespace sondrel::trackedit

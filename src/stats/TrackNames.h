#pragma once

#include "library/Track.h"

#include <QList>

namespace sondrel {

// Loops over the library that read each track's artist, album and genre: those texts lie elsewhere in memory,
// so they are asked for a few tracks before they are read.
inline void prefetchNames(const QList<Track>& tracks, qsizetype index)
{
    constexpr qsizetype kAhead = 4;
    if (index + kAhead >= tracks.size())
        return;
    const Track& ahead = tracks[index + kAhead];
    __builtin_prefetch(ahead.artist.constData());
    __builtin_prefetch(ahead.album.constData());
    if (ahead.genre)
        __builtin_prefetch(ahead.genre->constData());
}

}  // namespace sondrel

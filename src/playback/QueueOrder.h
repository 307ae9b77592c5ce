#pragma once

#include "library/RepeatMode.h"
#include "library/Track.h"

#include <QList>

#include <optional>

namespace sondrel::QueueOrder {

// Which entry of the queue plays next or before, under repeat and shuffle. Plain code: the engine keeps
// the state and hands it in.
struct Modes {
    RepeatMode repeat = RepeatMode::off;
    bool shuffle = false;
    bool bingo = false;  // "shuffleBingo": at the end of a repeated shuffled queue, reshuffle all of it
};

// The position to play next, or none when playback ends. At the end of a repeated shuffled queue this
// reshuffles `queue` (bingo: all of it, and currentIndex becomes -1; else the other tracks are appended
// in a new random order), also when only peeking.
std::optional<qint64> nextIndex(QList<Track>& queue, qint64& currentIndex, const std::optional<Track>& currentTrack,
                                const Modes& modes, bool peek);
qint64 previousIndex(qsizetype count, qint64 currentIndex, RepeatMode repeat);

// The list with the entry at `index` first and the others after it in random order.
QList<Track> shuffledStartingWith(const QList<Track>& list, qsizetype index);

// A user's "next" before the played share of the track is a skip (no 5 s floor).
bool isSkip(double currentTime, double duration, double threshold);
// "previous" past 3 s restarts the track instead of going back.
bool restartsOnPrevious(double currentTime);
// Whether `position` reaches the played position: max(threshold × duration, 5 s); never when
// threshold × duration ≤ 0.
bool reachesPlayedPosition(double position, double threshold, double duration);

}  // namespace sondrel::QueueOrder

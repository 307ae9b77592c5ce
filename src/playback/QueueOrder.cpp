/*
 * Works out positions in the play queue and judges playback times against thresholds. Nothing is
 * remembered between calls: queue, index and modes come in as arguments. nextIndex alone may
 * rewrite the queue and index it was given.
 */
#include "playback/QueueOrder.h"

#include "platform/Random.h"

namespace sondrel::QueueOrder {

std::optional<qint64> nextIndex(QList<Track>& queue, qint64& currentIndex, const std::optional<Track>& currentTrack,
                                const Modes& modes, bool peek)
{
    const qint64 n = queue.size();
    const qint64 c = currentIndex;
    // Repeat-one holds the position only when peeking; a real advance moves on.
    if (peek && modes.repeat == RepeatMode::one)
        return c;
    if (c + 1 < n)
        return c + 1;
    if (modes.repeat == RepeatMode::off)
        return std::nullopt;
    if (!modes.shuffle)
        return 0;
    if (modes.bingo) {
        if (queue.isEmpty())
            return std::nullopt;
        Random::shuffle(queue);
        // With -1 as the current index, the returned 0 is again the entry after it.
        currentIndex = -1;
        return 0;
    }
    QList<Track> rest;
    for (const Track& track : queue)
        if (!currentTrack || track.id != currentTrack->id)
            rest.append(track);
    if (rest.isEmpty())
        return c;
    // With [A, B, C] at index 2 and C current, A and B are shuffled and appended, perhaps as [A,
    // B, C, B, A], and 3 is returned; the entries up to the current one stay in place.
    Random::shuffle(rest);
    QList<Track> grown = queue.mid(0, qsizetype(std::max<qint64>(0, c + 1)));
    grown.append(rest);
    queue = std::move(grown);
    return c + 1;
}

qint64 previousIndex(qsizetype count, qint64 currentIndex, RepeatMode repeat)
{
    if (currentIndex > 0)
        return currentIndex - 1;
    if (repeat != RepeatMode::off)
        return qint64(count) - 1;
    return 0;
}

QList<Track> shuffledStartingWith(const QList<Track>& list, qsizetype index)
{
    QList<Track> rest = list;
    const Track first = rest.takeAt(index);
    Random::shuffle(rest);
    rest.prepend(first);
    return rest;
}

bool isSkip(double currentTime, double duration, double threshold)
{
    return duration > 0 && currentTime < threshold * duration;
}

bool restartsOnPrevious(double currentTime) { return currentTime > 3.0; }

bool reachesPlayedPosition(double position, double threshold, double duration)
{
    const double played = threshold * duration;
    if (!(played > 0))
        return false;
    // With threshold 0.5, a track of 8 s gives 4 and is raised to 5 s, while one of 200 s needs
    // 100 s.
    return played <= 5.0 ? position >= 5.0 : position >= played;
}

}  // namespace sondrel::QueueOrder

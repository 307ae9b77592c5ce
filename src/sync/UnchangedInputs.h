#pragma once

#include "library/Track.h"

#include <QHash>
#include <QList>

#include <optional>
#include <tuple>

namespace sondrel {

// The inputs of a step that walks the whole library, kept after a run of the step that changed nothing.
// While each input is still the very data kept (lists and maps: the same shared data; small values: equal),
// running the step again would change nothing either, so a pass may leave it out. The kept copies share the
// inputs' data, so any later change to an input detaches it from the copy and is never mistaken for none.
// A track list that was only copied (detached without a change) is compared track by track, by buffer, and
// then kept again as it is now.
template <typename... Inputs>
class UnchangedInputs {
public:
    bool holds(const Inputs&... current)
    {
        if (!m_kept || !std::apply([&](const Inputs&... kept) { return (same(kept, current) && ...); }, *m_kept))
            return false;
        m_kept.emplace(current...);
        return true;
    }
    void keep(const Inputs&... current) { m_kept.emplace(current...); }
    void forget() { m_kept.reset(); }

private:
    template <typename T>
    static bool sameBuffer(const T& a, const T& b)
    {
        return a.size() == b.size() && (a.constData() == b.constData() || (a.isEmpty() && a.isNull() == b.isNull()));
    }
    template <typename T>
    static bool sameBuffer(const std::optional<T>& a, const std::optional<T>& b)
    {
        return a.has_value() == b.has_value() && (!a || sameBuffer(*a, *b));
    }
    // The fields that a pass reads to decide what to send and what to merge: numbers equal, texts and
    // bytes in the same buffers.
    static bool sameForPass(const Track& a, const Track& b)
    {
        return a.id == b.id && a.syncID == b.syncID && a.playCount == b.playCount && a.lastPlayed == b.lastPlayed &&
               sameBuffer(a.fingerprint, b.fingerprint) && sameBuffer(a.title, b.title) &&
               sameBuffer(a.artist, b.artist) && sameBuffer(a.album, b.album) &&
               (a.duration == b.duration || (a.duration != a.duration && b.duration != b.duration)) &&
               sameBuffer(a.genre, b.genre) && a.year == b.year && a.trackNumber == b.trackNumber &&
               a.rating == b.rating && a.startTime == b.startTime && a.endTime == b.endTime &&
               sameBuffer(a.artworkData, b.artworkData);
    }
    static bool same(const QList<Track>& a, const QList<Track>& b)
    {
        if (a.size() != b.size())
            return false;
        if (a.isSharedWith(b) && a.constData() == b.constData())
            return true;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (!sameForPass(a[i], b[i]))
                return false;
        }
        return true;
    }
    template <typename K, typename V>
    static bool same(const QHash<K, V>& a, const QHash<K, V>& b)
    {
        return a.isSharedWith(b);
    }
    template <typename T>
    static bool same(const T& a, const T& b)
    {
        return a == b;
    }

    std::optional<std::tuple<Inputs...>> m_kept;
};

}  // namespace sondrel

#include "sync/TrackKeyCache.h"

#include "sync/SyncKeys.h"

namespace sondrel {

namespace {
TrackKeyCache::Keys computeOne(const Track& t)
{
    return {SyncKeys::trackMatchKey(t), SyncKeys::metadataSignature(t), SyncKeys::artworkFingerprint(t.artworkData)};
}

bool sameBytes(const std::optional<QByteArray>& a, const std::optional<QByteArray>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    // The same shared buffer: unchanged without reading it.
    return a->size() == b->size() && (a->constData() == b->constData() || *a == *b);
}
}  // namespace

bool TrackKeyCache::sameInputs(const Track& a, const Track& b)
{
    return a.title == b.title && a.artist == b.artist && a.album == b.album &&
           (a.duration == b.duration || (a.duration != a.duration && b.duration != b.duration)) && a.genre == b.genre &&
           a.year == b.year && a.trackNumber == b.trackNumber && a.rating == b.rating && a.startTime == b.startTime &&
           a.endTime == b.endTime && sameBytes(a.artworkData, b.artworkData);
}

const TrackKeyCache::Keys& TrackKeyCache::keys(const Track& track)
{
    auto it = m_entries.find(track.id);
    if (it != m_entries.end() && sameInputs(it->source, track))
        return it->keys;
    Entry entry{track, computeOne(track)};
    entry.source.playHistory.clear();
    it = m_entries.insert(track.id, std::move(entry));
    return it->keys;
}

QList<Track> TrackKeyCache::stale(const QList<Track>& tracks) const
{
    QList<Track> out;
    for (const Track& t : tracks) {
        auto it = m_entries.constFind(t.id);
        if (it == m_entries.cend() || !sameInputs(it->source, t))
            out.append(t);
    }
    return out;
}

QList<TrackKeyCache::Keys> TrackKeyCache::compute(const QList<Track>& tracks)
{
    QList<Keys> out;
    out.reserve(tracks.size());
    for (const Track& t : tracks)
        out.append(computeOne(t));
    return out;
}

void TrackKeyCache::store(const QList<Track>& tracks, const QList<Keys>& keys)
{
    for (qsizetype i = 0; i < tracks.size() && i < keys.size(); ++i) {
        Entry entry{tracks[i], keys[i]};
        entry.source.playHistory.clear();
        m_entries.insert(tracks[i].id, std::move(entry));
    }
}

}  // namespace sondrel

#include "sync/TrackKeyCache.h"

#include "sync/SyncKeys.h"

namespace sondrel {

namespace {
TrackKeyCache::Keys computeOne(const Track& t)
{
    return {SyncKeys::trackMatchKey(t), SyncKeys::metadataSignature(t), SyncKeys::artworkFingerprint(t.artworkData)};
}

// Texts sharing one buffer are equal without reading them.
bool sameText(const QString& a, const QString& b)
{
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

bool sameText(const std::optional<QString>& a, const std::optional<QString>& b)
{
    return a.has_value() == b.has_value() && (!a || sameText(*a, *b));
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

TrackKeyCache::Inputs TrackKeyCache::Inputs::of(const Track& t)
{
    return {t.title,     t.artist,    t.album,     t.duration, t.genre,  t.year,
            t.trackNumber, t.rating, t.startTime, t.endTime,  t.artworkData};
}

bool TrackKeyCache::Inputs::sameAs(const Track& b) const
{
    return sameText(title, b.title) && sameText(artist, b.artist) && sameText(album, b.album) &&
           (duration == b.duration || (duration != duration && b.duration != b.duration)) &&
           sameText(genre, b.genre) && year == b.year && trackNumber == b.trackNumber && rating == b.rating &&
           startTime == b.startTime && endTime == b.endTime && sameBytes(artworkData, b.artworkData);
}

bool TrackKeyCache::Inputs::sharesBuffersWith(const Track& b) const
{
    const auto same = [](const auto& x, const auto& y) { return x.constData() == y.constData(); };
    return same(title, b.title) && same(artist, b.artist) && same(album, b.album) &&
           (!genre || same(*genre, *b.genre)) && (!artworkData || same(*artworkData, *b.artworkData));
}

const TrackKeyCache::Keys& TrackKeyCache::keys(const Track& track)
{
    auto it = m_entries.find(track.id);
    if (it != m_entries.end() && it->source.sameAs(track))
        return it->keys;
    it = m_entries.insert(track.id, Entry{Inputs::of(track), computeOne(track)});
    return it->keys;
}

const TrackKeyCache::Keys& TrackKeyCache::keysAt(const QList<Track>& tracks, qsizetype position)
{
    if (m_placed.size() != tracks.size())
        m_placed.resize(tracks.size());
    const Track& track = tracks[position];
    Placed& placed = m_placed.data()[position];
    if (sameUuid(placed.id, track.id) && !placed.id.isNull() && placed.entry.source.sameAs(track)) {
        // Equal values in other buffers (a record applied the same text again): share the track's, so the
        // next comparison needs no reading.
        if (!placed.entry.source.sharesBuffersWith(track))
            placed.entry.source = Inputs::of(track);
        return placed.entry.keys;
    }
    keys(track);
    placed.id = track.id;
    placed.entry = m_entries.value(track.id);
    return placed.entry.keys;
}

QList<qsizetype> TrackKeyCache::stale(const QList<Track>& tracks) const
{
    QList<qsizetype> out;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        if (m_placed.size() == tracks.size() && sameUuid(m_placed[i].id, tracks[i].id) &&
            !m_placed[i].id.isNull() && m_placed[i].entry.source.sameAs(tracks[i]))
            continue;
        auto it = m_entries.constFind(tracks[i].id);
        if (it == m_entries.cend() || !it->source.sameAs(tracks[i]))
            out.append(i);
    }
    return out;
}

QList<TrackKeyCache::Keys> TrackKeyCache::compute(const QList<Track>& tracks, const QList<qsizetype>& positions)
{
    QList<Keys> out;
    out.reserve(positions.size());
    for (qsizetype i : positions)
        out.append(computeOne(tracks[i]));
    return out;
}

void TrackKeyCache::reserve(const QList<Track>& tracks, qsizetype computing)
{
    // One rehash for the whole list, not one per part stored; the positions are kept too, so that the
    // pass after a full computation finds every track's keys by position.
    m_entries.reserve(std::max(m_entries.size() + computing, tracks.size()));
    if (m_placed.size() != tracks.size())
        m_placed.resize(tracks.size());
}

void TrackKeyCache::store(const QList<Track>& tracks, const QList<qsizetype>& positions, const QList<Keys>& keys)
{
    reserve(tracks, positions.size());
    for (qsizetype k = 0; k < positions.size() && k < keys.size(); ++k) {
        const Track& t = tracks[positions[k]];
        const auto it = m_entries.insert(t.id, Entry{Inputs::of(t), keys[k]});
        m_placed[positions[k]] = {t.id, *it};
    }
}

}  // namespace sondrel
